#ifndef ZORB_TEST_ENGINE_MESSAGE_QUEUE_H
#define ZORB_TEST_ENGINE_MESSAGE_QUEUE_H

#include <condition_variable>
#include <deque>
#include <mutex>

#include "engine/zorbplayer.h"

namespace zorbtest {

// A player's blocking queue of messages, first in first out. Any thread may
// put; the message thread takes. The queue owns the payloads of the messages
// it holds and releases them (through their free_l) when it drops them.
// Thread-safe; its mutex is taken after the player's and the registry's and
// is never held while a payload is released.
class MessageQueue {
public:
    MessageQueue() = default;
    MessageQueue(const MessageQueue &) = delete;
    MessageQueue &operator=(const MessageQueue &) = delete;
    ~MessageQueue();

    // Queues the message unless the queue was aborted; returns whether it did.
    bool put(const ZorbMessage &message);
    // 1 with a message, 0 when not blocking and empty, -1 once aborted.
    int get(ZorbMessage *out, bool block);
    // Wakes every taker with -1 for good and drops what is queued.
    void abort();

private:
    static void release_all(std::deque<ZorbMessage> &messages);

    std::mutex mutex_;
    std::condition_variable available_;
    std::deque<ZorbMessage> messages_;
    bool aborted_ = false;
};

}  // namespace zorbtest

#endif
