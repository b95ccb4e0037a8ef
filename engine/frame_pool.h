// Memory for decoded pictures, shared by every player of the process.
//
// A decoder's own buffer pool dies with the decoder, so each new player
// starts on fresh pages, and first touching a page is expensive: on some
// machines the pages of a few 1080p pictures cost as much as decoding the
// first one. This pool keeps the blocks of finished players for the next
// one, within a bound, and gives them back to the system once no picture
// has been decoded for a while.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "ffmpeg.h"

namespace zorb {

// Thread-safe: blocks are taken on decoder threads and returned on whichever
// thread drops a frame's last reference.
class FramePool {
public:
    // `max_idle_bytes` bounds what is kept unused; unused blocks are freed
    // once nothing was taken or returned for `keep_idle`.
    FramePool(size_t max_idle_bytes, std::chrono::milliseconds keep_idle);
    // Frees the unused blocks; blocks still referenced are freed when their
    // last reference goes, so frames may outlive the pool's users but not
    // the pool itself.
    ~FramePool();
    FramePool(const FramePool &) = delete;
    FramePool &operator=(const FramePool &) = delete;

    // The process's pool, never destroyed: frames can be released while the
    // process exits.
    static FramePool &shared();

    // A zeroed or reused block of `size` bytes, aligned for any SIMD access;
    // null when out of memory. Only blocks of the size asked for last are
    // kept, so a new picture size lets the old blocks go.
    AVBufferRef *get(size_t size);

    // What is kept unused, for tests.
    size_t idle_blocks() const;

private:
    static void release(void *opaque, uint8_t *data);
    void put(uint8_t *data);
    void free_idle_locked();
    void reap();

    const size_t max_idle_bytes_;
    const std::chrono::milliseconds keep_idle_;
    mutable std::mutex mutex_;
    std::condition_variable idle_changed_;
    size_t block_size_ = 0;
    std::vector<uint8_t *> idle_;  // blocks of block_size_
    std::chrono::steady_clock::time_point last_use_;
    bool stopping_ = false;
    std::thread reaper_;
};

// Makes a video decoder, before it is opened, place its pictures in
// FramePool::shared(), on any of its frame threads. Codecs and formats that
// need FFmpeg's own allocation keep it.
void use_frame_pool(AVCodecContext *ctx);

}  // namespace zorb
