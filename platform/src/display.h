// The stand-in's display: desktop windows, through SDL2, showing what native
// windows' buffers hold, and the keys pressed in them.
#ifndef ZORB_PLATFORM_DISPLAY_H
#define ZORB_PLATFORM_DISPLAY_H

#include <cstdint>
#include <string>
#include <vector>

struct NativeWindow;

namespace zorb::platform {

struct DisplayEvent {
    const NativeWindow *window;
    std::string type;  // "key", "text" or "close"
    std::string key;   // SDL's name of the key, for "key"
    std::string text;  // what the keys typed (UTF-8), for "text"
};

// One display thread per process owns SDL's video and every desktop window;
// these functions may be called from any thread and wait for it where they
// return a result. A shown native window is referenced until it is hidden.
bool DisplayShow(NativeWindow *window, int32_t width, int32_t height);
void DisplayResize(NativeWindow *window, int32_t width, int32_t height);
void DisplayHide(NativeWindow *window);
// A new frame was flushed to `window`; it is shown soon after.
void DisplayFrameFlushed(NativeWindow *window);
// What the desktop window of `window` shows, as rows of width * 4 bytes of
// RGBA; false when it is not shown.
bool DisplayReadPixels(NativeWindow *window, std::vector<uint8_t> *rgba, int32_t *width, int32_t *height);
std::vector<DisplayEvent> DisplayTakeEvents();
// A line or lines of text drawn over the bottom of the desktop window of
// `window` until replaced; empty clears it. False when the window is not
// shown or the text cannot be drawn (no font).
bool DisplaySetCaption(NativeWindow *window, const std::string &text);
// The title of the desktop window of `window`; false when it is not shown.
bool DisplaySetTitle(NativeWindow *window, const std::string &title);
// The usable size of the screen that shows `window`; false when not shown.
bool DisplayScreenSize(NativeWindow *window, int32_t *width, int32_t *height);
// Puts input for `window` into SDL's event queue as the desktop would: a key
// by SDL's name, typed text, or the window manager's close. False when the
// window is not shown or the key has no name SDL knows.
bool DisplayPostInput(NativeWindow *window, const std::string &type, const std::string &value);

}  // namespace zorb::platform

#endif
