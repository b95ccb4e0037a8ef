// What the position of a playback is made of: its clocks, the serial of
// its current seek and the few numbers around them.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/clock.h"

namespace zorb {

// Owned by a player and lent to each playback the player makes in turn,
// which resets it when it is made (its player has destroyed the one
// before). A position poll (many times a second) reads it with no lock and
// without holding the playback: every member is atomic or a Clock, and the
// memory lives as long as the player, so a poll that overlaps the change of
// playback reads the numbers of one or the other, never freed memory.
// Written by the playback's threads as their members.
struct PlaybackTimes {
    Clock audio_clock, video_clock, external_clock;
    std::atomic<int> serial{0};
    // The target of the seek on its way, or -1 (see Playback::update_seek_position_locked).
    std::atomic<int64_t> seek_position_ms{-1};
    std::atomic<bool> completed{false};
    std::atomic<int64_t> duration_ms{0}, start_us{0}, last_pos_ms{0};

    // As a new playback finds them: clocks unset and still, at `rate`.
    void reset(double rate);
    // The position in milliseconds: the target of a seek on its way, the
    // duration once completed (when known), else the master clock (the audio clock while
    // the audio plays, else the wall clock the video keeps) from the start of
    // the media, within the duration.
    int64_t position_ms() const;
    // The audio clock while it runs for `serial`, else the external clock.
    double master_clock(int serial) const;
};

}  // namespace zorb
