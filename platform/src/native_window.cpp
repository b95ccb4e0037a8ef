#include "native_window.h"

#include <algorithm>
#include <unordered_set>

#include "display.h"
#include "pixel_layout.h"

using zorb::platform::BufferBytes;
using zorb::platform::KnownPixelFormat;
using zorb::platform::StrideFor;

namespace {

// Large enough for any display, small enough that a garbage size fails
// instead of exhausting memory.
constexpr int32_t kMaxDimension = 16384;

bool UsableSize(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && width <= kMaxDimension && height <= kMaxDimension;
}

// Every window not yet deleted, so that FromObject can tell a window from
// any other pointer without reading through it. Never destroyed: producers
// may drop their references while the process exits.
struct LiveWindows {
    std::mutex mutex;
    std::unordered_set<const void *> windows;
};

LiveWindows &Live()
{
    static LiveWindows *live = new LiveWindows;
    return *live;
}

}  // namespace

NativeWindow *NativeWindow::Create(int32_t width, int32_t height)
{
    if (!UsableSize(width, height)) {
        return nullptr;
    }
    auto *window = new NativeWindow(width, height);
    std::lock_guard<std::mutex> lock(Live().mutex);
    Live().windows.insert(window);
    return window;
}

NativeWindow *NativeWindow::FromObject(void *object)
{
    std::lock_guard<std::mutex> lock(Live().mutex);
    return Live().windows.count(object) != 0 ? static_cast<NativeWindow *>(object) : nullptr;
}

NativeWindow::NativeWindow(int32_t width, int32_t height)
    : surfaceWidth_(width), surfaceHeight_(height), bufferWidth_(width), bufferHeight_(height)
{
    AllocateSpare();
}

// A display allocates a surface's buffers when the surface gets its size, so
// the producer's first frame is drawn into memory that is already there;
// first touching megabytes of fresh pages while that frame is being decoded
// would charge the display's allocation to the player.
void NativeWindow::AllocateSpare()
{
    spare_.assign(BufferBytes(format_, surfaceWidth_, surfaceHeight_), 0);
}

void NativeWindow::Reference()
{
    references_.fetch_add(1, std::memory_order_relaxed);
}

void NativeWindow::Unreference()
{
    if (references_.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(Live().mutex);
        Live().windows.erase(this);
    }
    delete this;
}

bool NativeWindow::Resize(int32_t width, int32_t height)
{
    if (!UsableSize(width, height)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (width != surfaceWidth_ || height != surfaceHeight_) {
        surfaceWidth_ = width;
        surfaceHeight_ = height;
        AllocateSpare();
    }
    bufferWidth_ = width;
    bufferHeight_ = height;
    return true;
}

void NativeWindow::Retire()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        retired_ = true;
    }
    captureRoom_.notify_all();
}

void NativeWindow::Capture(uint64_t every, size_t limit)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        captureEvery_ = every;
        captureLimit_ = limit > 0 ? limit : 1;
        if (every == 0) {
            captured_.clear();
        }
    }
    captureRoom_.notify_all();
}

void NativeWindow::SurfaceSize(int32_t *width, int32_t *height) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    *width = surfaceWidth_;
    *height = surfaceHeight_;
}

uint64_t NativeWindow::FlushCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return flushes_;
}

bool NativeWindow::SetGeometry(int32_t width, int32_t height)
{
    if (!UsableSize(width, height)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    bufferWidth_ = width;
    bufferHeight_ = height;
    return true;
}

void NativeWindow::Geometry(int32_t *width, int32_t *height) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    *width = bufferWidth_;
    *height = bufferHeight_;
}

bool NativeWindow::SetFormat(int32_t format)
{
    if (!KnownPixelFormat(format)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    format_ = format;
    return true;
}

int32_t NativeWindow::Format() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return format_;
}

NativeWindowBuffer *NativeWindow::Request()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (retired_) {
        return nullptr;
    }
    auto buffer = std::make_unique<NativeWindowBuffer>();
    const int32_t stride = StrideFor(format_, bufferWidth_);
    const size_t size = BufferBytes(format_, bufferWidth_, bufferHeight_);
    if (spare_.size() == size) {
        buffer->pixels.swap(spare_);
    } else {
        buffer->pixels.assign(size, 0);
    }
    buffer->handle.fd = -1;
    buffer->handle.width = bufferWidth_;
    buffer->handle.height = bufferHeight_;
    buffer->handle.stride = stride;
    buffer->handle.size = static_cast<int32_t>(buffer->pixels.size());
    buffer->handle.format = format_;
    buffer->handle.virAddr = buffer->pixels.data();
    lent_.push_back(std::move(buffer));
    return lent_.back().get();
}

bool NativeWindow::Flush(NativeWindowBuffer *buffer)
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        std::unique_ptr<NativeWindowBuffer> owned = Reclaim(buffer);
        if (owned == nullptr || retired_) {
            return false;
        }
        lastFrame_.width = owned->handle.width;
        lastFrame_.height = owned->handle.height;
        lastFrame_.stride = owned->handle.stride;
        lastFrame_.format = owned->handle.format;
        lastFrame_.pixels.swap(owned->pixels);
        spare_ = std::move(owned->pixels);
        ++flushes_;
        if (captureEvery_ != 0 && flushes_ % captureEvery_ == 0) {
            const uint64_t every = captureEvery_;
            captureRoom_.wait(lock, [this, every] {
                return captured_.size() < captureLimit_ || captureEvery_ != every || retired_;
            });
            if (captureEvery_ == every && !retired_) {
                captured_.emplace_back(flushes_, lastFrame_);
            }
        }
    }
    // The display reads the frame back on its own thread, under the lock.
    if (shown_.load()) {
        zorb::platform::DisplayFrameFlushed(this);
    }
    return true;
}

void NativeWindow::SetShown(bool shown)
{
    shown_.store(shown);
}

bool NativeWindow::Shown() const
{
    return shown_.load();
}

bool NativeWindow::Abort(NativeWindowBuffer *buffer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return Reclaim(buffer) != nullptr;
}

std::unique_ptr<NativeWindowBuffer> NativeWindow::Reclaim(NativeWindowBuffer *buffer)
{
    auto it = std::find_if(lent_.begin(), lent_.end(), [buffer](const auto &lent) { return lent.get() == buffer; });
    if (it == lent_.end()) {
        return nullptr;
    }
    std::unique_ptr<NativeWindowBuffer> owned = std::move(*it);
    lent_.erase(it);
    return owned;
}
