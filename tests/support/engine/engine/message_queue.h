#ifndef ZORB_TEST_ENGINE_MESSAGE_QUEUE_H
#define ZORB_TEST_ENGINE_MESSAGE_QUEUE_H

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "engine/zorbplayer.h"

namespace zorbtest {

// A player's blocking queue of messages, first in first out. Any thread may
// put; the message thread takes. The queue owns the payloads of the messages
// it holds and releases them (through their free_l) when it drops them.
//
// Thread-safe. Takers move everything put so far to a batch of their own in
// one go and hand it out under a second mutex, so that a flood of puts and
// the taker meet on a lock once per batch, not once per message. mutex_ is
// taken after the player's and the registry's, taken_mutex_ only after
// mutex_ or alone; neither is held while a payload is released.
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
    // With taken_mutex_ held: hands out the next message of the batch.
    bool take_from_batch(ZorbMessage *out);
    static void release_all(std::vector<ZorbMessage> &messages, size_t from);

    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<ZorbMessage> put_;  // guarded by mutex_
    int waiting_ = 0;               // takers blocked on available_; guarded by mutex_

    std::mutex taken_mutex_;
    std::vector<ZorbMessage> batch_;  // guarded by taken_mutex_; handed out from next_
    size_t next_ = 0;                 // guarded by taken_mutex_

    bool aborted_ = false;  // set with both mutexes held, read with either
};

}  // namespace zorbtest

#endif
