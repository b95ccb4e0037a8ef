#include "message_queue.h"

namespace zorbtest {

MessageQueue::~MessageQueue() { release_all(messages_); }

bool MessageQueue::put(const ZorbMessage &message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (aborted_) return false;
    ZorbMessage queued = message;
    queued.next = nullptr;
    messages_.push_back(queued);
    available_.notify_one();
    return true;
}

int MessageQueue::get(ZorbMessage *out, bool block) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (block) available_.wait(lock, [this] { return aborted_ || !messages_.empty(); });
    if (aborted_) return -1;
    if (messages_.empty()) return 0;
    *out = messages_.front();
    messages_.pop_front();
    return 1;
}

void MessageQueue::abort() {
    std::deque<ZorbMessage> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        aborted_ = true;
        dropped.swap(messages_);
        available_.notify_all();
    }
    release_all(dropped);
}

void MessageQueue::release_all(std::deque<ZorbMessage> &messages) {
    for (ZorbMessage &message : messages) {
        if (message.obj && message.free_l) message.free_l(message.obj);
    }
    messages.clear();
}

}  // namespace zorbtest
