// SEI user data of H.264 and HEVC video, handed out with option "sei".
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_harness.h"

namespace zorb_test {
namespace {

// Gathers the payloads in the order posted, checking on the way that arg2 gives the byte count.
// The checks are EXPECT because gtest's ASSERT macros return without a value and so need a void
// function.
std::vector<std::string> sei_payloads(Recorder &rec) {
    std::vector<std::string> out;
    for (const Msg &m : rec.all())
        if (m.what == FFP_MSG_EXT_SEI_NALU) {
            EXPECT_TRUE(m.has_payload);
            EXPECT_EQ(static_cast<size_t>(m.arg2), m.payload.size());
            out.push_back(m.payload);
        }
    return out;
}

// Compares at offset 0, so a payload that still had its 16-byte UUID in front would not match.
// Only the start is compared because an encoder's message goes on with its version and settings.
bool has_prefix(const std::vector<std::string> &payloads, const std::string &prefix) {
    for (const std::string &p : payloads)
        if (p.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

struct SeiCase {
    const char *name;
    const char *clip;
    std::vector<std::string> prefixes;  // of the messages expected, in any order
};

class Sei : public ::testing::TestWithParam<SeiCase> {};

TEST_P(Sei, PostsEveryUserDataMessageAfterItsUuid) {
    const SeiCase &c = GetParam();
    if (file_size(media(c.clip)) <= 0)
        GTEST_SKIP() << c.clip << " was not made (no encoder for it)";
    TestPlayer p;
    p.option("sei", int64_t{1});
    p.option("untimed", int64_t{1});
    p.open(media(c.clip));
    // Messages are counted only after completion, when the whole clip has been through.
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    const std::vector<std::string> payloads = sei_payloads(p.rec());
    // The count catches extra messages, the prefixes wrong ones: two payloads both starting with
    // "x264 - core" would pass the count for sei.mp4 but fail on the inserted text.
    EXPECT_EQ(payloads.size(), c.prefixes.size());
    for (const std::string &prefix : c.prefixes)
        EXPECT_TRUE(has_prefix(payloads, prefix)) << prefix;
}

INSTANTIATE_TEST_SUITE_P(
    Clips, Sei,
    ::testing::Values(SeiCase{"h264_encoder_and_inserted", "sei.mp4", {"x264 - core", "zorb-sei-payload"}},
                      SeiCase{"h264_encoder_only", "video.mp4", {"x264 - core"}},
                      SeiCase{"hevc_encoder", "sei-hevc.mp4", {"x265"}}),
    [](const ::testing::TestParamInfo<SeiCase> &info) { return std::string(info.param.name); });

// Uses the clip that gives two messages with the option on, so an empty list here comes from the
// option.
TEST(Sei, IsNotPostedWithoutTheOption) {
    TestPlayer p;
    p.option("untimed", int64_t{1});
    p.open(media("sei.mp4"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    EXPECT_TRUE(sei_payloads(p.rec()).empty());
}

}  // namespace
}  // namespace zorb_test
