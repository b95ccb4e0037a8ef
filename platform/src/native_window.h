// The native window behind a surface, and the buffers it lends out.
#ifndef ZORB_PLATFORM_NATIVE_WINDOW_H
#define ZORB_PLATFORM_NATIVE_WINDOW_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "native_window/external_window.h"

// A pixel buffer lent to a producer. The window owns it; the producer may
// use it from the request until it flushes or aborts it.
struct NativeWindowBuffer {
    BufferHandle handle{};
    std::vector<uint8_t> pixels;
};

// The window of one surface. Reference counted: the surface holds one
// reference, producers and the host take their own, and the last one
// dropped deletes the window. Safe from any thread: the count is atomic and
// the rest is guarded by one mutex.
struct NativeWindow {
public:
    // A frame as it was flushed: `height` rows of `stride` bytes.
    struct Frame {
        int32_t width = 0;
        int32_t height = 0;
        int32_t stride = 0;
        int32_t format = NATIVEBUFFER_PIXEL_FMT_RGBA_8888;
        std::vector<uint8_t> pixels;
    };

    // A new window with one reference, the caller's. Null for a size out of
    // range.
    static NativeWindow *Create(int32_t width, int32_t height);
    // The window `object` is, or null when it is not a window.
    static NativeWindow *FromObject(void *object);

    void Reference();
    void Unreference();

    // The surface's side.
    bool Resize(int32_t width, int32_t height);
    void Retire();
    void SurfaceSize(int32_t *width, int32_t *height) const;
    uint64_t FlushCount() const;
    // While shown on the display, each flush is passed on to it.
    void SetShown(bool shown);
    bool Shown() const;
    // Calls visit(frame) under the lock; false when nothing was flushed yet.
    template <typename Visit>
    bool VisitLastFrame(Visit visit) const;
    // From now on keeps a copy of every flush whose number (counted from the
    // first flush, from 1) is a multiple of `every`, until taken; 0 stops and
    // drops what was kept. A flush that finds `limit` copies waiting blocks
    // until the host takes them, the capture stops or the surface goes: no
    // frame asked for is lost, however fast the producer.
    void Capture(uint64_t every, size_t limit);
    // Calls visit(number, frame) for each kept copy, oldest first, and drops
    // them; returns how many there were.
    template <typename Visit>
    size_t TakeCaptured(Visit visit);

    // The producer's side.
    bool SetGeometry(int32_t width, int32_t height);
    void Geometry(int32_t *width, int32_t *height) const;
    bool SetFormat(int32_t format);
    int32_t Format() const;
    NativeWindowBuffer *Request();
    // Both take the buffer back even when they fail, so a producer whose
    // flush failed leaks nothing; they fail for a buffer not lent out by
    // this window, and Flush also once the surface is gone.
    bool Flush(NativeWindowBuffer *buffer);
    bool Abort(NativeWindowBuffer *buffer);

private:
    NativeWindow(int32_t width, int32_t height);
    void AllocateSpare();
    std::unique_ptr<NativeWindowBuffer> Reclaim(NativeWindowBuffer *buffer);

    std::atomic<int32_t> references_{1};
    std::atomic<bool> shown_{false};
    mutable std::mutex mutex_;
    int32_t surfaceWidth_;
    int32_t surfaceHeight_;
    int32_t bufferWidth_;
    int32_t bufferHeight_;
    int32_t format_ = NATIVEBUFFER_PIXEL_FMT_RGBA_8888;
    bool retired_ = false;
    std::vector<std::unique_ptr<NativeWindowBuffer>> lent_;
    Frame lastFrame_;
    // The memory of the frame shown before the last one, handed out again
    // by the next request of the same size, as a display's buffer queue
    // does: with its old content, never cleared. Until the first flush, a
    // cleared buffer of the surface's size.
    std::vector<uint8_t> spare_;
    uint64_t flushes_ = 0;
    uint64_t captureEvery_ = 0;
    size_t captureLimit_ = 0;
    std::deque<std::pair<uint64_t, Frame>> captured_;
    // Signalled when captured frames are taken, the capture stops or the
    // surface goes.
    std::condition_variable captureRoom_;
};

template <typename Visit>
bool NativeWindow::VisitLastFrame(Visit visit) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (flushes_ == 0) {
        return false;
    }
    visit(lastFrame_);
    return true;
}

template <typename Visit>
size_t NativeWindow::TakeCaptured(Visit visit)
{
    std::deque<std::pair<uint64_t, Frame>> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taken.swap(captured_);
    }
    captureRoom_.notify_all();
    for (const auto &[number, frame] : taken) {
        visit(number, frame);
    }
    return taken.size();
}

#endif
