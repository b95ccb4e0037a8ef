/*
 * The native window of a surface (stand-in): a queue of pixel buffers that a
 * producer (the engine) requests, fills and flushes to the screen.
 *
 * The window is reference counted: its owner (the XComponent's surface) holds
 * one reference; a producer that keeps the window beyond the call that gave
 * it takes its own with OH_NativeWindow_NativeObjectReference and drops it
 * with OH_NativeWindow_NativeObjectUnreference. The stand-in keeps a copy of
 * the last flushed frame and counts the flushes, so tests can read back what
 * was drawn. All functions are safe to call from any thread.
 */
#ifndef ZORB_PLATFORM_NATIVE_WINDOW_EXTERNAL_WINDOW_H
#define ZORB_PLATFORM_NATIVE_WINDOW_EXTERNAL_WINDOW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NativeWindow OHNativeWindow;
typedef struct NativeWindowBuffer OHNativeWindowBuffer;

/* Pixel formats: one value, RGBA with 8 bits per channel, bytes in the order
 * R, G, B, A. */
enum {
    NATIVEBUFFER_PIXEL_FMT_RGBA_8888 = 12,
};

/* Operations of OH_NativeWindow_NativeWindowHandleOpt. */
enum NativeWindowOperation {
    SET_BUFFER_GEOMETRY = 0, /* int32_t width, int32_t height */
    GET_BUFFER_GEOMETRY = 1, /* int32_t *height, int32_t *width */
    GET_FORMAT = 2,          /* int32_t *format */
    SET_FORMAT = 3,          /* int32_t format */
};

/* A requested buffer's memory: `size` bytes at `virAddr`, `height` rows of
 * `stride` bytes. */
typedef struct {
    int32_t fd;
    int32_t width;
    int32_t stride;
    int32_t height;
    int32_t size;
    int32_t format;
    uint64_t usage;
    void *virAddr;
} BufferHandle;

typedef struct {
    struct Rect {
        int32_t x;
        int32_t y;
        uint32_t w;
        uint32_t h;
    } *rects; /* null: the whole buffer changed */
    int32_t rectNumber;
} Region;

int32_t OH_NativeWindow_NativeObjectReference(void *obj);
int32_t OH_NativeWindow_NativeObjectUnreference(void *obj);

/* Sets or reads the geometry and format of the buffers requested next.
 * Geometry defaults to the surface's size, format to RGBA_8888. */
int32_t OH_NativeWindow_NativeWindowHandleOpt(OHNativeWindow *window, int code, ...);

/* Hands out a buffer of the current geometry; *fenceFd is -1 (no fence). The
 * buffer belongs to the caller until it is flushed or aborted. Fails (-1)
 * once the surface has been destroyed. */
int32_t OH_NativeWindow_NativeWindowRequestBuffer(OHNativeWindow *window, OHNativeWindowBuffer **buffer,
                                                  int *fenceFd);

/* Shows the buffer and gives it back to the window. */
int32_t OH_NativeWindow_NativeWindowFlushBuffer(OHNativeWindow *window, OHNativeWindowBuffer *buffer, int fenceFd,
                                                Region region);

/* Gives the buffer back without showing it. */
int32_t OH_NativeWindow_NativeWindowAbortBuffer(OHNativeWindow *window, OHNativeWindowBuffer *buffer);

/* The buffer's memory; valid until the buffer is flushed or aborted. */
BufferHandle *OH_NativeWindow_GetBufferHandleFromNative(OHNativeWindowBuffer *buffer);

#ifdef __cplusplus
}
#endif

#endif
