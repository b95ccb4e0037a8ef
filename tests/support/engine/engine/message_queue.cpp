/*
 * Passes messages through two vectors: put() appends to put_, and get() hands out batch_ from
 * next_, swapping put_ in once the batch is used up. Refilling only an empty batch is what keeps
 * the order first in, first out. A message handed out belongs to its taker; those still held at
 * abort() or destruction are released here.
 */
#include "message_queue.h"

#include <utility>

namespace zorbtest {

// Takes no lock, so no other thread may still be using the queue.
MessageQueue::~MessageQueue() {
    release_all(batch_, next_);
    release_all(put_, 0);
}

bool MessageQueue::put(const ZorbMessage &message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (aborted_) return false;
    ZorbMessage queued = message;
    queued.next = nullptr;
    put_.push_back(queued);
    // A taker that is busy finds the message without being woken.
    if (waiting_ > 0) available_.notify_one();
    return true;
}

int MessageQueue::get(ZorbMessage *out, bool block) {
    {
        // The usual path needs no mutex_. The scope has to end before mutex_ is locked below, or
        // the two would be taken in the wrong order.
        std::lock_guard<std::mutex> taking(taken_mutex_);
        if (aborted_) return -1;
        if (take_from_batch(out)) return 1;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (block) {
        ++waiting_;
        available_.wait(lock, [this] { return aborted_ || !put_.empty(); });
        --waiting_;
    }
    if (aborted_) return -1;
    std::lock_guard<std::mutex> taking(taken_mutex_);
    // Another taker may have moved a batch over meanwhile: its messages are
    // older than those still put.
    if (next_ == batch_.size() && !put_.empty()) {
        batch_.clear();
        next_ = 0;
        batch_.swap(put_);
    }
    // A blocking taker does not get 0: it wakes with put_ non-empty and keeps mutex_ until here.
    return take_from_batch(out) ? 1 : 0;
}

bool MessageQueue::take_from_batch(ZorbMessage *out) {
    if (next_ == batch_.size()) return false;
    *out = batch_[next_++];
    return true;
}

void MessageQueue::abort() {
    std::vector<ZorbMessage> dropped_batch;
    std::vector<ZorbMessage> dropped_puts;
    size_t from = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::lock_guard<std::mutex> taking(taken_mutex_);
        aborted_ = true;
        dropped_batch.swap(batch_);
        // Entries before the old next_ were already handed out, so releasing starts from there.
        from = std::exchange(next_, 0);
        dropped_puts.swap(put_);
        available_.notify_all();
    }
    release_all(dropped_batch, from);
    release_all(dropped_puts, 0);
}

void MessageQueue::release_all(std::vector<ZorbMessage> &messages, size_t from) {
    for (size_t i = from; i < messages.size(); ++i) {
        ZorbMessage &message = messages[i];
        if (message.obj && message.free_l) message.free_l(message.obj);
    }
    messages.clear();
}

}  // namespace zorbtest
