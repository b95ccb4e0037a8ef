// Recording from every kind of source the engine plays: what it writes is
// read back with ffprobe and measured against what played.
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine_harness.h"
#include "http_server.h"
#include "media_probe.h"

namespace zorb_test {
namespace {

struct SourceCase {
    const char *name;
    const char *file;      // a clip, or with `hls_dir` the playlist's path on the server
    const char *hls_dir;   // served over HTTP when set
    const char *video;     // the codec recorded, empty without video
    const char *audio;
    double gop;            // seconds between video key frames
    int start_ms;          // where the recording starts: between two key frames
};

std::string stream_url(const SourceCase &c, std::unique_ptr<MediaServer> *server) {
    if (!c.hls_dir)
        return media(c.file);
    const std::string prefix = std::string("/") + c.hls_dir;
    *server = std::make_unique<MediaServer>(files_under(media(c.hls_dir), prefix));
    return (*server)->url(prefix + "/" + c.file);
}

void wait_position(ZorbMediaPlayer *mp, long ms) {
    for (int i = 0; i < 3000 && ijkmp_get_current_position(mp) < ms; i++)
        usleep(5000);
}

class RecordingSource : public ::testing::TestWithParam<SourceCase> {};

// Every clip here is short enough to sit whole in the queues long before the
// recording starts: what plays after the call was read before it.
TEST_P(RecordingSource, RecordsFromTheKeyFrameBeforeTheCallToTheStop) {
    const SourceCase &c = GetParam();
    TempDir dir;
    const std::string out = dir.path("rec.mp4");
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::unique_ptr<MediaServer> server;
    const std::string url = stream_url(c, &server);
    TestPlayer p;
    p.open(url);
    const bool video = *c.video;
    ASSERT_TRUE(p.rec().wait_for(video ? FFP_MSG_VIDEO_RENDERING_START : FFP_MSG_AUDIO_RENDERING_START));
    wait_position(p.mp(), c.start_ms);
    const double started_at = ijkmp_get_current_position(p.mp()) / 1000.0;
    ASSERT_EQ(ijkmp_start_record(p.mp(), fd), 0);
    wait_position(p.mp(), c.start_ms + 1000);
    const double stopped_at = ijkmp_get_current_position(p.mp()) / 1000.0;
    EXPECT_EQ(ijkmp_stop_record(p.mp()), 0);
    EXPECT_EQ(ijkmp_is_record(p.mp()), 0);
    EXPECT_EQ(descriptors_on(out), 1);
    close(fd);

    auto info = probe(out);
    EXPECT_EQ(info["streams"], video ? "2" : "1");
    if (video) {
        EXPECT_EQ(info["video.codec_name"], c.video);
    }
    EXPECT_EQ(info["audio.codec_name"], c.audio);
    if (std::string(c.audio) == "aac") {
        EXPECT_EQ(info["audio.profile"], "LC");  // the AudioSpecificConfig is there
    }
    // From the key frame at or before the call (audio: the call itself) to
    // the stop, and the little the decoders had taken beyond it.
    const double first = video ? static_cast<int>(started_at / c.gop + 1e-3) * c.gop : started_at;
    const double expected = stopped_at - first;
    const double duration = number(info, "duration");
    EXPECT_GE(duration, expected - 0.15) << "started at " << started_at << " s, stopped at " << stopped_at << " s";
    EXPECT_LE(duration, expected + 0.6) << "started at " << started_at << " s, stopped at " << stopped_at << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingSource,
    ::testing::Values(SourceCase{"mp4", "av.mp4", nullptr, "h264", "aac", 1.0, 700},
                      SourceCase{"mpegts_adts", "av.ts", nullptr, "h264", "aac", 1.0, 700},
                      SourceCase{"hls_ts", "index.m3u8", "hls-plain", "h264", "aac", 1.0, 700},
                      SourceCase{"hls_fmp4", "index.m3u8", "hls-fmp4", "h264", "aac", 1.0, 700},
                      SourceCase{"mkv_h264_aac", "two-audio.mkv", nullptr, "h264", "aac", 1.0, 700},
                      SourceCase{"mkv_hevc_opus", "hevc-opus.mkv", nullptr, "hevc", "opus", 1.0, 700},
                      SourceCase{"webm_vp9_opus", "vp9-opus.webm", nullptr, "vp9", "opus", 1.0, 700},
                      SourceCase{"sparse_key_frames", "sparse-keys.mp4", nullptr, "h264", "aac", 3.0, 4500},
                      SourceCase{"audio_m4a", "audio.m4a", nullptr, "", "aac", 0, 700},
                      SourceCase{"audio_adts", "radio.aac", nullptr, "", "aac", 0, 700}),
    [](const ::testing::TestParamInfo<SourceCase> &info) { return std::string(info.param.name); });

class RecordingUnfit : public ::testing::TestWithParam<const char *> {};

// Refused at the call, before a byte is written; playback goes on.
TEST_P(RecordingUnfit, IsRefusedAtTheStartAndLeavesNothing) {
    TempDir dir;
    const std::string out = dir.path("refused.mp4");
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    TestPlayer p;
    p.open(media(GetParam()));
    ASSERT_TRUE(p.prepared());
    wait_position(p.mp(), 300);
    EXPECT_LT(ijkmp_start_record(p.mp(), fd), 0);
    EXPECT_EQ(ijkmp_is_record(p.mp()), 0);
    EXPECT_EQ(descriptors_on(out), 1);
    EXPECT_LT(ijkmp_stop_record(p.mp()), 0);
    EXPECT_TRUE(ijkmp_is_playing(p.mp()));
    close(fd);
    EXPECT_EQ(file_size(out), 0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, RecordingUnfit, ::testing::Values("vp8-vorbis.webm", "pcm.wav"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             for (char &ch : name)
                                 ch = ch == '-' ? '_' : ch;
                             return name;
                         });

}  // namespace
}  // namespace zorb_test
