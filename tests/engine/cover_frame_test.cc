// A player prepared but not started shows its first picture in its window.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include "engine_harness.h"
#include "reference_decode.h"
#include "test_surface.h"

namespace zorb_test {
namespace {

// The clip's first picture as RGBA rows of its own size, as FFmpeg alone
// decodes and converts it; empty when that fails.
std::vector<uint8_t> first_picture_rgba(const std::string &path, int *width, int *height) {
    std::vector<uint8_t> rgba;
    decode_pictures(path, [&](const AVFrame *frame) {
        *width = frame->width;
        *height = frame->height;
        rgba.resize(static_cast<size_t>(frame->width) * frame->height * 4);
        SwsContext *sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                         frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr,
                                         nullptr, nullptr);
        uint8_t *dst[4] = {rgba.data()};
        int dst_stride[4] = {frame->width * 4};
        if (!sws || sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dst_stride) <= 0)
            rgba.clear();
        sws_freeContext(sws);
        return false;
    });
    return rgba;
}

double mean_abs_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); i++)
        sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

bool all_black(const Surface::Picture &pic) {
    for (size_t i = 0; i < pic.rgba.size(); i += 4)
        if (pic.rgba[i] || pic.rgba[i + 1] || pic.rgba[i + 2])
            return false;
    return true;
}

size_t count(const std::vector<int> &codes, int what) {
    size_t n = 0;
    for (int c : codes)
        n += c == what;
    return n;
}

size_t threads_of_process() {
    size_t n = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        n++;
    }
    return n;
}

// Waits until a waiting player's queues hold their read-ahead (min-buffer-ms,
// a second by default): its decoders have had pictures and sound to give.
bool read_ahead(TestPlayer &p) {
    return until([&] {
        return ijkmp_get_property_int64(p.mp(), ZORB_PROP_INT64_VIDEO_CACHED_DURATION, 0) >= 1000 &&
               ijkmp_get_property_int64(p.mp(), ZORB_PROP_INT64_AUDIO_CACHED_DURATION, 0) >= 1000;
    });
}

// The clip is 320x240, drawn into a window of its size: no scaling, no bars.
constexpr int kWidth = 320, kHeight = 240;

TEST(CoverFrame, PreparedPlayerShowsTheFirstPictureWithoutPlaying) {
    int width = 0, height = 0;
    const std::vector<uint8_t> expected = first_picture_rgba(media("av.mp4"), &width, &height);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);

    Surface surface(kWidth, kHeight);
    ASSERT_NE(surface.window(), nullptr);
    TestPlayer p;
    p.option("start-on-prepared", int64_t{0});
    ijkmp_android_set_surface(p.mp(), surface.window());
    p.open(media("av.mp4"));
    ASSERT_TRUE(p.prepared());
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_VIDEO_RENDERING_START));
    Surface::Picture pic;
    ASSERT_TRUE(surface.last(&pic));
    ASSERT_EQ(pic.width, kWidth);
    ASSERT_EQ(pic.height, kHeight);
    EXPECT_FALSE(all_black(pic));
    EXPECT_LT(mean_abs_difference(pic.rgba, expected), 4.0);

    // Standing still with pictures and sound decoded ahead: no second
    // picture, no sound, the clock at the start.
    const uint64_t flushes = surface.flushes();
    ASSERT_TRUE(read_ahead(p));
    EXPECT_TRUE(holds([&] { return surface.flushes() == flushes && ijkmp_get_current_position(p.mp()) == 0; },
                      std::chrono::milliseconds(300)));
    EXPECT_EQ(ijkmp_is_playing(p.mp()), 0);
    EXPECT_EQ(count(p.rec().codes(), FFP_MSG_AUDIO_RENDERING_START), 0u);

    // Starting plays on from there; the picture was announced once.
    ASSERT_EQ(ijkmp_start(p.mp()), 0);
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_AUDIO_RENDERING_START));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    EXPECT_GT(surface.flushes(), flushes);
    EXPECT_EQ(count(p.rec().codes(), FFP_MSG_VIDEO_RENDERING_START), 1u);
}

// The threads a prepared player started from its cover gains by the time
// it has played `ms`; `threads` is the video decoder's codec option, if any.
long threads_gained_at_start(const char *threads, int64_t ms) {
    Surface surface(kWidth, kHeight);
    TestPlayer p;
    p.option("start-on-prepared", int64_t{0});
    if (threads)
        ijkmp_set_option(p.mp(), ZORB_OPT_CATEGORY_CODEC, "threads", threads);
    ijkmp_android_set_surface(p.mp(), surface.window());
    p.open(media("av.mp4"));
    if (!p.prepared() || !p.rec().wait_for(FFP_MSG_VIDEO_RENDERING_START))
        return -1;
    // Every thread of the waiting player is up once its queues hold their
    // read-ahead.
    if (!read_ahead(p))
        return -1;
    const size_t waiting = threads_of_process();
    ijkmp_start(p.mp());
    until([&] { return ijkmp_get_current_position(p.mp()) >= ms; });
    const long gained = static_cast<long>(threads_of_process()) - static_cast<long>(waiting);
    return p.rec().wait_for(FFP_MSG_COMPLETED) ? gained : -1;
}

// Waiting, the video decoder runs on one thread: frame threads would each
// hold pictures and a copy of the decoder for a cover. Once started it
// takes them on at the next key frame (one second in) and plays to the end;
// a player told to decode on one thread gains only what starting brings.
TEST(CoverFrame, PreparedPlayerDecodesOnOneThreadUntilStarted) {
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "FFmpeg picks one decoder thread on one core";
    const long one_thread = threads_gained_at_start("1", 1300);
    ASSERT_GE(one_thread, 0);
    EXPECT_GT(threads_gained_at_start(nullptr, 1300), one_thread);
}

// The clip's sound starts 0.5 s before its first picture. Started from that
// picture as its cover, the player starts sound and picture together at the
// cover's time: the half second of sound before it, which would play while
// the cover stands still, is not played.
TEST(CoverFrame, StartingFromTheCoverStartsTheSoundAtItsTime) {
    TempDir dir;
    Surface surface(kWidth, kHeight);
    ASSERT_NE(surface.window(), nullptr);
    {
        TestPlayer p;
        p.option("start-on-prepared", int64_t{0});
        p.option("audio-dump", dir.path("sound.wav").c_str());
        ijkmp_android_set_surface(p.mp(), surface.window());
        p.open(media("late-video.mp4"));
        ASSERT_TRUE(p.prepared());
        ASSERT_TRUE(p.rec().wait_for(FFP_MSG_VIDEO_RENDERING_START));
        ASSERT_EQ(ijkmp_start(p.mp()), 0);
        ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
        EXPECT_EQ(ijkmp_stop(p.mp()), 0);
    }
    const std::optional<Wav> wav = read_wav(dir.path("sound.wav"));
    ASSERT_TRUE(wav);
    ASSERT_EQ(wav->sample_rate, clip_fact("late-video.mp4", "sample_rate"));
    const int64_t from_cover_ms =
        clip_fact("late-video.mp4", "audio_ms") - clip_fact("late-video.mp4", "video_start_ms");
    EXPECT_NEAR(static_cast<double>(wav->frames()) / wav->sample_rate, from_cover_ms / 1000.0, 0.03);
}

TEST(CoverFrame, OptionOffLeavesTheWindowAloneUntilStarted) {
    Surface surface(kWidth, kHeight);
    ASSERT_NE(surface.window(), nullptr);
    TestPlayer p;
    p.option("start-on-prepared", int64_t{0});
    p.option("render-on-prepare", int64_t{0});
    ijkmp_android_set_surface(p.mp(), surface.window());
    p.open(media("av.mp4"));
    ASSERT_TRUE(p.prepared());
    ASSERT_TRUE(read_ahead(p));
    EXPECT_TRUE(holds([&] { return surface.flushes() == 0; }, std::chrono::milliseconds(300)));
    EXPECT_EQ(count(p.rec().codes(), FFP_MSG_VIDEO_RENDERING_START), 0u);

    ASSERT_EQ(ijkmp_start(p.mp()), 0);
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_VIDEO_RENDERING_START));
}

}  // namespace
}  // namespace zorb_test
