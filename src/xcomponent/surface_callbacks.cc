// The surface callbacks and the binding object's surface state. Part of both
// modules; only the video module ever registers the callbacks.
#include "xcomponent/surface_callbacks.h"

#include <mutex>
#include <string>

#include "napi/zorb_player_napi.h"
#include "proxy/zorb_player_napi_proxy.h"
#include "util/log.h"

namespace {

// The binding object of the XComponent's id, or null when the id can't be read.
ZorbPlayerNapi *BindingOf(OH_NativeXComponent *component, std::string &id, const char *successLine)
{
    char idBuffer[OH_XCOMPONENT_ID_LEN_MAX + 1] = {0};
    // The size goes in as the capacity of the buffer, which has one byte more than the longest id
    // for the terminating zero.
    uint64_t size = OH_XCOMPONENT_ID_LEN_MAX + 1;
    if (OH_NativeXComponent_GetXComponentId(component, idBuffer, &size) != OH_NATIVEXCOMPONENT_RESULT_SUCCESS) {
        return nullptr;
    }
    if (successLine != nullptr) {
        ZLOGI("%s", successLine);
    }
    // Reached only when the id was read; on failure the caller's string stays as it was, which is
    // empty for the callbacks here.
    id = idBuffer;
    return ZorbPlayerNapi::getInstance(id);
}

// The binding object whose stored window is `window`, or null.
ZorbPlayerNapi *BindingHoldingWindow(void *window)
{
    // Held for the whole walk, since the map of bindings is shared and must not change under the
    // iteration.
    std::lock_guard<std::mutex> lock(ZorbPlayerNapi::zorbPlayerNapiMutex_);
    for (auto &[id, binding] : ZorbPlayerNapi::zorbPlayerNapi_) {
        // A binding files its window under its XComponent id, so the key of the outer map is also
        // the key to look up inside the binding.
        auto stored = binding->nativeWindows_.find(id);
        if (stored != binding->nativeWindows_.end() && stored->second == window) {
            return binding;
        }
    }
    return nullptr;
}

// The window dies with the surface: take it from the player and forget it
// before anything else, so no engine thread draws into it.
void DropDestroyedWindow(ZorbPlayerNapi *binding, std::string &id)
{
    binding->proxy_->ZorbMediaPlayer_surface_destroyed();
    binding->forgetNativeWindow(id);
}

}  // namespace

void onSurfaceCreatedCB(OH_NativeXComponent *component, void *window)
{
    // Set before the id is looked up, so the flag changes even when no binding is found;
    // onSurfaceDestroyedCB sets it back to true in the same way.
    destroyResource = false;
    ZLOGI("napi-->OnSurfaceCreatedCB");
    std::string id;
    ZorbPlayerNapi *binding = BindingOf(component, id, "napi-->OnSurfaceCreatedCB-->success");
    if (binding == nullptr) {
        return;
    }
    binding->onSurfaceCreated(component, window);
    // Stores the window whether or not onSurfaceCreated could read the surface size. From here on
    // BindingHoldingWindow can find the binding by this window.
    binding->setXComponentAndNativeWindow(id, component, window);
}

void onSurfaceChangedCB(OH_NativeXComponent *component, void *window)
{
    ZLOGI("napi-->OnSurfaceChangedCB");
    std::string id;
    ZorbPlayerNapi *binding = BindingOf(component, id, nullptr);
    if (binding != nullptr) {
        binding->onSurfaceChanged(component, window);
    }
}

void onSurfaceDestroyedCB(OH_NativeXComponent *component, void *window)
{
    destroyResource = true;
    ZLOGI("napi-->OnSurfaceDestroyedCB");
    std::string id;
    ZorbPlayerNapi *binding = BindingOf(component, id, nullptr);
    if (binding == nullptr) {
        // The window dies all the same: whoever stored it must let it go.
        binding = BindingHoldingWindow(window);
        if (binding != nullptr) {
            // The component gave no id, so the local string is empty; the binding's own id_ names
            // the entry to erase.
            DropDestroyedWindow(binding, binding->id_);
        }
        return;
    }
    DropDestroyedWindow(binding, id);
    // Runs after the window has been dropped, so the handler must not draw into it or expect it in
    // nativeWindows_.
    binding->onSurfaceDestroyed(component, window);
}

void dispatchTouchEventCB(OH_NativeXComponent *component, void *window)
{
    ZLOGI("napi-->DispatchTouchEventCB");
    std::string id;
    ZorbPlayerNapi *binding = BindingOf(component, id, nullptr);
    if (binding != nullptr) {
        binding->dispatchTouchEvent(component, window);
    }
}

void ZorbPlayerNapi::setNativeXComponent(OH_NativeXComponent *component)
{
    ZLOGI("ZorbPlayerNapi::setNativeXComponent");
    nativeXComponent_ = component;
    // Hands over the address of a member, not a copy, so the binding has to stay alive for as long
    // as the component may call back.
    OH_NativeXComponent_RegisterCallback(nativeXComponent_, &callback_);
}

OH_NativeXComponent_Callback *ZorbPlayerNapi::getNXComponentCallback()
{
    ZLOGI("ZorbPlayerNapi::getNXComponentCallback");
    return &callback_;
}

void ZorbPlayerNapi::setXComponentAndNativeWindow(std::string &id, OH_NativeXComponent *component, void *window)
{
    ZLOGI("napi-->ZorbPlayerNapi::SetXComponentAndNativeWindow");
    // Both maps hold plain pointers that the platform owns. A surface created again under the same
    // id replaces the earlier entries.
    xcomponents_[id] = component;
    nativeWindows_[id] = window;
}

void ZorbPlayerNapi::forgetNativeWindow(std::string &id)
{
    // Only the window goes; the component stays in xcomponents_. Erasing an id that isn't there
    // does nothing, so a repeated call is harmless.
    nativeWindows_.erase(id);
}

void ZorbPlayerNapi::onSurfaceCreated(OH_NativeXComponent *component, void *window)
{
    ZLOGI("napi-->OnSurfaceCreated");
    // Writes the size straight into width_ and height_. A failure shows only as the missing
    // success line in the log, because nothing is returned to the callback.
    if (OH_NativeXComponent_GetXComponentSize(component, window, &width_, &height_) ==
        OH_NATIVEXCOMPONENT_RESULT_SUCCESS) {
        ZLOGI("napi-->OnSurfaceCreated-->success");
    }
}

void ZorbPlayerNapi::onSurfaceChanged(OH_NativeXComponent *, void *)
{
    ZLOGI("napi-->OnSurfaceChanged");
}

void ZorbPlayerNapi::onSurfaceDestroyed(OH_NativeXComponent *, void *)
{
    ZLOGI("napi-->OnSurfaceDestroyed");
}

void ZorbPlayerNapi::dispatchTouchEvent(OH_NativeXComponent *component, void *window)
{
    ZLOGI("napi-->DispatchTouchEvent");
    // Each event is read into the same touchEvent_, so it holds just the latest one.
    if (OH_NativeXComponent_GetTouchEvent(component, window, &touchEvent_) == OH_NATIVEXCOMPONENT_RESULT_SUCCESS) {
        ZLOGI("napi-->DispatchTouchEvent-->success");
    }
}
