// Times the engine's main paths on a clip: prepare (to 200), the first
// decoded video frame (to 406), untimed playback to the end (to 300) and a
// seek (to 600).
//
//   engine_bench CLIP [RUNS]
//
// Prints the median and the worst of each, in milliseconds.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "engine/zorbplayer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Arrival times of each message code, filled by the message thread.
struct Arrivals {
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<std::pair<int, Clock::time_point>> seen;
    bool done = false;

    Clock::time_point wait(int what) {
        std::unique_lock<std::mutex> lock(mutex);
        Clock::time_point at{};
        cond.wait(lock, [&] {
            for (auto &s : seen)
                if (s.first == what || s.first == FFP_MSG_ERROR) {
                    at = s.second;
                    return true;
                }
            return false;
        });
        return at;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        seen.clear();
    }
};

int loop(void *opaque) {
    auto *mp = static_cast<ZorbMediaPlayer *>(opaque);
    ZorbMessage msg;
    while (ijkmp_get_msg(mp, &msg, 1) > 0) {
        auto *a = static_cast<Arrivals *>(ijkmp_get_weak_thiz(mp));
        if (msg.obj)
            msg.free_l(msg.obj);
        std::lock_guard<std::mutex> lock(a->mutex);
        a->seen.emplace_back(msg.what, Clock::now());
        a->cond.notify_all();
    }
    auto *a = static_cast<Arrivals *>(ijkmp_get_weak_thiz(mp));
    ijkmp_dec_ref_p(&mp);
    std::lock_guard<std::mutex> lock(a->mutex);
    a->done = true;
    a->cond.notify_all();
    return 0;
}

double ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void report(const char *what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    printf("%-28s median %8.2f ms   worst %8.2f ms\n", what, v[v.size() / 2], v.back());
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s CLIP [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    std::vector<double> prepare, first_frame, to_end, seek;
    for (int i = 0; i < runs; i++) {
        Arrivals arrivals;
        ZorbMediaPlayer *mp = ijkmp_android_create(loop);
        ijkmp_set_weak_thiz(mp, &arrivals);
        ijkmp_set_option_int(mp, ZORB_OPT_CATEGORY_PLAYER, "untimed", 1);
        ijkmp_set_data_source(mp, argv[1]);
        const Clock::time_point start = Clock::now();
        ijkmp_prepare_async(mp);
        prepare.push_back(ms(start, arrivals.wait(FFP_MSG_PREPARED)));
        first_frame.push_back(ms(start, arrivals.wait(FFP_MSG_VIDEO_DECODED_START)));
        to_end.push_back(ms(start, arrivals.wait(FFP_MSG_COMPLETED)));
        arrivals.clear();
        const Clock::time_point seek_start = Clock::now();
        ijkmp_seek_to(mp, ijkmp_get_duration(mp) / 2);
        seek.push_back(ms(seek_start, arrivals.wait(FFP_MSG_SEEK_COMPLETE)));
        ijkmp_shutdown(mp);
        ijkmp_dec_ref_p(&mp);
        std::unique_lock<std::mutex> lock(arrivals.mutex);
        arrivals.cond.wait(lock, [&] { return arrivals.done; });
    }
    report("prepare (to 200)", prepare);
    report("first video frame (to 406)", first_frame);
    report("untimed to the end (to 300)", to_end);
    report("seek to the middle (to 600)", seek);
    return 0;
}
