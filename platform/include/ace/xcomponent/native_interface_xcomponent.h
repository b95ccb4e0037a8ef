/*
 * The XComponent NDK (stand-in): the native side of a UI element that owns a
 * drawing surface. The framework creates one OH_NativeXComponent per
 * XComponent, attaches it to the exports object of the native module that
 * the XComponent names (property "__NATIVE_XCOMPONENT_OBJ__", unwrapped with
 * napi_unwrap), and calls the registered callbacks on the UI thread as the
 * surface comes and goes.
 *
 * All functions return OH_NATIVEXCOMPONENT_RESULT_SUCCESS (0) on success.
 * The XComponent outlives every callback made for it; a window handed to a
 * callback is valid until OnSurfaceDestroyed for it has returned.
 */
#ifndef ZORB_PLATFORM_NATIVE_INTERFACE_XCOMPONENT_H
#define ZORB_PLATFORM_NATIVE_INTERFACE_XCOMPONENT_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OH_NATIVE_XCOMPONENT_OBJ "__NATIVE_XCOMPONENT_OBJ__"
#define OH_XCOMPONENT_ID_LEN_MAX 128
#define OH_MAX_TOUCH_POINTS_NUMBER 10

enum {
    OH_NATIVEXCOMPONENT_RESULT_SUCCESS = 0,
    OH_NATIVEXCOMPONENT_RESULT_FAILED = -1,
    OH_NATIVEXCOMPONENT_RESULT_BAD_PARAMETER = -2,
};

typedef enum {
    OH_NATIVEXCOMPONENT_DOWN = 0,
    OH_NATIVEXCOMPONENT_UP,
    OH_NATIVEXCOMPONENT_MOVE,
    OH_NATIVEXCOMPONENT_CANCEL,
    OH_NATIVEXCOMPONENT_UNKNOWN,
} OH_NativeXComponent_TouchEventType;

typedef struct {
    int32_t id;
    float screenX;
    float screenY;
    float x;
    float y;
    OH_NativeXComponent_TouchEventType type;
    double size;
    float force;
    int64_t timeStamp;
    bool isPressed;
} OH_NativeXComponent_TouchPoint;

typedef struct {
    int32_t id;
    float screenX;
    float screenY;
    float x;
    float y;
    OH_NativeXComponent_TouchEventType type;
    double size;
    float force;
    int64_t deviceId;
    int64_t timeStamp;
    OH_NativeXComponent_TouchPoint touchPoints[OH_MAX_TOUCH_POINTS_NUMBER];
    uint32_t numPoints;
} OH_NativeXComponent_TouchEvent;

typedef struct OH_NativeXComponent OH_NativeXComponent;

/* The four surface callbacks, in this order. `window` is the surface's
 * native window (an OHNativeWindow *). */
typedef struct OH_NativeXComponent_Callback {
    void (*OnSurfaceCreated)(OH_NativeXComponent *component, void *window);
    void (*OnSurfaceChanged)(OH_NativeXComponent *component, void *window);
    void (*OnSurfaceDestroyed)(OH_NativeXComponent *component, void *window);
    void (*DispatchTouchEvent)(OH_NativeXComponent *component, void *window);
} OH_NativeXComponent_Callback;

/* Copies the id and a terminating zero into id; *size is the buffer's size
 * on entry (at least OH_XCOMPONENT_ID_LEN_MAX + 1) and the id's length on
 * return. */
int32_t OH_NativeXComponent_GetXComponentId(OH_NativeXComponent *component, char *id, uint64_t *size);

/* The surface's size in pixels; fails while the XComponent has no surface. */
int32_t OH_NativeXComponent_GetXComponentSize(OH_NativeXComponent *component, const void *window,
                                              uint64_t *width, uint64_t *height);

/* The touch event being dispatched; valid only inside DispatchTouchEvent. */
int32_t OH_NativeXComponent_GetTouchEvent(OH_NativeXComponent *component, const void *window,
                                          OH_NativeXComponent_TouchEvent *touchEvent);

/* Keeps the pointer (not a copy): the record must outlive the XComponent. */
int32_t OH_NativeXComponent_RegisterCallback(OH_NativeXComponent *component, OH_NativeXComponent_Callback *callback);

#ifdef __cplusplus
}
#endif

#endif
