// What a recording started now begins with: the packets already played.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "base/ffmpeg.h"

namespace zorb {

// References to the packets the decoders took, so that a recording can
// start at the key frame at or before what is being played, however far
// the input was read ahead. Keeps the video from the key frame before the
// last one taken (decoders take a few frames ahead of the screen), the
// audio from that key frame on; without a video key frame, the last few
// seconds of audio. Used by the decoder threads and the caller's thread
// under the playback's record lock.
class RecordLookback {
public:
    RecordLookback() = default;
    ~RecordLookback();
    RecordLookback(const RecordLookback &) = delete;
    RecordLookback &operator=(const RecordLookback &) = delete;

    // A packet a decoder took, of a stream in `time_base`; `serial` is its
    // queue's serial: a new one drops what came before it.
    void add(const AVPacket *pkt, AVRational time_base, bool video, int serial);
    // New references, in decode order, to the packets of `video_index` and
    // `audio_index` (-1: none) from the last video key frame that starts
    // at or before `position_us` (input time; the first kept key frame when
    // none does), or without video from the audio packet playing then. The
    // caller frees them.
    std::vector<AVPacket *> collect(int64_t position_us, int video_index, int audio_index) const;
    int serial() const { return serial_; }
    void clear();

private:
    struct Entry {
        AVPacket *pkt;
        int64_t start_us, end_us;  // presentation, input time
        int64_t dts_us;
        bool key;
    };
    void trim();
    static void drop_front(std::deque<Entry> *entries, size_t count);

    std::deque<Entry> video_, audio_;
    int serial_ = -1;
    int64_t bytes_ = 0;
};

}  // namespace zorb
