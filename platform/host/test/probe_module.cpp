// A module for the host's own tests, registered the way the player's modules
// are: napi_module_register from a library constructor. It logs through
// HiLog on request and, loaded for an XComponent, records the surface
// callbacks it gets and draws a test pattern on each new or resized surface.
#include <cstdint>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "ace/xcomponent/native_interface_xcomponent.h"
#include "hilog/log.h"
#include "napi/native_api.h"
#include "native_window/external_window.h"

namespace {

constexpr unsigned int kDomain = 0xA11;
constexpr char kTag[] = "Probe";

// The callbacks of every XComponent the module was loaded for, in the order
// they came; read and cleared by events().
std::mutex g_eventsMutex;
std::vector<std::string> g_events;

std::string IdOf(OH_NativeXComponent *component)
{
    char id[OH_XCOMPONENT_ID_LEN_MAX + 1] = {};
    uint64_t size = sizeof(id);
    return OH_NativeXComponent_GetXComponentId(component, id, &size) == 0 ? id : "?";
}

void Record(OH_NativeXComponent *component, const std::string &what)
{
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    g_events.push_back(IdOf(component) + " " + what);
}

std::string SizeOf(OH_NativeXComponent *component, void *window)
{
    uint64_t width = 0;
    uint64_t height = 0;
    if (OH_NativeXComponent_GetXComponentSize(component, window, &width, &height) != 0) {
        return "?";
    }
    return std::to_string(width) + "x" + std::to_string(height);
}

// Pixel (x, y) becomes (x, y, 0x80, 0xff): a reader sees both where each
// pixel landed and whether the rows honour the stride.
void FillPattern(const BufferHandle &handle)
{
    for (int32_t y = 0; y < handle.height; ++y) {
        auto *row = static_cast<uint8_t *>(handle.virAddr) + static_cast<ptrdiff_t>(y) * handle.stride;
        for (int32_t x = 0; x < handle.width; ++x) {
            uint8_t *pixel = row + x * 4;
            pixel[0] = static_cast<uint8_t>(x);
            pixel[1] = static_cast<uint8_t>(y);
            pixel[2] = 0x80;
            pixel[3] = 0xff;
        }
    }
}

void DrawPattern(void *window)
{
    auto *nativeWindow = static_cast<OHNativeWindow *>(window);
    OHNativeWindowBuffer *buffer = nullptr;
    int fence = -1;
    if (OH_NativeWindow_NativeWindowRequestBuffer(nativeWindow, &buffer, &fence) != 0) {
        OH_LOG_Print(LOG_APP, LOG_ERROR, kDomain, kTag, "%{public}s failed", "RequestBuffer");
        return;
    }
    BufferHandle *handle = OH_NativeWindow_GetBufferHandleFromNative(buffer);
    if (handle == nullptr) {
        OH_NativeWindow_NativeWindowAbortBuffer(nativeWindow, buffer);
        return;
    }
    FillPattern(*handle);
    OH_NativeWindow_NativeWindowFlushBuffer(nativeWindow, buffer, fence, Region{nullptr, 0});
}

void OnSurfaceCreated(OH_NativeXComponent *component, void *window)
{
    Record(component, "created " + SizeOf(component, window));
    DrawPattern(window);
}

void OnSurfaceChanged(OH_NativeXComponent *component, void *window)
{
    Record(component, "changed " + SizeOf(component, window));
    DrawPattern(window);
}

void OnSurfaceDestroyed(OH_NativeXComponent *component, void *)
{
    Record(component, "destroyed");
}

void DispatchTouchEvent(OH_NativeXComponent *component, void *window)
{
    static const char *const kTypes[] = {"down", "up", "move", "cancel", "unknown"};
    OH_NativeXComponent_TouchEvent event;
    if (OH_NativeXComponent_GetTouchEvent(component, window, &event) != 0) {
        Record(component, "touch ?");
        return;
    }
    Record(component, std::string("touch ") + kTypes[event.type] + " " + std::to_string(static_cast<int>(event.x)) +
                          "," + std::to_string(static_cast<int>(event.y)));
}

OH_NativeXComponent_Callback g_callbacks = {OnSurfaceCreated, OnSurfaceChanged, OnSurfaceDestroyed,
                                            DispatchTouchEvent};

// log(level, publicText, privateText): returns what OH_LOG_Print returned.
napi_value Log(napi_env env, napi_callback_info info)
{
    size_t argc = 3;
    napi_value args[3];
    napi_get_cb_info(env, info, &argc, args, nullptr, nullptr);
    int32_t level = 0;
    char shown[256] = {};
    char hidden[256] = {};
    size_t length = 0;
    napi_get_value_int32(env, args[0], &level);
    napi_get_value_string_utf8(env, args[1], shown, sizeof(shown), &length);
    napi_get_value_string_utf8(env, args[2], hidden, sizeof(hidden), &length);
    int written = OH_LOG_Print(LOG_APP, static_cast<LogLevel>(level), kDomain, kTag, "%{public}s/%{private}s", shown,
                               hidden);
    napi_value result;
    napi_create_int32(env, written, &result);
    return result;
}

// events(): the callbacks recorded since the last call, as "<id> <what>".
napi_value Events(napi_env env, napi_callback_info)
{
    std::vector<std::string> taken;
    {
        std::lock_guard<std::mutex> lock(g_eventsMutex);
        taken.swap(g_events);
    }
    napi_value result;
    napi_create_array_with_length(env, taken.size(), &result);
    for (size_t i = 0; i < taken.size(); ++i) {
        napi_value text;
        napi_create_string_utf8(env, taken[i].c_str(), taken[i].size(), &text);
        napi_set_element(env, result, static_cast<uint32_t>(i), text);
    }
    return result;
}

// Sets exports.id when the module was loaded for an XComponent, as the
// player's modules find theirs, and logs the failure when that goes wrong.
void AttachXComponent(napi_env env, napi_value exports)
{
    bool has = false;
    napi_has_named_property(env, exports, OH_NATIVE_XCOMPONENT_OBJ, &has);
    if (!has) {
        return;
    }
    napi_value holder;
    void *component = nullptr;
    napi_get_named_property(env, exports, OH_NATIVE_XCOMPONENT_OBJ, &holder);
    if (napi_unwrap(env, holder, &component) != napi_ok) {
        OH_LOG_Print(LOG_APP, LOG_ERROR, kDomain, kTag, "%{public}s failed", "napi_unwrap");
        return;
    }
    char id[OH_XCOMPONENT_ID_LEN_MAX + 1] = {};
    uint64_t size = sizeof(id);
    auto *xcomponent = static_cast<OH_NativeXComponent *>(component);
    if (OH_NativeXComponent_GetXComponentId(xcomponent, id, &size) != 0) {
        OH_LOG_Print(LOG_APP, LOG_ERROR, kDomain, kTag, "%{public}s failed", "GetXComponentId");
        return;
    }
    OH_NativeXComponent_RegisterCallback(xcomponent, &g_callbacks);
    napi_value idValue;
    napi_create_string_utf8(env, id, size, &idValue);
    napi_set_named_property(env, exports, "id", idValue);
}

napi_value Init(napi_env env, napi_value exports)
{
    napi_property_descriptor properties[] = {
        {"log", nullptr, Log, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"events", nullptr, Events, nullptr, nullptr, nullptr, napi_default, nullptr},
    };
    napi_define_properties(env, exports, std::size(properties), properties);
    AttachXComponent(env, exports);
    return exports;
}

napi_module g_module = {1, 0, nullptr, Init, "platform_probe", nullptr, {nullptr, nullptr, nullptr, nullptr}};

}  // namespace

extern "C" __attribute__((constructor)) void RegisterProbeModule()
{
    napi_module_register(&g_module);
}
