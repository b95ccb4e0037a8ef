// The cheapest call Node-API allows: the baseline of per-call costs. Bench only.
#include <node_api.h>

namespace {

napi_value Noop(napi_env, napi_callback_info)
{
    return nullptr;
}

napi_value Init(napi_env env, napi_value exports)
{
    napi_property_descriptor noop = {"noop", nullptr, Noop, nullptr, nullptr, nullptr, napi_default, nullptr};
    napi_define_properties(env, exports, 1, &noop);
    return exports;
}

}  // namespace

NAPI_MODULE(NODE_GYP_MODULE_NAME, Init)
