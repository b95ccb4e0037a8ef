/*
 * Connects JS objects to binding objects. Export defines the video functions on an exports object
 * and then wraps that object with the binding object, which exportedOnto later reads to tell whose
 * call it is. JsConstructor wraps nothing: it only sets the mode and makes sure the id has a
 * binding object.
 */
#include <algorithm>
#include <array>

#include "napi/call_frame.h"
#include "napi/export_tables.h"
#include "napi/zorb_player_napi.h"
#include "util/log.h"
#include "util/napi_util.h"

napi_value ZorbPlayerNapi::Export(napi_env env, napi_value exports)
{
    ZLOGI("ZorbPlayerNapi::Export");
    std::array<napi_property_descriptor, zorb::kVideoExportCount> descriptors;
    std::copy(std::begin(zorb::kVideoExports), std::end(zorb::kVideoExports), descriptors.begin());
    if (napi_define_properties(env, exports, descriptors.size(), descriptors.data()) != napi_ok) {
        zorb::RaiseLastNapiError(env);
        return nullptr;
    }
    // Binding objects live as long as the process: the wrap needs no finalizer.
    if (napi_wrap(env, exports, this, nullptr, nullptr, nullptr) != napi_ok) {
        ZLOGE("ZorbPlayerNapi::Export could not remember the player id %s on its exports object", id_.c_str());
    }
    return exports;
}

napi_value ZorbPlayerNapi::JsConstructor(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->JsConstructor");
    napi_value argv[2] = {nullptr, nullptr};
    size_t argc = 2;
    napi_value thisArg = nullptr;
    napi_get_cb_info(env, info, &argc, argv, &thisArg, nullptr);
    std::string id = zorb::ArgumentText(env, argv[0]);
    bool isVideo = false;
    napi_get_value_bool(env, argv[1], &isVideo);
    // Set before getInstance, because the ZorbPlayerNapi constructor reads gIsVideo to decide
    // whether to fill in the surface callbacks.
    gIsVideo = isVideo;
    getInstance(id);
    return thisArg;
}
