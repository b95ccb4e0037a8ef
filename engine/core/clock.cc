/*
 * Computes media time from a stored starting point instead of ticking. Writers change state_ under
 * mutex_ and copy it to the atomics with publish_locked(); get() takes a snapshot of those and
 * extrapolates to now.
 */
#include "core/clock.h"

#include <cmath>
#include <thread>

#include "core/ffmpeg.h"

namespace zorb {

double Clock::now() { return av_gettime_relative() / 1e6; }

// With pts 10, updated 100 and speed 2, t = 103 gives 16, or 15 if that is the limit.
double Clock::State::run_to(double t) const { return std::fmin(pts + (t - updated) * speed, limit); }

Clock::State Clock::snapshot() const {
    while (true) {
        const uint32_t before = seq_.load(std::memory_order_acquire);
        if (before & 1u) {
            // A writer holds the clock for a few stores; it may have been
            // preempted among them.
            std::this_thread::yield();
            continue;
        }
        State s;
        s.pts = pts_.load(std::memory_order_relaxed);
        s.limit = limit_.load(std::memory_order_relaxed);
        s.updated = updated_.load(std::memory_order_relaxed);
        s.speed = speed_.load(std::memory_order_relaxed);
        s.serial = serial_.load(std::memory_order_relaxed);
        s.paused = paused_.load(std::memory_order_relaxed);
        // Keeps the field loads above from moving past the second read of seq_; otherwise a mixed
        // copy could pass the test.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (seq_.load(std::memory_order_relaxed) == before)
            return s;
    }
}

void Clock::publish_locked() {
    const uint32_t seq = seq_.load(std::memory_order_relaxed);
    seq_.store(seq + 1, std::memory_order_relaxed);
    // Orders the odd number before the field stores: a reader that sees a new field also sees that
    // a write has begun.
    std::atomic_thread_fence(std::memory_order_release);
    pts_.store(state_.pts, std::memory_order_relaxed);
    limit_.store(state_.limit, std::memory_order_relaxed);
    updated_.store(state_.updated, std::memory_order_relaxed);
    speed_.store(state_.speed, std::memory_order_relaxed);
    serial_.store(state_.serial, std::memory_order_relaxed);
    paused_.store(state_.paused, std::memory_order_relaxed);
    seq_.store(seq + 2, std::memory_order_release);
}

double Clock::get(int current_serial) const {
    const State s = snapshot();
    if (s.serial != current_serial)
        return NAN;
    return s.paused ? s.pts : s.run_to(now());
}

void Clock::set(double pts, int serial, double limit) { set_at(pts, serial, limit, now()); }

// Pause and speed stay as they were; only reset() restores them too.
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

// Must run before speed or pause changes. From pts 10 at time 100, doubling speed 1 at 103 stores
// 13, so 104 reads 15; without this it would read 18.
void Clock::rebase_locked() {
    const double t = now();
    if (!state_.paused)
        state_.pts = state_.run_to(t);
    // Moved on even while paused, so that the time spent paused is not added on resume.
    state_.updated = t;
}

}  // namespace zorb
