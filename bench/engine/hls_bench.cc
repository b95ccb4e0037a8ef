// HLS from a server: time to the first presented frame (prepare to 402) of a
// playlist, and how long a variant switch takes, from ijkmp_select_variant
// to the size message (400) of the new variant's first decoded frame.
//
//   hls_bench PLAYLIST_URL MASTER_URL SEGMENT_SECONDS [RUNS]
//
// Prints medians in milliseconds; the switch also in segments. A
// measurement: hls_bench.sh sets up the server and the ffmpeg baseline.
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

struct Arrival {
    int what, arg1;
    Clock::time_point at;
};

// Messages as they arrive, filled by the message thread.
struct Arrivals {
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<Arrival> seen;
    bool done = false;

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

int loop(void *opaque) {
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

double ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One player run: `body` drives it, then it is shut down and released.
template <typename Body>
void run_player(const char *url, Body body) {
    Arrivals arrivals;
    ZorbMediaPlayer *mp = ijkmp_android_create(loop);
    ijkmp_set_weak_thiz(mp, &arrivals);
    ijkmp_set_data_source(mp, url);
    body(mp, arrivals);
    ijkmp_shutdown(mp);
    ijkmp_dec_ref_p(&mp);
    std::unique_lock<std::mutex> lock(arrivals.mutex);
    arrivals.cond.wait(lock, [&] { return arrivals.done; });
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s PLAYLIST_URL MASTER_URL SEGMENT_SECONDS [RUNS]\n", argv[0]);
        return 2;
    }
    const double segment_ms = atof(argv[3]) * 1000;
    const int runs = argc > 4 ? std::max(1, atoi(argv[4])) : 5;
    std::vector<double> first_frame, switch_ms;
    for (int i = 0; i < runs; i++) {
        run_player(argv[1], [&](ZorbMediaPlayer *mp, Arrivals &a) {
            const Clock::time_point start = Clock::now();
            ijkmp_prepare_async(mp);
            const Clock::time_point shown = a.wait(FFP_MSG_VIDEO_RENDERING_START);
            if (shown != Clock::time_point{})
                first_frame.push_back(ms(start, shown));
        });
        run_player(argv[2], [&](ZorbMediaPlayer *mp, Arrivals &a) {
            ijkmp_prepare_async(mp);
            a.wait(FFP_MSG_VIDEO_RENDERING_START);
            const size_t mark = a.size();
            const Clock::time_point start = Clock::now();
            if (ijkmp_select_variant(mp, 1) != 0)
                return;
            // The size message of the new variant carries its width.
            a.wait(FFP_MSG_VARIANT_CHANGED, mark);
            const Clock::time_point sized = a.wait(FFP_MSG_VIDEO_SIZE_CHANGED, mark);
            if (sized != Clock::time_point{})
                switch_ms.push_back(ms(start, sized));
        });
    }
    printf("hls_first_frame_ms %.2f\n", median(first_frame));
    printf("variant_switch_ms %.2f\n", median(switch_ms));
    printf("variant_switch_segments %.3f\n", median(switch_ms) / segment_ms);
    return 0;
}
