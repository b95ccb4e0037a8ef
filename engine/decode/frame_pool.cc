#include "decode/frame_pool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/thread_name.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace zorb {
namespace {

// Alignment of blocks and planes: the widest SIMD loads FFmpeg makes.
constexpr size_t kAlign = 64;
// Each block starts with its size, so that a block returned after the
// pool moved to another picture size can be told apart and freed.
constexpr size_t kHeader = kAlign;
// Decoders' SIMD code may read a little past the end of a plane.
constexpr size_t kPlanePadding = 16 + kAlign;

// One 1080p decoder keeps a dozen 3 MB pictures at most; a larger size
// keeps fewer.
constexpr size_t kSharedMaxIdleBytes = 64u << 20;
// Time enough to open the next clip of a list; then the memory goes back.
constexpr std::chrono::milliseconds kSharedKeepIdle{5000};

size_t &block_size_of(uint8_t *data) { return *reinterpret_cast<size_t *>(data - kHeader); }

void free_block(uint8_t *data) { std::free(data - kHeader); }

struct PictureLayout {
    int planes = 0;  // a palette is a plane with no rows
    size_t size = 0;
    size_t offset[4] = {};
    int linesize[4] = {};
};

// The planes of `frame` in one block: rows as wide and as aligned as the
// codec asks (avcodec_align_dimensions2), each plane starting aligned.
// Widening the picture keeps the planes' strides in proportion, which some
// codecs rely on, where aligning each stride alone would not.
bool picture_layout(const AVCodecContext *ctx, const AVFrame *frame, PictureLayout *layout) {
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
    if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL) || frame->width <= 0 || frame->height <= 0)
        return false;
    int width = frame->width;
    int height = frame->height;
    int align[AV_NUM_DATA_POINTERS];
    avcodec_align_dimensions2(const_cast<AVCodecContext *>(ctx), &width, &height, align);
    int linesize[4];
    for (int widenings = 0;; widenings++) {
        if (av_image_fill_linesizes(linesize, format, width) < 0)
            return false;
        bool aligned = true;
        for (int i = 0; i < 4; i++)
            aligned = aligned && (align[i] <= 0 || linesize[i] % align[i] == 0);
        if (aligned)
            break;
        if (widenings == 16)
            return false;
        width += width & -width;
    }
    ptrdiff_t strides[4];
    size_t sizes[4];
    for (int i = 0; i < 4; i++)
        strides[i] = linesize[i];
    if (av_image_fill_plane_sizes(sizes, format, height, strides) < 0)
        return false;
    size_t offset = 0;
    for (int i = 0; i < 4 && sizes[i] > 0; i++) {
        layout->planes = i + 1;
        layout->offset[i] = offset;
        layout->linesize[i] = linesize[i];
        offset = FFALIGN(offset + sizes[i] + kPlanePadding, kAlign);
    }
    layout->size = offset;
    return offset > 0;
}

int get_pooled_video_buffer(AVCodecContext *ctx, AVFrame *frame, int flags) {
    PictureLayout layout;
    if (!(ctx->codec->capabilities & AV_CODEC_CAP_DR1) || !picture_layout(ctx, frame, &layout))
        return avcodec_default_get_buffer2(ctx, frame, flags);
    auto *target = static_cast<PictureTarget *>(ctx->opaque);
    if (target && target->get_picture_buffer(ctx, frame))
        return 0;
    AVBufferRef *block = FramePool::shared().get(layout.size);
    if (!block)
        return AVERROR(ENOMEM);
    frame->buf[0] = block;
    for (int i = 0; i < layout.planes; i++) {
        frame->data[i] = block->data + layout.offset[i];
        frame->linesize[i] = layout.linesize[i];
    }
    frame->extended_data = frame->data;
    return 0;
}

}  // namespace

FramePool::FramePool(size_t max_idle_bytes, std::chrono::milliseconds keep_idle)
    : max_idle_bytes_(max_idle_bytes), keep_idle_(keep_idle), reaper_(&FramePool::reap, this) {}

FramePool::~FramePool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    idle_changed_.notify_one();
    reaper_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    free_idle_locked(Clock::time_point::max());
}

FramePool &FramePool::shared() {
    static FramePool *pool = new FramePool(kSharedMaxIdleBytes, kSharedKeepIdle);
    return *pool;
}

AVBufferRef *FramePool::get(size_t size) {
    uint8_t *data = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        SizeClass *c = find_locked(size);
        if (c && !c->idle.empty()) {
            c->last_use = Clock::now();
            data = c->idle.back();
            c->idle.pop_back();
            idle_bytes_ -= size;
        }
    }
    if (!data) {
        // Rounded up: aligned_alloc wants a multiple of the alignment.
        auto *base = static_cast<uint8_t *>(std::aligned_alloc(kAlign, kHeader + FFALIGN(size, kAlign)));
        if (!base)
            return nullptr;
        data = base + kHeader;
        block_size_of(data) = size;
        std::memset(data, 0, size);
    }
    AVBufferRef *ref = av_buffer_create(data, size, &FramePool::release, this, 0);
    if (!ref)
        put(data);
    return ref;
}

size_t FramePool::idle_blocks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t blocks = 0;
    for (const SizeClass &c : classes_)
        blocks += c.idle.size();
    return blocks;
}

void FramePool::release(void *opaque, uint8_t *data) { static_cast<FramePool *>(opaque)->put(data); }

void FramePool::put(uint8_t *data) {
    const size_t size = block_size_of(data);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stopping_ && idle_bytes_ + size <= max_idle_bytes_) {
            SizeClass *c = find_locked(size);
            if (!c) {
                classes_.push_back(SizeClass{size, {}, {}});
                c = &classes_.back();
            }
            c->last_use = Clock::now();
            c->idle.push_back(data);
            // The reaper sleeps without a deadline while nothing is idle.
            if (idle_bytes_ == 0)
                idle_changed_.notify_one();
            idle_bytes_ += size;
            return;
        }
    }
    free_block(data);
}

FramePool::SizeClass *FramePool::find_locked(size_t size) {
    for (SizeClass &c : classes_)
        if (c.size == size)
            return &c;
    return nullptr;
}

FramePool::Clock::time_point FramePool::free_idle_locked(Clock::time_point before) {
    Clock::time_point next = Clock::time_point::max();
    for (auto c = classes_.begin(); c != classes_.end();) {
        if (c->last_use < before) {
            for (uint8_t *data : c->idle)
                free_block(data);
            idle_bytes_ -= c->size * c->idle.size();
            c = classes_.erase(c);
        } else {
            if (!c->idle.empty())
                next = std::min(next, c->last_use + keep_idle_);
            ++c;
        }
    }
    return next;
}

void FramePool::reap() {
    name_this_thread("zorb-frame-pool");
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        const Clock::time_point next = free_idle_locked(Clock::now() - keep_idle_);
        if (next == Clock::time_point::max())
            idle_changed_.wait(lock);
        else
            idle_changed_.wait_until(lock, next);
    }
}

void use_frame_pool(AVCodecContext *ctx, PictureTarget *target) {
    ctx->opaque = target;
    ctx->get_buffer2 = get_pooled_video_buffer;
    // FFmpeg before 6 wants to be told that a get_buffer2 may run on frame
    // threads, and warns on every open otherwise, through a field it
    // deprecated in the same release; its header asks callers to set it
    // behind this version test.
#if LIBAVCODEC_VERSION_MAJOR < 60
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ctx->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

}  // namespace zorb
