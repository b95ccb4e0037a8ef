// xcomponentCreate(id, width, height), xcomponentNativeObject(xc),
// surfaceCreate(xc), surfaceChange(xc, width, height), surfaceDestroy(xc),
// xcomponentTouch(xc, type, x, y). `xc` is the external xcomponentCreate
// returns; the XComponent itself lives as long as the process.
#include <chrono>
#include <iterator>

#include "bindings.h"
#include "host_api.h"
#include "napi_args.h"

namespace zorb::host {
namespace {

// Unpacks the external that Create made. On failure the exception is already pending and *out is
// left alone.
bool GetXComponent(napi_env env, napi_value value, OH_NativeXComponent **out)
{
    void *pointer = nullptr;
    if (!GetExternal(env, value, &pointer)) {
        return false;
    }
    *out = static_cast<OH_NativeXComponent *>(pointer);
    return true;
}

napi_value Create(napi_env env, napi_callback_info info)
{
    napi_value args[3];
    std::string id;
    uint64_t width = 0;
    uint64_t height = 0;
    // Width and height go through GetUint64, so -1 or 1.5 throws a RangeError here, before the
    // host API is asked. A size of 0 passes this check and is left to zorb_xcomponent_create.
    if (!GetArgs(env, info, 3, args) || !GetString(env, args[0], &id) || !GetUint64(env, args[1], &width) ||
        !GetUint64(env, args[2], &height)) {
        return nullptr;
    }
    OH_NativeXComponent *component = zorb_xcomponent_create(id.c_str(), width, height);
    if (component == nullptr) {
        return Throw(env, "an XComponent needs an id of 1 to 128 bytes and a size of at least 1x1");
    }
    napi_value result;
    // No finalizer is given, unlike for a window handle: collecting this external releases
    // nothing, and the component pointer stays usable by others.
    napi_create_external(env, component, nullptr, nullptr, &result);
    return result;
}

// The object the framework puts under OH_NATIVE_XCOMPONENT_OBJ: a module
// gets the XComponent back with napi_unwrap from its own napi_env, which
// works because wraps live on the object, not in the env that made them.
napi_value NativeObject(napi_env env, napi_callback_info info)
{
    napi_value arg;
    OH_NativeXComponent *component = nullptr;
    if (!GetArgs(env, info, 1, &arg) || !GetXComponent(env, arg, &component)) {
        return nullptr;
    }
    napi_value object;
    // The wrap has no finalizer either, so the object only borrows the component. Each call makes
    // a fresh object around the same pointer, and collecting one does not affect the others.
    if (napi_create_object(env, &object) != napi_ok ||
        napi_wrap(env, object, component, nullptr, nullptr, nullptr) != napi_ok) {
        return Throw(env, "could not wrap the XComponent");
    }
    return object;
}

napi_value SurfaceCreate(napi_env env, napi_callback_info info)
{
    napi_value arg;
    OH_NativeXComponent *component = nullptr;
    if (!GetArgs(env, info, 1, &arg) || !GetXComponent(env, arg, &component)) {
        return nullptr;
    }
    // One nonzero result covers both causes, which is why the message names the two together.
    if (zorb_surface_create(component) != 0) {
        return Throw(env, "the XComponent already has a surface, or its size fits no window");
    }
    return nullptr;
}

napi_value SurfaceChange(napi_env env, napi_callback_info info)
{
    napi_value args[3];
    OH_NativeXComponent *component = nullptr;
    uint64_t width = 0;
    uint64_t height = 0;
    // The new size follows the same number rules as in Create. Nothing is changed until all three
    // arguments have been read.
    if (!GetArgs(env, info, 3, args) || !GetXComponent(env, args[0], &component) ||
        !GetUint64(env, args[1], &width) || !GetUint64(env, args[2], &height)) {
        return nullptr;
    }
    if (zorb_surface_change(component, width, height) != 0) {
        return Throw(env, "the XComponent has no surface, or the size fits no window");
    }
    return nullptr;
}

// Ends the surface, not the XComponent: the handle stays valid. Window handles made from the
// surface keep their own references.
napi_value SurfaceDestroy(napi_env env, napi_callback_info info)
{
    napi_value arg;
    OH_NativeXComponent *component = nullptr;
    if (!GetArgs(env, info, 1, &arg) || !GetXComponent(env, arg, &component)) {
        return nullptr;
    }
    if (zorb_surface_destroy(component) != 0) {
        return Throw(env, "the XComponent has no surface");
    }
    return nullptr;
}

// The steady clock never runs backwards when the system time is set, so later touches never get an
// earlier stamp. Its starting point is arbitrary, so only differences between stamps mean
// something.
int64_t NowNanoseconds()
{
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

// One finger, at the same place on the screen as in the XComponent.
OH_NativeXComponent_TouchEvent SingleTouch(OH_NativeXComponent_TouchEventType type, float x, float y)
{
    // The braces zero every field first, so the touch points beyond the first and any field not
    // set below hold zeros rather than stack leftovers.
    OH_NativeXComponent_TouchEvent event{};
    event.screenX = event.x = x;
    event.screenY = event.y = y;
    event.type = type;
    event.timeStamp = NowNanoseconds();
    event.numPoints = 1;
    // A reference, so the assignments below write into the event itself. It is the only entry
    // filled, matching numPoints of 1.
    OH_NativeXComponent_TouchPoint &point = event.touchPoints[0];
    point.screenX = point.x = x;
    point.screenY = point.y = y;
    point.type = type;
    // Copied instead of reading the clock again, so the event and its point carry the same time.
    point.timeStamp = event.timeStamp;
    // The finger counts as down for DOWN and MOVE; for any other type, such as UP or CANCEL, this
    // is false.
    point.isPressed = type == OH_NATIVEXCOMPONENT_DOWN || type == OH_NATIVEXCOMPONENT_MOVE;
    return event;
}

napi_value Touch(napi_env env, napi_callback_info info)
{
    napi_value args[4];
    OH_NativeXComponent *component = nullptr;
    int32_t type = 0;
    double x = 0;
    double y = 0;
    if (!GetArgs(env, info, 4, args) || !GetXComponent(env, args[0], &component) ||
        !GetInt32(env, args[1], &type) || !GetDouble(env, args[2], &x) || !GetDouble(env, args[3], &y)) {
        return nullptr;
    }
    // Checked while still an integer, before the cast to the enum. Both ends are included, so
    // UNKNOWN itself can be sent, while -1 throws.
    if (type < OH_NATIVEXCOMPONENT_DOWN || type > OH_NATIVEXCOMPONENT_UNKNOWN) {
        return Throw(env, "unknown touch type");
    }
    // JS coordinates arrive as doubles and are narrowed to float, the type SingleTouch takes, so
    // very fine fractions are rounded.
    OH_NativeXComponent_TouchEvent event = SingleTouch(static_cast<OH_NativeXComponent_TouchEventType>(type),
                                                       static_cast<float>(x), static_cast<float>(y));
    // The event lives on this stack frame, so the pointer is good only for the length of the call.
    if (zorb_xcomponent_touch(component, &event) != 0) {
        return Throw(env, "the XComponent has no surface to touch");
    }
    return nullptr;
}

}  // namespace

napi_status DefineXComponent(napi_env env, napi_value exports)
{
    static const Function kFunctions[] = {
        {"xcomponentCreate", Create},
        {"xcomponentNativeObject", NativeObject},
        {"surfaceCreate", SurfaceCreate},
        {"surfaceChange", SurfaceChange},
        {"surfaceDestroy", SurfaceDestroy},
        {"xcomponentTouch", Touch},
    };
    return DefineFunctions(env, exports, kFunctions, std::size(kFunctions));
}

}  // namespace zorb::host
