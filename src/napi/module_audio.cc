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

}  // extern "C"
