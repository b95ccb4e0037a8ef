// "pipe:N" sources: a descriptor of a regular file is read as a file (its
// index found wherever it is, seeks, a duration from the file's size); a
// real pipe is a forward-only stream, and one that cannot be played that way
// ends in an error. The engine reads a duplicate of N taken when the source
// is set and never closes N itself; a silent writer never holds up a call.
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "base/ffmpeg.h"
#include "engine_harness.h"

namespace zorb_test {
namespace {

struct FileCase {
    const char *name;
    const char *clip;
};

// av.mp4 has its index at the end; audio.mp3 has no frame count, so its
// duration comes from the file's size.
const FileCase kFileCases[] = {
    {"index_at_the_end", "av.mp4"},
    {"mp3_without_frame_count", "audio.mp3"},
};

class DescriptorOfAFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(DescriptorOfAFile, PlaysSeeksAndLeavesTheDescriptorOpen) {
    const FileCase &c = GetParam();
    int fd = open(media(c.clip).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TestPlayer p;
    p.option("start-on-prepared", int64_t{0});
    p.option("untimed", int64_t{1});
    p.option("enable-accurate-seek", int64_t{1});
    p.open("pipe:" + std::to_string(fd));
    ASSERT_TRUE(p.prepared());
    EXPECT_NEAR(ijkmp_get_duration(p.mp()), clip_fact(c.clip, "duration_ms"), 30);

    ASSERT_EQ(ijkmp_seek_to(p.mp(), 1500), 0);
    auto seek = p.rec().wait_for(FFP_MSG_SEEK_COMPLETE);
    ASSERT_TRUE(seek);
    EXPECT_NEAR(seek->arg1, 1500, 100);
    size_t mark = p.rec().size();
    ASSERT_EQ(ijkmp_start(p.mp()), 0);
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED, mark));
    std::vector<int> codes = p.rec().codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), FFP_MSG_ERROR), 0);

    // The player closes its duplicate; the caller's descriptor stays open.
    ASSERT_EQ(ijkmp_set_data_source(p.mp(), media("av.mp4").c_str()), 0);
    EXPECT_TRUE(fd_open(fd));
    close(fd);
}

INSTANTIATE_TEST_SUITE_P(Clips, DescriptorOfAFile, ::testing::ValuesIn(kFileCases),
                         [](const ::testing::TestParamInfo<FileCase> &info) { return std::string(info.param.name); });

// What descriptor `fd` of this process names ("pipe:[inode]", a path), or
// "" when it is closed. Once closed, its number may already name a file the
// next source opened on the read thread; the name is read through /proc,
// not through the descriptor, which that thread may be creating right then.
std::string fd_target(int fd) {
    char target[256];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof(target) - 1);
    return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

// Through a pipe an MP4 with its index at the end would need a seek back to
// its first sample: the demuxer fails on every read without moving on.

TEST(PipeSource, UnplayableForwardOnlyEndsInAnError) {
    PipeFeed feed(media("av.mp4"));
    ASSERT_TRUE(feed.ok());
    const std::string pipe = fd_target(feed.read_fd());
    ASSERT_EQ(pipe.rfind("pipe:", 0), 0u) << pipe;
    TestPlayer p;
    p.open(feed.url());
    ASSERT_EQ(p.rec().wait_any({FFP_MSG_ERROR, FFP_MSG_COMPLETED}), FFP_MSG_ERROR);
    auto err = p.rec().wait_for(FFP_MSG_ERROR);
    EXPECT_LT(err->arg1, 0);
    EXPECT_FALSE(ijkmp_is_playing(p.mp()));

    size_t mark = p.rec().size();
    p.option("untimed", int64_t{1});
    p.open(media("av.mp4"));
    EXPECT_EQ(fd_target(feed.read_fd()), pipe);
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED, mark));
}

TEST(PipeSource, StaysForwardOnly) {
    PipeFeed feed(media("av.ts"));
    ASSERT_TRUE(feed.ok());
    TestPlayer p;
    p.option("untimed", int64_t{1});
    p.open(feed.url());
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    EXPECT_EQ(ijkmp_get_duration(p.mp()), 0);
    // With no duration known, the end is where playback got to (av.ts's
    // last frame is 2.36 s after its start), not 0.
    EXPECT_GE(ijkmp_get_current_position(p.mp()), 2300);
}

// The calls that end a playback, each made while the read thread waits for
// a writer that sends nothing.
struct EndingCall {
    const char *name;
    void (*call)(ZorbMediaPlayer *mp);
};

const EndingCall kEndingCalls[] = {
    {"stop", [](ZorbMediaPlayer *mp) { ijkmp_stop(mp); }},
    {"new_source", [](ZorbMediaPlayer *mp) { ijkmp_set_data_source(mp, media("av.mp4").c_str()); }},
    {"shutdown", [](ZorbMediaPlayer *mp) { ijkmp_shutdown(mp); }},
};

class SilentWriter : public ::testing::TestWithParam<EndingCall> {};

// A pipe and a socket whose writers keep them open and write nothing (an
// idle FIFO, a quiet peer, a terminal's stdin): the call returns at once.
TEST_P(SilentWriter, NeverHoldsUpACall) {
    for (const bool socket : {false, true}) {
        SCOPED_TRACE(socket ? "socket" : "pipe");
        int fds[2];
        ASSERT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) : pipe2(fds, O_CLOEXEC), 0);
        const std::string target = fd_target(fds[0]);
        auto p = std::make_unique<TestPlayer>();
        p->open("pipe:" + std::to_string(fds[0]));
        // Its read thread is up: it can only be waiting for the first bytes.
        ASSERT_TRUE(until([] { return thread_named("zorb-read"); }));
        const auto start = std::chrono::steady_clock::now();
        auto done = std::async(std::launch::async, [&] { GetParam().call(p->mp()); });
        const bool returned = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        EXPECT_TRUE(returned) << GetParam().name << " waited for the writer";
        // Unblocks a read that did block, so that the test can end.
        close(fds[1]);
        done.wait();
        if (returned) {
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        }
        p.reset();
        EXPECT_EQ(fd_target(fds[0]), target) << "the caller's descriptor was closed";
        if (fd_target(fds[0]) == target)
            close(fds[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(PipeSource, SilentWriter, ::testing::ValuesIn(kEndingCalls),
                         [](const ::testing::TestParamInfo<EndingCall> &info) { return std::string(info.param.name); });

// Format option rw_timeout bounds each wait for a silent writer, as it does
// FFmpeg's protocols.
TEST(PipeSource, ReadTimeoutEndsASilentWriter) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    {
        TestPlayer p;
        ijkmp_set_option(p.mp(), ZORB_OPT_CATEGORY_FORMAT, "rw_timeout", "300000");
        p.open("pipe:" + std::to_string(fds[0]));
        ASSERT_EQ(p.rec().wait_any({FFP_MSG_PREPARED, FFP_MSG_ERROR}, std::chrono::seconds(10)), FFP_MSG_ERROR);
        EXPECT_EQ(p.rec().wait_for(FFP_MSG_ERROR)->arg1, AVERROR(ETIMEDOUT));
    }
    close(fds[1]);
    close(fds[0]);
}

// "pipe:N" takes nothing over: whatever N is (a file, a pipe, a descriptor
// that carries no stream, such as an event loop's epoll descriptor, which
// fails the prepare), the player reads a duplicate taken when the source is
// set, and N is still open, on the same object, after a new source and
// after shutdown.
TEST(DescriptorSource, TheCallersDescriptorStaysOpen) {
    struct Kind {
        const char *name;
        int fd;
        bool plays;
    };
    PipeFeed feed(media("av.ts"));
    ASSERT_TRUE(feed.ok());
    const Kind kinds[] = {
        {"file", open(media("av.mp4").c_str(), O_RDONLY | O_CLOEXEC), true},
        {"pipe", feed.read_fd(), true},
        {"epoll", epoll_create1(EPOLL_CLOEXEC), false},
    };
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        ASSERT_GE(k.fd, 0);
        const std::string target = fd_target(k.fd);
        {
            TestPlayer p;
            p.option("untimed", int64_t{1});
            p.open("pipe:" + std::to_string(k.fd));
            const int end = p.rec().wait_any({FFP_MSG_COMPLETED, FFP_MSG_ERROR});
            EXPECT_EQ(end, k.plays ? FFP_MSG_COMPLETED : FFP_MSG_ERROR) << k.name;
            if (!k.plays) {
                EXPECT_EQ(p.rec().wait_for(FFP_MSG_ERROR)->arg1, AVERROR(EINVAL));
            }
            ASSERT_EQ(ijkmp_set_data_source(p.mp(), media("audio.m4a").c_str()), 0);
            EXPECT_EQ(fd_target(k.fd), target) << "closed by a new source";
            p.open("pipe:" + std::to_string(k.fd));
        }
        EXPECT_EQ(fd_target(k.fd), target) << "closed by shutdown";
        if (k.fd != feed.read_fd() && fd_target(k.fd) == target)
            close(k.fd);
    }
}

// The duplicate is taken when the source is set: the caller may close its
// own descriptor right after.
TEST(DescriptorSource, ReadsTheDuplicateTakenWhenTheSourceIsSet) {
    int fd = open(media("av.mp4").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TestPlayer p;
    p.option("untimed", int64_t{1});
    ASSERT_EQ(ijkmp_set_data_source(p.mp(), ("pipe:" + std::to_string(fd)).c_str()), 0);
    close(fd);
    ASSERT_EQ(ijkmp_prepare_async(p.mp()), 0);
    EXPECT_EQ(p.rec().wait_any({FFP_MSG_COMPLETED, FFP_MSG_ERROR}), FFP_MSG_COMPLETED);
}

// A descriptor that is not open fails the prepare with 100.
TEST(DescriptorSource, NotOpenEndsInAnError) {
    int fd = open(media("av.mp4").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    close(fd);
    TestPlayer p;
    p.open("pipe:" + std::to_string(fd));
    ASSERT_EQ(p.rec().wait_any({FFP_MSG_PREPARED, FFP_MSG_ERROR}), FFP_MSG_ERROR);
    EXPECT_EQ(p.rec().wait_for(FFP_MSG_ERROR)->arg1, AVERROR(EBADF));
}

}  // namespace
}  // namespace zorb_test
