#include "core/clock.h"

#include <cmath>

#include "core/ffmpeg.h"

namespace zorb {

double Clock::now() { return av_gettime_relative() / 1e6; }

double Clock::get(int current_serial) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (serial_ != current_serial)
        return NAN;
    return paused_ ? pts_ : run_to_locked(now());
}

void Clock::set(double pts, int serial, double limit) { set_at(pts, serial, limit, now()); }

void Clock::set_at(double pts, int serial, double limit, double at) {
    std::lock_guard<std::mutex> lock(mutex_);
    pts_ = pts;
    limit_ = limit;
    updated_ = at;
    serial_ = serial;
}

void Clock::lift_limit() {
    std::lock_guard<std::mutex> lock(mutex_);
    rebase_locked();
    limit_ = INFINITY;
}

void Clock::set_paused(bool paused) {
    std::lock_guard<std::mutex> lock(mutex_);
    rebase_locked();
    paused_ = paused;
}

void Clock::set_speed(double speed) {
    std::lock_guard<std::mutex> lock(mutex_);
    rebase_locked();
    speed_ = speed;
}

int Clock::serial() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return serial_;
}

// Folds the time run so far into pts_, so a change of pause or speed applies
// from now on only.
void Clock::rebase_locked() {
    double t = now();
    if (!paused_)
        pts_ = run_to_locked(t);
    updated_ = t;
}

double Clock::run_to_locked(double t) const { return std::fmin(pts_ + (t - updated_) * speed_, limit_); }

}  // namespace zorb
