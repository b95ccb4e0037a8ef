// The compressed packets of one stream between the read thread and a decoder.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "base/ffmpeg.h"

namespace zorb {

// The read thread puts, one decoder thread gets; statistics are read from
// any thread. Every flush starts a new serial: packets carry the serial they
// were put with, so a decoder sees where a seek cut the stream. A null-data
// packet marks the end of the input for the decoder. The queue owns the
// packets it holds.
class PacketQueue {
public:
    explicit PacketQueue(int serial) : serial_(serial) {}
    ~PacketQueue();
    PacketQueue(const PacketQueue &) = delete;
    PacketQueue &operator=(const PacketQueue &) = delete;

    // Takes ownership of *pkt's contents (pkt is left blank). Fails once aborted.
    int put(AVPacket *pkt);
    int put_end_of_input(int stream_index);

    // Blocks until a packet or the abort: 1 with a packet moved into pkt, -1 aborted.
    int get(AVPacket *pkt, int *serial);

    // Drops everything queued; packets put from now on carry `serial`.
    void flush(int serial);
    void abort();

    int packets() const;
    int64_t bytes() const;
    int64_t duration() const;  // in the stream's time base

private:
    struct Entry {
        AVPacket *pkt;
        int serial;
    };
    void clear_locked();

    mutable std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<Entry> queue_;
    int serial_ = 0;
    int64_t bytes_ = 0;
    int64_t duration_ = 0;
    bool aborted_ = false;
};

}  // namespace zorb
