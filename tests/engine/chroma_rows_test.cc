// The vector interleave against the byte loop it stands for, byte for byte,
// on every width around its 16-byte steps and at every alignment of a row.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "video/chroma_rows.h"

namespace {

TEST(ChromaRows, VectorInterleaveEqualsTheByteLoopAtEveryWidthAndAlignment) {
    const int widths[] = {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 80, 81, 1000};
    constexpr int kGuard = 64;
    for (int w : widths)
        for (int shift = 0; shift < 3; shift++) {
            SCOPED_TRACE(testing::Message() << "width " << w << ", offset " << shift);
            // Distinct bytes in each plane, so a lane swapped or taken from
            // the wrong plane shows.
            std::vector<uint8_t> first(w + 16), second(w + 16);
            for (int x = 0; x < w + 16; x++) {
                first[x] = static_cast<uint8_t>(x * 7 + 1);
                second[x] = static_cast<uint8_t>(255 - x * 5);
            }
            std::vector<uint8_t> want(2 * w + kGuard + 16, 0xa5);
            for (int x = 0; x < w; x++) {
                want[shift + 2 * x] = first[shift + x];
                want[shift + 2 * x + 1] = second[(2 * shift) % 16 + x];
            }
            std::vector<uint8_t> got(want.size(), 0xa5);
            zorb::interleave_chroma_row(first.data() + shift, second.data() + (2 * shift) % 16, got.data() + shift, w);
            ASSERT_EQ(got, want);
        }
}

// The build of each architecture keeps its vector path: a changed
// preprocessor condition would otherwise fall back to the byte loop unseen.
TEST(ChromaRows, EachArchitectureInterleavesWithItsVectorInstructions) {
#if defined(__x86_64__)
    EXPECT_STREQ(zorb::chroma_row_instructions(), "sse2");
#elif defined(__aarch64__)
    EXPECT_STREQ(zorb::chroma_row_instructions(), "neon");
#else
    GTEST_SKIP() << "no vector path on this architecture";
#endif
}

}  // namespace
