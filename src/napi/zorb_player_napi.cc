/*
 * Keeps the process-wide map from player id to binding object and works out which player a JS call
 * means. getInstance fills the map on demand, and each new object brings its own proxy. When a
 * call names no player, getXComponentId tries the receiver's wrap, then the globals xcomponentId_
 * and destroyResource, then the XComponent on the receiver. gIsVideo must be set before an id is
 * first used, because the constructor reads it.
 */
#include "napi/zorb_player_napi.h"

#include "napi/call_frame.h"
#include "proxy/zorb_player_napi_proxy.h"
#include "util/log.h"
#include "xcomponent/surface_callbacks.h"

std::unordered_map<std::string, ZorbPlayerNapi *> ZorbPlayerNapi::zorbPlayerNapi_;
std::mutex ZorbPlayerNapi::zorbPlayerNapiMutex_;
bool ZorbPlayerNapi::gIsVideo = true;
OH_NativeXComponent_Callback ZorbPlayerNapi::callback_;

std::string xcomponentId_;
bool destroyResource = false;

void setXComponentId(std::string &id)
{
    xcomponentId_ = id;
}

ZorbPlayerNapi::ZorbPlayerNapi(std::string &id)
    : proxy_(new ZorbPlayerNapiProxy(id)), nativeXComponent_(nullptr), id_(id), width_(0), height_(0)
{
    if (gIsVideo) {
        OH_NativeXComponent_Callback *callback = getNXComponentCallback();
        callback->OnSurfaceCreated = onSurfaceCreatedCB;
        callback->OnSurfaceChanged = onSurfaceChangedCB;
        callback->OnSurfaceDestroyed = onSurfaceDestroyedCB;
        callback->DispatchTouchEvent = dispatchTouchEventCB;
    }
}

ZorbPlayerNapi *ZorbPlayerNapi::getInstance(std::string &id)
{
    // Held over both lookup and insertion, so two threads asking for the same new id get one
    // object. The constructor runs under this lock and must not call getInstance or exportedOnto:
    // std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(zorbPlayerNapiMutex_);
    auto found = zorbPlayerNapi_.find(id);
    if (found != zorbPlayerNapi_.end()) {
        return found->second;
    }
    ZLOGI("napi-->ZorbPlayerNapi::getInstance create object");
    ZorbPlayerNapi *instance = new ZorbPlayerNapi(id);
    zorbPlayerNapi_[id] = instance;
    return instance;
}

OH_NativeXComponent *ZorbPlayerNapi::getXComponent(std::string &id)
{
    ZLOGI("napi-->ZorbPlayerNapi::getXComponent");
    auto found = xcomponents_.find(id);
    if (found == xcomponents_.end()) {
        ZLOGI("napi-->ZorbPlayerNapi::getXComponent null");
        return nullptr;
    }
    return found->second;
}

void *ZorbPlayerNapi::getNativeWindow(std::string &id)
{
    ZLOGI("napi-->ZorbPlayerNapi::getNativeWindow");
    auto found = nativeWindows_.find(id);
    if (found == nativeWindows_.end()) {
        ZLOGI("napi-->ZorbPlayerNapi::getNativeWindow null");
        return nullptr;
    }
    return found->second;
}

ZorbPlayerNapi *ZorbPlayerNapi::exportedOnto(napi_env env, napi_value object)
{
    void *wrapped = nullptr;
    if (napi_unwrap(env, object, &wrapped) != napi_ok || wrapped == nullptr) {
        return nullptr;
    }
    // The object may carry another library's wrap: only a pointer that is one
    // of our binding objects is taken as one.
    std::lock_guard<std::mutex> lock(zorbPlayerNapiMutex_);
    // The map is keyed by id but the wrap yields only a pointer, hence the walk over all entries.
    // The pointer is compared and not dereferenced, as its type is unknown until it matches.
    for (const auto &entry : zorbPlayerNapi_) {
        if (entry.second == wrapped) {
            return entry.second;
        }
    }
    return nullptr;
}

std::string ZorbPlayerNapi::getXComponentId(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->ZorbPlayerNapi::getInstance_()->getXComponentId");
    napi_value thisArg = nullptr;
    if (napi_get_cb_info(env, info, nullptr, nullptr, &thisArg, nullptr) != napi_ok) {
        zorb::RaiseLastNapiError(env);
        return "";
    }
    // An XComponent's exports object answers with the id it was bound to, so
    // its calls reach its own player even once some surface, its own
    // included, has been destroyed; its XComponent is never touched here.
    if (const ZorbPlayerNapi *exported = exportedOnto(env, thisArg)) {
        ZLOGI("napi-->ZorbPlayerNapi::getInstance_()->getXComponentId id:%s", exported->id_.c_str());
        return exported->id_;
    }
    // Checked before the XComponent is read, so after a surface's destruction the remembered id
    // answers instead. An empty remembered id falls through to the lookup below.
    if (destroyResource && !xcomponentId_.empty()) {
        return xcomponentId_;
    }
    napi_value wrapped = nullptr;
    OH_NativeXComponent *component = nullptr;
    char id[OH_XCOMPONENT_ID_LEN_MAX + 1] = {0};
    uint64_t size = OH_XCOMPONENT_ID_LEN_MAX + 1;
    // The order matters: each step needs what the one before produced, and || stops at the first
    // failure, so component is not used unless the unwrap succeeded.
    if (napi_get_named_property(env, thisArg, OH_NATIVE_XCOMPONENT_OBJ, &wrapped) != napi_ok ||
        napi_unwrap(env, wrapped, reinterpret_cast<void **>(&component)) != napi_ok ||
        OH_NativeXComponent_GetXComponentId(component, id, &size) != OH_NATIVEXCOMPONENT_RESULT_SUCCESS) {
        ZLOGE("napi-->getXComponentId napi_get_named_property failed!");
        return "";
    }
    ZLOGI("napi-->ZorbPlayerNapi::getInstance_()->getXComponentId id:%s", id);
    return id;
}
