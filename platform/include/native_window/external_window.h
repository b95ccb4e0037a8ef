/*
 * The native window of a surface (stand-in): a queue of pixel buffers that a
 * producer (the engine) requests, fills and flushes to the screen.
 *
 * The window is reference counted: its owner (the XComponent's surface) holds
 * one reference; a producer that keeps the window beyond the call that gave
 * it takes its own with OH_NativeWindow_NativeObjectReference and drops it
 * with OH_NativeWindow_NativeObjectUnreference. The same two functions take a
 * buffer: a producer that still reads a buffer after flushing it (a decoder
 * keeping a picture it decoded into the buffer as a reference for the next
 * ones) references it before the flush, and the window hands the buffer's
 * memory out again only once that reference is dropped and the buffer is no
 * longer shown. The stand-in keeps the last flushed frame and counts the
 * flushes, so tests can read back what was drawn. All functions are safe to
 * call from any thread.
 */
#ifndef ZORB_PLATFORM_NATIVE_WINDOW_EXTERNAL_WINDOW_H
#define ZORB_PLATFORM_NATIVE_WINDOW_EXTERNAL_WINDOW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NativeWindow OHNativeWindow;
typedef struct NativeWindowBuffer OHNativeWindowBuffer;

/* Pixel formats of a window's buffers (8 bits per sample).
 *
 * RGBA_8888: `height` rows of `stride` bytes, pixels as R, G, B, A.
 * The YUV 4:2:0 formats (limited range) start with the luma plane,
 * `height` rows of `stride` bytes; chroma follows at virAddr + stride *
 * height, (height + 1) / 2 rows of it:
 *   YCBCR_420_SP (NV12), YCRCB_420_SP (NV21): rows of `stride` bytes, Cb Cr
 *     (Cr Cb) pairs for each two columns;
 *   YCBCR_420_P (I420): the Cb plane, then the Cr plane, each in rows of
 *     stride / 2 bytes. */
enum {
    NATIVEBUFFER_PIXEL_FMT_RGBA_8888 = 12,
    NATIVEBUFFER_PIXEL_FMT_YCBCR_420_SP = 24,
    NATIVEBUFFER_PIXEL_FMT_YCRCB_420_SP = 25,
    NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P = 26,
};

/* Operations of OH_NativeWindow_NativeWindowHandleOpt. */
enum NativeWindowOperation {
    SET_BUFFER_GEOMETRY = 0, /* int32_t width, int32_t height */
    GET_BUFFER_GEOMETRY = 1, /* int32_t *height, int32_t *width */
    GET_FORMAT = 2,          /* int32_t *format */
    SET_FORMAT = 3,          /* int32_t format */
    /* int32_t width, int32_t height: of the buffers flushed from now on, the
     * part from the top-left corner that is shown (a decoder's picture
     * without the rows and columns it pads with); 0, 0, the default, shows
     * the whole buffer. */
    SET_SOURCE_CROP = 4,
};

/* A requested buffer's memory: `size` bytes at `virAddr`, `height` rows of
 * `stride` bytes. virAddr is aligned to 64 bytes. */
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
 * Geometry defaults to the surface's size, format to RGBA_8888; SET_FORMAT
 * fails for a format not listed above. */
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

/* The buffer's memory; valid until the buffer is flushed or aborted, or, for
 * a buffer the producer references, until that reference is dropped. */
BufferHandle *OH_NativeWindow_GetBufferHandleFromNative(OHNativeWindowBuffer *buffer);

#ifdef __cplusplus
}
#endif

#endif
