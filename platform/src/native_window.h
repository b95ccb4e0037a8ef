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

// Zeroed memory for one buffer, aligned for any SIMD access. Shared by the
// buffer lent out, the frame shown and the copies kept for the host: the
// window hands it out again only when nothing else holds it.
class PixelBlock {
public:
    explicit PixelBlock(size_t size);
    ~PixelBlock();
    PixelBlock(const PixelBlock &) = delete;
    PixelBlock &operator=(const PixelBlock &) = delete;

    uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t *data_;
    size_t size_;
};

// A pixel buffer lent to a producer. The window owns it; the producer may
// use it from the request until it flushes or aborts it, and after that
// while it holds references on it (counted under the window's lock).
struct NativeWindowBuffer {
    BufferHandle handle{};
    std::shared_ptr<PixelBlock> pixels;
    int32_t references = 0;
};

// The window of one surface. Reference counted: the surface holds one
// reference, producers and the host take their own, and the last one
// dropped deletes the window. Safe from any thread: the count is atomic and
// the rest is guarded by one mutex.
struct NativeWindow {
public:
    // A frame as it was flushed: `width` by `height` shown (the crop) of a
    // buffer of `rows` rows of `stride` bytes (for YUV, the luma plane's rows:
    // chroma starts after them).
    struct Frame {
        int32_t width = 0;
        int32_t height = 0;
        int32_t stride = 0;
        int32_t bufferWidth = 0;
        int32_t rows = 0;
        int32_t format = NATIVEBUFFER_PIXEL_FMT_RGBA_8888;
        std::shared_ptr<const PixelBlock> pixels;
        // When it was flushed, on the steady clock: what a test times
        // pictures by, free of its own polling.
        int64_t flushedNs = 0;

        const uint8_t *data() const { return pixels ? pixels->data() : nullptr; }
        size_t size() const { return pixels ? pixels->size() : 0; }
    };

    // A new window with one reference, the caller's. Null for a size out of
    // range.
    static NativeWindow *Create(int32_t width, int32_t height);
    // The window `object` is, or null when it is not a window.
    static NativeWindow *FromObject(void *object);
    // The window that lent out `object`, or null when it is no buffer lent
    // out or referenced.
    static NativeWindow *OwnerOfBuffer(void *object);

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
    // A format other than the current one also resets the buffer geometry to
    // the surface's size.
    bool SetFormat(int32_t format);
    int32_t Format() const;
    bool SetCrop(int32_t width, int32_t height);
    NativeWindowBuffer *Request();
    // A producer's reference on a buffer lent out or flushed but still
    // referenced; false for any other buffer.
    bool ReferenceBuffer(NativeWindowBuffer *buffer);
    bool UnreferenceBuffer(NativeWindowBuffer *buffer);
    // Both take the buffer back even when they fail, so a producer whose
    // flush failed leaks nothing; they fail for a buffer not lent out by
    // this window, and Flush also once the surface is gone.
    bool Flush(NativeWindowBuffer *buffer);
    bool Abort(NativeWindowBuffer *buffer);

private:
    NativeWindow(int32_t width, int32_t height);
    ~NativeWindow();
    void AllocateSpare();
    std::shared_ptr<PixelBlock> FreeBlockLocked(size_t size);
    std::unique_ptr<NativeWindowBuffer> Reclaim(NativeWindowBuffer *buffer);
    // A buffer given back: kept while the producer references it.
    void RetireBufferLocked(std::unique_ptr<NativeWindowBuffer> buffer);

    std::atomic<int32_t> references_{1};
    std::atomic<bool> shown_{false};
    mutable std::mutex mutex_;
    int32_t surfaceWidth_;
    int32_t surfaceHeight_;
    int32_t bufferWidth_;
    int32_t bufferHeight_;
    int32_t format_ = NATIVEBUFFER_PIXEL_FMT_RGBA_8888;
    int32_t cropWidth_ = 0;
    int32_t cropHeight_ = 0;
    bool retired_ = false;
    std::vector<std::unique_ptr<NativeWindowBuffer>> lent_;
    // Flushed or aborted, still referenced by the producer.
    std::vector<std::unique_ptr<NativeWindowBuffer>> held_;
    Frame lastFrame_;
    // The memory of buffers, handed out again by the next request of the
    // same size once nothing holds it (not lent out, shown, referenced or
    // kept for the host), as a display's buffer queue does: with its old
    // content, never cleared. Until the first request, one cleared buffer of
    // the surface's size.
    std::vector<std::shared_ptr<PixelBlock>> blocks_;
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
    const size_t count = taken.size();
    // Dropped under the lock, as every holder of a block is: the window
    // hands a block out again once it sees itself as the only holder.
    std::lock_guard<std::mutex> lock(mutex_);
    taken.clear();
    return count;
}

#endif
