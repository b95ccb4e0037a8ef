/*
 * Node-API as the modules see it. On the device the runtime ships its own
 * native_api.h with the same C interface; here it is Node's.
 */
#ifndef ZORB_PLATFORM_NAPI_NATIVE_API_H
#define ZORB_PLATFORM_NAPI_NATIVE_API_H

#include <node_api.h>
#include <uv.h>

#endif
