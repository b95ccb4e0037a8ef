/*
 * Holds the clock's state under a mutex and, after each change, copies it into atomics that can be
 * read without the lock. A sequence number around the copy shows whether the fields belong
 * together.
 */
#include "base/clock.h"

namespace zorb {

void Clock::publish_locked() {
    const uint32_t seq = seq_.load(std::memory_order_relaxed);
    // Odd while the fields change, as in 4, 5, 6. The release stores below keep the odd value
    // visible ahead of any new field.
    seq_.store(seq + 1, std::memory_order_relaxed);
    pts_.store(state_.pts, std::memory_order_release);
    limit_.store(state_.limit, std::memory_order_release);
    updated_.store(state_.updated, std::memory_order_release);
    speed_.store(state_.speed, std::memory_order_release);
    serial_.store(state_.serial, std::memory_order_release);
    paused_.store(state_.paused, std::memory_order_release);
    seq_.store(seq + 2, std::memory_order_release);
}

void Clock::set(double pts, int serial, double limit) { set_at(pts, serial, limit, now_()); }

void Clock::set_at(double pts, int serial, double limit, double at) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.pts = pts;
    state_.limit = limit;
    state_.updated = at;
    state_.serial = serial;
    publish_locked();
}

void Clock::lift_limit() {
    std::lock_guard<std::mutex> lock(mutex_);
    rebase_locked();
    state_.limit = INFINITY;
    publish_locked();
}

void Clock::set_paused(bool paused) {
    std::lock_guard<std::mutex> lock(mutex_);
    rebase_locked();
    state_.paused = paused;
    publish_locked();
}

void Clock::set_speed(double speed) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Settles the time run so far at the old speed; otherwise the new speed would apply back to
    // the last update.
    rebase_locked();
    state_.speed = speed;
    publish_locked();
}

void Clock::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = State();
    publish_locked();
}

int Clock::serial() const { return serial_.load(std::memory_order_acquire); }

void Clock::rebase_locked() {
    const double t = now_();
    // A paused clock keeps its pts while updated moves on, so the pause is not counted after
    // resuming.
    if (!state_.paused)
        state_.pts = state_.run_to(t);
    state_.updated = t;
}

}  // namespace zorb
