// The groups of functions the host addon exports; each adds its own to the
// exports object.
#ifndef ZORB_HOST_BINDINGS_H
#define ZORB_HOST_BINDINGS_H

#include <node_api.h>

namespace zorb::host {

napi_status DefineHiLog(napi_env env, napi_value exports);
napi_status DefineXComponent(napi_env env, napi_value exports);
napi_status DefineWindow(napi_env env, napi_value exports);
napi_status DefineFaults(napi_env env, napi_value exports);
napi_status DefineAudio(napi_env env, napi_value exports);

// Adds `count` functions to `exports`.
struct Function {
    const char *name;
    napi_callback callback;
};
napi_status DefineFunctions(napi_env env, napi_value exports, const Function *functions, size_t count);

}  // namespace zorb::host

#endif
