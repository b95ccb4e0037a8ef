// Media items join without a gap: one sine sweep cut into files plays back
// through the items as the uncut sweep, no sample missing or added at a cut.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_harness.h"

namespace zorb_test {
namespace {

// The sweep's length, as scripts/make-test-media.sh cuts it.
long sweep_samples() { return static_cast<long>(clip_fact("sweep.wav", "samples")); }
// A window long enough for the sweep's frequency to move, so that only the
// true lag lines the two up.
constexpr int kWindow = 4000;
constexpr int kMaxLag = 2000;

// The lag at which `out` from `at` on matches the source best: out[at + i]
// is source[at + i - lag].
int best_lag(const std::vector<int16_t> &out, const std::vector<int16_t> &source, long at) {
    double best = -2;
    int lag_at = 0;
    for (int lag = -kMaxLag; lag <= kMaxLag; lag++) {
        const long from = at - lag;
        if (from < 0 || from + kWindow > static_cast<long>(source.size()) || at < 0 ||
            at + kWindow > static_cast<long>(out.size()))
            continue;
        double dot = 0, a = 0, b = 0;
        for (int i = 0; i < kWindow; i++) {
            dot += double(out[at + i]) * source[from + i];
            a += double(out[at + i]) * out[at + i];
            b += double(source[from + i]) * source[from + i];
        }
        const double r = a > 0 && b > 0 ? dot / std::sqrt(a * b) : -1;
        if (r > best) {
            best = r;
            lag_at = lag;
        }
    }
    return lag_at;
}

// The samples each join adds (positive) or loses (negative).
std::vector<int> join_offsets(const std::vector<int16_t> &out, const std::vector<int16_t> &source, int parts) {
    std::vector<int> offsets;
    int lag = best_lag(out, source, 2000);
    for (int k = 1; k < parts; k++) {
        const long join = sweep_samples() * k / parts + lag;
        const int before = best_lag(out, source, join - kWindow - 100);
        const int after = best_lag(out, source, join + 100);
        offsets.push_back(after - before);
        lag = after;
    }
    return offsets;
}

Wav play_items(const std::string &ext, int parts, const std::string &dump) {
    TestPlayer p;
    p.option("untimed", int64_t{1});
    p.option("audio-dump", dump.c_str());
    for (int i = 0; i < parts; i++)
        EXPECT_EQ(ijkmp_adapt_media_control_add(
                      p.mp(), media("sweep/" + std::to_string(parts) + "-" + std::to_string(i) + "." + ext).c_str()),
                  0);
    EXPECT_EQ(ijkmp_adapt_media_control_select(p.mp(), 0), 0);
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    EXPECT_EQ(ijkmp_stop(p.mp()), 0);
    std::optional<Wav> wav = read_wav(dump);
    EXPECT_TRUE(wav);
    return wav ? *wav : Wav();
}

struct JoinCase {
    const char *ext;
    bool lossless;
};

class GaplessJoin : public ::testing::TestWithParam<JoinCase> {};

// Every codec here carries what its encoder added (LAME's header, the MP4
// edit list, Opus pre-skip), or adds nothing. Vorbis is left out: FFmpeg's
// encoder writes Ogg files 128 samples short, so its joins are measured by
// the benchmark, not held to zero here.
TEST_P(GaplessJoin, AddsAndLosesNoSampleAtAnyCut) {
    const JoinCase &c = GetParam();
    TempDir dir;
    const std::optional<Wav> source = read_wav(media("sweep.wav"));
    ASSERT_TRUE(source);
    const Wav out = play_items(c.ext, 3, dir.path("out.wav"));
    ASSERT_EQ(out.sample_rate, clip_fact("sweep.wav", "sample_rate"));
    ASSERT_EQ(out.channels, 1);
    if (c.lossless) {
        EXPECT_TRUE(out.samples == source->samples) << out.frames() << " frames played";
        return;
    }
    EXPECT_EQ(join_offsets(out.samples, source->samples, 3), (std::vector<int>{0, 0}));
    EXPECT_NEAR(double(out.frames()), double(sweep_samples()), 0.0) << "samples added or lost at the ends";
}

INSTANTIATE_TEST_SUITE_P(Codecs, GaplessJoin,
                         ::testing::Values(JoinCase{"wav", true}, JoinCase{"flac", true}, JoinCase{"mp3", false},
                                           JoinCase{"m4a", false}, JoinCase{"opus", false}),
                         [](const auto &info) { return std::string(info.param.ext); });

}  // namespace
}  // namespace zorb_test
