// Decoded frames of one stream between a decoder and its output.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "base/ffmpeg.h"

namespace zorb {

// One decoded frame with its presentation time in seconds.
struct QueuedFrame {
    AVFrame *frame;
    int serial;
    double pts;       // NAN when unknown
    double duration;  // seconds, 0 when unknown
};

// Bounded: one decoder thread pushes (blocking while full), one output
// thread peeks and pops. The queue owns the frames it holds; a peeked frame
// stays owned by the queue and valid until the consumer pops it.
class FrameQueue {
public:
    explicit FrameQueue(size_t capacity) : capacity_(capacity) {}
    ~FrameQueue();
    FrameQueue(const FrameQueue &) = delete;
    FrameQueue &operator=(const FrameQueue &) = delete;

    // Moves src's contents into the queue. -1 once aborted.
    int push(AVFrame *src, int serial, double pts, double duration);

    // The oldest frame, without waiting (false when empty).
    bool peek(QueuedFrame *out);
    // The second oldest frame, without waiting.
    bool peek_next(QueuedFrame *out);
    // Waits up to `timeout` for a frame; false when none came or aborted.
    bool wait_peek(QueuedFrame *out, std::chrono::milliseconds timeout);
    void pop();

    // Drops queued frames whose serial is not `serial`, from the front.
    void drop_stale(int serial);

    size_t size() const;
    // Full, and every frame in it of `serial`: the decoder can only wait.
    bool full_of(int serial) const;
    void abort();

private:
    const size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable not_full_;
    std::condition_variable not_empty_;
    std::deque<QueuedFrame> queue_;
    bool aborted_ = false;
};

}  // namespace zorb
