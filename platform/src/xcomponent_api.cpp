// The XComponent NDK functions the modules call.
// A failure armed by the host is delivered before the arguments are looked
// at, so that it always hits the very next call.
#include <cstring>

#include "ace/xcomponent/native_interface_xcomponent.h"
#include "fault_injection.h"
#include "xcomponent.h"

using zorb::platform::TakeFault;

extern "C" {

int32_t OH_NativeXComponent_GetXComponentId(OH_NativeXComponent *component, char *id, uint64_t *size)
{
    if (TakeFault(__func__)) {
        return OH_NATIVEXCOMPONENT_RESULT_FAILED;
    }
    // On entry *size is the buffer's capacity, and it must hold the longest id allowed plus its
    // terminator, however short this component's id is. The null tests come first, so *size is
    // read only through a valid pointer.
    if (component == nullptr || id == nullptr || size == nullptr || *size < OH_XCOMPONENT_ID_LEN_MAX + 1) {
        return OH_NATIVEXCOMPONENT_RESULT_BAD_PARAMETER;
    }
    const std::string &own = component->Id();
    // The terminator is copied but not counted: "faulty" writes 7 bytes and sets *size to 6. A
    // caller that loops must set *size back to the capacity before the next call.
    std::memcpy(id, own.c_str(), own.size() + 1);
    *size = own.size();
    return OH_NATIVEXCOMPONENT_RESULT_SUCCESS;
}

int32_t OH_NativeXComponent_GetXComponentSize(OH_NativeXComponent *component, const void *window,
                                              uint64_t *width, uint64_t *height)
{
    if (TakeFault(__func__)) {
        return OH_NATIVEXCOMPONENT_RESULT_FAILED;
    }
    if (component == nullptr || window == nullptr || width == nullptr || height == nullptr) {
        return OH_NATIVEXCOMPONENT_RESULT_BAD_PARAMETER;
    }
    // The stored size outlives the surface, so it is withheld while no window is attached. The
    // window argument is tested for null but not compared with the component's own.
    if (component->Window() == nullptr) {
        return OH_NATIVEXCOMPONENT_RESULT_FAILED;
    }
    component->Size(width, height);
    return OH_NATIVEXCOMPONENT_RESULT_SUCCESS;
}

int32_t OH_NativeXComponent_GetTouchEvent(OH_NativeXComponent *component, const void *window,
                                          OH_NativeXComponent_TouchEvent *touchEvent)
{
    if (TakeFault(__func__)) {
        return OH_NATIVEXCOMPONENT_RESULT_FAILED;
    }
    if (component == nullptr || window == nullptr || touchEvent == nullptr) {
        return OH_NATIVEXCOMPONENT_RESULT_BAD_PARAMETER;
    }
    // One locked copy serves both the test and the result, so an EndTouch on another thread cannot
    // empty it in between.
    std::optional<OH_NativeXComponent_TouchEvent> touch = component->Touch();
    if (!touch) {
        return OH_NATIVEXCOMPONENT_RESULT_FAILED;
    }
    *touchEvent = *touch;
    return OH_NATIVEXCOMPONENT_RESULT_SUCCESS;
}

int32_t OH_NativeXComponent_RegisterCallback(OH_NativeXComponent *component, OH_NativeXComponent_Callback *callback)
{
    if (TakeFault(__func__)) {
        return OH_NATIVEXCOMPONENT_RESULT_FAILED;
    }
    if (component == nullptr || callback == nullptr) {
        return OH_NATIVEXCOMPONENT_RESULT_BAD_PARAMETER;
    }
    // Stores the pointer, not the table behind it: the table must stay alive for as long as it is
    // registered.
    component->SetCallback(callback);
    return OH_NATIVEXCOMPONENT_RESULT_SUCCESS;
}

}  // extern "C"
