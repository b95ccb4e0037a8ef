// A playback clock: media time that runs on with the wall clock.
#pragma once

#include <cmath>
#include <mutex>

namespace zorb {

// Any thread. The clock reads NAN until it is set, and again whenever the
// serial it was set with is no longer current (after a seek). While paused
// it stands still; otherwise it advances at `speed` (the playback rate), up
// to the limit it was set with.
class Clock {
public:
    // Media time in seconds at this moment; NAN when unset or stale.
    double get(int current_serial) const;
    // `limit` is where the media runs out: the end of the samples a device
    // was given, where it stands still if no more come in time.
    void set(double pts, int serial, double limit = INFINITY);
    // As set(), for the media time `pts` that was (or will be) current at
    // `at`, in seconds of av_gettime_relative()'s clock.
    void set_at(double pts, int serial, double limit, double at);
    // The media ended: from where it stands, the clock runs on without a
    // limit (a picture that lasts longer than the sound).
    void lift_limit();
    void set_paused(bool paused);
    void set_speed(double speed);
    int serial() const;

private:
    static double now();
    void rebase_locked();
    double run_to_locked(double t) const;

    mutable std::mutex mutex_;
    double pts_ = 0.0;
    double limit_ = INFINITY;
    double updated_ = 0.0;
    double speed_ = 1.0;
    int serial_ = -1;
    bool paused_ = false;
};

}  // namespace zorb
