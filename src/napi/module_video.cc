// The video module: named as the native library of XComponents, it publishes
// its functions on each XComponent's exports object (see Init).
#include "napi/native_api.h"
#include "xcomponent/zorb_player_napi_manager.h"

extern "C" {

static napi_module g_videoModule = {
    1, 0, nullptr, Init, "zorbplayer_napi", nullptr, {nullptr, nullptr, nullptr, nullptr},
};

__attribute__((constructor)) void RegisterModule(void)
{
    napi_module_register(&g_videoModule);
}

// The same entry by name: a load that finds the library still resident
// (nothing made the dynamic loader unload it when the last worker that had
// it ended) does not run the constructor again, and Node then looks for it.
__attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env, napi_value exports)
{
    return Init(env, exports);
}

}  // extern "C"
