/*
 * Passes decoded frames from a decoder thread to an output thread through a bounded deque under
 * one mutex. push waits for the room that pop makes, and wait_peek for the frame that push
 * announces. abort ends both waits for good, as nothing clears its flag.
 */
#include "decode/frame_queue.h"

namespace zorb {

FrameQueue::~FrameQueue() {
    for (QueuedFrame &f : queue_)
        av_frame_free(&f.frame);
}

int FrameQueue::push(AVFrame *src, int serial, double pts, double duration) {
    AVFrame *own = av_frame_alloc();
    if (!own)
        return AVERROR(ENOMEM);
    // From here src is empty even when abort makes the push fail; only the allocation failure
    // above leaves it intact.
    av_frame_move_ref(own, src);
    std::unique_lock<std::mutex> lock(mutex_);
    not_full_.wait(lock, [this] { return aborted_ || queue_.size() < capacity_; });
    if (aborted_) {
        lock.unlock();
        av_frame_free(&own);
        return -1;
    }
    queue_.push_back(QueuedFrame{own, serial, pts, duration});
    not_empty_.notify_one();
    return 0;
}

bool FrameQueue::peek(QueuedFrame *out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty())
        return false;
    *out = queue_.front();
    return true;
}

bool FrameQueue::peek_next(QueuedFrame *out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.size() < 2)
        return false;
    *out = queue_[1];
    return true;
}

bool FrameQueue::wait_peek(QueuedFrame *out, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    not_empty_.wait_for(lock, timeout, [this] { return aborted_ || !queue_.empty(); });
    // Abort wins over frames still queued, which peek would still return.
    if (aborted_ || queue_.empty())
        return false;
    *out = queue_.front();
    return true;
}

void FrameQueue::pop() {
    AVFrame *frame = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty())
            return;
        frame = queue_.front().frame;
        queue_.pop_front();
        not_full_.notify_one();
    }
    // Freed after unlocking, since dropping a last reference can run a buffer's release callback.
    av_frame_free(&frame);
}

void FrameQueue::drop_stale(int serial) {
    QueuedFrame f;
    while (peek(&f) && f.serial != serial)
        pop();
}

size_t FrameQueue::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

bool FrameQueue::full_of(int serial) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checking both ends is enough while serials arrive in order: 3, 3, 4 at capacity 3 is not
    // full of 4, as drop_stale(4) still makes room.
    return queue_.size() >= capacity_ && queue_.front().serial == serial && queue_.back().serial == serial;
}

void FrameQueue::abort() {
    std::lock_guard<std::mutex> lock(mutex_);
    aborted_ = true;
    not_full_.notify_all();
    not_empty_.notify_all();
}

}  // namespace zorb
