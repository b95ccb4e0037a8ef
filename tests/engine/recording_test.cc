// Recording: what the engine writes is checked with ffprobe.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine_harness.h"
#include "media_probe.h"

namespace zorb_test {
namespace {

constexpr double kGopSeconds = 1.0;

TEST(Recording, RemuxesWhatPlayedWhileItRan) {
    TempDir dir;
    const std::string out = dir.path("rec.mp4");
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    TestPlayer p;
    p.open(media("long.mp4"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_VIDEO_RENDERING_START));
    ASSERT_EQ(descriptors_on(out), 1);
    const double started_at = ijkmp_get_current_position(p.mp()) / 1000.0;
    ASSERT_EQ(ijkmp_start_record(p.mp(), fd), 0);
    EXPECT_EQ(ijkmp_is_record(p.mp()), 1);
    for (int i = 0; i < 3000 && ijkmp_get_current_position(p.mp()) < 4000; i++)
        usleep(10000);
    // Stopped on another thread while playback goes on.
    int stopped = -1;
    double stopped_at = 0;
    std::thread worker([&] {
        stopped_at = ijkmp_get_current_position(p.mp()) / 1000.0;
        stopped = ijkmp_stop_record(p.mp());
    });
    worker.join();
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(ijkmp_is_record(p.mp()), 0);
    EXPECT_TRUE(ijkmp_is_playing(p.mp()));
    EXPECT_EQ(descriptors_on(out), 1);  // the duplicate is closed
    EXPECT_GE(fcntl(fd, F_GETFD), 0);     // the caller's is not
    close(fd);
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));

    auto info = probe(out);
    EXPECT_EQ(info["video.codec_name"], "h264");
    EXPECT_EQ(info["video.width"], "320");
    EXPECT_EQ(info["video.height"], "240");
    EXPECT_EQ(info["audio.codec_name"], "aac");
    // From the key frame at or before the call to the stop, and the little
    // the decoders had taken beyond it.
    const double duration = number(info, "duration");
    const double played = stopped_at - started_at;
    EXPECT_GE(duration, played - 0.15);
    EXPECT_LE(duration, played + kGopSeconds + 0.6);
    // Every frame of that span, copied as it was.
    EXPECT_NEAR(number(info, "video.nb_read_packets"), number(info, "video.duration") * 25, 2);
}

// A recording whose descriptor stops taking data holds up its own end, and
// only that: the position and the duration still answer meanwhile (an app
// polls them while its recording is stopped on another thread).
TEST(Recording, AStalledEndLeavesTheGettersAnswering) {
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    // The smallest pipe: a fragment or two fill it.
    fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096);
    std::atomic<bool> draining{true};
    std::atomic<bool> reader_done{false};
    std::thread reader([&] {
        char buf[4096];
        while (true) {
            if (!draining.load()) {
                usleep(1000);
                continue;
            }
            if (read(pipe_fds[0], buf, sizeof buf) <= 0)
                break;
        }
        reader_done.store(true);
    });
    TestPlayer p;
    p.open(media("long.mp4"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_VIDEO_RENDERING_START));
    ASSERT_EQ(ijkmp_start_record(p.mp(), pipe_fds[1]), 0);
    for (int i = 0; i < 3000 && ijkmp_get_current_position(p.mp()) < 2500; i++)
        usleep(10000);
    // Another key frame's fragment fills the pipe: the read thread stops in
    // its write, with the recording's lock held.
    draining.store(false);
    const long stalled_from = ijkmp_get_current_position(p.mp());
    for (int i = 0; i < 300 && ijkmp_get_current_position(p.mp()) < stalled_from + 1500; i++)
        usleep(10000);
    std::atomic<int> stopped{1};
    std::thread stopper([&] { stopped.store(ijkmp_stop_record(p.mp())); });
    // The stop waits behind the read thread's write, or in its own last one;
    // the getters must not wait for it.
    auto getters = std::async(std::launch::async, [&] {
        return ijkmp_get_duration(p.mp()) > 0 && ijkmp_get_current_position(p.mp()) >= 0;
    });
    EXPECT_EQ(getters.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    draining.store(true);
    stopper.join();
    EXPECT_EQ(stopped.load(), 0);
    EXPECT_TRUE(getters.get());
    close(pipe_fds[1]);
    reader.join();
    EXPECT_TRUE(reader_done.load());
}

TEST(Recording, CutOffByAKillIsReadableUpToItsLastFragment) {
    TempDir dir;
    const std::string out = dir.path("killed.mp4");
    const std::string clip = media("long.mp4");
    char *const argv[] = {const_cast<char *>(ZORB_RECORD_CHILD), const_cast<char *>(clip.c_str()),
                          const_cast<char *>(out.c_str()), nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ), 0) << argv[0];
    // Two fragments of about 50 kB are on disk once the file passes 100 kB.
    for (int i = 0; i < 3000 && file_size(out) < 100000; i++)
        usleep(10000);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(file_size(out), 100000);

    auto info = probe(out);
    EXPECT_EQ(info["video.codec_name"], "h264");
    EXPECT_GE(number(info, "video.nb_read_packets"), 25);
    EXPECT_GT(number(info, "duration"), kGopSeconds - 0.1);
}

struct RefusalCase {
    const char *name;
    bool playing;
    int (*make_fd)(const std::string &path);
};

int writable(const std::string &path) { return open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644); }
int read_only(const std::string &path) {
    close(writable(path));
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}
int closed(const std::string &path) {
    int fd = writable(path);
    close(fd);
    return fd;
}

class RecordingRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RecordingRefusal, IsNegativeAndRecordsNothing) {
    const RefusalCase &c = GetParam();
    TempDir dir;
    const std::string out = dir.path("refused.mp4");
    TestPlayer p;
    p.option("start-on-prepared", int64_t{c.playing ? 1 : 0});
    p.open(media("long.mp4"));
    ASSERT_TRUE(p.prepared());
    const int fd = c.make_fd(out);
    EXPECT_LT(ijkmp_start_record(p.mp(), fd), 0);
    EXPECT_EQ(ijkmp_is_record(p.mp()), 0);
    EXPECT_LT(ijkmp_stop_record(p.mp()), 0);
    if (fcntl(fd, F_GETFD) >= 0)
        close(fd);
    EXPECT_LE(file_size(out), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingRefusal,
    ::testing::Values(RefusalCase{"not_playing", false, writable}, RefusalCase{"read_only_fd", true, read_only},
                      RefusalCase{"closed_fd", true, closed},
                      RefusalCase{"no_fd", true, [](const std::string &) { return -1; }}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

TEST(Recording, StartsOnlyOnce) {
    TempDir dir;
    const int first = writable(dir.path("a.mp4")), second = writable(dir.path("b.mp4"));
    TestPlayer p;
    p.open(media("long.mp4"));
    // Something has played: a recording of nothing would end negative.
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_VIDEO_RENDERING_START));
    EXPECT_EQ(ijkmp_start_record(p.mp(), first), 0);
    EXPECT_LT(ijkmp_start_record(p.mp(), second), 0);
    EXPECT_EQ(ijkmp_stop_record(p.mp()), 0);
    close(first);
    close(second);
    EXPECT_EQ(file_size(dir.path("b.mp4")), 0);
}

}  // namespace
}  // namespace zorb_test
