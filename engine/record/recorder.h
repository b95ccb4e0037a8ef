// Recording: the packets being played remuxed into fragmented MP4.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ffmpeg.h"
#include "core/log.h"

namespace zorb {

// Writes fragmented MP4 (a fragment per video key frame, the moov box
// first) to a descriptor it owns, so that a recording cut off at any point
// is readable up to its last whole fragment. Starts at the first video key
// frame (or the first packet, without video); timestamps start at 0 and
// continue across seeks and loops. Created on the caller's thread, then
// used by the playback's read thread and the caller's thread under the
// playback's record lock, one at a time.
class Recorder {
public:
    // Takes `fd`, a descriptor the caller no longer uses.
    Recorder(int fd, LogContext *log);
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // A packet of `video` or `audio` (either may be null); others are ignored.
    void write(const AVPacket *pkt, const AVStream *video, const AVStream *audio);
    // The input jumped (seek, loop): wait for a key frame again and go on
    // from where the recording is.
    void discontinuity();
    // Writes the last fragment and closes the descriptor; the error of the
    // recording, if it had one.
    int finish();

private:
    static int write_out(void *opaque, uint8_t *buf, int size);
    int open_output(const AVStream *video, const AVStream *audio);

    LogContext *log_;
    int fd_;
    int error_ = 0;
    bool finished_ = false;
    AVFormatContext *oc_ = nullptr;
    AVPacket *pkt_ = nullptr;
    // Per output stream: the input stream index, the last dts written.
    std::vector<int> input_index_;
    std::vector<int64_t> last_dts_;
    bool waiting_key_ = true;
    int64_t offset_us_ = 0;  // input time that maps to `base_us_`
    int64_t base_us_ = 0;
    int64_t end_us_ = 0;  // end of the last packet written, on the recording's time line
};

}  // namespace zorb
