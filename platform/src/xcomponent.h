// The XComponent behind an OH_NativeXComponent handle.
#ifndef ZORB_PLATFORM_XCOMPONENT_H
#define ZORB_PLATFORM_XCOMPONENT_H

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "ace/xcomponent/native_interface_xcomponent.h"
#include "native_window.h"

// One XComponent: its id, its surface's size and window, the callbacks a
// module registered, and the touch being dispatched. The host drives it from
// the UI (JS) thread while the NDK getters may be called from any thread, so
// the state is guarded by one mutex; callbacks must be called without it,
// since they call back in.
struct OH_NativeXComponent {
public:
    OH_NativeXComponent(std::string id, uint64_t width, uint64_t height);

    const std::string &Id() const;

    void SetCallback(OH_NativeXComponent_Callback *callback);
    OH_NativeXComponent_Callback *Callback() const;

    // The surface: its size, and its window, of which the XComponent holds
    // one reference from Attach until Detach.
    void SetSize(uint64_t width, uint64_t height);
    void Size(uint64_t *width, uint64_t *height) const;
    void AttachWindow(NativeWindow *window);
    NativeWindow *DetachWindow();
    // The window without a reference of its own, or null without a surface.
    NativeWindow *Window() const;

    // The touch being dispatched: set by the host around DispatchTouchEvent.
    void BeginTouch(const OH_NativeXComponent_TouchEvent &event);
    void EndTouch();
    std::optional<OH_NativeXComponent_TouchEvent> Touch() const;

private:
    const std::string id_;
    mutable std::mutex mutex_;
    uint64_t width_;
    uint64_t height_;
    OH_NativeXComponent_Callback *callback_ = nullptr;
    NativeWindow *window_ = nullptr;
    std::optional<OH_NativeXComponent_TouchEvent> touch_;
};

#endif
