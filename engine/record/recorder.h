// Recording: the packets being played remuxed into fragmented MP4.
#pragma once

#include <cstdint>
#include <vector>

#include "base/ffmpeg.h"
#include "base/log.h"

namespace zorb {

// Writes fragmented MP4 (a fragment per video key frame, the moov box
// first) to a descriptor it owns, so that a recording cut off at any point
// is readable up to its last whole fragment. Starts at the first video key
// frame (or the first packet, without video); timestamps start at 0 and
// continue across seeks and loops. Nothing reaches the descriptor before
// every stream's configuration is known: ADTS AAC gives its
// AudioSpecificConfig only with its first packet. Created on the caller's
// thread, then used by the playback's decoder threads and the caller's
// thread under the playback's record lock, one at a time.
class Recorder {
public:
    // 0 when `video` and `audio` (either may be null) can be copied into
    // fragmented MP4, else why not; writes nothing anywhere.
    static int check(const AVStream *video, const AVStream *audio);

    // Takes `fd`, a descriptor the caller no longer uses; records the
    // streams given (either may be null), which check() accepted.
    Recorder(int fd, const AVStream *video, const AVStream *audio, LogContext *log);
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // Packets to write before the next one, in order; takes them. They are
    // written by the next write() or by finish(), not here: the caller's
    // thread must not wait for the descriptor.
    void add_backlog(std::vector<AVPacket *> packets);
    // A packet of a recorded stream, in that stream's decode order; others are ignored.
    void write(const AVPacket *pkt);
    // The input jumped (seek, loop): wait for a key frame again and go on
    // from where the recording is.
    void discontinuity();
    // Writes the last fragment and closes the descriptor. Negative when a
    // write failed or when not one packet was written.
    int finish();
    // Negative once a write failed.
    int error() const { return error_; }

private:
    struct Track {
        int input_index = -1;
        AVRational time_base{0, 1};
        AVCodecParameters *par = nullptr;  // as written; gains the AAC config from bsf
        AVBSFContext *bsf = nullptr;       // ADTS AAC to raw AAC with its config
        int out_index = -1;
        int64_t last_dts = INT64_MIN;
    };

    static int write_out(void *opaque, uint8_t *buf, int size);
    void write_backlog();
    void write_one(const AVPacket *pkt);
    Track *track_of(int stream_index);
    void filter(Track *t, AVPacket *pkt);
    static int take_config(Track *t, const AVPacket *pkt);
    void emit(Track *t, AVPacket *pkt);
    bool ready() const;
    // Opens the muxer with the tracks whose configuration is known and
    // writes what was held back.
    void open_output();
    int open_muxer();
    void mux(Track *t, AVPacket *pkt);
    void fail(int error, const char *what);

    LogContext *log_;
    int fd_;
    int error_ = 0;
    bool finished_ = false;
    bool written_ = false;  // at least one packet reached the muxer
    std::vector<Track> tracks_;
    AVFormatContext *oc_ = nullptr;
    AVPacket *pkt_ = nullptr;
    std::vector<AVPacket *> backlog_;
    // Packets waiting for the muxer to open, on the recording's time line.
    std::vector<AVPacket *> held_;
    bool waiting_key_ = true;
    int64_t offset_us_ = 0;  // input time that maps to `base_us_`
    int64_t base_us_ = 0;
    int64_t end_us_ = 0;  // end of the last packet written, on the recording's time line
};

}  // namespace zorb
