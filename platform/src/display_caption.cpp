#include "display_caption.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <map>

namespace zorb::platform {
namespace {

// Subtitles the size desktop players draw them: a sixteenth of the window's
// height, readable in a small window, not huge in a large one.
int FontSize(int windowHeight)
{
    return std::clamp(windowHeight / 16, 12, 64);
}

// Open fonts by pixel size; the display thread's own. Never destroyed: the
// display thread may still run while the process exits.
std::map<int, TTF_Font *> &Fonts()
{
    static auto *fonts = new std::map<int, TTF_Font *>;
    return *fonts;
}

TTF_Font *FontFor(int windowHeight)
{
    const int size = FontSize(windowHeight);
    auto &fonts = Fonts();
    auto it = fonts.find(size);
    if (it != fonts.end()) {
        return it->second;
    }
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        return nullptr;
    }
    TTF_Font *font = TTF_OpenFont(ZORB_CAPTION_FONT, size);
    if (font == nullptr) {
        return nullptr;
    }
    TTF_SetFontWrappedAlign(font, TTF_WRAPPED_ALIGN_CENTER);
    fonts[size] = font;
    return font;
}

// The width of the widest of the lines of `text`, which wrapping can only
// narrow.
int WidestLine(TTF_Font *font, const std::string &text)
{
    int widest = 1;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        int w = 0;
        if (TTF_SizeUTF8(font, text.substr(start, end - start).c_str(), &w, nullptr) == 0) {
            widest = std::max(widest, w);
        }
        start = end + 1;
    }
    return widest;
}

}  // namespace

Caption::~Caption()
{
    Clear();
}

bool Caption::Set(const std::string &text, int windowHeight)
{
    Clear();
    text_ = text;
    return text.empty() || FontFor(windowHeight) != nullptr;
}

void Caption::Clear()
{
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
}

void Caption::Draw(SDL_Renderer *renderer, int windowWidth, int windowHeight)
{
    if (text_.empty()) {
        return;
    }
    if (texture_ == nullptr || textureForHeight_ != windowHeight) {
        Clear();
        TTF_Font *font = FontFor(windowHeight);
        if (font == nullptr) {
            return;
        }
        const SDL_Color white{255, 255, 255, 255};
        const Uint32 wrap = static_cast<Uint32>(std::max(1, windowWidth * 9 / 10));
        SDL_Surface *lines = TTF_RenderUTF8_Blended_Wrapped(font, text_.c_str(), white, wrap);
        if (lines == nullptr) {
            return;
        }
        texture_ = SDL_CreateTextureFromSurface(renderer, lines);
        textWidth_ = std::min(lines->w, WidestLine(font, text_));
        SDL_FreeSurface(lines);
        textureForHeight_ = windowHeight;
        if (texture_ == nullptr) {
            return;
        }
    }
    int w = 0;
    int h = 0;
    SDL_QueryTexture(texture_, nullptr, nullptr, &w, &h);
    const int margin = windowHeight / 20;
    const int pad = FontSize(windowHeight) / 4;
    const SDL_Rect text{(windowWidth - w) / 2, windowHeight - margin - h, w, h};
    // The lines are centred in a texture as wide as the wrap length.
    const SDL_Rect band{(windowWidth - textWidth_) / 2 - pad, text.y - pad, textWidth_ + 2 * pad, h + 2 * pad};
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 160);
    SDL_RenderFillRect(renderer, &band);
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    SDL_RenderCopy(renderer, texture_, nullptr, &text);
}

void CloseCaptionFonts()
{
    for (auto &[size, font] : Fonts()) {
        TTF_CloseFont(font);
    }
    Fonts().clear();
    if (TTF_WasInit() != 0) {
        TTF_Quit();
    }
}

}  // namespace zorb::platform
