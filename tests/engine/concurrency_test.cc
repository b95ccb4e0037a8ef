// Calls from many threads at once on one playing player: no deadlock, no
// crash, and the player still answers and shuts down afterwards.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine_harness.h"

namespace zorb_test {
namespace {

TEST(Concurrency, CallsFromManyThreadsAreSerialised) {
    TestPlayer p;
    ZorbMediaPlayer *mp = p.mp();
    ijkmp_set_loop(mp, 0);
    p.open(media("av.mp4"));
    ASSERT_TRUE(p.prepared());
    const auto duration_ms = static_cast<unsigned long>(clip_fact("av.mp4", "duration_ms"));
    const std::vector<std::function<void(std::mt19937 &)>> calls = {
        [&](std::mt19937 &r) { ijkmp_seek_to(mp, static_cast<long>(r() % duration_ms)); },
        [&](std::mt19937 &) { ijkmp_pause(mp); },
        [&](std::mt19937 &) { ijkmp_start(mp); },
        [&](std::mt19937 &) { ijkmp_get_current_position(mp); },
        [&](std::mt19937 &r) { ijkmp_set_property_float(mp, ZORB_PROP_FLOAT_PLAYBACK_RATE, 0.5f + (r() % 3) * 0.5f); },
        [&](std::mt19937 &r) { ijkmp_android_set_volume(mp, (r() % 3) * 0.5f, 1.0f); },
        [&](std::mt19937 &) { ijkmp_get_property_int64(mp, ZORB_PROP_INT64_AUDIO_CACHED_BYTES, 0); },
        [&](std::mt19937 &) { ijkmp_get_meta_l(mp); },
        [&](std::mt19937 &) {
            char *info = nullptr;
            if (ijkmp_get_video_codec_info(mp, &info) == 0)
                free(info);
        },
        [&](std::mt19937 &) { ijkmp_set_stream_selected(mp, 1, 1); },
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; t++) {
        threads.emplace_back([&, t] {
            std::mt19937 r(t + 1);
            for (int i = 0; i < 300; i++) {
                calls[r() % calls.size()](r);
                std::this_thread::sleep_for(std::chrono::microseconds(r() % 2000));
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (const Msg &m : p.rec().all())
        EXPECT_NE(m.what, FFP_MSG_ERROR);
    // Still in working order: a last seek is carried out and reported (a
    // seek of the threads may still report just before it).
    ASSERT_EQ(ijkmp_pause(mp), 0);
    size_t from = p.rec().size();
    ASSERT_EQ(ijkmp_seek_to(mp, 1234), 0);
    // A key-frame seek lands on the key frame before the target (one a
    // second in this clip), and says so.
    std::optional<Msg> done;
    while ((done = p.rec().wait_for(FFP_MSG_SEEK_COMPLETE, from)) && done->arg1 != 1000) {
        std::vector<Msg> all = p.rec().all();
        while (from < all.size() && !(all[from].what == FFP_MSG_SEEK_COMPLETE && all[from].arg1 == done->arg1))
            from++;
        from++;
    }
    ASSERT_TRUE(done);
    // An earlier seek landing there too may have reported first.
    EXPECT_TRUE(until([&] { return ijkmp_get_current_position(mp) == 1000; }))
        << "position " << ijkmp_get_current_position(mp);
}

// Players come and go on several threads while others play.
TEST(Concurrency, PlayersLiveAndDieSideBySide) {
    std::vector<std::thread> threads;
    std::atomic<int> completed{0};
    for (int t = 0; t < 3; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < 3; i++) {
                TestPlayer p;
                p.option("untimed", int64_t{1});
                p.open(media(i % 2 ? "audio.m4a" : "video.mp4"));
                if (p.rec().wait_for(FFP_MSG_COMPLETED))
                    completed++;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(completed.load(), 9);
}

}  // namespace
}  // namespace zorb_test
