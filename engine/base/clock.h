// A playback clock: media time that runs on with the wall clock.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>
#include <time.h>

namespace zorb {

// Any thread. The clock reads NAN until it is set, and again whenever the
// serial it was set with is no longer current (after a seek). While paused
// it stands still; otherwise it advances at `speed` (the playback rate), up
// to the limit it was set with.
//
// Readers take no lock: a position poll (a progress bar, many times a
// second) must not contend with the audio thread that sets the clock. Writers
// serialise on a mutex and publish each change under a sequence number that
// is odd while they write; a reader copies the fields between two equal even
// readings of it, and copies again when a writer came between.
class Clock {
public:
    // Seconds of a monotonic clock.
    using TimeSource = double (*)();
    // av_gettime_relative()'s clock, read directly: a position poll reads it.
    static double monotonic_seconds();

    // Tests pass a time source of their own, to run the clock without waiting.
    explicit Clock(TimeSource now = monotonic_seconds) : now_(now) {}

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
    // Back to a clock never set: unset, running, at speed 1.
    void reset();
    int serial() const;

private:
    struct State {
        double pts = 0.0;
        double limit = INFINITY;
        double updated = 0.0;
        double speed = 1.0;
        int serial = -1;
        bool paused = false;

        double run_to(double t) const;
    };

    State snapshot() const;
    // Under mutex_: publishes state_ to readers.
    void publish_locked();
    // Under mutex_: folds the time run so far into the state, so that a
    // change of pause or speed applies from now on only.
    void rebase_locked();

    const TimeSource now_;
    std::mutex mutex_;
    State state_;  // the writers' copy, under mutex_
    // What readers copy: each field atomic on its own, whole under seq_.
    std::atomic<uint32_t> seq_{0};
    std::atomic<double> pts_{0.0};
    std::atomic<double> limit_{INFINITY};
    std::atomic<double> updated_{0.0};
    std::atomic<double> speed_{1.0};
    std::atomic<int> serial_{-1};
    std::atomic<bool> paused_{false};
};

// Inline: a position poll reads the clock many times a second.
inline double Clock::monotonic_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

inline double Clock::State::run_to(double t) const { return std::fmin(pts + (t - updated) * speed, limit); }

inline Clock::State Clock::snapshot() const {
    while (true) {
        const uint32_t before = seq_.load(std::memory_order_acquire);
        if (before & 1u) {
            // A writer holds the clock for a few stores; it may have been
            // preempted among them.
            std::this_thread::yield();
            continue;
        }
        // Acquire loads rather than relaxed ones and a fence: a writer's
        // release stores of the fields then order its odd sequence number
        // before them, and the sanitizer for threads can follow it.
        State s;
        s.pts = pts_.load(std::memory_order_acquire);
        s.limit = limit_.load(std::memory_order_acquire);
        s.updated = updated_.load(std::memory_order_acquire);
        s.speed = speed_.load(std::memory_order_acquire);
        s.serial = serial_.load(std::memory_order_acquire);
        s.paused = paused_.load(std::memory_order_acquire);
        if (seq_.load(std::memory_order_relaxed) == before)
            return s;
    }
}

inline double Clock::get(int current_serial) const {
    const State s = snapshot();
    if (s.serial != current_serial)
        return NAN;
    return s.paused ? s.pts : s.run_to(now_());
}

}  // namespace zorb
