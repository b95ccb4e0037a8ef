// What the audio sink plays: gains, playback rate and the WAV dump of it.
#include <gtest/gtest.h>

#include "engine_harness.h"

namespace zorb_test {
namespace {

// One combination of settings. Gains multiply, so a channel is expected at its own gain times
// volume, and the length at one over rate.
struct AudioCase {
    const char *name;
    float left, right;  // ijkmp_android_set_volume
    float volume;       // property 10006
    float rate;         // property 10003
};

// Plays audio.m4a (a 1 kHz sine on both channels) untimed into a dump.
Wav play_into_dump(const AudioCase &c, const std::string &dump) {
    TestPlayer p;
    p.option("untimed", int64_t{1});
    p.option("audio-dump", dump.c_str());
    // All settings are made before the open, so they hold from the first sample and the whole dump
    // can be measured as one piece.
    ijkmp_android_set_volume(p.mp(), c.left, c.right);
    ijkmp_set_property_float(p.mp(), ZORB_PROP_FLOAT_PLAYBACK_VOLUME, c.volume);
    ijkmp_set_property_float(p.mp(), ZORB_PROP_FLOAT_PLAYBACK_RATE, c.rate);
    p.open(media("audio.m4a"));
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    EXPECT_EQ(ijkmp_stop(p.mp()), 0);
    std::optional<Wav> wav = read_wav(dump);
    EXPECT_TRUE(wav) << c.name;
    // A failed EXPECT doesn't end the function, so an unreadable dump yields an empty Wav for the
    // caller's own checks to trip over.
    return wav ? *wav : Wav();
}

class AudioDump : public ::testing::TestWithParam<AudioCase> {};

TEST_P(AudioDump, HoldsWhatWasPlayedWithGainsAndRateApplied) {
    const AudioCase &c = GetParam();
    TempDir dir;
    // The same clip at unity settings is the yardstick: comparing against it cancels the clip's
    // own loudness and length.
    const Wav plain = play_into_dump(AudioCase{"plain", 1, 1, 1, 1}, dir.path("plain.wav"));
    const Wav wav = play_into_dump(c, dir.path("case.wav"));
    ASSERT_EQ(plain.channels, 2);
    ASSERT_EQ(plain.sample_rate, clip_fact("audio.m4a", "sample_rate"));
    EXPECT_EQ(wav.channels, plain.channels);
    EXPECT_EQ(wav.sample_rate, plain.sample_rate);
    // The whole clip, once, stretched by the rate.
    EXPECT_NEAR(static_cast<double>(plain.frames()) / plain.sample_rate, clip_fact("audio.m4a", "duration_ms") / 1000.0,
                0.06);
    // At rate 2 half the frames remain, and 0.5 * 2 = 1; at rate 0.25 there are four times as
    // many, and 4 * 0.25 = 1.
    EXPECT_NEAR(static_cast<double>(wav.frames()) * c.rate / plain.frames(), 1.0, 0.02);
    // A silent baseline would make the ratios below meaningless, so the test stops here first.
    ASSERT_GT(plain.rms(0), 1000.0);
    // For both_gains the left channel should come to 0.5 * 0.5 = 0.25 of the baseline and the
    // right to 1 * 0.5 = 0.5.
    EXPECT_NEAR(wav.rms(0) / plain.rms(0), c.left * c.volume, 0.03);
    EXPECT_NEAR(wav.rms(1) / plain.rms(1), c.right * c.volume, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Settings, AudioDump,
                         ::testing::Values(AudioCase{"half_volume", 1, 1, 0.5f, 1}, AudioCase{"left_only", 1, 0, 1, 1},
                                           AudioCase{"channel_gains", 0.5f, 0.25f, 1, 1},
                                           AudioCase{"both_gains", 0.5f, 1, 0.5f, 1},
                                           AudioCase{"double_rate", 1, 1, 1, 2.0f},
                                           AudioCase{"half_rate", 1, 1, 1, 0.5f},
                                           AudioCase{"quarter_rate", 1, 1, 1, 0.25f}),
                         [](const ::testing::TestParamInfo<AudioCase> &info) { return std::string(info.param.name); });

// Rate changes keep the pitch: the sine stays at 1 kHz, seen as the number
// of zero crossings per second of audio.
TEST(AudioDump, RateKeepsThePitch) {
    TempDir dir;
    const Wav wav = play_into_dump(AudioCase{"fast", 1, 1, 1, 2.0f}, dir.path("fast.wav"));
    // A twentieth of a second is cut from each end below. With less than a tenth in all, the
    // unsigned subtraction for end could wrap around.
    ASSERT_GT(wav.frames(), static_cast<size_t>(wav.sample_rate / 10));
    size_t crossings = 0;
    // Away from the filter's edges.
    const size_t begin = wav.sample_rate / 20, end = wav.frames() - wav.sample_rate / 20;
    // Samples of the two channels alternate, so index 2 * i is the left one of frame i; a sign
    // change between neighbouring frames is one crossing.
    for (size_t i = begin + 1; i < end; i++)
        if ((wav.samples[2 * (i - 1)] < 0) != (wav.samples[2 * i] < 0))
            crossings++;
    const double seconds = static_cast<double>(end - begin) / wav.sample_rate;
    // A sine crosses zero twice per period, so 2000 crossings a second mean 1000 Hz. Playing
    // faster by plain resampling would give about 2000 Hz here.
    EXPECT_NEAR(crossings / seconds / 2.0, 1000.0, 20.0);
}

// A dump file that can't be opened must not keep playback from reaching its end.
TEST(AudioDump, UnwritablePathStillPlays) {
    TestPlayer p;
    p.option("untimed", int64_t{1});
    p.option("audio-dump", "/nonexistent-dir/dump.wav");
    p.open(media("audio.m4a"));
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
}

TEST(AudioSession, IdsArePositiveAndDistinct) {
    // Both players are alive at once, so the ids must differ between living sessions; reuse after
    // a player is gone isn't tested.
    TestPlayer a, b;
    int ia = ijkmp_android_get_audio_session_id(a.mp());
    int ib = ijkmp_android_get_audio_session_id(b.mp());
    EXPECT_GT(ia, 0);
    EXPECT_GT(ib, 0);
    EXPECT_NE(ia, ib);
}

}  // namespace
}  // namespace zorb_test
