// The recorder on its own, fed from a demuxer: its answer at the end says
// whether a readable recording was written.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "base/ffmpeg.h"
#include "base/log.h"
#include "engine_harness.h"
#include "media_probe.h"
#include "record/recorder.h"

namespace zorb_test {
namespace {

// A clip opened with libavformat, with its best video and audio streams.
class Input {
public:
    explicit Input(const std::string &path) {
        if (avformat_open_input(&ic_, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(ic_, nullptr) < 0)
            return;
        const int v = av_find_best_stream(ic_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const int a = av_find_best_stream(ic_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        video = v >= 0 ? ic_->streams[v] : nullptr;
        audio = a >= 0 ? ic_->streams[a] : nullptr;
    }
    ~Input() { avformat_close_input(&ic_); }

    // Gives the recorder every packet of the clip, in the order read.
    void feed(zorb::Recorder *r) {
        AVPacket *pkt = av_packet_alloc();
        while (av_read_frame(ic_, pkt) >= 0) {
            r->write(pkt);
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }

    const AVStream *video = nullptr, *audio = nullptr;

private:
    AVFormatContext *ic_ = nullptr;
};

struct FeedCase {
    const char *name;
    const char *clip;
    const char *target;  // "" for a file of the test's own
    bool feed;
    bool ok;
};

class RecorderEnd : public ::testing::TestWithParam<FeedCase> {};

TEST_P(RecorderEnd, IsZeroOnlyForAReadableFile) {
    const FeedCase &c = GetParam();
    TempDir dir;
    const std::string out = *c.target ? c.target : dir.path("rec.mp4");
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    Input in(media(c.clip));
    ASSERT_TRUE(in.video && in.audio);
    zorb::LogContext log;
    ASSERT_EQ(zorb::Recorder::check(in.video, in.audio), 0);
    zorb::Recorder r(fd, in.video, in.audio, &log);
    if (c.feed)
        in.feed(&r);
    const int ret = r.finish();
    if (c.ok) {
        EXPECT_EQ(ret, 0);
        auto info = probe(out);
        EXPECT_EQ(info["streams"], "2");
        EXPECT_EQ(info["audio.profile"], "LC");
        EXPECT_NEAR(number(info, "duration"), clip_fact(c.clip, "duration_ms") / 1000.0, 0.15);
    } else {
        EXPECT_LT(ret, 0);
        if (!*c.target) {
            EXPECT_EQ(file_size(out), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecorderEnd,
                         ::testing::Values(FeedCase{"adts_into_mp4", "av.ts", "", true, true},
                                           FeedCase{"nothing_written", "av.ts", "", false, false},
                                           FeedCase{"write_failed", "av.mp4", "/dev/full", true, false}),
                         [](const ::testing::TestParamInfo<FeedCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorb_test
