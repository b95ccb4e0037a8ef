#ifndef ZORB_TEST_ENGINE_ADDON_EXPORTS_H
#define ZORB_TEST_ENGINE_ADDON_EXPORTS_H

#include <node_api.h>

namespace zorbaddon {

// Each part of the addon adds its functions to the module's exports. Called
// once per environment, on its JS thread.
void export_calls(napi_env env, napi_value exports);
void export_players(napi_env env, napi_value exports);
void export_posting(napi_env env, napi_value exports);
void export_settings(napi_env env, napi_value exports);
void export_test_loop(napi_env env, napi_value exports);
void export_driver(napi_env env, napi_value exports);

}  // namespace zorbaddon

#endif
