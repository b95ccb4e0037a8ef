// The queue of messages a player posts to its message thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "engine/zorbplayer.h"

namespace zorb {

// Any thread posts; the message thread takes. A posted payload (obj, free_l)
// belongs to the queue until it is taken, then to the taker; payloads still
// queued when the queue is destroyed or aborted are released here.
class MessageQueue {
public:
    MessageQueue() = default;
    ~MessageQueue();
    MessageQueue(const MessageQueue &) = delete;
    MessageQueue &operator=(const MessageQueue &) = delete;

    // Ignored once aborted (the payload is released at once).
    void post(int32_t what, int32_t arg1 = 0, int32_t arg2 = 0, void *obj = nullptr,
              void (*free_l)(void *) = nullptr);

    // 1 with a message in *msg, 0 when !block and none is queued, -1 once aborted.
    int get(ZorbMessage *msg, bool block);

    // Wakes every waiting taker with -1 and drops what is still queued.
    void abort();

private:
    void release_all();

    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<ZorbMessage> queue_;
    bool aborted_ = false;
};

}  // namespace zorb
