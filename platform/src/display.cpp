/*
 * Shows the last frame of native windows in SDL desktop windows and collects the input made there,
 * all on one detached thread. Most public functions wrap their work in a lambda that Run queues
 * and waits for; flushing a frame and taking events only touch queues under mutex_ and return at
 * once. Each round of the thread runs the queued tasks, then redraws the windows marked dirty,
 * then polls SDL, with mutex_ released during that work. The map of screens belongs to that thread
 * alone and is used without a lock. A window must be shown first: without an entry in the map the
 * other operations do nothing or return false.
 */
#include "display.h"

#include <SDL.h>
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "display_caption.h"
#include "native_window.h"
#include "pixel_layout.h"
#include "sdl_subsystems.h"

namespace zorb::platform {
namespace {

// How often the display thread looks for input while windows are shown.
constexpr int kEventPollMs = 10;

// Draw chooses its upload call from the value returned here, so a new case needs a matching branch
// there. Formats not listed are treated as packed pixels of four bytes.
Uint32 TextureFormat(int32_t format)
{
    switch (format) {
        case NATIVEBUFFER_PIXEL_FMT_YCBCR_420_SP:
            return SDL_PIXELFORMAT_NV12;
        case NATIVEBUFFER_PIXEL_FMT_YCRCB_420_SP:
            return SDL_PIXELFORMAT_NV21;
        case NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P:
            return SDL_PIXELFORMAT_IYUV;
        default:
            return SDL_PIXELFORMAT_ABGR8888;  // bytes R, G, B, A in memory
    }
}

// The SDL pointers are plain and have no destructor behind them, so Hide must free them before the
// entry is erased. The texture is made by Draw when a frame first needs it; its size and format
// are kept to tell when a later frame no longer fits it.
struct Screen {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    Uint32 textureFormat = 0;
    std::unique_ptr<Caption> caption = std::make_unique<Caption>();
};

// Everything below runs on the display thread, except Post and the event
// queue, which are guarded by mutex_.
class Display {
public:
    static Display &Get()
    {
        // The object is never deleted because the detached thread loops forever on its members; a
        // static object would be destroyed at exit while that thread still used it.
        static Display *display = new Display;  // lives as long as the process
        return *display;
    }

    // Runs `task` on the display thread and waits for it.
    void Run(const std::function<void()> &task)
    {
        // Must not be called from the display thread itself: it would wait for a task that only it
        // could run.
        std::unique_lock<std::mutex> lock(mutex_);
        // Testing and setting the flag under mutex_ means that callers racing on first use start
        // just one thread.
        if (!started_) {
            // One thread owns SDL and the X connection for the whole process.
            std::thread(&Display::Main, this).detach();
            started_ = true;
        }
        bool done = false;
        // The captures by reference are valid because this function does not return before `done`
        // is set, so the caller's stack frame outlives the task.
        tasks_.push_back([&] {
            task();
            // Main has released mutex_ while it runs tasks, so it can be taken here. Setting
            // `done` under it keeps the waiting caller from missing the change.
            std::lock_guard<std::mutex> doneLock(mutex_);
            done = true;
            cond_.notify_all();
        });
        // Main and the callers in Run wait on the same condition variable, so waking a single
        // waiter could wake the wrong one.
        cond_.notify_all();
        cond_.wait(lock, [&] { return done; });
    }

    // The pointer is queued without a reference. Main only compares it with the keys of screens_
    // before use, so a window hidden in the meantime is skipped and not dereferenced.
    void MarkDirty(NativeWindow *window)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dirty_.push_back(window);
        cond_.notify_all();
    }

    std::vector<DisplayEvent> TakeEvents()
    {
        // Copying and clearing under one lock means that an event is neither lost nor handed out
        // twice.
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<DisplayEvent> events(events_.begin(), events_.end());
        events_.clear();
        return events;
    }

    bool Show(NativeWindow *window, int32_t width, int32_t height)
    {
        // Showing a window again succeeds but leaves the size of its desktop window as it is.
        if (screens_.count(window) != 0) {
            return true;
        }
        // SDL's software renderer: no GL driver is needed, and a software
        // GL stack's JIT in the Node process is more than a stand-in needs.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // Video is started for the first window and again after Hide has stopped it with the last
        // one.
        if (!videoReady_ && !StartSdlSubsystem(SDL_INIT_VIDEO)) {
            return false;
        }
        videoReady_ = true;
        Screen screen;
        screen.window = SDL_CreateWindow("zorbplay", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                         SDL_WINDOW_RESIZABLE);
        if (screen.window == nullptr) {
            return false;
        }
        screen.renderer = SDL_CreateRenderer(screen.window, -1, SDL_RENDERER_SOFTWARE);
        if (screen.renderer == nullptr) {
            SDL_DestroyWindow(screen.window);
            return false;
        }
        // The reference is taken after the last step that can fail, so a failed call leaves the
        // count unchanged. Hide gives it back.
        window->Reference();
        // The local screen is empty after the move, so drawing must use the entry in the map.
        // Drawing at once shows a frame flushed before the window was opened.
        Screen &shown = screens_[window] = std::move(screen);
        Draw(window, &shown);
        return true;
    }

    // A window made larger moves back into the usable area of its screen,
    // borders included, as far as it fits: a player's "fit to screen" must
    // not push it past the edges.
    static void KeepOnScreen(SDL_Window *w, int32_t width, int32_t height)
    {
        SDL_Rect bounds;
        if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(w), &bounds) != 0) {
            return;
        }
        // Zero borders are assumed where the window system does not report them.
        int top = 0;
        int left = 0;
        int bottom = 0;
        int right = 0;
        SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right);
        int x = 0;
        int y = 0;
        SDL_GetWindowPosition(w, &x, &y);
        // The inner minimum pulls the far edge in, and the outer maximum then wins, so a window
        // too large to fit keeps its left and top edges visible. Without borders, on an area 1920
        // wide starting at 0, a window at x 1000 made 1280 wide moves to 640; one made 2000 wide
        // goes to 0, not -80.
        const int nx = std::max(bounds.x + left, std::min(x, bounds.x + bounds.w - width - right));
        const int ny = std::max(bounds.y + top, std::min(y, bounds.y + bounds.h - height - bottom));
        if (nx != x || ny != y) {
            SDL_SetWindowPosition(w, nx, ny);
        }
    }

    void Resize(NativeWindow *window, int32_t width, int32_t height)
    {
        auto it = screens_.find(window);
        if (it != screens_.end()) {
            SDL_SetWindowSize(it->second.window, width, height);
            KeepOnScreen(it->second.window, width, height);
            Draw(window, &it->second);
        }
    }

    void Hide(NativeWindow *window)
    {
        auto it = screens_.find(window);
        if (it == screens_.end()) {
            return;
        }
        // The texture goes before its renderer, because SDL frees a renderer's textures along with
        // it and the pointer would then be stale.
        if (it->second.texture != nullptr) {
            SDL_DestroyTexture(it->second.texture);
        }
        it->second.caption->Clear();
        SDL_DestroyRenderer(it->second.renderer);
        SDL_DestroyWindow(it->second.window);
        screens_.erase(it);
        // This comes after the erase because it may drop the last reference; no entry may still
        // point to the window by then.
        window->Unreference();
        // Without windows the display lets go of the X server, which may
        // go away before the process does.
        if (screens_.empty()) {
            CloseCaptionFonts();
            StopSdlSubsystem(SDL_INIT_VIDEO);
            // Stops PollEvents from polling and makes the next Show start video again.
            videoReady_ = false;
        }
    }

    bool ReadPixels(NativeWindow *window, std::vector<uint8_t> *rgba, int32_t *width, int32_t *height)
    {
        auto it = screens_.find(window);
        if (it == screens_.end()) {
            return false;
        }
        // Tasks run before dirty windows are redrawn, so a frame flushed just before this call
        // could still be waiting; drawing here includes it.
        Draw(window, &it->second);
        int w = 0;
        int h = 0;
        SDL_GetRendererOutputSize(it->second.renderer, &w, &h);
        // The cast makes the whole product size_t. An output of 1280 by 720 needs 3686400 bytes.
        rgba->resize(static_cast<size_t>(w) * h * 4);
        if (SDL_RenderReadPixels(it->second.renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, rgba->data(), w * 4) != 0) {
            return false;
        }
        *width = w;
        *height = h;
        return true;
    }

    bool SetCaption(NativeWindow *window, const std::string &text)
    {
        auto it = screens_.find(window);
        if (it == screens_.end()) {
            return false;
        }
        int w = 0;
        int h = 0;
        SDL_GetRendererOutputSize(it->second.renderer, &w, &h);
        // The caption is given the output height in pixels. The window is redrawn whatever the
        // result, so the change shows without waiting for another frame.
        const bool drawable = it->second.caption->Set(text, h);
        Draw(window, &it->second);
        return drawable;
    }

    bool SetTitle(NativeWindow *window, const std::string &title)
    {
        auto it = screens_.find(window);
        if (it == screens_.end()) {
            return false;
        }
        SDL_SetWindowTitle(it->second.window, title.c_str());
        return true;
    }

    bool ScreenSize(NativeWindow *window, int32_t *width, int32_t *height)
    {
        auto it = screens_.find(window);
        SDL_Rect bounds;
        // The usable bounds leave out areas the desktop reserves, such as panels. On failure the
        // outputs are not written.
        if (it == screens_.end() ||
            SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(it->second.window), &bounds) != 0) {
            return false;
        }
        *width = bounds.w;
        *height = bounds.h;
        return true;
    }

    bool PostInput(NativeWindow *window, const std::string &type, const std::string &value)
    {
        auto it = screens_.find(window);
        if (it == screens_.end()) {
            return false;
        }
        // PollEvents finds the native window again through this id, so posted input takes the same
        // path as real input.
        const Uint32 id = SDL_GetWindowID(it->second.window);
        SDL_Event event{};
        if (type == "key") {
            event.type = SDL_KEYDOWN;
            event.key.windowID = id;
            event.key.state = SDL_PRESSED;
            event.key.keysym.sym = SDL_GetKeyFromName(value.c_str());
            if (event.key.keysym.sym == SDLK_UNKNOWN) {
                return false;
            }
        } else if (type == "text" && !value.empty() && value.size() < sizeof event.text.text) {
            // Text as long as SDL's array is refused above, because it is read back as a C string
            // and needs room for the ending zero. Empty text, and types not handled here, also
            // return false.
            event.type = SDL_TEXTINPUT;
            event.text.windowID = id;
            value.copy(event.text.text, value.size());
        } else if (type == "close") {
            event.type = SDL_WINDOWEVENT;
            event.window.windowID = id;
            event.window.event = SDL_WINDOWEVENT_CLOSE;
        } else {
            return false;
        }
        // SDL returns 1 only when the event was queued, not when it was filtered out or failed.
        // The event reaches events_ in the PollEvents that follows the tasks, so taking events
        // right after this call may still miss it.
        return SDL_PushEvent(&event) == 1;
    }

private:
    void Main()
    {
        pthread_setname_np(pthread_self(), "zorb-display");
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            // With no screens there is nothing to redraw or poll, so the thread sleeps until a
            // task arrives. Otherwise the wait must time out, since input arriving in SDL does not
            // signal cond_.
            if (screens_.empty()) {
                cond_.wait(lock, [this] { return !tasks_.empty(); });
            } else {
                cond_.wait_for(lock, std::chrono::milliseconds(kEventPollMs),
                               [this] { return !tasks_.empty() || !dirty_.empty(); });
            }
            // Swapping the queues out lets callers add more work while this batch runs.
            std::deque<std::function<void()>> tasks;
            tasks.swap(tasks_);
            std::vector<NativeWindow *> dirty;
            dirty.swap(dirty_);
            // The end of each task and Post both lock mutex_, which is not recursive, so holding
            // it here would deadlock.
            lock.unlock();
            for (auto &task : tasks) {
                task();
            }
            for (NativeWindow *window : dirty) {
                // A task of this same round may have hidden the window, so it is looked up again.
                auto it = screens_.find(window);
                if (it != screens_.end()) {
                    Draw(window, &it->second);
                }
            }
            PollEvents();
            lock.lock();
        }
    }

    void PollEvents()
    {
        if (!videoReady_) {
            return;
        }
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            // Repeats of a held key arrive as SDL_KEYDOWN too and are passed on like the first
            // press.
            if (event.type == SDL_KEYDOWN) {
                Post(event.key.windowID, "key", SDL_GetKeyName(event.key.keysym.sym), "");
            } else if (event.type == SDL_TEXTINPUT) {
                Post(event.text.windowID, "text", "", event.text.text);
            } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
                // Closing is only reported; the desktop window stays until DisplayHide is called.
                Post(event.window.windowID, "close", "", "");
            } else if (event.type == SDL_WINDOWEVENT) {
                // Events such as exposure or a new size can leave the picture damaged or badly
                // fitted, so the window is drawn again without waiting for a frame.
                for (auto &[window, screen] : screens_) {
                    if (SDL_GetWindowID(screen.window) == event.window.windowID) {
                        Draw(window, &screen);
                    }
                }
            }
        }
    }

    // Turns SDL's window id back into the native window. An event whose id belongs to no current
    // screen is dropped, as can happen just after a window is hidden. The C strings are copied
    // into the event here.
    void Post(Uint32 windowId, const char *type, const char *key, const char *text)
    {
        for (auto &[window, screen] : screens_) {
            if (SDL_GetWindowID(screen.window) == windowId) {
                std::lock_guard<std::mutex> lock(mutex_);
                events_.push_back(DisplayEvent{window, type, key, text});
            }
        }
    }

    // Uploads the last frame and shows it, aspect ratio kept, in black bars,
    // with the caption over it.
    void Draw(NativeWindow *window, Screen *screen)
    {
        window->VisitLastFrame([screen](const NativeWindow::Frame &frame) {
            const Uint32 format = TextureFormat(frame.format);
            // The texture is reused while size and format stay the same. If creating it failed,
            // the null pointer makes the next draw try again.
            if (screen->texture == nullptr || screen->textureWidth != frame.width ||
                screen->textureHeight != frame.height || screen->textureFormat != format) {
                if (screen->texture != nullptr) {
                    SDL_DestroyTexture(screen->texture);
                }
                screen->texture = SDL_CreateTexture(screen->renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                                    frame.width, frame.height);
                screen->textureWidth = frame.width;
                screen->textureHeight = frame.height;
                screen->textureFormat = format;
            }
            if (screen->texture == nullptr) {
                // Leaves only the lambda: the window is still cleared and its caption drawn.
                return;
            }
            const uint8_t *data = frame.data();
            // The planes as the buffer holds them: a cropped frame's chroma
            // starts after all of the buffer's rows.
            const uint8_t *cb = data + ChromaOffset(frame.format, frame.stride, frame.rows, 1);
            if (format == SDL_PIXELFORMAT_IYUV) {
                const uint8_t *cr = data + ChromaOffset(frame.format, frame.stride, frame.rows, 2);
                // In the planar format each chroma plane has half the row length: a luma stride of
                // 1920 gives 960 for both planes.
                SDL_UpdateYUVTexture(screen->texture, nullptr, data, frame.stride, cb, frame.stride / 2, cr,
                                     frame.stride / 2);
            } else if (format == SDL_PIXELFORMAT_NV12 || format == SDL_PIXELFORMAT_NV21) {
                // Here the two chroma values are interleaved, one pair for two pixels, so a chroma
                // row is as long as a luma row and uses the full stride.
                SDL_UpdateNVTexture(screen->texture, nullptr, data, frame.stride, cb, frame.stride);
            } else {
                SDL_UpdateTexture(screen->texture, nullptr, data, frame.stride);
            }
        });
        // Clearing the whole output first makes the bars black, and the whole window black while
        // there is no texture.
        SDL_SetRenderDrawColor(screen->renderer, 0, 0, 0, 255);
        SDL_RenderClear(screen->renderer);
        int w = 0;
        int h = 0;
        SDL_GetRendererOutputSize(screen->renderer, &w, &h);
        if (screen->texture != nullptr) {
            SDL_Rect target = Fit(screen->textureWidth, screen->textureHeight, w, h);
            SDL_RenderCopy(screen->renderer, screen->texture, nullptr, &target);
        }
        // Drawn after the picture so that it lies on top, over the bars as well.
        screen->caption->Draw(screen->renderer, w, h);
        SDL_RenderPresent(screen->renderer);
    }

    // Tries the full window width first and falls back to the full height. A 1920x1080 picture in
    // a 1000x1000 window becomes 1000x562 at y 219; in a 1920x600 window the height of 1080 is too
    // much, so it becomes 1066x600 at x 427. The 64-bit products avoid overflow. Neither picture
    // size may be zero, which holds because SDL makes no texture of zero size.
    static SDL_Rect Fit(int32_t pictureWidth, int32_t pictureHeight, int windowWidth, int windowHeight)
    {
        int w = windowWidth;
        int h = static_cast<int>(static_cast<int64_t>(windowWidth) * pictureHeight / pictureWidth);
        if (h > windowHeight) {
            h = windowHeight;
            w = static_cast<int>(static_cast<int64_t>(windowHeight) * pictureWidth / pictureHeight);
        }
        return SDL_Rect{(windowWidth - w) / 2, (windowHeight - h) / 2, w, h};
    }

    // Guards started_ and the three queues below. It is not held while SDL is called.
    std::mutex mutex_;
    std::condition_variable cond_;
    bool started_ = false;
    std::deque<std::function<void()>> tasks_;
    std::vector<NativeWindow *> dirty_;
    std::deque<DisplayEvent> events_;
    // The display thread's own.
    bool videoReady_ = false;
    // A map keeps its elements in place, so the pointer to a Screen passed to Draw stays valid
    // until that entry is erased.
    std::map<NativeWindow *, Screen> screens_;
};

}  // namespace

bool DisplayShow(NativeWindow *window, int32_t width, int32_t height)
{
    bool shown = false;
    // Capturing locals by reference works here and in the functions below because Run returns only
    // after the task has finished.
    Display::Get().Run([&] { shown = Display::Get().Show(window, width, height); });
    return shown;
}

void DisplayResize(NativeWindow *window, int32_t width, int32_t height)
{
    Display::Get().Run([&] { Display::Get().Resize(window, width, height); });
}

void DisplayHide(NativeWindow *window)
{
    Display::Get().Run([&] { Display::Get().Hide(window); });
}

void DisplayFrameFlushed(NativeWindow *window)
{
    // Does not wait for the drawing, so the code that produces frames is not held up by the
    // display thread.
    Display::Get().MarkDirty(window);
}

bool DisplayReadPixels(NativeWindow *window, std::vector<uint8_t> *rgba, int32_t *width, int32_t *height)
{
    bool read = false;
    Display::Get().Run([&] { read = Display::Get().ReadPixels(window, rgba, width, height); });
    return read;
}

std::vector<DisplayEvent> DisplayTakeEvents()
{
    return Display::Get().TakeEvents();
}

bool DisplaySetCaption(NativeWindow *window, const std::string &text)
{
    bool set = false;
    Display::Get().Run([&] { set = Display::Get().SetCaption(window, text); });
    return set;
}

bool DisplaySetTitle(NativeWindow *window, const std::string &title)
{
    bool set = false;
    Display::Get().Run([&] { set = Display::Get().SetTitle(window, title); });
    return set;
}

bool DisplayScreenSize(NativeWindow *window, int32_t *width, int32_t *height)
{
    bool known = false;
    Display::Get().Run([&] { known = Display::Get().ScreenSize(window, width, height); });
    return known;
}

bool DisplayPostInput(NativeWindow *window, const std::string &type, const std::string &value)
{
    bool posted = false;
    Display::Get().Run([&] { posted = Display::Get().PostInput(window, type, value); });
    return posted;
}

}  // namespace zorb::platform
