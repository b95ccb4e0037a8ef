// HLS from a server: time to the first presented frame (prepare to 402) of a
// playlist, and how long a variant switch takes, from ijkmp_select_variant
// to the size message (400) of the new variant's first decoded frame.
//
//   hls_bench PLAYLIST_URL MASTER_URL SEGMENT_SECONDS [RUNS]
//
// Prints medians in milliseconds; the switch also in segments. A
// measurement: hls_bench.sh sets up the server and the ffmpeg baseline.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_player.h"

namespace {

using namespace zorbbench;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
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
        run_player(argv[1], [](ZorbMediaPlayer *) {}, [&](ZorbMediaPlayer *mp, Arrivals &a) {
            const Clock::time_point start = Clock::now();
            ijkmp_prepare_async(mp);
            add_sample(&first_frame, start, a.wait(FFP_MSG_VIDEO_RENDERING_START));
        });
        run_player(argv[2], [](ZorbMediaPlayer *) {}, [&](ZorbMediaPlayer *mp, Arrivals &a) {
            ijkmp_prepare_async(mp);
            a.wait(FFP_MSG_VIDEO_RENDERING_START);
            const size_t mark = a.size();
            const Clock::time_point start = Clock::now();
            if (ijkmp_select_variant(mp, 1) != 0)
                return;
            // The size message of the new variant carries its width.
            a.wait(FFP_MSG_VARIANT_CHANGED, mark);
            add_sample(&switch_ms, start, a.wait(FFP_MSG_VIDEO_SIZE_CHANGED, mark));
        });
    }
    printf("hls_first_frame_ms %.2f\n", median(first_frame));
    printf("variant_switch_ms %.2f\n", median(switch_ms));
    printf("variant_switch_segments %.3f\n", median(switch_ms) / segment_ms);
    return 0;
}
