// The audio module: its functions on the module object and, as methods, on
// the class "newZorbPlayerAudio". It binds no XComponent.
#include <algorithm>
#include <array>
#include <cstring>

#include "napi/export_tables.h"
#include "napi/zorb_player_napi.h"

namespace {

constexpr char kClassName[] = "ZorbPlayerNapi";

}  // namespace

extern "C" {

napi_value InitAudio(napi_env env, napi_value exports)
{
    std::array<napi_property_descriptor, zorb::kAudioExportCount> descriptors;
    std::copy(std::begin(zorb::kAudioExports), std::end(zorb::kAudioExports), descriptors.begin());
    napi_value constructor = nullptr;
    napi_define_class(env, kClassName, std::strlen(kClassName), ZorbPlayerNapi::JsConstructor, nullptr,
                      descriptors.size(), descriptors.data(), &constructor);
    napi_set_named_property(env, exports, "newZorbPlayerAudio", constructor);
    napi_define_properties(env, exports, descriptors.size(), descriptors.data());
    return exports;
}

static napi_module g_audioModule = {
    1, 0, nullptr, InitAudio, "zorbplayer_audio_napi", nullptr, {nullptr, nullptr, nullptr, nullptr},
};

__attribute__((constructor)) void RegisterModule(void)
{
    napi_module_register(&g_audioModule);
}

// The same entry by name: a load that finds the library still resident
// (nothing made the dynamic loader unload it when the last worker that had
// it ended) does not run the constructor again, and Node then looks for it.
__attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env, napi_value exports)
{
    return InitAudio(env, exports);
}

}  // extern "C"
