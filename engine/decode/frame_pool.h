// Memory for decoded pictures, shared by every player of the process.
//
// A decoder's own buffer pool dies with the decoder, so each new player
// starts on fresh pages, and first touching a page is expensive: on some
// machines the pages of a few 1080p pictures cost as much as decoding the
// first one. This pool keeps the blocks of finished players for the next
// one, within a bound, and gives them back to the system once no picture
// of their size has been taken or returned for a while.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "base/ffmpeg.h"

namespace zorb {

// Thread-safe: blocks are taken on decoder threads and returned on whichever
// thread drops a frame's last reference.
class FramePool {
public:
    // `max_idle_bytes` bounds what is kept unused; the unused blocks of a
    // size are freed once no block of that size was taken or returned for
    // `keep_idle`.
    FramePool(size_t max_idle_bytes, std::chrono::milliseconds keep_idle);
    // Frees the unused blocks. Every block taken must be released before:
    // releasing one hands it back to this pool.
    ~FramePool();
    FramePool(const FramePool &) = delete;
    FramePool &operator=(const FramePool &) = delete;

    // The process's pool, never destroyed: frames can be released while the
    // process exits.
    static FramePool &shared();

    // A zeroed or reused block of `size` bytes, aligned for any SIMD access;
    // null when out of memory. Players of different picture sizes each
    // find blocks of their own size.
    AVBufferRef *get(size_t size);

    // What is kept unused, for tests.
    size_t idle_blocks() const;

private:
    using Clock = std::chrono::steady_clock;

    // The unused blocks of one size, and when one of that size was last
    // taken or returned.
    struct SizeClass {
        size_t size;
        std::vector<uint8_t *> idle;
        Clock::time_point last_use;
    };

    static void release(void *opaque, uint8_t *data);
    void put(uint8_t *data);
    SizeClass *find_locked(size_t size);
    // Frees the unused blocks of classes unused since `before`; returns when
    // the next class falls due, or Clock::time_point::max() when none will.
    Clock::time_point free_idle_locked(Clock::time_point before);
    void reap();

    const size_t max_idle_bytes_;
    const std::chrono::milliseconds keep_idle_;
    mutable std::mutex mutex_;
    std::condition_variable idle_changed_;
    std::vector<SizeClass> classes_;  // one per picture size in play: a few
    size_t idle_bytes_ = 0;
    bool stopping_ = false;
    std::thread reaper_;
};

// Memory a decoder may place a picture in before the pool: the window's own
// buffers, so that showing the picture copies nothing. Called on the
// decoder's frame threads; must outlive the decoder.
class PictureTarget {
public:
    virtual ~PictureTarget() = default;
    // Fills frame->buf[0], data and linesize for the frame's format and
    // size (as get_buffer2 does), or leaves the frame alone and returns false.
    virtual bool get_picture_buffer(AVCodecContext *ctx, AVFrame *frame) = 0;
};

// Makes a video decoder, before it is opened, place its pictures in `target`
// when it takes them (may be null), else in FramePool::shared(), on any of
// its frame threads. Codecs and formats that need FFmpeg's own allocation
// keep it.
void use_frame_pool(AVCodecContext *ctx, PictureTarget *target);

}  // namespace zorb
