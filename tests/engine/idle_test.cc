// A player that is prepared or paused sleeps: its threads neither spin nor
// poll. Read from /proc/self/task, for the whole process.
#include <dirent.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine_harness.h"
#include "test_surface.h"

namespace zorb_test {
namespace {

struct ThreadUse {
    std::string name;
    long ticks = 0;     // user + system CPU, in clock ticks
    long switches = 0;  // voluntary context switches: how often it went to sleep
};

std::map<int, ThreadUse> threads_now() {
    std::map<int, ThreadUse> out;
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return out;
    while (dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        ThreadUse use;
        std::ifstream stat(base + "/stat");
        std::string line;
        std::getline(stat, line);
        // The name is in parentheses and may hold blanks; fields follow the last ')'.
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        use.name = line.substr(open + 1, close - open - 1);
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        // Fields 3 to 13 come before utime (14) and stime (15).
        for (int i = 3; i <= 13; i++)
            fields >> field;
        long utime = 0, stime = 0;
        fields >> utime >> stime;
        use.ticks = utime + stime;
        std::ifstream status(base + "/status");
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                use.switches = std::stol(line.substr(line.find(':') + 1));
        out[std::stoi(e->d_name)] = use;
    }
    closedir(dir);
    return out;
}

// Over one second of the test thread sleeping: the CPU ticks of all threads
// and the most wake-ups of any one thread, with its name.
struct IdleFigures {
    long ticks = 0;
    long most_wakeups = 0;
    std::string busiest;
};

IdleFigures measure_one_second() {
    const std::map<int, ThreadUse> before = threads_now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::map<int, ThreadUse> after = threads_now();
    IdleFigures f;
    for (const auto &[tid, use] : after) {
        auto was = before.find(tid);
        const long ticks = use.ticks - (was != before.end() ? was->second.ticks : 0);
        const long wakeups = use.switches - (was != before.end() ? was->second.switches : 0);
        f.ticks += ticks;
        if (wakeups > f.most_wakeups) {
            f.most_wakeups = wakeups;
            f.busiest = use.name;
        }
    }
    return f;
}

// Loose bounds: a sleeping player wakes about once a second per thread and
// uses no measurable CPU; a thread polling every 10 ms would wake 100 times.
constexpr long kMaxWakeups = 10;
constexpr long kMaxTicks = 10;
constexpr int64_t kReadAheadMs = 1000;

struct IdleCase {
    const char *name;
    bool played;  // started and paused again, rather than only prepared
};

class Idle : public ::testing::TestWithParam<IdleCase> {};

TEST_P(Idle, PlayerThreadsSleep) {
    Surface surface(320, 240);
    ASSERT_NE(surface.window(), nullptr);
    TestPlayer p;
    p.option("start-on-prepared", int64_t{0});
    p.option("min-buffer-ms", kReadAheadMs);
    ijkmp_android_set_surface(p.mp(), surface.window());
    p.open(media("long.mp4"));
    ASSERT_TRUE(p.prepared());
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_VIDEO_RENDERING_START));
    if (GetParam().played) {
        ASSERT_EQ(ijkmp_start(p.mp()), 0);
        ASSERT_TRUE(until([&] { return ijkmp_get_current_position(p.mp()) >= 300; }));
        ASSERT_EQ(ijkmp_pause(p.mp()), 0);
    }
    // Counted once the queues are full: the read thread stops at a second of
    // each stream queued (the read-ahead of a waiting player, set here, and
    // that of a playing one alike), and the decoders then wait on their full
    // frame queues.
    ASSERT_TRUE(until([&] {
        return ijkmp_get_property_int64(p.mp(), ZORB_PROP_INT64_VIDEO_CACHED_DURATION, 0) >= kReadAheadMs &&
               ijkmp_get_property_int64(p.mp(), ZORB_PROP_INT64_AUDIO_CACHED_DURATION, 0) >= kReadAheadMs;
    }));
    const IdleFigures f = measure_one_second();
    EXPECT_LE(f.most_wakeups, kMaxWakeups) << "thread " << f.busiest;
    EXPECT_LE(f.ticks, kMaxTicks);
}

INSTANTIATE_TEST_SUITE_P(States, Idle,
                         ::testing::Values(IdleCase{"prepared", false}, IdleCase{"paused", true}),
                         [](const ::testing::TestParamInfo<IdleCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorb_test
