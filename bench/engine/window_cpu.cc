// CPU time per media second of real-time playback into a window of a given
// buffer format, set through the window's own set-format operation as an app
// would. One playback per process, so that nothing of an earlier one counts.
// Audio is off: the decode floor it is compared with decodes no audio either.
//
//   window_cpu CLIP WxH SECONDS rgba|nv12|i420
//
// Prints one JSON line: CPU seconds of the process from the data source to
// the position SECONDS, the media seconds played, the window's flushes and
// the frames the engine dropped.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench_player.h"
#include "host_api.h"

namespace {

using namespace zorbbench;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool window_format(const char *name, int32_t *format) {
    const std::pair<const char *, int32_t> formats[] = {
        {"rgba", NATIVEBUFFER_PIXEL_FMT_RGBA_8888},
        {"nv12", NATIVEBUFFER_PIXEL_FMT_YCBCR_420_SP},
        {"i420", NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P},
    };
    for (auto [known, value] : formats) {
        if (std::strcmp(name, known) == 0) {
            *format = value;
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    int width = 0, height = 0;
    int32_t format = 0;
    if (argc != 5 || std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || !window_format(argv[4], &format)) {
        std::fprintf(stderr, "usage: %s CLIP WxH SECONDS rgba|nv12|i420\n", argv[0]);
        return 2;
    }
    const int64_t target_ms = static_cast<int64_t>(std::atof(argv[3]) * 1000);

    OH_NativeXComponent *component = zorb_xcomponent_create("window-cpu", width, height);
    if (component == nullptr || zorb_surface_create(component) != 0) {
        std::fprintf(stderr, "no surface\n");
        return 1;
    }
    OHNativeWindow *window = zorb_surface_window(component);
    if (OH_NativeWindow_NativeWindowHandleOpt(window, SET_FORMAT, format) != 0) {
        std::fprintf(stderr, "the window refused format %s\n", argv[4]);
        return 1;
    }

    double cpu = 0;
    int64_t reached_ms = 0;
    float dropped = 0;
    bool failed = false;
    run_player(
        argv[1],
        [&](ZorbMediaPlayer *mp) {
            ijkmp_set_option_int(mp, ZORB_OPT_CATEGORY_PLAYER, "an", 1);
            ijkmp_android_set_surface(mp, window);
        },
        [&](ZorbMediaPlayer *mp, Arrivals &arrivals) {
            const double start = cpu_seconds();
            ijkmp_prepare_async(mp);
            if (arrivals.wait(FFP_MSG_PREPARED) == Clock::time_point{}) {
                failed = true;
                return;
            }
            while ((reached_ms = ijkmp_get_current_position(mp)) < target_ms)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::max<int64_t>(20, target_ms - reached_ms)));
            cpu = cpu_seconds() - start;
            dropped = ijkmp_get_property_float(mp, ZORB_PROP_FLOAT_DROP_FRAME_RATE, 0);
        });
    const uint64_t flushes = zorb_window_flush_count(window);
    zorb_window_release(window);
    zorb_surface_destroy(component);
    if (failed) {
        std::fprintf(stderr, "the player failed to prepare %s\n", argv[1]);
        return 1;
    }
    std::printf("{\"cpuS\":%.4f,\"mediaS\":%.3f,\"flushes\":%llu,\"dropRate\":%.4f}\n", cpu, reached_ms / 1000.0,
                static_cast<unsigned long long>(flushes), dropped);
    return 0;
}
