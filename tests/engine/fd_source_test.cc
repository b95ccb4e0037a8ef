// "pipe:N" sources: a descriptor of a regular file is read as a file (its
// index found wherever it is, seeks, a duration from the file's size); a
// real pipe is a forward-only stream, and one that cannot be played that way
// ends in an error.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine_harness.h"

namespace zorb_test {
namespace {

struct FileCase {
    const char *name;
    const char *clip;
    long duration_ms;  // as ffprobe gives it for the file
};

// av.mp4 has its index at the end; audio.mp3 has no frame count, so its
// duration comes from the file's size.
const FileCase kFileCases[] = {
    {"index_at_the_end", "av.mp4", 2400},
    {"mp3_without_frame_count", "audio.mp3", 2429},
};

class DescriptorOfAFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(DescriptorOfAFile, PlaysSeeksAndIsClosedWithTheSource) {
    const FileCase &c = GetParam();
    int fd = open(media(c.clip).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TestPlayer p;
    p.option("start-on-prepared", int64_t{0});
    p.option("untimed", int64_t{1});
    p.open("pipe:" + std::to_string(fd));
    ASSERT_TRUE(p.prepared());
    EXPECT_NEAR(ijkmp_get_duration(p.mp()), c.duration_ms, 30);

    ASSERT_EQ(ijkmp_seek_to(p.mp(), 1500), 0);
    auto seek = p.rec().wait_for(FFP_MSG_SEEK_COMPLETE);
    ASSERT_TRUE(seek);
    EXPECT_NEAR(seek->arg1, 1500, 100);
    size_t mark = p.rec().size();
    ASSERT_EQ(ijkmp_start(p.mp()), 0);
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED, mark));
    std::vector<int> codes = p.rec().codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), FFP_MSG_ERROR), 0);

    EXPECT_TRUE(fd_open(fd));
    ASSERT_EQ(ijkmp_set_data_source(p.mp(), media("av.mp4").c_str()), 0);
    EXPECT_FALSE(fd_open(fd));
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
    EXPECT_NE(fd_target(feed.read_fd()), pipe);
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

}  // namespace
}  // namespace zorb_test
