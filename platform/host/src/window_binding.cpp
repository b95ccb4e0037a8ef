// surfaceWindow(xc), windowSize(window), windowFlushCount(window),
// windowLastFrame(window), windowCapture(window, every, limit),
// windowTakeCaptured(window), and the desktop window's: windowShow,
// windowHide, windowScreenshot, windowSetCaption, windowSetTitle, windowScreenSize,
// windowPostInput, displayEvents. A window handle holds a reference to the window,
// dropped when the handle is collected, so that a test can still read what
// was drawn after the surface is gone.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "bindings.h"
#include "host_api.h"
#include "napi_args.h"
#include "napi_object.h"

namespace zorb::host {
namespace {

// Finalizer that SurfaceWindow attaches to each window handle. It gives back the reference that
// came with the window, so nothing else may release it once the external exists.
void ReleaseWindow(napi_env, void *window, void *)
{
    zorb_window_release(static_cast<OHNativeWindow *>(window));
}

// On failure GetExternal has already left the exception pending and *out is untouched, so callers
// just return nullptr.
bool GetWindow(napi_env env, napi_value value, OHNativeWindow **out)
{
    void *pointer = nullptr;
    if (!GetExternal(env, value, &pointer)) {
        return false;
    }
    *out = static_cast<OHNativeWindow *>(pointer);
    return true;
}

napi_value SurfaceWindow(napi_env env, napi_callback_info info)
{
    napi_value arg;
    void *component = nullptr;
    if (!GetArgs(env, info, 1, &arg) || !GetExternal(env, arg, &component)) {
        return nullptr;
    }
    OHNativeWindow *window = zorb_surface_window(static_cast<OH_NativeXComponent *>(component));
    napi_value result;
    // A missing window is an answer, not an error: JS gets null, while a bad argument throws.
    if (window == nullptr) {
        napi_get_null(env, &result);
        return result;
    }
    if (napi_create_external(env, window, ReleaseWindow, nullptr, &result) != napi_ok) {
        // Without an external there is no finalizer to run later, so the reference has to be
        // dropped here or the window would never be freed.
        zorb_window_release(window);
        return Throw(env, "could not make a window handle");
    }
    return result;
}

// { width, height }, or null after a pending exception.
napi_value SizeObject(napi_env env, int32_t width, int32_t height)
{
    napi_value result;
    if (napi_create_object(env, &result) != napi_ok || SetNumber(env, result, "width", width) != napi_ok ||
        SetNumber(env, result, "height", height) != napi_ok) {
        return nullptr;
    }
    return result;
}

napi_value Size(napi_env env, napi_callback_info info)
{
    napi_value arg;
    OHNativeWindow *window = nullptr;
    if (!GetArgs(env, info, 1, &arg) || !GetWindow(env, arg, &window)) {
        return nullptr;
    }
    // Zeroed before the call because zorb_window_size's outcome is not checked here, so SizeObject
    // never reads unset values.
    int32_t width = 0;
    int32_t height = 0;
    zorb_window_size(window, &width, &height);
    return SizeObject(env, width, height);
}

napi_value FlushCount(napi_env env, napi_callback_info info)
{
    napi_value arg;
    OHNativeWindow *window = nullptr;
    if (!GetArgs(env, info, 1, &arg) || !GetWindow(env, arg, &window)) {
        return nullptr;
    }
    napi_value result;
    // The count becomes a double because that is what a JS number is; it is exact up to 2^53.
    napi_create_double(env, static_cast<double>(zorb_window_flush_count(window)), &result);
    return result;
}

// Carries the env into CopyFrame and the finished object back out. A frame of nullptr means
// nothing was converted.
struct FrameContext {
    napi_env env;
    napi_value frame;
};

// Shared by the single-frame readers, through CopyFrame, and by AppendCaptured, so all of them
// give JS the same width, height, stride and data. The first failing status skips the later steps,
// and the partly built object in *result must then be dropped.
napi_status FrameObject(napi_env env, const ZorbFrame &frame, napi_value *result)
{
    napi_value data;
    napi_status status = napi_create_object(env, result);
    if (status == napi_ok) status = SetNumber(env, *result, "width", frame.width);
    if (status == napi_ok) status = SetNumber(env, *result, "height", frame.height);
    if (status == napi_ok) status = SetNumber(env, *result, "stride", frame.stride);
    // The bytes are copied into a Buffer that Node owns, so the JS object stays valid after the
    // callback returns and the frame's memory is reused or freed.
    if (status == napi_ok) status = napi_create_buffer_copy(env, frame.size, frame.data, nullptr, &data);
    if (status == napi_ok) status = napi_set_named_property(env, *result, "data", data);
    return status;
}

// Runs while producers wait for the window, so it only copies.
void CopyFrame(void *context, const ZorbFrame *frame)
{
    auto *copy = static_cast<FrameContext *>(context);
    if (FrameObject(copy->env, *frame, &copy->frame) != napi_ok) {
        // FrameObject may have stored an object before a later step failed. Clearing it keeps a
        // half-filled frame from reaching JS.
        copy->frame = nullptr;
    }
}

napi_value LastFrame(napi_env env, napi_callback_info info)
{
    napi_value arg;
    OHNativeWindow *window = nullptr;
    if (!GetArgs(env, info, 1, &arg) || !GetWindow(env, arg, &window)) {
        return nullptr;
    }
    FrameContext copy{env, nullptr};
    // The call fills copy through the callback before it returns. A false result becomes null in
    // JS; after a true one, copy.frame is the frame object, or nullptr if the conversion failed.
    if (!zorb_window_last_frame(window, CopyFrame, &copy)) {
        napi_get_null(env, &copy.frame);
    }
    return copy.frame;
}

napi_value Show(napi_env env, napi_callback_info info)
{
    napi_value arg;
    OHNativeWindow *window = nullptr;
    if (!GetArgs(env, info, 1, &arg) || !GetWindow(env, arg, &window)) {
        return nullptr;
    }
    napi_value result;
    // A refusal is reported as false rather than as an exception, so the caller in JS has to look
    // at the result.
    napi_get_boolean(env, zorb_window_show(window), &result);
    return result;
}

napi_value Hide(napi_env env, napi_callback_info info)
{
    napi_value arg;
    OHNativeWindow *window = nullptr;
    if (!GetArgs(env, info, 1, &arg) || !GetWindow(env, arg, &window)) {
        return nullptr;
    }
    zorb_window_hide(window);
    return nullptr;
}

// Works as LastFrame does and uses the same CopyFrame, so a screenshot has the same shape as a
// drawn frame and the two can be compared field by field. Null again stands for a false result.
napi_value Screenshot(napi_env env, napi_callback_info info)
{
    napi_value arg;
    OHNativeWindow *window = nullptr;
    if (!GetArgs(env, info, 1, &arg) || !GetWindow(env, arg, &window)) {
        return nullptr;
    }
    FrameContext copy{env, nullptr};
    if (!zorb_window_screenshot(window, CopyFrame, &copy)) {
        napi_get_null(env, &copy.frame);
    }
    return copy.frame;
}

// State for AppendEvent across one DisplayEvents call. It holds no failure flag: an event that
// cannot be converted is left out and the following ones are still tried.
struct EventList {
    napi_env env;
    napi_value array;
    uint32_t count;
};

void AppendEvent(void *context, const ZorbDisplayEvent *event)
{
    auto *list = static_cast<EventList *>(context);
    napi_value object;
    // Room for "0x", two hex digits per pointer byte and the terminator: 2 + 16 + 1 = 19
    // characters with 8-byte pointers. The text has the same form as handlePointer's result, so a
    // test can match an event to a window handle by comparing strings.
    char pointer[2 + 2 * sizeof(void *) + 1];
    std::snprintf(pointer, sizeof pointer, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(event->window)));
    if (napi_create_object(list->env, &object) == napi_ok && SetString(list->env, object, "type", event->type) == napi_ok &&
        SetString(list->env, object, "key", event->key) == napi_ok &&
        SetString(list->env, object, "text", event->text) == napi_ok &&
        SetString(list->env, object, "window", pointer) == napi_ok) {
        // The index moves on only after the object is complete, so an event skipped above leaves
        // no hole in the array.
        napi_set_element(list->env, list->array, list->count++, object);
    }
}

napi_value DisplayEvents(napi_env env, napi_callback_info)
{
    // The array must exist before the events are taken, because AppendEvent stores straight into
    // it. Creating it first also means that a failure here leaves the events untaken.
    EventList list{env, nullptr, 0};
    if (napi_create_array(env, &list.array) != napi_ok) {
        return nullptr;
    }
    zorb_display_take_events(AppendEvent, &list);
    return list.array;
}

// windowSetCaption(window, text): text, or null to clear.
napi_value SetCaption(napi_env env, napi_callback_info info)
{
    napi_value args[2];
    OHNativeWindow *window = nullptr;
    napi_valuetype type = napi_undefined;
    std::string text;
    // Exactly two arguments are required, so leaving out the text throws instead of clearing the
    // caption. The type is read up front because null is allowed here and GetString would reject
    // it.
    if (!GetArgs(env, info, 2, args) || !GetWindow(env, args[0], &window) ||
        napi_typeof(env, args[1], &type) != napi_ok) {
        return nullptr;
    }
    // For null, text stays empty, so null and an empty string make the same call. Anything else
    // that is not a string, undefined included, throws.
    if (type != napi_null && !GetString(env, args[1], &text)) {
        return nullptr;
    }
    napi_value result;
    napi_get_boolean(env, zorb_window_set_caption(window, text.c_str()), &result);
    return result;
}

// windowSetTitle(window, title)
napi_value SetTitle(napi_env env, napi_callback_info info)
{
    napi_value args[2];
    OHNativeWindow *window = nullptr;
    std::string title;
    // The order matters: args is filled by GetArgs before the later checks read it, and || stops
    // at the first failure so that its exception is the one JS sees.
    if (!GetArgs(env, info, 2, args) || !GetWindow(env, args[0], &window) || !GetString(env, args[1], &title)) {
        return nullptr;
    }
    napi_value result;
    napi_get_boolean(env, zorb_window_set_title(window, title.c_str()), &result);
    return result;
}

napi_value ScreenSize(napi_env env, napi_callback_info info)
{
    napi_value arg;
    OHNativeWindow *window = nullptr;
    if (!GetArgs(env, info, 1, &arg) || !GetWindow(env, arg, &window)) {
        return nullptr;
    }
    int32_t width = 0;
    int32_t height = 0;
    // The size is used only after a true result. Otherwise JS gets null, which cannot be mistaken
    // for a real size of 0 by 0.
    if (!zorb_window_screen_size(window, &width, &height)) {
        napi_value result;
        napi_get_null(env, &result);
        return result;
    }
    return SizeObject(env, width, height);
}

// windowPostInput(window, type, value)
napi_value PostInput(napi_env env, napi_callback_info info)
{
    napi_value args[3];
    OHNativeWindow *window = nullptr;
    std::string type;
    std::string value;
    // Both type and value must be JS strings; a number is not converted and throws a TypeError.
    if (!GetArgs(env, info, 3, args) || !GetWindow(env, args[0], &window) || !GetString(env, args[1], &type) ||
        !GetString(env, args[2], &value)) {
        return nullptr;
    }
    napi_value result;
    // Whether the input was accepted comes back as a boolean. An unknown type is not checked here
    // but left to the host API.
    napi_get_boolean(env, zorb_window_post_input(window, type.c_str(), value.c_str()), &result);
    return result;
}

// GetUint64 has already refused negative, fractional and oversized numbers. Zero passes, for every
// as well as for limit, and reaches the host API as it is.
napi_value Capture(napi_env env, napi_callback_info info)
{
    napi_value args[3];
    OHNativeWindow *window = nullptr;
    uint64_t every = 0;
    uint64_t limit = 0;
    if (!GetArgs(env, info, 3, args) || !GetWindow(env, args[0], &window) || !GetUint64(env, args[1], &every) ||
        !GetUint64(env, args[2], &limit)) {
        return nullptr;
    }
    // The limit is at most 2^53 - 1, so a 64-bit size_t holds it unchanged.
    zorb_window_capture(window, every, static_cast<size_t>(limit));
    return nullptr;
}

// State for AppendCaptured across one TakeCaptured call: the result array, the next index in it,
// and a flag that keeps the first failure because the callback returns void.
struct CapturedContext {
    napi_env env;
    napi_value list;
    uint32_t count;
    bool failed;
};

// Runs after the window let go of its lock: producers may go on meanwhile.
void AppendCaptured(void *context, uint64_t number, int64_t flushed_ns, const ZorbFrame *frame)
{
    auto *captured = static_cast<CapturedContext *>(context);
    napi_value object = nullptr;
    // Adds two fields to the common frame object: the frame's number, and its flush time turned
    // from nanoseconds into milliseconds, so 16700000 becomes 16.7. Testing failed first means
    // that later frames are not copied into Buffers once the result is lost.
    if (captured->failed || FrameObject(captured->env, *frame, &object) != napi_ok ||
        SetNumber(captured->env, object, "number", static_cast<double>(number)) != napi_ok ||
        SetNumber(captured->env, object, "flushedMs", static_cast<double>(flushed_ns) / 1e6) != napi_ok ||
        napi_set_element(captured->env, captured->list, captured->count++, object) != napi_ok) {
        captured->failed = true;
    }
}

napi_value TakeCaptured(napi_env env, napi_callback_info info)
{
    napi_value arg;
    OHNativeWindow *window = nullptr;
    if (!GetArgs(env, info, 1, &arg) || !GetWindow(env, arg, &window)) {
        return nullptr;
    }
    CapturedContext captured{env, nullptr, 0, false};
    // Made before the frames are taken, so if the array cannot be created the captured frames stay
    // with the window.
    if (napi_create_array(env, &captured.list) != napi_ok) {
        return nullptr;
    }
    zorb_window_take_captured(window, AppendCaptured, &captured);
    // After a failure the whole list is withheld, so a test never sees a list with frames silently
    // missing.
    return captured.failed ? nullptr : captured.list;
}

}  // namespace

napi_status DefineWindow(napi_env env, napi_value exports)
{
    // The JS names carry a prefix that the C++ names lack, and index.js and tests depend on the
    // strings. Except for surfaceWindow, which takes an XComponent, and displayEvents, which takes
    // nothing, each function expects a window handle first.
    static const Function kFunctions[] = {
        {"surfaceWindow", SurfaceWindow},
        {"windowSize", Size},
        {"windowFlushCount", FlushCount},
        {"windowLastFrame", LastFrame},
        {"windowShow", Show},
        {"windowHide", Hide},
        {"windowScreenshot", Screenshot},
        {"windowCapture", Capture},
        {"windowTakeCaptured", TakeCaptured},
        {"windowSetCaption", SetCaption},
        {"windowSetTitle", SetTitle},
        {"windowScreenSize", ScreenSize},
        {"windowPostInput", PostInput},
        {"displayEvents", DisplayEvents},
    };
    return DefineFunctions(env, exports, kFunctions, std::size(kFunctions));
}

}  // namespace zorb::host
