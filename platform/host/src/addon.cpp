// The test host's native half: the platform stand-ins' host API made
// callable from JS. index.js beside this directory builds the public API on
// it.
#include <vector>

#include "bindings.h"

namespace zorb::host {

napi_status DefineFunctions(napi_env env, napi_value exports, const Function *functions, size_t count)
{
    std::vector<napi_property_descriptor> properties;
    for (size_t i = 0; i < count; ++i) {
        properties.push_back({functions[i].name, nullptr, functions[i].callback, nullptr, nullptr, nullptr,
                              napi_default, nullptr});
    }
    return napi_define_properties(env, exports, properties.size(), properties.data());
}

namespace {

napi_value Init(napi_env env, napi_value exports)
{
    for (auto define : {DefineHiLog, DefineXComponent, DefineWindow, DefineFaults}) {
        if (define(env, exports) != napi_ok) {
            return nullptr;
        }
    }
    return exports;
}

}  // namespace
}  // namespace zorb::host

NAPI_MODULE_INIT()
{
    return zorb::host::Init(env, exports);
}
