// How far a player reads ahead before and after it is first started.
#include <chrono>

#include <gtest/gtest.h>

#include "engine_harness.h"

namespace zorb_test {
namespace {

int64_t buffered_video_ms(ZorbMediaPlayer *mp) {
    return ijkmp_get_property_int64(mp, ZORB_PROP_INT64_VIDEO_CACHED_DURATION, -1);
}
int64_t buffered_audio_ms(ZorbMediaPlayer *mp) {
    return ijkmp_get_property_int64(mp, ZORB_PROP_INT64_AUDIO_CACHED_DURATION, -1);
}

TEST(ReadAhead, PreparedPlayerReadsToMinBufferAndFillsOnStart) {
    constexpr int64_t kMinBufferMs = 300;
    TestPlayer p;
    p.option("start-on-prepared", int64_t{0});
    p.option("min-buffer-ms", kMinBufferMs);
    p.open(media("long.mp4"));
    ASSERT_TRUE(p.prepared());
    // Packets are one frame (40 ms) or one AAC frame (23 ms) long: reading
    // stops within a few of them past the read-ahead.
    ASSERT_TRUE(until([&] {
        return buffered_video_ms(p.mp()) >= kMinBufferMs && buffered_audio_ms(p.mp()) >= kMinBufferMs;
    }));
    EXPECT_TRUE(holds([&] {
        return buffered_video_ms(p.mp()) < kMinBufferMs + 200 && buffered_audio_ms(p.mp()) < kMinBufferMs + 200;
    }, std::chrono::milliseconds(300)));

    // Playing, the queues hold a second (the 6 s clip leaves room for it).
    ASSERT_EQ(ijkmp_start(p.mp()), 0);
    EXPECT_TRUE(until([&] { return buffered_video_ms(p.mp()) >= 900 && buffered_audio_ms(p.mp()) >= 900; }));
}

}  // namespace
}  // namespace zorb_test
