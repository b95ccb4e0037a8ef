// Which media time the device's frames carry, so the audio clock can follow
// the frame the device plays rather than the one last handed to it.
#pragma once

#include <cstdint>
#include <deque>

namespace zorb {

// The spans of frames the source wrote, each running from its start pts at
// the playback rate of its time; frames between spans are silence. Used by
// the sink's playing thread only.
class AudioTimeline {
public:
    struct Point {
        double pts;    // media time at the frame
        double limit;  // where the media written with the same serial runs out
        int serial;
        bool after_end;  // the frame is silence after every span written
    };

    void add(int64_t first_frame, int frames, double pts, double seconds_per_frame, int serial);
    // False when no span starts at or before `frame`. Forgets spans the
    // device has played past.
    bool at(int64_t frame, Point *out);

private:
    struct Span {
        int64_t first;
        int frames;
        double pts;
        double seconds_per_frame;
        int serial;
        double end() const { return pts + frames * seconds_per_frame; }
    };
    std::deque<Span> spans_;
};

}  // namespace zorb
