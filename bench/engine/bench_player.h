// What the engine benchmarks share: a player whose messages are recorded
// with their arrival times. Bench only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "engine/zorbplayer.h"

namespace zorbbench {

using Clock = std::chrono::steady_clock;

struct Arrival {
    int what, arg1;
    Clock::time_point at;
};

// Messages as they arrive, filled by the player's message thread; the
// rest of the benchmark reads them under `mutex`.
struct Arrivals {
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<Arrival> seen;
    bool done = false;  // the message thread has ended

    // The first `what` (with arg1 `arg1` unless it is -1) from index `from`;
    // a time of zero when an error came first.
    Clock::time_point wait(int what, size_t from = 0, int arg1 = -1) {
        std::unique_lock<std::mutex> lock(mutex);
        Clock::time_point at{};
        cond.wait(lock, [&] {
            for (size_t i = from; i < seen.size(); i++) {
                if (seen[i].what == FFP_MSG_ERROR)
                    return true;
                if (seen[i].what == what && (arg1 < 0 || seen[i].arg1 == arg1)) {
                    at = seen[i].at;
                    return true;
                }
            }
            return false;
        });
        return at;
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    }
};

// The message loop: the player's weak this is its Arrivals.
inline int record_loop(void *opaque) {
    auto *mp = static_cast<ZorbMediaPlayer *>(opaque);
    ZorbMessage msg;
    while (ijkmp_get_msg(mp, &msg, 1) > 0) {
        auto *a = static_cast<Arrivals *>(ijkmp_get_weak_thiz(mp));
        if (msg.obj)
            msg.free_l(msg.obj);
        std::lock_guard<std::mutex> lock(a->mutex);
        a->seen.push_back(Arrival{msg.what, msg.arg1, Clock::now()});
        a->cond.notify_all();
    }
    auto *a = static_cast<Arrivals *>(ijkmp_get_weak_thiz(mp));
    ijkmp_dec_ref_p(&mp);
    std::lock_guard<std::mutex> lock(a->mutex);
    a->done = true;
    a->cond.notify_all();
    return 0;
}

inline double ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Adds the time from `from` to `to` to `samples`, unless `to` is zero (an
// error came instead).
inline void add_sample(std::vector<double> *samples, Clock::time_point from, Clock::time_point to) {
    if (to != Clock::time_point{})
        samples->push_back(ms(from, to));
}

// One player run on `url`: `set_up` may set options, `body` drives it; then
// it is shut down and released, and its message thread has ended.
template <typename SetUp, typename Body>
void run_player(const char *url, SetUp set_up, Body body) {
    Arrivals arrivals;
    ZorbMediaPlayer *mp = ijkmp_android_create(record_loop);
    ijkmp_set_weak_thiz(mp, &arrivals);
    set_up(mp);
    ijkmp_set_data_source(mp, url);
    body(mp, arrivals);
    ijkmp_shutdown(mp);
    ijkmp_dec_ref_p(&mp);
    std::unique_lock<std::mutex> lock(arrivals.mutex);
    arrivals.cond.wait(lock, [&] { return arrivals.done; });
}

}  // namespace zorbbench
