// References, shutdown and the ownership of what a player opened.

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "engine_harness.h"
#include "net_fixture.h"

namespace zorb_test {
namespace {

// Far longer than a prompt call needs, so that a slow machine passes and only a real hang runs
// into it.
constexpr auto kHangGuard = std::chrono::seconds(30);

TEST(Shutdown, IsPromptWhileOpeningAStalledSource) {
    SilentServer server;
    TestPlayer p;
    p.open("http://127.0.0.1:" + std::to_string(server.port()) + "/stalled.mp4");
    // Waits for the player's connection, so that the shutdown meets an open in progress and not
    // one that has yet to begin.
    ASSERT_TRUE(server.accept_one());
    // The engine is now waiting for an answer that never comes.
    auto done = std::async(std::launch::async, [&] { ijkmp_shutdown(p.mp()); });
    ASSERT_EQ(done.wait_for(kHangGuard), std::future_status::ready);
    // Once the message loop has ended no further message can be recorded, so the search for an
    // error below covers the complete list.
    EXPECT_TRUE(p.rec().wait_loop_done());
    for (const Msg &m : p.rec().all())
        EXPECT_NE(m.what, FFP_MSG_ERROR) << "an abandoned open is not an error";
}

TEST(Shutdown, StopIsPromptWhileOpeningAStalledSource) {
    SilentServer server;
    TestPlayer p;
    p.open("http://127.0.0.1:" + std::to_string(server.port()) + "/stalled.mp4");
    ASSERT_TRUE(server.accept_one());
    // The async policy forces a separate thread. A deferred call would not run during wait_for,
    // which would then never report ready.
    auto done = std::async(std::launch::async, [&] { return ijkmp_stop(p.mp()); });
    ASSERT_EQ(done.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(done.get(), 0);
    // Stop, unlike shutdown, leaves the player reusable. The mark makes sure that the prepared
    // message found below belongs to the second source.
    size_t mark = p.rec().size();
    ASSERT_EQ(ijkmp_set_data_source(p.mp(), media("av.mp4").c_str()), 0);
    ASSERT_EQ(ijkmp_prepare_async(p.mp()), 0);
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_PREPARED, mark));
}

TEST(Shutdown, EveryCallAfterwardsIsAHarmlessError) {
    TestPlayer p;
    p.open(media("av.mp4"));
    ASSERT_TRUE(p.prepared());
    ZorbMediaPlayer *mp = p.mp();
    ijkmp_shutdown(mp);
    // A repeated shutdown must do no harm.
    ijkmp_shutdown(mp);
    ZorbMessage msg;
    // Both the polling form (0) and the blocking form (1) must return -1 at once; a blocking call
    // that waited here would never see another message.
    EXPECT_EQ(ijkmp_get_msg(mp, &msg, 0), -1);
    EXPECT_EQ(ijkmp_get_msg(mp, &msg, 1), -1);
    const std::pair<const char *, std::function<int()>> calls[] = {
        {"set_data_source", [&] { return ijkmp_set_data_source(mp, media("av.mp4").c_str()); }},
        {"prepare_async", [&] { return ijkmp_prepare_async(mp); }},
        {"start", [&] { return ijkmp_start(mp); }},
        {"pause", [&] { return ijkmp_pause(mp); }},
        {"stop", [&] { return ijkmp_stop(mp); }},
        {"seek_to", [&] { return ijkmp_seek_to(mp, 10); }},
        {"set_stream_selected", [&] { return ijkmp_set_stream_selected(mp, 0, 1); }},
        {"start_record", [&] { return ijkmp_start_record(mp, 1); }},
        {"add_ext_subtitle_url", [&] { return ijkmp_add_ext_subtitle_url(mp, "x.srt"); }},
    };
    for (const auto &[name, call] : calls)
        EXPECT_LT(call(), 0) << name;
    EXPECT_FALSE(ijkmp_is_playing(mp));
    EXPECT_EQ(ijkmp_get_meta_l(mp), nullptr);
    char *info = nullptr;
    EXPECT_LT(ijkmp_get_video_codec_info(mp, &info), 0);
    EXPECT_EQ(info, nullptr);
    // The rate is no longer readable, so the caller's fallback -3 comes back.
    EXPECT_FLOAT_EQ(ijkmp_get_property_float(mp, ZORB_PROP_FLOAT_PLAYBACK_RATE, -3.0f), -3.0f);
    // These three calls report nothing to check; the test passes if they return without crashing.
    ijkmp_set_option(mp, ZORB_OPT_CATEGORY_PLAYER, "loop", "2");
    ijkmp_android_set_volume(mp, 0.5f, 0.5f);
    ijkmp_android_set_surface(mp, nullptr);
}

// The loop shuts the player down from the message thread and drops the last
// reference there, so the player is freed on its own message thread.
struct SelfFreeing {
    // Fulfilled by the loop after it has dropped its reference; the test waits on the matching
    // future.
    std::promise<void> done;
};

int self_freeing_loop(void *opaque) {
    ZorbMediaPlayer *mp = static_cast<ZorbMediaPlayer *>(opaque);
    ZorbMessage msg;
    while (ijkmp_get_msg(mp, &msg, 1) > 0) {
        // The receiver owns a message's payload and must release it, whatever the message is. The
        // field read next lies in msg itself and stays valid.
        if (msg.obj)
            msg.free_l(msg.obj);
        if (msg.what == FFP_MSG_VIDEO_RENDERING_START)
            ijkmp_shutdown(mp);
    }
    // Has to be fetched before the reference is dropped, since the player may no longer exist
    // afterwards.
    auto *state = static_cast<SelfFreeing *>(ijkmp_get_weak_thiz(mp));
    ijkmp_dec_ref_p(&mp);
    // Set only after the release has returned, so a player that deadlocked while being freed on
    // its own thread would leave the future unready.
    state->done.set_value();
    return 0;
}

TEST(References, LastReferenceDroppedOnTheMessageThreadFreesThePlayer) {
    SelfFreeing state;
    std::future<void> done = state.done.get_future();
    // Created directly and not through TestPlayer, because the test needs its own message loop and
    // control over each reference.
    ZorbMediaPlayer *mp = ijkmp_android_create(self_freeing_loop);
    ASSERT_NE(mp, nullptr);
    ijkmp_set_weak_thiz(mp, &state);
    ASSERT_EQ(ijkmp_set_data_source(mp, media("av.mp4").c_str()), 0);
    ASSERT_EQ(ijkmp_prepare_async(mp), 0);
    // The test gives up its reference while the player is still preparing. The loop's reference
    // keeps the player alive and becomes the last one.
    ijkmp_dec_ref_p(&mp);
    EXPECT_EQ(mp, nullptr);
    EXPECT_EQ(done.wait_for(kHangGuard), std::future_status::ready);
}

TEST(References, ExtraReferencesKeepThePlayerUsable) {
    TestPlayer p;
    ZorbMediaPlayer *extra = p.mp();
    ijkmp_inc_ref(extra);
    // Dropping a reference also clears the pointer passed in. The player itself lives on through
    // the reference that p holds.
    ijkmp_dec_ref_p(&extra);
    EXPECT_EQ(extra, nullptr);
    ZorbMediaPlayer *none = nullptr;
    // Both a pointer to null and a null argument must be accepted without effect.
    ijkmp_dec_ref_p(&none);
    ijkmp_dec_ref_p(nullptr);
    EXPECT_EQ(ijkmp_set_data_source(p.mp(), media("av.mp4").c_str()), 0);
    int x = 0, y = 0;
    // Setting returns the previous pointer, which here is the recorder that TestPlayer installed.
    // The next call puts it back, so that the message loop does not find an int in its place.
    EXPECT_EQ(ijkmp_set_weak_thiz(p.mp(), &x), &p.rec());
    EXPECT_EQ(ijkmp_set_weak_thiz(p.mp(), &p.rec()), &x);
    EXPECT_EQ(ijkmp_set_inject_opaque(p.mp(), &y), nullptr);
    EXPECT_EQ(ijkmp_set_inject_opaque(p.mp(), nullptr), &y);
}

TEST(References, CreateWithoutLoopFails) { EXPECT_EQ(ijkmp_android_create(nullptr), nullptr); }

TEST(PipeSource, PlaysAndStaysTheCallersWhenReplaced) {
    PipeFeed feed(media("av.ts"));
    ASSERT_TRUE(feed.ok());
    TestPlayer p;
    p.option("untimed", int64_t{1});
    p.open(feed.url());
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    // Replacing the source makes the player let go of the pipe, and the caller's read end must
    // survive that.
    ASSERT_EQ(ijkmp_set_data_source(p.mp(), media("av.mp4").c_str()), 0);
    EXPECT_TRUE(fd_open(feed.read_fd()));
}

// Shutdown while playing ends promptly and closes only the player's duplicate.
TEST(PipeSource, ShutdownWhilePlayingLeavesTheCallersOpen) {
    PipeFeed feed(media("av.ts"));
    ASSERT_TRUE(feed.ok());
    TestPlayer p;
    p.open(feed.url());
    ASSERT_TRUE(p.prepared());
    // Called as soon as the player is prepared, without waiting for the end of the stream as the
    // test above does.
    ijkmp_shutdown(p.mp());
    EXPECT_TRUE(fd_open(feed.read_fd()));
}

}  // namespace
}  // namespace zorb_test
