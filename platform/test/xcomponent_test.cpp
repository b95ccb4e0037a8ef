// XComponents driven through the host API, seen by a module's callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ace/xcomponent/native_interface_xcomponent.h"
#include "host_api.h"
#include "native_window/external_window.h"

namespace {

// What the callbacks saw, in order; reset by each test.
struct Seen {
    std::string event;
    OH_NativeXComponent *component;
    void *window;
    // The size as the component reported it during the callback, not as it was when the test
    // looked.
    uint64_t width;
    uint64_t height;
};
// Global because the callbacks are plain functions that receive nothing but the component and the
// window.
std::vector<Seen> g_seen;

// Asks for the size while the callback is running, so the record shows what a module would read at
// that moment.
void See(const char *event, OH_NativeXComponent *component, void *window)
{
    uint64_t width = 0;
    uint64_t height = 0;
    OH_NativeXComponent_GetXComponentSize(component, window, &width, &height);
    g_seen.push_back({event, component, window, width, height});
}

void OnCreated(OH_NativeXComponent *component, void *window)
{
    See("created", component, window);
}

void OnChanged(OH_NativeXComponent *component, void *window)
{
    See("changed", component, window);
}

void OnDestroyed(OH_NativeXComponent *component, void *window)
{
    See("destroyed", component, window);
    // Still the surface's window until this returns.
    OHNativeWindowBuffer *buffer = nullptr;
    int fence = 0;
    auto *nativeWindow = static_cast<OHNativeWindow *>(window);
    // Shows that the surface is retired after this callback and not before: a request here
    // succeeds, while one made after zorb_surface_destroy returns is refused.
    EXPECT_EQ(OH_NativeWindow_NativeWindowRequestBuffer(nativeWindow, &buffer, &fence), 0);
    OH_NativeWindow_NativeWindowAbortBuffer(nativeWindow, buffer);
}

// Filled by OnTouch, since the event can be read only while it is being dispatched; the test looks
// at this copy later.
OH_NativeXComponent_TouchEvent g_touch;

void OnTouch(OH_NativeXComponent *component, void *window)
{
    See("touch", component, window);
    EXPECT_EQ(OH_NativeXComponent_GetTouchEvent(component, window, &g_touch), 0);
}

// The order is that of the struct's fields. The four functions have the same signature, so a
// swapped pair would still compile.
OH_NativeXComponent_Callback g_callbacks = {OnCreated, OnChanged, OnDestroyed, OnTouch};

// Gives each test a new 64x48 component with the recording callbacks registered but no surface
// yet. The test drives it through the zorb_ host calls, which run the callbacks, and then compares
// what g_seen holds.
class XComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen.clear();
        component_ = zorb_xcomponent_create("video", 64, 48);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // component.
        ASSERT_NE(component_, nullptr);
        ASSERT_EQ(OH_NativeXComponent_RegisterCallback(component_, &g_callbacks), 0);
    }

    OH_NativeXComponent *component_ = nullptr;
};

TEST_F(XComponentTest, CallsTheCallbacksInLifecycleOrderWithTheSurfacesWindow)
{
    ASSERT_EQ(zorb_surface_create(component_), 0);
    // Brings a reference of its own, which the test gives back with zorb_window_release at the
    // end.
    OHNativeWindow *window = zorb_surface_window(component_);
    OH_NativeXComponent_TouchEvent touch{};
    touch.type = OH_NATIVEXCOMPONENT_MOVE;
    touch.x = 3;
    ASSERT_EQ(zorb_xcomponent_touch(component_, &touch), 0);
    ASSERT_EQ(zorb_surface_change(component_, 32, 16), 0);
    ASSERT_EQ(zorb_surface_destroy(component_), 0);

    // Fatal, because the loop below uses the same index for the two four-element arrays.
    ASSERT_EQ(g_seen.size(), 4u);
    const char *const order[] = {"created", "touch", "changed", "destroyed"};
    // The touch comes before the change and still sees 64. The changed callback already sees 32,
    // so the new size is in force before it runs, and it holds through the destroyed one.
    const uint64_t widths[] = {64, 64, 32, 32};
    for (size_t i = 0; i < g_seen.size(); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(g_seen[i].event, order[i]);
        EXPECT_EQ(g_seen[i].component, component_);
        // The same window from creation to destruction: a change of size does not replace it.
        EXPECT_EQ(g_seen[i].window, window);
        EXPECT_EQ(g_seen[i].width, widths[i]);
    }
    EXPECT_EQ(g_touch.type, OH_NATIVEXCOMPONENT_MOVE);
    EXPECT_EQ(g_touch.x, 3);
    zorb_window_release(window);
}

TEST_F(XComponentTest, TheWindowOutlivesItsSurfaceButTakesNoMoreBuffers)
{
    ASSERT_EQ(zorb_surface_create(component_), 0);
    OHNativeWindow *window = zorb_surface_window(component_);
    ASSERT_EQ(zorb_surface_destroy(component_), 0);
    EXPECT_EQ(zorb_surface_window(component_), nullptr);
    int32_t width = 0;
    int32_t height = 0;
    // The window keeps its last size for whoever still holds a reference, though the component no
    // longer has a window to give.
    zorb_window_size(window, &width, &height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    OHNativeWindowBuffer *buffer = nullptr;
    int fence = 0;
    EXPECT_EQ(OH_NativeWindow_NativeWindowRequestBuffer(window, &buffer, &fence), -1);
    zorb_window_release(window);
}

TEST_F(XComponentTest, SurfaceCallsNeedTheRightSurfaceState)
{
    OH_NativeXComponent_TouchEvent touch{};
    EXPECT_EQ(zorb_surface_change(component_, 10, 10), -1);
    EXPECT_EQ(zorb_surface_destroy(component_), -1);
    EXPECT_EQ(zorb_xcomponent_touch(component_, &touch), -1);
    ASSERT_EQ(zorb_surface_create(component_), 0);
    EXPECT_EQ(zorb_surface_create(component_), -1);
    // A refused size leaves the surface in place, as the destroy that follows must succeed.
    EXPECT_EQ(zorb_surface_change(component_, 0, 10), -1);
    ASSERT_EQ(zorb_surface_destroy(component_), 0);
    // Just the one successful create and destroy; the refused calls ran no callback.
    EXPECT_EQ(g_seen.size(), 2u);
}

TEST_F(XComponentTest, HasASizeOnlyWhileItHasASurface)
{
    uint64_t width = 0;
    uint64_t height = 0;
    // Serves as a non-null address, so that the failure comes from the missing surface and not
    // from a null argument, which has a result code of its own.
    int window = 0;
    EXPECT_EQ(OH_NativeXComponent_GetXComponentSize(component_, &window, &width, &height),
              OH_NATIVEXCOMPONENT_RESULT_FAILED);
    ASSERT_EQ(zorb_surface_create(component_), 0);
    OHNativeWindow *surface = zorb_surface_window(component_);
    EXPECT_EQ(OH_NativeXComponent_GetXComponentSize(component_, surface, &width, &height), 0);
    EXPECT_EQ(OH_NativeXComponent_GetXComponentSize(component_, nullptr, &width, &height),
              OH_NATIVEXCOMPONENT_RESULT_BAD_PARAMETER);
    // Gives back only the test's reference; the surface still has its window until it is
    // destroyed.
    zorb_window_release(surface);
    ASSERT_EQ(zorb_surface_destroy(component_), 0);
    EXPECT_EQ(OH_NativeXComponent_GetXComponentSize(component_, &window, &width, &height),
              OH_NATIVEXCOMPONENT_RESULT_FAILED);
}

TEST_F(XComponentTest, GivesATouchEventOnlyWhileDispatchingIt)
{
    ASSERT_EQ(zorb_surface_create(component_), 0);
    OHNativeWindow *surface = zorb_surface_window(component_);
    OH_NativeXComponent_TouchEvent event;
    // The window is the right one and the surface exists, but no touch is being dispatched, so
    // there is no event to give.
    EXPECT_EQ(OH_NativeXComponent_GetTouchEvent(component_, surface, &event), OH_NATIVEXCOMPONENT_RESULT_FAILED);
    zorb_window_release(surface);
    ASSERT_EQ(zorb_surface_destroy(component_), 0);
}

TEST_F(XComponentTest, CopiesItsIdIntoABufferOfTheDocumentedSize)
{
    // One byte more than the longest id, for the terminating zero.
    char id[OH_XCOMPONENT_ID_LEN_MAX + 1];
    uint64_t size = sizeof(id);
    ASSERT_EQ(OH_NativeXComponent_GetXComponentId(component_, id, &size), 0);
    EXPECT_STREQ(id, "video");
    // The size goes in as the room available and comes back as the length without the terminator.
    EXPECT_EQ(size, 5u);
    // Set again because the call overwrote it. One byte short is refused even though "video" would
    // fit: the room asked for is that of the longest id.
    size = OH_XCOMPONENT_ID_LEN_MAX;
    EXPECT_EQ(OH_NativeXComponent_GetXComponentId(component_, id, &size), OH_NATIVEXCOMPONENT_RESULT_BAD_PARAMETER);
    EXPECT_EQ(OH_NativeXComponent_GetXComponentId(nullptr, id, &size), OH_NATIVEXCOMPONENT_RESULT_BAD_PARAMETER);
}

TEST(XComponentCreate, NeedsAnIdOfOneTo128BytesAndANonEmptySize)
{
    const std::string longest(OH_XCOMPONENT_ID_LEN_MAX, 'x');
    EXPECT_NE(zorb_xcomponent_create(longest.c_str(), 1, 1), nullptr);
    // One byte over the limit is refused, not cut short.
    EXPECT_EQ(zorb_xcomponent_create((longest + "x").c_str(), 1, 1), nullptr);
    EXPECT_EQ(zorb_xcomponent_create("", 1, 1), nullptr);
    EXPECT_EQ(zorb_xcomponent_create(nullptr, 1, 1), nullptr);
    EXPECT_EQ(zorb_xcomponent_create("a", 0, 1), nullptr);
    // The ull suffix makes the shift 64 bits wide; as a plain int, shifting by 40 would be
    // undefined.
    EXPECT_EQ(zorb_xcomponent_create("a", 1, 1ull << 40), nullptr);
}

}  // namespace
