// Text over the bottom of a desktop window, as an app lays a text component
// over its XComponent for subtitles: white lines, centred, on a dark band.
#ifndef ZORB_PLATFORM_DISPLAY_CAPTION_H
#define ZORB_PLATFORM_DISPLAY_CAPTION_H

#include <SDL.h>

#include <string>

namespace zorb::platform {

// One window's caption. Used on the display thread only, which owns the
// renderer; the texture is made again when the text or the window's height
// changes, and must go before the renderer does (Clear).
class Caption {
public:
    Caption() = default;
    Caption(const Caption &) = delete;
    Caption &operator=(const Caption &) = delete;
    ~Caption();

    // False when there is text and no font to draw it with.
    bool Set(const std::string &text, int windowHeight);
    void Draw(SDL_Renderer *renderer, int windowWidth, int windowHeight);
    void Clear();

private:
    std::string text_;
    SDL_Texture *texture_ = nullptr;
    int textureForHeight_ = 0;
    int textWidth_ = 0;
};

// Closes the fonts, once no window is shown.
void CloseCaptionFonts();

}  // namespace zorb::platform

#endif
