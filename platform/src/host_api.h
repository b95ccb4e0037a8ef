/*
 * What the test host does to the platform stand-ins in place of the
 * application framework and the display: makes XComponents and their
 * surfaces, dispatches touches, reads back what was drawn and logged, and
 * makes chosen NDK calls fail.
 *
 * Threading: the XComponent functions run the registered callbacks on the
 * calling thread, which plays the UI thread; call them from one thread (the
 * JS thread). The log, window and fault functions may be called from any
 * thread.
 */
#ifndef ZORB_PLATFORM_HOST_API_H
#define ZORB_PLATFORM_HOST_API_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "ace/xcomponent/native_interface_xcomponent.h"
#include "native_window/external_window.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- HiLog ---- */

typedef struct {
    int level;
    unsigned int domain;
    const char *tag;
    const char *text;
} ZorbLogLine;

/* Calls visit for each line written since the last take, oldest first, and
 * forgets them. The strings are valid during the call only. Returns the
 * number of lines. */
size_t zorb_hilog_take(void (*visit)(void *context, const ZorbLogLine *line), void *context);

/* Lines lost so far because the buffer was full before they were taken. */
uint64_t zorb_hilog_dropped(void);

/* Mirrors each line to stderr as it is written (the player's --log). */
void zorb_hilog_echo(bool on);

/* ---- XComponents ---- */

/* A new XComponent whose surface, once created, is width x height. It lives
 * as long as the process: a module may keep the pointer it was handed, as
 * one may on the device, where the page outlives the module's calls. Null
 * for an empty id, one longer than OH_XCOMPONENT_ID_LEN_MAX, or a side that
 * is zero or beyond INT32_MAX. */
OH_NativeXComponent *zorb_xcomponent_create(const char *id, uint64_t width, uint64_t height);

/* Creates the surface's window and calls OnSurfaceCreated. -1 when the
 * XComponent already has a surface. */
int32_t zorb_surface_create(OH_NativeXComponent *component);

/* Resizes the surface (the window's default buffer geometry follows) and
 * calls OnSurfaceChanged. -1 without a surface or for a zero size. */
int32_t zorb_surface_change(OH_NativeXComponent *component, uint64_t width, uint64_t height);

/* Calls OnSurfaceDestroyed, then retires the window: from then on buffers
 * can no longer be requested from it. -1 without a surface. */
int32_t zorb_surface_destroy(OH_NativeXComponent *component);

/* Calls DispatchTouchEvent with `event` readable through
 * OH_NativeXComponent_GetTouchEvent for the duration of the call. -1
 * without a surface. */
int32_t zorb_xcomponent_touch(OH_NativeXComponent *component, const OH_NativeXComponent_TouchEvent *event);

/* The surface's window with a reference for the caller, to be dropped with
 * zorb_window_release; null without a surface. */
OHNativeWindow *zorb_surface_window(OH_NativeXComponent *component);

/* ---- Windows ---- */

/* A flushed frame in `format` (a NATIVEBUFFER_PIXEL_FMT_*, laid out as
 * external_window.h says): `size` bytes at `data`, rows of `stride` bytes. */
typedef struct {
    int32_t width;
    int32_t height;
    int32_t stride;
    const uint8_t *data;
    size_t size;
    int32_t format;
} ZorbFrame;

/* Drops a reference taken by zorb_surface_window. */
void zorb_window_release(OHNativeWindow *window);

/* The size of the surface the window belongs to. */
void zorb_window_size(OHNativeWindow *window, int32_t *width, int32_t *height);

/* How many buffers have been flushed to the window. */
uint64_t zorb_window_flush_count(OHNativeWindow *window);

/* Calls visit with the last flushed frame as RGBA (a YUV frame converted,
 * BT.601), valid during the call only, and returns true; returns false when
 * nothing has been flushed yet. Producers wait while visit runs. */
bool zorb_window_last_frame(OHNativeWindow *window, void (*visit)(void *context, const ZorbFrame *frame),
                            void *context);

/* As zorb_window_last_frame, with the frame in the format it was flushed in. */
bool zorb_window_last_buffer(OHNativeWindow *window, void (*visit)(void *context, const ZorbFrame *frame),
                             void *context);

/* The size of the whole buffer the last frame was flushed in, its crop
 * aside: a picture decoded in place keeps the rows and columns its decoder
 * pads with. False when nothing was flushed yet. */
bool zorb_window_last_buffer_size(OHNativeWindow *window, int32_t *width, int32_t *height);

/* ---- Display ---- */

/* Shows the window's frames in a desktop window of the surface's size (SDL2,
 * on $DISPLAY), which follows the surface's size changes and closes when
 * it is hidden or the surface is destroyed. False when no desktop window
 * can be opened (no display). */
bool zorb_window_show(OHNativeWindow *window);
void zorb_window_hide(OHNativeWindow *window);

/* What the desktop window shows now, RGBA, as zorb_window_last_frame
 * passes frames; false when the window is not shown. */
bool zorb_window_screenshot(OHNativeWindow *window, void (*visit)(void *context, const ZorbFrame *frame),
                            void *context);

/* Text drawn over the bottom of the desktop window, centred and wrapped, as
 * an app lays a text component over its XComponent (subtitles); null or
 * empty clears it. It goes with the desktop window. False when the window
 * is not shown or the text cannot be drawn (the font is missing). */
bool zorb_window_set_caption(OHNativeWindow *window, const char *text);

/* The title of the desktop window (the window manager's); false when it is
 * not shown. */
bool zorb_window_set_title(OHNativeWindow *window, const char *title);

/* The usable size of the screen showing the desktop window; false when it
 * is not shown. */
bool zorb_window_screen_size(OHNativeWindow *window, int32_t *width, int32_t *height);

/* Input in shown windows: `type` "key" with SDL's `key` name for every key
 * pressed, "text" with the UTF-8 `text` that keys typed (the character a
 * key gives with Shift, for instance), or "close" when the user closes the
 * desktop window. */
typedef struct {
    const OHNativeWindow *window;
    const char *type;
    const char *key;
    const char *text;
} ZorbDisplayEvent;

/* Calls visit for each event since the last take, oldest first (strings
 * valid during the call only), and forgets them. Returns their number. */
size_t zorb_display_take_events(void (*visit)(void *context, const ZorbDisplayEvent *event), void *context);

/* Plays the user at the desktop window: puts a "key" (SDL's name in
 * `value`), "text" or "close" event into SDL's input queue, from where it
 * comes back as input does. False when the window is not shown, or for an
 * unknown type or key name. */
bool zorb_window_post_input(OHNativeWindow *window, const char *type, const char *value);

/* ---- Frame capture ---- */

/* From now on keeps a copy of every `every`-th flushed frame (by flush
 * number, from 1) until taken, 0 stops; a producer that finds `limit` copies
 * waiting blocks until they are taken, the capture stops or the surface
 * goes. */
void zorb_window_capture(OHNativeWindow *window, uint64_t every, size_t limit);

/* Calls visit with each kept copy, oldest first, valid during the call only,
 * with its flush number and time (CLOCK_MONOTONIC, ns), then drops them;
 * returns how many there were. */
size_t zorb_window_take_captured(OHNativeWindow *window,
                                 void (*visit)(void *context, uint64_t number, int64_t flushed_ns,
                                               const ZorbFrame *frame),
                                 void *context);

/* ---- Audio ---- */

/* Audio renderers of the process that are running. Once it reads 0, no
 * renderer calls its write callback until one is started again: whatever a
 * paused player's sound had on its way has been taken. */
int32_t zorb_audio_renderers_running(void);

/* Audio renderers of the process made and not yet released. Once it reads
 * 0, every device they opened is closed: SDL's disk driver has written all
 * it was given to its file. */
int32_t zorb_audio_renderers_open(void);

/* ---- Fault injection ---- */

/* Makes the next call of the named NDK function fail (-1, or null for
 * OH_NativeWindow_GetBufferHandleFromNative), whichever thread makes it.
 * Arming a name twice fails its next two calls. Returns -1 for a function
 * that cannot be made to fail. */
int32_t zorb_fail_next(const char *function);

/* Disarms every failure not yet delivered. */
void zorb_clear_faults(void);

#ifdef __cplusplus
}
#endif

#endif
