/*
 * Hands packets between threads under one mutex. Putting moves the contents into a packet the
 * queue allocates and stamps it with the current serial; getting sleeps until an entry or an abort
 * arrives. The totals change under the same lock as the deque, so they match its entries.
 */
#include "demux/packet_queue.h"

namespace zorb {

PacketQueue::~PacketQueue() {
    std::lock_guard<std::mutex> lock(mutex_);
    clear_locked();
}

int PacketQueue::put(AVPacket *pkt) {
    AVPacket *own = av_packet_alloc();
    if (!own)
        return AVERROR(ENOMEM);
    av_packet_move_ref(own, pkt);
    std::lock_guard<std::mutex> lock(mutex_);
    // The contents have already moved, so an abort here frees them and leaves the caller's packet
    // blank.
    if (aborted_) {
        av_packet_free(&own);
        return AVERROR_EXIT;
    }
    queue_.push_back(Entry{own, serial_});
    bytes_ += own->size + static_cast<int64_t>(sizeof(*own));
    duration_ += own->duration;
    cond_.notify_one();
    return 0;
}

int PacketQueue::put_end_of_input(int stream_index) {
    AVPacket *pkt = av_packet_alloc();
    if (!pkt)
        return AVERROR(ENOMEM);
    pkt->stream_index = stream_index;
    int ret = put(pkt);
    // put() takes only the contents; the shell is still ours to free, whether it succeeded or not.
    av_packet_free(&pkt);
    return ret;
}

int PacketQueue::get(AVPacket *pkt, int *serial) {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [this] { return aborted_ || !queue_.empty(); });
    // An abort wins over packets still queued; those wait for a flush or the destructor.
    if (aborted_)
        return -1;
    Entry e = queue_.front();
    queue_.pop_front();
    // Subtract before the move below, which resets the size and duration of e.pkt.
    bytes_ -= e.pkt->size + static_cast<int64_t>(sizeof(*e.pkt));
    duration_ -= e.pkt->duration;
    *serial = e.serial;
    av_packet_move_ref(pkt, e.pkt);
    av_packet_free(&e.pkt);
    return 1;
}

void PacketQueue::flush(int serial) {
    std::lock_guard<std::mutex> lock(mutex_);
    clear_locked();
    serial_ = serial;
}

void PacketQueue::abort() {
    std::lock_guard<std::mutex> lock(mutex_);
    aborted_ = true;
    cond_.notify_all();
}

int PacketQueue::packets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(queue_.size());
}

int64_t PacketQueue::bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

int64_t PacketQueue::duration() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return duration_;
}

void PacketQueue::clear_locked() {
    for (Entry &e : queue_)
        av_packet_free(&e.pkt);
    queue_.clear();
    bytes_ = 0;
    duration_ = 0;
}

}  // namespace zorb
