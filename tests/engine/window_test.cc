// Video drawn into a native window of the platform stand-in.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine_harness.h"
#include "test_surface.h"

namespace zorb_test {
namespace {

bool is_bar(const uint8_t *px) { return px[0] == 0 && px[1] == 0 && px[2] == 0 && px[3] == 0xff; }

// The picture's bounding box: the pixels that are not letterbox black.
struct Box {
    int x0, y0, x1, y1;  // inclusive
};

Box picture_box(const Surface::Picture &pic) {
    Box b{pic.width, pic.height, -1, -1};
    for (int y = 0; y < pic.height; y++)
        for (int x = 0; x < pic.width; x++)
            if (!is_bar(pic.at(x, y))) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

struct LetterboxCase {
    const char *name;
    const char *file;
    int window_w, window_h;
    Box expected;
};

class Letterbox : public ::testing::TestWithParam<LetterboxCase> {};

TEST_P(Letterbox, KeepsTheAspectRatioInsideBlackBars) {
    const LetterboxCase &c = GetParam();
    Surface surface(c.window_w, c.window_h);
    ASSERT_NE(surface.window(), nullptr);
    TestPlayer p;
    p.option("untimed", int64_t{1});
    ijkmp_android_set_surface(p.mp(), surface.window());
    p.open(media(c.file));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_VIDEO_RENDERING_START));
    EXPECT_GT(surface.flushes(), 0u);
    Surface::Picture pic;
    ASSERT_TRUE(surface.last(&pic));
    ASSERT_EQ(pic.width, c.window_w);
    ASSERT_EQ(pic.height, c.window_h);
    Box b = picture_box(pic);
    // Scaling may blur the outermost line of the picture into black.
    EXPECT_NEAR(b.x0, c.expected.x0, 1);
    EXPECT_NEAR(b.y0, c.expected.y0, 1);
    EXPECT_NEAR(b.x1, c.expected.x1, 1);
    EXPECT_NEAR(b.y1, c.expected.y1, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Letterbox,
    ::testing::Values(LetterboxCase{"bars_above_and_below", "video.mp4", 160, 160, {0, 20, 159, 139}},
                      LetterboxCase{"bars_left_and_right", "video.mp4", 320, 120, {80, 0, 239, 119}},
                      LetterboxCase{"exact_fit", "video.mp4", 160, 120, {0, 0, 159, 119}},
                      // 320x240 with 4:3 pixels shows as 16:9.
                      LetterboxCase{"non_square_pixels", "sar.mp4", 160, 160, {0, 35, 159, 124}}),
    [](const ::testing::TestParamInfo<LetterboxCase> &info) { return std::string(info.param.name); });

TEST(Window, IsNotTouchedAfterItWasTakenAway) {
    Surface first(160, 120), second(160, 120);
    TestPlayer p;
    ijkmp_android_set_surface(p.mp(), first.window());
    p.open(media("video.mp4"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_VIDEO_RENDERING_START));
    ijkmp_android_set_surface(p.mp(), second.window());
    const uint64_t first_count = first.flushes();
    ijkmp_android_set_surface(p.mp(), nullptr);
    const uint64_t second_count = second.flushes();
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    EXPECT_GT(first_count, 0u);
    EXPECT_EQ(first.flushes(), first_count);
    EXPECT_EQ(second.flushes(), second_count);
}

// Once the picture of a prepared player is shown, the presenter asks for the
// buffer of the next; a surface resized after that shows the next picture (a
// paused seek's) at its new size.
TEST(Window, ResizedWhilePreparedShowsTheNextPictureAtTheNewSize) {
    Surface surface(160, 160);
    TestPlayer p;
    p.option("start-on-prepared", int64_t{0});
    ijkmp_android_set_surface(p.mp(), surface.window());
    p.open(media("video.mp4"));
    ASSERT_TRUE(p.prepared());
    ASSERT_TRUE(until([&] { return surface.flushes() == 1; }));
    ASSERT_TRUE(surface.change(320, 120));
    ijkmp_seek_to(p.mp(), 500);
    ASSERT_TRUE(until([&] { return surface.flushes() == 2; }));
    Surface::Picture pic;
    ASSERT_TRUE(surface.last(&pic));
    EXPECT_EQ(pic.width, 320);
    EXPECT_EQ(pic.height, 120);
}

// The engine holds its own reference: the surface going away and the test
// dropping its reference leave the engine with a window it can still ask
// (buffers are refused from then on).
TEST(Window, OutlivesTheSurfaceWhileTheEngineHoldsIt) {
    auto surface = std::make_unique<Surface>(160, 120);
    TestPlayer p;
    p.option("untimed", int64_t{1});
    ijkmp_android_set_surface(p.mp(), surface->window());
    p.open(media("video.mp4"));
    ASSERT_TRUE(p.prepared());
    surface.reset();
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    ijkmp_android_set_surface(p.mp(), nullptr);
}

// A presenter held back at the window (a capture that nobody takes) finds the
// frames after the stall late on the wall clock: with framedrop they are
// dropped and counted, without it every one is shown.
class DroppedFrames : public ::testing::TestWithParam<bool> {};

TEST_P(DroppedFrames, AreCountedWhenLateFramesGo) {
    const bool framedrop = GetParam();
    Surface surface(160, 120);
    ASSERT_NE(surface.window(), nullptr);
    TestPlayer p;
    p.option("framedrop", int64_t{framedrop});
    ijkmp_android_set_surface(p.mp(), surface.window());
    zorb_window_capture(surface.window(), 1, 1);
    p.open(media("video.mp4"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_VIDEO_RENDERING_START));
    // The clip has no sound: the position runs on the external clock, on
    // while the presenter is held.
    const long held_at = ijkmp_get_current_position(p.mp());
    ASSERT_TRUE(until([&] { return ijkmp_get_current_position(p.mp()) >= held_at + 1000; }));
    zorb_window_capture(surface.window(), 0, 0);
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    const int64_t dropped = ijkmp_get_property_int64(p.mp(), ZORB_PROP_INT64_DROPPED_VIDEO_FRAMES, -1);
    const float ratio = ijkmp_get_property_float(p.mp(), ZORB_PROP_FLOAT_DROP_FRAME_RATE, -1);
    if (framedrop) {
        // A second at 25 frames per second leaves up to 25 frames late; a late
        // frame goes only when the next one is decoded and due, so on a busy
        // machine fewer do.
        EXPECT_GE(dropped, 1);
        EXPECT_LE(dropped, 25);
        // Every frame of the clip was either shown or dropped.
        const double frames = static_cast<double>(clip_fact("video.mp4", "frames"));
        EXPECT_NEAR(ratio, static_cast<double>(dropped) / frames, 1e-6);
    } else {
        EXPECT_EQ(dropped, 0);
        EXPECT_FLOAT_EQ(ratio, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Properties, DroppedFrames, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "framedrop" : "no_framedrop";
                         });

}  // namespace
}  // namespace zorb_test
