// Start, pause, stop, seeking, looping and the end of playback.
#include <unistd.h>

#include <algorithm>
#include <utility>

#include <gtest/gtest.h>

#include "engine_harness.h"
#include "host_api.h"

namespace zorb_test {
namespace {

// Returns size_t where std::count gives a signed number, so the results compare with 1u and 0u
// without mixing signs.
size_t count(const std::vector<int> &codes, int what) { return std::count(codes.begin(), codes.end(), what); }

class PlaysToCompletion : public ::testing::TestWithParam<const char *> {};

TEST_P(PlaysToCompletion, UntimedPlaybackEndsWithOneCompletion) {
    TestPlayer p;
    p.option("untimed", int64_t{1});
    p.open(media(GetParam()));
    ASSERT_TRUE(p.prepared());
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    std::vector<int> codes = p.rec().codes();
    // The std::string is needed because comparing two char pointers would compare addresses. Clips
    // are taken to have both sound and picture unless named here, so a new clip with just one of
    // them needs its own exception.
    const bool video = std::string(GetParam()) != "audio.m4a";
    const bool audio = std::string(GetParam()) != "video.mp4";
    EXPECT_EQ(count(codes, FFP_MSG_VIDEO_DECODED_START), video ? 1u : 0u);
    EXPECT_EQ(count(codes, FFP_MSG_VIDEO_RENDERING_START), video ? 1u : 0u);
    EXPECT_EQ(count(codes, FFP_MSG_AUDIO_DECODED_START), audio ? 1u : 0u);
    EXPECT_EQ(count(codes, FFP_MSG_AUDIO_RENDERING_START), audio ? 1u : 0u);
    EXPECT_EQ(count(codes, FFP_MSG_COMPLETED), 1u);
    EXPECT_EQ(count(codes, FFP_MSG_ERROR), 0u);
    EXPECT_FALSE(ijkmp_is_playing(p.mp()));
    // At the end the position must equal the duration exactly, not the time of the last frame
    // shown.
    EXPECT_EQ(ijkmp_get_current_position(p.mp()), ijkmp_get_duration(p.mp()));
}

INSTANTIATE_TEST_SUITE_P(Clips, PlaysToCompletion,
                         ::testing::Values("av.mp4", "video.mp4", "audio.m4a", "two-audio.mkv", "corrupt-middle.mp4"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             // googletest accepts only letters, digits and underscores in test
                             // names, so "two-audio.mkv" becomes "two_audio_mkv". Two clips whose
                             // names differ only in punctuation would collide.
                             std::string name = info.param;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !isalnum(static_cast<unsigned char>(c)); },
                                 '_');
                             return name;
                         });

TEST(Transport, StartAfterCompletionPlaysAgainFromTheStart) {
    TestPlayer p;
    p.option("untimed", int64_t{1});
    p.open(media("video.mp4"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    // The first completion stays in the record. Searching from this mark means only a completion
    // sent after the restart can end the wait.
    size_t mark = p.rec().size();
    ASSERT_EQ(ijkmp_start(p.mp()), 0);
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED, mark));
}

TEST(Transport, PauseFreezesThePositionAndStartResumes) {
    TestPlayer p;
    p.open(media("av.mp4"));
    ASSERT_TRUE(p.prepared());
    // Pausing only once sound is running makes sure there is a moving position to freeze.
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_AUDIO_RENDERING_START));
    ASSERT_EQ(ijkmp_pause(p.mp()), 0);
    EXPECT_FALSE(ijkmp_is_playing(p.mp()));
    // Sound handed to the device as the pause came may still set the clock,
    // until the device stops taking any.
    ASSERT_TRUE(until([] { return zorb_audio_renderers_running() == 0; }));
    const long paused_at = ijkmp_get_current_position(p.mp());
    // Watches the position for 300 ms, since a single second reading could miss a clock that still
    // creeps on.
    EXPECT_TRUE(holds([&] { return ijkmp_get_current_position(p.mp()) == paused_at; }, std::chrono::milliseconds(300)));
    ASSERT_EQ(ijkmp_start(p.mp()), 0);
    EXPECT_TRUE(ijkmp_is_playing(p.mp()));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    EXPECT_GE(ijkmp_get_current_position(p.mp()), paused_at);
}

TEST(Transport, StopThenPrepareAgainPlaysAgain) {
    TestPlayer p;
    p.option("untimed", int64_t{1});
    p.open(media("av.mp4"));
    ASSERT_TRUE(p.prepared());
    ASSERT_EQ(ijkmp_stop(p.mp()), 0);
    EXPECT_FALSE(ijkmp_is_playing(p.mp()));
    // Taken after the stop, so the PREPARED message of the first run cannot satisfy the wait for
    // the second.
    size_t mark = p.rec().size();
    // No source is set again: stop has to keep the one given before.
    ASSERT_EQ(ijkmp_prepare_async(p.mp()), 0);
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_PREPARED, mark));
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED, mark));
}

// Calls that do not fit the state fail and change nothing.
TEST(Transport, CallsOutOfStateFail) {
    TestPlayer p;
    ZorbMediaPlayer *mp = p.mp();
    struct Step {
        const char *what;
        std::function<int()> call;
    };
    // All steps run in turn on the same player, so each must leave it idle for the next. The calls
    // capture `mp` by reference and are made only in the loop below.
    const std::vector<Step> idle_steps = {
        {"prepare without source", [&] { return ijkmp_prepare_async(mp); }},
        {"start in idle", [&] { return ijkmp_start(mp); }},
        {"pause in idle", [&] { return ijkmp_pause(mp); }},
        {"stop in idle", [&] { return ijkmp_stop(mp); }},
        {"seek in idle", [&] { return ijkmp_seek_to(mp, 100); }},
        {"select in idle", [&] { return ijkmp_set_stream_selected(mp, 0, 1); }},
        {"empty source", [&] { return ijkmp_set_data_source(mp, ""); }},
    };
    for (const Step &s : idle_steps)
        EXPECT_LT(s.call(), 0) << s.what;
    // Succeeding here also shows that none of the refused calls moved the player out of idle.
    ASSERT_EQ(ijkmp_set_data_source(mp, media("av.mp4").c_str()), 0);
    EXPECT_LT(ijkmp_start(mp), 0) << "start before prepare";
    EXPECT_LT(ijkmp_seek_to(mp, 100), 0) << "seek before prepare";
    p.option("start-on-prepared", int64_t{0});
    ASSERT_EQ(ijkmp_prepare_async(mp), 0);
    // The first preparation is still to be waited for. The refused second one must not disturb it,
    // which the wait for PREPARED below confirms.
    EXPECT_LT(ijkmp_prepare_async(mp), 0) << "second prepare";
    ASSERT_TRUE(p.prepared());
    EXPECT_FALSE(ijkmp_is_playing(mp));
    // A call refused for its state is reported through its return value alone, never as an error
    // message.
    EXPECT_EQ(count(p.rec().codes(), FFP_MSG_ERROR), 0u);
}

TEST(Seek, ReportsThePositionWhenTheFrameIsReady) {
    TestPlayer p;
    p.option("start-on-prepared", int64_t{0});
    p.open(media("av.mp4"));
    ASSERT_TRUE(p.prepared());
    ASSERT_EQ(ijkmp_seek_to(p.mp(), 1000), 0);
    auto done = p.rec().wait_for(FFP_MSG_SEEK_COMPLETE);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->arg1, 1000);
    EXPECT_EQ(ijkmp_get_current_position(p.mp()), 1000);
    // Accurate seeking is off in this test, so the second report that it adds must not come.
    EXPECT_EQ(count(p.rec().codes(), FFP_MSG_ACCURATE_SEEK_COMPLETE), 0u);
    // The fallback -1 lies outside the accepted range, so passing means that a duration was really
    // recorded.
    EXPECT_GE(ijkmp_get_property_int64(p.mp(), ZORB_PROP_INT64_LATEST_SEEK_LOAD_DURATION, -1), 0);
}

// A seek to the key frame lands on the key frame at or before the target
// (sparse-keys.mp4 has one every 3 s): 600 and the position say where, and
// playback goes on from there; an accurate seek lands on the target.
TEST(Seek, KeyFrameSeekReportsWhereItLands) {
    TestPlayer p;
    p.option("start-on-prepared", int64_t{0});
    p.open(media("sparse-keys.mp4"));
    ASSERT_TRUE(p.prepared());
    // Pairs of target and landing with key frames at 0 and 3000: 2500 falls back to 0, 5000 falls
    // back to 3000, and 3000 hits a key frame and stays there.
    for (const auto &[target, landing] : {std::pair<long, long>{2500, 0}, {5000, 3000}, {3000, 3000}}) {
        // Taken anew for every seek; otherwise the report of the previous round would be found
        // again and compared with the wrong landing.
        const size_t from = p.rec().size();
        ASSERT_EQ(ijkmp_seek_to(p.mp(), target), 0);
        auto done = p.rec().wait_for(FFP_MSG_SEEK_COMPLETE, from);
        ASSERT_TRUE(done);
        EXPECT_EQ(done->arg1, landing) << "seek to " << target;
        EXPECT_EQ(ijkmp_get_current_position(p.mp()), landing) << "seek to " << target;
    }
    // Set on a player that is already prepared, so the option has to apply to the next seek. The
    // target 2500, which landed on 0 above, must now be reported as 2500.
    ijkmp_set_option_int(p.mp(), ZORB_OPT_CATEGORY_PLAYER, "enable-accurate-seek", 1);
    const size_t from = p.rec().size();
    ASSERT_EQ(ijkmp_seek_to(p.mp(), 2500), 0);
    auto done = p.rec().wait_for(FFP_MSG_SEEK_COMPLETE, from);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->arg1, 2500);
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_ACCURATE_SEEK_COMPLETE, from));
    EXPECT_EQ(ijkmp_get_current_position(p.mp()), 2500);
}

TEST(Seek, AccurateSeekFollowsWithTheTarget) {
    TestPlayer p;
    p.option("start-on-prepared", int64_t{0});
    p.option("enable-accurate-seek", int64_t{1});
    p.open(media("av.mp4"));
    ASSERT_TRUE(p.prepared());
    ASSERT_EQ(ijkmp_seek_to(p.mp(), 1500), 0);
    auto accurate = p.rec().wait_for(FFP_MSG_ACCURATE_SEEK_COMPLETE);
    ASSERT_TRUE(accurate);
    EXPECT_EQ(accurate->arg1, 1500);
    std::vector<int> codes = p.rec().codes();
    // Both searches yield positions in the same list, so comparing them compares the order of
    // arrival. If the plain report were missing, `seek` would be the end of the list and the check
    // would fail as well.
    auto seek = std::find(codes.begin(), codes.end(), FFP_MSG_SEEK_COMPLETE);
    auto exact = std::find(codes.begin(), codes.end(), FFP_MSG_ACCURATE_SEEK_COMPLETE);
    EXPECT_LT(seek, exact);
}

TEST(Seek, PositionsClampToTheClip) {
    // The upper bound is kept as a flag because the duration is known only once the player is
    // prepared.
    struct Case {
        long request;
        bool to_end;
    };
    for (Case c : {Case{-500, false}, Case{100000, true}}) {
        TestPlayer p;
        p.option("start-on-prepared", int64_t{0});
        // Without it the report would name the key frame at or before the target, and the end of
        // the clip could not be compared exactly.
        p.option("enable-accurate-seek", int64_t{1});
        p.open(media("av.mp4"));
        ASSERT_TRUE(p.prepared());
        // A target outside the clip is accepted and moved to the nearer end: -500 becomes 0 and
        // 100000 becomes the duration.
        ASSERT_EQ(ijkmp_seek_to(p.mp(), c.request), 0);
        auto done = p.rec().wait_for(FFP_MSG_SEEK_COMPLETE);
        ASSERT_TRUE(done) << c.request;
        EXPECT_EQ(done->arg1, c.to_end ? ijkmp_get_duration(p.mp()) : 0) << c.request;
    }
}

// Of seeks in a row only the last is carried out: whatever was reported
// before, the last report is the last target and nothing follows it.
TEST(Seek, SeeksInARowEndAtTheLastTarget) {
    TestPlayer p;
    p.option("start-on-prepared", int64_t{0});
    p.option("enable-accurate-seek", int64_t{1});
    p.open(media("av.mp4"));
    ASSERT_TRUE(p.prepared());
    // The last target is also the largest and occurs once, so a report of 1800 can only belong to
    // the last seek.
    const long targets[] = {300, 1200, 600, 1800};
    for (long t : targets)
        ASSERT_EQ(ijkmp_seek_to(p.mp(), t), 0);
    std::optional<Msg> last;
    // Each round waits for one more report and then reads all that have arrived, moving `from`
    // past the newest. If 300 and 1800 are both there, one round ends at 1800; if only 300 is, the
    // next round waits behind it. The wait guarantees a report at or after `from`, so `last` is
    // set when it is read.
    for (size_t from = 0;;) {
        auto m = p.rec().wait_for(FFP_MSG_SEEK_COMPLETE, from, std::chrono::seconds(30));
        ASSERT_TRUE(m);
        std::vector<Msg> all = p.rec().all();
        for (size_t i = from; i < all.size(); i++)
            if (all[i].what == FFP_MSG_SEEK_COMPLETE)
                last = all[i], from = i + 1;
        if (last->arg1 == 1800)
            break;
    }
    size_t reports = count(p.rec().codes(), FFP_MSG_SEEK_COMPLETE);
    // At most one report for each of the four requests; fewer are fine, as a seek may be replaced
    // before it is carried out.
    EXPECT_LE(reports, 4u);
    // A playing check after the last report: the engine is at the last target.
    EXPECT_EQ(ijkmp_get_current_position(p.mp()), 1800);
}

// What plays after a seek is the rest of the clip from the target: the
// audio dump holds that much and no audio from before the seek.
TEST(Seek, PlaysOnFromTheTarget) {
    for (const char *accurate : {"0", "1"}) {
        // Declared before the player and therefore destroyed after it, so the directory outlives
        // the player that writes into it.
        TempDir dir;
        const std::string dump = dir.path("rest.wav");
        TestPlayer p;
        p.option("untimed", int64_t{1});
        p.option("start-on-prepared", int64_t{0});
        p.option("enable-accurate-seek", accurate);
        p.option("audio-dump", dump.c_str());
        p.open(media("audio.m4a"));
        ASSERT_TRUE(p.prepared());
        ASSERT_EQ(ijkmp_seek_to(p.mp(), 1500), 0);
        ASSERT_TRUE(p.rec().wait_for(FFP_MSG_SEEK_COMPLETE));
        ASSERT_EQ(ijkmp_start(p.mp()), 0);
        ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
        // The dump is read only after the engine was stopped, not while it may still be written.
        ASSERT_EQ(ijkmp_stop(p.mp()), 0);
        std::optional<Wav> wav = read_wav(dump);
        ASSERT_TRUE(wav);
        // Divides by 1000.0 to keep the fraction: a clip of 3200 ms would leave 1.7 s. Sound from
        // before the target would lengthen the dump, and more than 50 ms of it fails the check.
        const double rest = (clip_fact("audio.m4a", "duration_ms") - 1500) / 1000.0;
        EXPECT_NEAR(static_cast<double>(wav->frames()) / wav->sample_rate, rest, 0.05) << "accurate " << accurate;
    }
}

TEST(Seek, SeekAtStartBeginsThere) {
    TestPlayer p;
    p.option("start-on-prepared", int64_t{0});
    // In milliseconds. No seek is requested, so the position read right after preparing comes from
    // this option alone.
    p.option("seek-at-start", int64_t{2000});
    p.open(media("av.mp4"));
    ASSERT_TRUE(p.prepared());
    EXPECT_EQ(ijkmp_get_current_position(p.mp()), 2000);
}

// Counted through the audio played: every play adds one clip's worth of samples to the dump.
class Loop : public ::testing::TestWithParam<int> {
protected:
    // Plays audio.m4a with the given loop count and returns the number of audio frames dumped, or
    // 0 when the dump cannot be read. It uses EXPECT throughout because ASSERT needs a function
    // that returns void.
    size_t played_frames(int loop, const std::string &dump) {
        TestPlayer p;
        p.option("untimed", int64_t{1});
        p.option("audio-dump", dump.c_str());
        ijkmp_set_loop(p.mp(), loop);
        EXPECT_EQ(ijkmp_get_loop(p.mp()), loop);
        p.open(media("audio.m4a"));
        EXPECT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
        // The plays in between are silent to the app: one completion after the last of them, and
        // no seek report for the jumps back to the start.
        EXPECT_EQ(count(p.rec().codes(), FFP_MSG_COMPLETED), 1u);
        EXPECT_EQ(count(p.rec().codes(), FFP_MSG_SEEK_COMPLETE), 0u);
        ijkmp_stop(p.mp());
        std::optional<Wav> wav = read_wav(dump);
        EXPECT_TRUE(wav);
        return wav ? wav->frames() : 0;
    }
};

TEST_P(Loop, PlaysTheClipTheGivenNumberOfTimes) {
    TempDir dir;
    // A single play is measured instead of computed, so whatever the decoder adds to or trims from
    // a play counts on both sides of the ratio.
    const size_t once = played_frames(1, dir.path("once.wav"));
    const size_t looped = played_frames(GetParam(), dir.path("looped.wav"));
    // Also keeps the division below from dividing by zero when the first run left no dump.
    ASSERT_GT(once, 0u);
    EXPECT_NEAR(static_cast<double>(looped) / once, GetParam(), 0.02);
}

INSTANTIATE_TEST_SUITE_P(Counts, Loop, ::testing::Values(2, 3));

TEST(Loop, StartAfterCompletionPlaysTheLoopCountAgain) {
    TempDir dir;
    const std::string dump = dir.path("again.wav");
    TestPlayer p;
    p.option("untimed", int64_t{1});
    p.option("audio-dump", dump.c_str());
    ijkmp_set_loop(p.mp(), 2);
    p.open(media("audio.m4a"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    // Marks the end of the first two plays, so that the wait below is for the completion of the
    // second two.
    size_t mark = p.rec().size();
    ASSERT_EQ(ijkmp_start(p.mp()), 0);
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED, mark));
    ASSERT_EQ(ijkmp_stop(p.mp()), 0);
    std::optional<Wav> wav = read_wav(dump);
    ASSERT_TRUE(wav);
    // Two runs of two plays land in one dump, four clip lengths in all, since the restart goes on
    // writing to the same file. The tolerance is 60 ms for each play, 0.24 s together.
    EXPECT_NEAR(static_cast<double>(wav->frames()) / wav->sample_rate, 4 * clip_fact("audio.m4a", "duration_ms") / 1000.0,
                4 * 0.06);
}

TEST(Loop, ZeroLoopsUntilStopped) {
    TempDir dir;
    const std::string dump = dir.path("forever.wav");
    TestPlayer p;
    p.option("untimed", int64_t{1});
    p.option("audio-dump", dump.c_str());
    ijkmp_set_loop(p.mp(), 0);
    p.open(media("audio.m4a"));
    ASSERT_TRUE(p.prepared());
    // Four plays of the clip, stereo, 16 bits.
    const long four_plays =
        4 * clip_fact("audio.m4a", "duration_ms") * clip_fact("audio.m4a", "sample_rate") / 1000 * 4;
    // The size of the dump shows the progress, as an endless loop sends no completion to wait for.
    // Milliseconds times rate over 1000 gives frames, and each frame takes 4 bytes: one second at
    // 44100 Hz would be 176400 bytes a play, 705600 for four.
    EXPECT_TRUE(until([&] { return file_size(dump) >= four_plays; }));
    EXPECT_EQ(count(p.rec().codes(), FFP_MSG_COMPLETED), 0u);
    EXPECT_TRUE(ijkmp_is_playing(p.mp()));
}

}  // namespace
}  // namespace zorb_test
