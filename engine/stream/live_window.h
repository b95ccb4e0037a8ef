// The window of a live HLS media playlist (no EXT-X-ENDLIST: an event
// playlist that grows, or a sliding window), on one timeline of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "stream/hls_playlist.h"

namespace zorb {

// The timeline starts (at 0) with the first segment of the first reading of
// the playlist and goes on by the segments' durations, segments keeping
// their place by sequence number across reloads; segments that came and
// went between two readings are counted at the target duration (or by their
// dates when both readings have them). The demuxer starts a live playlist
// at that same first segment, so a position on this timeline is a position
// of the playback.
//
// It also follows the demuxer's own reckoning, which places the window's
// first segment where the one before ended when the window moves, but knows
// only the segments it saw: after a long pause it is behind, and a seek
// must be given in its terms to land where it is meant to.
//
// Not thread-safe: HlsIo guards it.
class LiveWindow {
public:
    // A reading of the playlist, at `now_us` on the monotonic clock.
    void update(const HlsPlaylist &pl, int64_t now_us);
    // A segment was opened. True when it skipped listed segments ahead of
    // the one after the last opened: the demuxer fell out of a sliding
    // window (the segments it was to read were gone).
    bool opened(const std::string &url);
    // The next opening follows a seek, not the segment before.
    void seeked() { last_opened_ = -1; }

    bool live() const { return live_; }
    // Window start and end on the timeline; the end moves on with the clock
    // while the playlist is live (a new segment is published every segment
    // duration, whether or not the playlist was read again). Each reading
    // says the edge had reached at least the end of its last segment when
    // it was read; the edge is the furthest of these, carried on to now: a
    // reading only tells that its last segment came out at some point since
    // the reading before, and taking each reading alone would make the edge
    // jump back and forth by up to a segment.
    double start() const;
    double edge(int64_t now_us) const;
    // The timeline position of the segment `index` of the window (negative: from the end).
    double segment_start(int index) const;
    // The date of a timeline position (ms since the epoch), -1 without EXT-X-PROGRAM-DATE-TIME.
    int64_t date_ms(double position) const;
    // What the demuxer takes for `position` in a seek (its own timeline).
    double demuxer_position(double position) const;

private:
    struct Segment {
        int64_t sequence;
        double start, duration;
        int64_t date_ms;
        std::string uri;
    };
    const Segment *find(double position) const;

    bool live_ = false;
    std::deque<Segment> segments_;
    double target_duration_ = 0;
    double edge_from_now_ = 0;    // the edge less the monotonic clock, in s: the furthest of the readings
    double demuxer_start_ = 0;    // where the demuxer places the window's first segment
    int64_t last_opened_ = -1;    // sequence number
};

}  // namespace zorb
