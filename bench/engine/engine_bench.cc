// Times the engine's main paths on a clip: prepare (to 200), the first
// decoded video frame (to 406), untimed playback to the end (to 300) and a
// seek (to 600).
//
//   engine_bench CLIP [RUNS]
//
// Prints the median and the worst of each, in milliseconds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_player.h"

namespace {

using namespace zorbbench;

void report(const char *what, std::vector<double> v) {
    if (v.empty()) {
        printf("%-28s no sample: every run ended in an error\n", what);
        return;
    }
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
        run_player(
            argv[1], [](ZorbMediaPlayer *mp) { ijkmp_set_option_int(mp, ZORB_OPT_CATEGORY_PLAYER, "untimed", 1); },
            [&](ZorbMediaPlayer *mp, Arrivals &a) {
                const Clock::time_point start = Clock::now();
                ijkmp_prepare_async(mp);
                add_sample(&prepare, start, a.wait(FFP_MSG_PREPARED));
                add_sample(&first_frame, start, a.wait(FFP_MSG_VIDEO_DECODED_START));
                add_sample(&to_end, start, a.wait(FFP_MSG_COMPLETED));
                const size_t mark = a.size();
                const Clock::time_point seek_start = Clock::now();
                ijkmp_seek_to(mp, ijkmp_get_duration(mp) / 2);
                add_sample(&seek, seek_start, a.wait(FFP_MSG_SEEK_COMPLETE, mark));
            });
    }
    report("prepare (to 200)", prepare);
    report("first video frame (to 406)", first_frame);
    report("untimed to the end (to 300)", to_end);
    report("seek to the middle (to 600)", seek);
    return 0;
}
