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
    std::string type;  // "key" or "close"
    std::string key;   // SDL's name of the key, for "key"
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

}  // namespace zorb::platform

#endif
