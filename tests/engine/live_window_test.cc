// The live window's timeline from playlist readings: the live edge between
// readings, and the demuxer's reckoning after the window moved on unseen.
#include <gtest/gtest.h>

#include "stream/live_window.h"

namespace zorb {
namespace {

// One-second segments first..first+count-1, dated from `date0` at sequence 0.
HlsPlaylist reading(int64_t first, int count, int64_t date0 = -1) {
    HlsPlaylist pl;
    pl.media_sequence = first;
    pl.target_duration = 1;
    for (int i = 0; i < count; i++) {
        const int64_t seq = first + i;
        pl.entries.push_back(HlsSegment{"http://h/" + std::to_string(seq) + ".ts", 1.0,
                                        date0 < 0 ? -1 : date0 + seq * 1000});
    }
    return pl;
}

constexpr int64_t kSecond = 1000000;

// A reading lists what came out by then, so each says the edge had reached
// the end of its last segment at the time: a reading just before the next
// segment comes out, then one just after, must not pull the edge back.
TEST(LiveWindowTimeline, TheEdgeKeepsTheFurthestReading) {
    LiveWindow w;
    w.update(reading(0, 6), 10 * kSecond);
    EXPECT_DOUBLE_EQ(w.edge(10 * kSecond), 6.0);
    EXPECT_DOUBLE_EQ(w.edge(11 * kSecond + kSecond / 2), 7.5);
    w.update(reading(1, 6), 11 * kSecond + 9 * kSecond / 10);
    EXPECT_DOUBLE_EQ(w.edge(11 * kSecond + 9 * kSecond / 10), 7.9);
    // An ended playlist's edge is its end.
    HlsPlaylist ended = reading(1, 7);
    ended.ended = true;
    w.update(ended, 20 * kSecond);
    EXPECT_FALSE(w.live());
    EXPECT_DOUBLE_EQ(w.edge(30 * kSecond), 8.0);
}

// Ten segments came and went between two readings of a window of four: the
// timeline places the new window by the dates (or by the target duration),
// while the demuxer moves its start on only by the four it saw leave.
TEST(LiveWindowTimeline, SeeksAreGivenInTheDemuxersTerms) {
    for (int64_t date0 : {int64_t{-1}, int64_t{1797588000000}}) {
        SCOPED_TRACE(date0);
        LiveWindow w;
        w.update(reading(0, 4, date0), 0);
        w.update(reading(14, 4, date0), 14 * kSecond);
        EXPECT_DOUBLE_EQ(w.start(), 14.0);
        EXPECT_DOUBLE_EQ(w.demuxer_position(15.5), 5.5);
        EXPECT_EQ(w.date_ms(15.5), date0 < 0 ? -1 : date0 + 15500);
        EXPECT_FALSE(w.opened("http://h/14.ts"));
        EXPECT_FALSE(w.opened("http://h/15.ts"));
        EXPECT_TRUE(w.opened("http://h/17.ts"));
    }
}

}  // namespace
}  // namespace zorb
