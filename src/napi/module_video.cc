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

}  // extern "C"
