// How far a player reads ahead before and after it is first started.
#include <chrono>
#include <thread>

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

// The buffered duration once the read thread has stopped reading: the same
// value twice, 200 ms apart (a hang guard bounds the wait).
int64_t settled(int64_t (*buffered)(ZorbMediaPlayer *), ZorbMediaPlayer *mp) {
    int64_t last = -1;
    for (int i = 0; i < 50; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int64_t now = buffered(mp);
        // Nothing read yet is not settled: the read thread may not have run.
        if (now == last && now > 0)
            return now;
        last = now;
    }
    return last;
}

TEST(ReadAhead, PreparedPlayerReadsToMinBufferAndFillsOnStart) {
    constexpr int64_t kMinBufferMs = 300;
    TestPlayer p;
    p.option("start-on-prepared", int64_t{0});
    p.option("min-buffer-ms", kMinBufferMs);
    p.open(media("long.mp4"));
    ASSERT_TRUE(p.prepared());
    // Packets are one frame (40 ms) or one AAC frame (23 ms) long.
    const int64_t video = settled(buffered_video_ms, p.mp());
    const int64_t audio = settled(buffered_audio_ms, p.mp());
    EXPECT_GE(video, kMinBufferMs);
    EXPECT_LT(video, kMinBufferMs + 200);
    EXPECT_GE(audio, kMinBufferMs);
    EXPECT_LT(audio, kMinBufferMs + 200);

    // Playing, the queues hold a second (the 6 s clip leaves room for it).
    ASSERT_EQ(ijkmp_start(p.mp()), 0);
    bool filled = false;
    for (int i = 0; i < 100 && !filled; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        filled = buffered_video_ms(p.mp()) >= 900 && buffered_audio_ms(p.mp()) >= 900;
    }
    EXPECT_TRUE(filled);
}

}  // namespace
}  // namespace zorb_test
