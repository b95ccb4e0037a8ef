#include "native_window.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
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

// What SIMD loads of planes starting at a block's start want.
constexpr size_t kBlockAlignment = 64;

// Every window not yet deleted and every buffer lent out or referenced, with
// its window, so that FromObject and OwnerOfBuffer can tell them from any
// other pointer without reading through it. Never destroyed: producers may
// drop their references while the process exits.
struct LiveWindows {
    std::mutex mutex;
    std::unordered_set<const void *> windows;
    std::unordered_map<const void *, NativeWindow *> buffers;
};

LiveWindows &Live()
{
    static LiveWindows *live = new LiveWindows;
    return *live;
}

void ForgetBuffer(const NativeWindowBuffer *buffer)
{
    std::lock_guard<std::mutex> lock(Live().mutex);
    Live().buffers.erase(buffer);
}

}  // namespace

PixelBlock::PixelBlock(size_t size) : size_(size)
{
    const size_t rounded = (size + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    data_ = static_cast<uint8_t *>(std::aligned_alloc(kBlockAlignment, rounded > 0 ? rounded : kBlockAlignment));
    if (data_ == nullptr) {
        throw std::bad_alloc();
    }
    std::memset(data_, 0, size);
}

PixelBlock::~PixelBlock()
{
    std::free(data_);
}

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

NativeWindow *NativeWindow::OwnerOfBuffer(void *object)
{
    std::lock_guard<std::mutex> lock(Live().mutex);
    auto it = Live().buffers.find(object);
    return it != Live().buffers.end() ? it->second : nullptr;
}

NativeWindow::NativeWindow(int32_t width, int32_t height)
    : surfaceWidth_(width), surfaceHeight_(height), bufferWidth_(width), bufferHeight_(height)
{
    AllocateSpare();
}

NativeWindow::~NativeWindow()
{
    for (const auto &buffer : lent_) {
        ForgetBuffer(buffer.get());
    }
    for (const auto &buffer : held_) {
        ForgetBuffer(buffer.get());
    }
}

// A display allocates a surface's buffers when the surface gets its size, so
// the producer's first frame is drawn into memory that is already there;
// first touching megabytes of fresh pages while that frame is being decoded
// would charge the display's allocation to the player.
void NativeWindow::AllocateSpare()
{
    blocks_.clear();
    blocks_.push_back(std::make_shared<PixelBlock>(BufferBytes(format_, surfaceWidth_, surfaceHeight_)));
}

// A block of `size` bytes that nothing else holds, else a new one; free
// blocks of other sizes are let go, as a queue reallocates on a new size.
std::shared_ptr<PixelBlock> NativeWindow::FreeBlockLocked(size_t size)
{
    // Holders other than blocks_ take their copies under this lock, so a
    // count of one cannot grow behind our back.
    for (const auto &block : blocks_) {
        if (block->size() == size && block.use_count() == 1) {
            return block;
        }
    }
    blocks_.erase(std::remove_if(blocks_.begin(), blocks_.end(),
                                 [size](const auto &block) { return block->size() != size && block.use_count() == 1; }),
                  blocks_.end());
    blocks_.push_back(std::make_shared<PixelBlock>(size));
    return blocks_.back();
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
    // A geometry was set for buffers of the old format (YUV buffers are sized
    // to the decoded picture): buffers of a new format start at the surface's.
    if (format != format_) {
        bufferWidth_ = surfaceWidth_;
        bufferHeight_ = surfaceHeight_;
    }
    format_ = format;
    return true;
}

int32_t NativeWindow::Format() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return format_;
}

bool NativeWindow::SetCrop(int32_t width, int32_t height)
{
    if (!(width == 0 && height == 0) && !UsableSize(width, height)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    cropWidth_ = width;
    cropHeight_ = height;
    return true;
}

NativeWindowBuffer *NativeWindow::Request()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (retired_) {
        return nullptr;
    }
    auto buffer = std::make_unique<NativeWindowBuffer>();
    buffer->pixels = FreeBlockLocked(BufferBytes(format_, bufferWidth_, bufferHeight_));
    buffer->handle.fd = -1;
    buffer->handle.width = bufferWidth_;
    buffer->handle.height = bufferHeight_;
    buffer->handle.stride = StrideFor(format_, bufferWidth_);
    buffer->handle.size = static_cast<int32_t>(buffer->pixels->size());
    buffer->handle.format = format_;
    buffer->handle.virAddr = buffer->pixels->data();
    {
        std::lock_guard<std::mutex> live(Live().mutex);
        Live().buffers[buffer.get()] = this;
    }
    lent_.push_back(std::move(buffer));
    return lent_.back().get();
}

bool NativeWindow::ReferenceBuffer(NativeWindowBuffer *buffer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto is = [buffer](const auto &b) { return b.get() == buffer; };
    if (std::none_of(lent_.begin(), lent_.end(), is) && std::none_of(held_.begin(), held_.end(), is)) {
        return false;
    }
    buffer->references++;
    return true;
}

bool NativeWindow::UnreferenceBuffer(NativeWindowBuffer *buffer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto is = [buffer](const auto &b) { return b.get() == buffer; };
    auto held = std::find_if(held_.begin(), held_.end(), is);
    if (held == held_.end() && std::none_of(lent_.begin(), lent_.end(), is)) {
        return false;
    }
    if (buffer->references > 0 && --buffer->references == 0 && held != held_.end()) {
        ForgetBuffer(buffer);
        held_.erase(held);
    }
    return true;
}

void NativeWindow::RetireBufferLocked(std::unique_ptr<NativeWindowBuffer> buffer)
{
    if (buffer->references > 0) {
        held_.push_back(std::move(buffer));
    } else {
        ForgetBuffer(buffer.get());
    }
}

bool NativeWindow::Flush(NativeWindowBuffer *buffer)
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        std::unique_ptr<NativeWindowBuffer> owned = Reclaim(buffer);
        if (owned == nullptr) {
            return false;
        }
        if (retired_) {
            RetireBufferLocked(std::move(owned));
            return false;
        }
        const BufferHandle &handle = owned->handle;
        const bool cropped = cropWidth_ > 0 && cropWidth_ <= handle.width && cropHeight_ <= handle.height;
        lastFrame_.width = cropped ? cropWidth_ : handle.width;
        lastFrame_.height = cropped ? cropHeight_ : handle.height;
        lastFrame_.stride = handle.stride;
        lastFrame_.bufferWidth = handle.width;
        lastFrame_.rows = handle.height;
        lastFrame_.format = handle.format;
        lastFrame_.pixels = owned->pixels;
        lastFrame_.flushedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
        RetireBufferLocked(std::move(owned));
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
    std::unique_ptr<NativeWindowBuffer> owned = Reclaim(buffer);
    if (owned == nullptr) {
        return false;
    }
    RetireBufferLocked(std::move(owned));
    return true;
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
