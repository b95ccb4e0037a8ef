// The framework's side of XComponents, driven by the test host: creation,
// the surface's lifecycle and touch dispatch, each calling the module's
// callback on the calling thread as the UI thread would.
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "display.h"
#include "host_api.h"
#include "xcomponent.h"

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFailed = -1;

// Keeps every XComponent for the life of the process (see
// zorb_xcomponent_create). Never destroyed, so that a module's exit-time
// code still finds the XComponents it holds.
struct Registry {
    std::mutex mutex;
    // Held by pointer so that growth of the vector moves only the pointers; the handles given out
    // keep their addresses.
    std::vector<std::unique_ptr<OH_NativeXComponent>> components;
};

Registry &ProcessRegistry()
{
    static Registry *registry = new Registry;
    return *registry;
}

// Bounds a size so that the casts to int32_t made by the callers lose nothing: 2147483647 passes,
// while 2147483648 would turn negative and is refused, as is zero.
bool FitsWindow(uint64_t width, uint64_t height)
{
    constexpr uint64_t kMax = std::numeric_limits<int32_t>::max();
    return width > 0 && height > 0 && width <= kMax && height <= kMax;
}

using CallbackSlot = void (*OH_NativeXComponent_Callback::*)(OH_NativeXComponent *, void *);

// Callback() has released the component's mutex by the time the slot is called, so the module may
// call the getters from inside its callback. A component without a table, or a table without this
// slot, is passed over silently and the host call still succeeds.
void Notify(OH_NativeXComponent *component, CallbackSlot slot, NativeWindow *window)
{
    OH_NativeXComponent_Callback *callback = component->Callback();
    if (callback != nullptr && callback->*slot != nullptr) {
        (callback->*slot)(component, window);
    }
}

}  // namespace

extern "C" {

OH_NativeXComponent *zorb_xcomponent_create(const char *id, uint64_t width, uint64_t height)
{
    // The length limit here is what lets OH_NativeXComponent_GetXComponentId copy an id without
    // measuring it against the caller's buffer again.
    if (id == nullptr || *id == '\0' || std::strlen(id) > OH_XCOMPONENT_ID_LEN_MAX || !FitsWindow(width, height)) {
        return nullptr;
    }
    Registry &registry = ProcessRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.components.push_back(std::make_unique<OH_NativeXComponent>(id, width, height));
    return registry.components.back().get();
}

int32_t zorb_surface_create(OH_NativeXComponent *component)
{
    // A component has one surface at a time; a second create without a destroy fails and leaves
    // the first window attached.
    if (component->Window() != nullptr) {
        return kFailed;
    }
    uint64_t width = 0;
    uint64_t height = 0;
    component->Size(&width, &height);
    NativeWindow *window = NativeWindow::Create(static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (window == nullptr) {
        return kFailed;
    }
    // Attached before the callback runs, because OH_NativeXComponent_GetXComponentSize fails while
    // there is no window. The reference from Create passes to the component here, and
    // zorb_surface_destroy drops it.
    component->AttachWindow(window);
    Notify(component, &OH_NativeXComponent_Callback::OnSurfaceCreated, window);
    return kOk;
}

int32_t zorb_surface_change(OH_NativeXComponent *component, uint64_t width, uint64_t height)
{
    NativeWindow *window = component->Window();
    // The order matters: the size is checked before it is cast, and Resize runs last, so a refused
    // size changes neither the window nor the component.
    if (window == nullptr || !FitsWindow(width, height) ||
        !window->Resize(static_cast<int32_t>(width), static_cast<int32_t>(height))) {
        return kFailed;
    }
    // Stored before OnSurfaceChanged is called, so that a module asking for the size in that
    // callback gets the new one.
    component->SetSize(width, height);
    if (window->Shown()) {
        zorb::platform::DisplayResize(window, static_cast<int32_t>(width), static_cast<int32_t>(height));
    }
    Notify(component, &OH_NativeXComponent_Callback::OnSurfaceChanged, window);
    return kOk;
}

int32_t zorb_surface_destroy(OH_NativeXComponent *component)
{
    NativeWindow *window = component->Window();
    if (window == nullptr) {
        return kFailed;
    }
    // The window stays usable until OnSurfaceDestroyed returns: a producer
    // still drawing on another thread stops there, not before.
    Notify(component, &OH_NativeXComponent_Callback::OnSurfaceDestroyed, window);
    // The component's reference now belongs to this function. It is dropped last, since hiding and
    // retiring still use the window and this may be the final reference.
    component->DetachWindow();
    zorb_window_hide(window);
    window->Retire();
    window->Unreference();
    return kOk;
}

int32_t zorb_xcomponent_touch(OH_NativeXComponent *component, const OH_NativeXComponent_TouchEvent *event)
{
    NativeWindow *window = component->Window();
    if (window == nullptr) {
        return kFailed;
    }
    // The event can be read through OH_NativeXComponent_GetTouchEvent only from here until
    // EndTouch; a module that asks for it after its callback has returned gets a failure.
    component->BeginTouch(*event);
    Notify(component, &OH_NativeXComponent_Callback::DispatchTouchEvent, window);
    component->EndTouch();
    return kOk;
}

bool zorb_window_show(OHNativeWindow *window)
{
    int32_t width = 0;
    int32_t height = 0;
    window->SurfaceSize(&width, &height);
    // The window is marked shown only once the display has taken it, so a failed show leaves
    // nothing for zorb_window_hide to undo.
    if (!zorb::platform::DisplayShow(window, width, height)) {
        return false;
    }
    window->SetShown(true);
    return true;
}

void zorb_window_hide(OHNativeWindow *window)
{
    // Makes a repeated hide harmless, and lets zorb_surface_destroy call this for a window that
    // was never shown.
    if (window->Shown()) {
        window->SetShown(false);
        zorb::platform::DisplayHide(window);
    }
}

bool zorb_window_screenshot(OHNativeWindow *window, void (*visit)(void *context, const ZorbFrame *frame),
                            void *context)
{
    std::vector<uint8_t> rgba;
    int32_t width = 0;
    int32_t height = 0;
    if (!zorb::platform::DisplayReadPixels(window, &rgba, &width, &height)) {
        return false;
    }
    // Rows are packed at four bytes a pixel, so a frame 100 wide has rows of 400 bytes. The frame
    // points into the local vector: a visitor must copy the pixels it wants to keep.
    ZorbFrame frame{width, height, width * 4, rgba.data(), rgba.size(), NATIVEBUFFER_PIXEL_FMT_RGBA_8888};
    visit(context, &frame);
    return true;
}

size_t zorb_display_take_events(void (*visit)(void *context, const ZorbDisplayEvent *event), void *context)
{
    std::vector<zorb::platform::DisplayEvent> events = zorb::platform::DisplayTakeEvents();
    for (const auto &e : events) {
        // Borrows its strings from the events vector, so they end with this call; a visitor that
        // keeps them must copy them.
        ZorbDisplayEvent event{e.window, e.type.c_str(), e.key.c_str(), e.text.c_str()};
        visit(context, &event);
    }
    return events.size();
}

bool zorb_window_set_caption(OHNativeWindow *window, const char *text)
{
    return zorb::platform::DisplaySetCaption(window, text == nullptr ? "" : text);
}

bool zorb_window_set_title(OHNativeWindow *window, const char *title)
{
    return zorb::platform::DisplaySetTitle(window, title == nullptr ? "" : title);
}

bool zorb_window_screen_size(OHNativeWindow *window, int32_t *width, int32_t *height)
{
    return zorb::platform::DisplayScreenSize(window, width, height);
}

bool zorb_window_post_input(OHNativeWindow *window, const char *type, const char *value)
{
    return zorb::platform::DisplayPostInput(window, type, value == nullptr ? "" : value);
}

OHNativeWindow *zorb_surface_window(OH_NativeXComponent *component)
{
    NativeWindow *window = component->Window();
    // This reference is the caller's own and must be dropped by the caller. It keeps the window
    // object alive even after zorb_surface_destroy has given up the component's.
    if (window != nullptr) {
        window->Reference();
    }
    return window;
}

}  // extern "C"
