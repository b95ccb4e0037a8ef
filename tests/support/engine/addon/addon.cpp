// The Node addon of the test engine: what JS tests use to steer and inspect
// the engine the modules under test are bound to.

#include <node_api.h>

#include "exports.h"
#include "js_values.h"

namespace {

napi_value init(napi_env env, napi_value exports) {
    try {
        zorbaddon::export_calls(env, exports);
        zorbaddon::export_players(env, exports);
        zorbaddon::export_posting(env, exports);
        zorbaddon::export_settings(env, exports);
        zorbaddon::export_test_loop(env, exports);
        zorbaddon::export_driver(env, exports);
    } catch (const std::exception &e) {
        napi_throw_error(env, nullptr, e.what());
    }
    return exports;
}

}  // namespace

NAPI_MODULE(NODE_GYP_MODULE_NAME, init)
