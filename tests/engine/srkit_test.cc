// srkit: sharper frames in a window much larger than the video.
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine_harness.h"
#include "test_surface.h"

namespace zorb_test {
namespace {

// The last frame of video.mp4 in a 640x480 window, with srkit on or off
// and the scaler flags given (none: the engine's default). Playback starts
// at the key frame at 2 s: sharpening is slow in a sanitizer build on busy
// cores, and only the last frames matter.
Surface::Picture last_frame(bool srkit, const char *sws_flags = nullptr) {
    Surface surface(640, 480);
    Surface::Picture pic;
    EXPECT_NE(surface.window(), nullptr);
    TestPlayer p;
    p.option("untimed", int64_t{1});
    p.option("start-on-prepared", int64_t{0});
    if (sws_flags)
        ijkmp_set_option(p.mp(), ZORB_OPT_CATEGORY_SWS, "sws_flags", sws_flags);
    ijkmp_android_set_surface(p.mp(), surface.window());
    p.open(media("video.mp4"));
    EXPECT_TRUE(p.prepared());
    EXPECT_EQ(ijkmp_seek_to(p.mp(), 2000), 0);
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_SEEK_COMPLETE));
    if (srkit) {
        EXPECT_EQ(ijkmp_start_srkit(p.mp()), 0);
    }
    EXPECT_EQ(ijkmp_start(p.mp()), 0);
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    ijkmp_android_set_surface(p.mp(), nullptr);
    EXPECT_TRUE(surface.last(&pic));
    return pic;
}

// Mean squared difference of neighbouring pixels. Squared, because the
// plain sum of a blurred step is the step's height however wide the blur.
double edge_energy(const Surface::Picture &pic) {
    double sum = 0;
    long n = 0;
    for (int y = 0; y < pic.height; y++)
        for (int x = 1; x < pic.width; x++, n++)
            for (int c = 0; c < 3; c++) {
                const double d = pic.at(x, y)[c] - pic.at(x - 1, y)[c];
                sum += d * d;
            }
    return n ? sum / n : 0;
}

double mean_difference(const Surface::Picture &a, const Surface::Picture &b) {
    double sum = 0;
    for (size_t i = 0; i < a.rgba.size(); i++)
        sum += std::abs(a.rgba[i] - b.rgba[i]);
    return a.rgba.empty() ? 0 : sum / a.rgba.size();
}

TEST(Srkit, DrawsDifferentFramesIntoTheWindow) {
    const Surface::Picture plain = last_frame(false);
    const Surface::Picture sharp = last_frame(true);
    ASSERT_EQ(plain.rgba.size(), sharp.rgba.size());
    ASSERT_FALSE(plain.rgba.empty());
    EXPECT_GT(mean_difference(plain, sharp), 0.5);
}

// Against the same lanczos scaling alone, the unsharp mask adds edge energy.
TEST(Srkit, SharpensTheLanczosScaledPicture) {
    const Surface::Picture lanczos = last_frame(false, "lanczos+accurate_rnd+full_chroma_int");
    const Surface::Picture sharp = last_frame(true);
    ASSERT_EQ(lanczos.rgba.size(), sharp.rgba.size());
    ASSERT_FALSE(lanczos.rgba.empty());
    EXPECT_GT(edge_energy(sharp), edge_energy(lanczos) * 1.1);
}

TEST(Srkit, NeedsVideo) {
    TestPlayer p;
    EXPECT_LT(ijkmp_start_srkit(p.mp()), 0);
    p.option("start-on-prepared", int64_t{0});
    p.open(media("audio.m4a"));
    ASSERT_TRUE(p.prepared());
    EXPECT_LT(ijkmp_start_srkit(p.mp()), 0);
    EXPECT_EQ(ijkmp_stop_srkit(p.mp()), 0);
}

}  // namespace
}  // namespace zorb_test
