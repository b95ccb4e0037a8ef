// A playback clock: media time that runs on with the wall clock.
#pragma once

#include <mutex>

namespace zorb {

// Any thread. The clock reads NAN until it is set, and again whenever the
// serial it was set with is no longer current (after a seek). While paused
// it stands still; otherwise it advances at `speed` (the playback rate).
class Clock {
public:
    // Media time in seconds at this moment; NAN when unset or stale.
    double get(int current_serial) const;
    void set(double pts, int serial);
    void set_paused(bool paused);
    void set_speed(double speed);
    int serial() const;

private:
    static double now();
    void rebase_locked();

    mutable std::mutex mutex_;
    double pts_ = 0.0;
    double updated_ = 0.0;
    double speed_ = 1.0;
    int serial_ = -1;
    bool paused_ = false;
};

}  // namespace zorb
