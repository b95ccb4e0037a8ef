/*
 * Passes messages between threads in posting order and sees that each payload is either handed to
 * a taker or released.
 */
#include "core/message_queue.h"

namespace zorb {

MessageQueue::~MessageQueue() { release_all(); }

void MessageQueue::post(int32_t what, int32_t arg1, int32_t arg2, void *obj, void (*free_l)(void *)) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!aborted_) {
            queue_.push_back(ZorbMessage{what, arg1, arg2, obj, obj ? free_l : nullptr, nullptr});
            cond_.notify_one();
            return;
        }
    }
    // Reached only after an abort. The lock is already released, so free_l may call back into the
    // queue without deadlock.
    if (obj && free_l)
        free_l(obj);
}

int MessageQueue::get(ZorbMessage *msg, bool block) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (block)
        cond_.wait(lock, [this] { return aborted_ || !queue_.empty(); });
    // Tested before the queue, so messages left at an abort are not delivered.
    if (aborted_)
        return -1;
    if (queue_.empty())
        return 0;
    *msg = queue_.front();
    queue_.pop_front();
    return 1;
}

void MessageQueue::abort() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        aborted_ = true;
        cond_.notify_all();
    }
    release_all();
}

// Swaps the messages out under the lock and frees them outside it.
void MessageQueue::release_all() {
    std::deque<ZorbMessage> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped.swap(queue_);
    }
    for (ZorbMessage &m : dropped)
        if (m.obj && m.free_l)
            m.free_l(m.obj);
}

}  // namespace zorb
