#include "playback/playback_times.h"

#include <cmath>

#include "base/ffmpeg.h"

namespace zorb {

void PlaybackTimes::reset(double rate) {
    for (Clock *c : {&audio_clock, &video_clock, &external_clock}) {
        c->reset();
        c->set_speed(rate);
        c->set_paused(true);
    }
    serial.store(0);
    seek_position_ms.store(-1);
    completed.store(false);
    duration_ms.store(0);
    start_us.store(0);
    last_pos_ms.store(0);
}

// Only a playback with audio sets the audio clock, so an unset one (NAN)
// stands for a playback without.
double PlaybackTimes::master_clock(int current_serial) const {
    const double audio = audio_clock.get(current_serial);
    return std::isnan(audio) ? external_clock.get(current_serial) : audio;
}

int64_t PlaybackTimes::position_ms() const {
    const int64_t seeking = seek_position_ms.load();
    if (seeking >= 0)
        return seeking;
    const int64_t duration = duration_ms.load();
    // A stream of unknown duration ends where its clock stopped.
    if (completed.load() && duration > 0)
        return duration;
    const double t = master_clock(serial.load());
    if (std::isnan(t))
        return last_pos_ms.load();
    int64_t ms = static_cast<int64_t>(t * 1000.0) - start_us.load() / 1000;
    ms = FFMAX(ms, 0);
    return duration > 0 ? FFMIN(ms, duration) : ms;
}

}  // namespace zorb
