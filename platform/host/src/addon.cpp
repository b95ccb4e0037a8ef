// The test host's native half: the platform stand-ins' host API made
// callable from JS. index.js beside this directory builds the public API on
// it.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

#include "bindings.h"
#include "napi_args.h"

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

// handlePointer(handle): the address behind an XComponent or window handle,
// written as the test engine records pointers ("0x" and lowercase hex), so
// that a test can tell which XComponent or window reached the engine.
napi_value HandlePointer(napi_env env, napi_callback_info info)
{
    napi_value arg;
    void *pointer = nullptr;
    if (!GetArgs(env, info, 1, &arg) || !GetExternal(env, arg, &pointer)) {
        return nullptr;
    }
    char text[2 + 2 * sizeof(void *) + 1];
    auto address = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer));
    std::snprintf(text, sizeof text, "0x%llx", address);
    napi_value result;
    napi_create_string_utf8(env, text, NAPI_AUTO_LENGTH, &result);
    return result;
}

napi_status DefineHandles(napi_env env, napi_value exports)
{
    static const Function kFunctions[] = {
        {"handlePointer", HandlePointer},
    };
    return DefineFunctions(env, exports, kFunctions, std::size(kFunctions));
}

napi_value Init(napi_env env, napi_value exports)
{
    for (auto define : {DefineHiLog, DefineXComponent, DefineWindow, DefineFaults, DefineAudio, DefineHandles}) {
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
