// Argument reading for the host's bindings. Every helper that can fail
// leaves a pending JS exception and returns false, so a binding returns
// nullptr straight after.
#ifndef ZORB_HOST_NAPI_ARGS_H
#define ZORB_HOST_NAPI_ARGS_H

#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zorb::host {

// Reads exactly `count` arguments into `args`.
bool GetArgs(napi_env env, napi_callback_info info, size_t count, napi_value *args);
bool GetString(napi_env env, napi_value value, std::string *out);
bool GetUint64(napi_env env, napi_value value, uint64_t *out);
bool GetInt32(napi_env env, napi_value value, int32_t *out);
bool GetDouble(napi_env env, napi_value value, double *out);
bool GetBool(napi_env env, napi_value value, bool *out);
// The pointer held by an external made by the host.
bool GetExternal(napi_env env, napi_value value, void **out);

// Throws an Error with `message`; returns nullptr for the binding to return.
napi_value Throw(napi_env env, const char *message);

}  // namespace zorb::host

#endif
