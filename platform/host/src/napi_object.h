// Building the plain result objects the host's bindings return.
#ifndef ZORB_HOST_NAPI_OBJECT_H
#define ZORB_HOST_NAPI_OBJECT_H

#include <node_api.h>

namespace zorb::host {

napi_status SetNumber(napi_env env, napi_value object, const char *name, double number);
napi_status SetString(napi_env env, napi_value object, const char *name, const char *text);

}  // namespace zorb::host

#endif
