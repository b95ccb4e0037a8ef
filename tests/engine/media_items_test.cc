// Media items: the playlist, switching between items and moving on at the end.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_harness.h"

namespace zorb_test {
namespace {

// The codes of the item sequence, without the frame and buffering messages.
std::vector<int> item_codes(Recorder &rec) {
    std::vector<int> out;
    for (int c : rec.codes())
        if (c == FFP_MSG_MEDIA_CHANGE_START || c == FFP_MSG_MEDIA_CHANGE_END || c == FFP_MSG_OPEN_INPUT ||
            c == FFP_MSG_FIND_STREAM_INFO || c == FFP_MSG_COMPONENT_OPEN || c == FFP_MSG_PREPARED ||
            c == FFP_MSG_COMPLETED || c == FFP_MSG_ERROR)
            out.push_back(c);
    return out;
}

std::vector<int> args_of(Recorder &rec, int what) {
    std::vector<int> out;
    for (const Msg &m : rec.all())
        if (m.what == what)
            out.push_back(m.arg1);
    return out;
}

const std::vector<int> kItemPrepared = {FFP_MSG_MEDIA_CHANGE_START, FFP_MSG_OPEN_INPUT, FFP_MSG_FIND_STREAM_INFO,
                                        FFP_MSG_COMPONENT_OPEN, FFP_MSG_PREPARED, FFP_MSG_MEDIA_CHANGE_END};

TEST(MediaItems, ListTheUrlsInOrderWithNoItemCurrent) {
    TestPlayer p;
    const std::string a = media("video.mp4"), b = media("audio.m4a");
    ASSERT_EQ(ijkmp_adapt_media_control_add(p.mp(), a.c_str()), 0);
    ASSERT_EQ(ijkmp_adapt_media_control_add(p.mp(), b.c_str()), 0);
    EXPECT_EQ(ijkmp_adapt_media_control_get_medias_count(p.mp()), 2);
    EXPECT_EQ(ijkmp_adapt_media_control_index(p.mp()), -1);
    char **info = ijkmp_adapt_media_control_get_medias_info(p.mp());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(info[0]), a);
    EXPECT_EQ(std::string(info[1]), b);
    ijkmp_adapt_media_control_reset(p.mp());
    EXPECT_EQ(ijkmp_adapt_media_control_get_medias_count(p.mp()), 0);
    EXPECT_EQ(ijkmp_adapt_media_control_get_medias_info(p.mp()), nullptr);
    EXPECT_LT(ijkmp_adapt_media_control_add(p.mp(), ""), 0);
}

class BadItemIndex : public ::testing::TestWithParam<int> {};

TEST_P(BadItemIndex, IsRefusedAndChangesNothing) {
    TestPlayer p;
    ASSERT_EQ(ijkmp_adapt_media_control_add(p.mp(), media("video.mp4").c_str()), 0);
    EXPECT_LT(ijkmp_adapt_media_control_select(p.mp(), GetParam()), 0);
    EXPECT_EQ(ijkmp_adapt_media_control_index(p.mp()), -1);
    EXPECT_LT(ijkmp_start(p.mp()), 0);  // still idle: nothing was prepared
    EXPECT_TRUE(item_codes(p.rec()).empty());
}

INSTANTIATE_TEST_SUITE_P(Indexes, BadItemIndex, ::testing::Values(-1, 1, 100));

TEST(MediaItems, PlayOneAfterAnotherAndCompleteAfterTheLast) {
    TestPlayer p;
    p.option("untimed", int64_t{1});
    for (const char *name : {"video.mp4", "audio.m4a", "av.mp4"})
        ASSERT_EQ(ijkmp_adapt_media_control_add(p.mp(), media(name).c_str()), 0);
    ASSERT_EQ(ijkmp_adapt_media_control_select(p.mp(), 0), 0);
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    std::vector<int> expected;
    for (int i = 0; i < 3; i++)
        expected.insert(expected.end(), kItemPrepared.begin(), kItemPrepared.end());
    expected.push_back(FFP_MSG_COMPLETED);
    EXPECT_EQ(item_codes(p.rec()), expected);
    EXPECT_EQ(args_of(p.rec(), FFP_MSG_MEDIA_CHANGE_START), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(args_of(p.rec(), FFP_MSG_MEDIA_CHANGE_END), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ijkmp_adapt_media_control_index(p.mp()), 2);
    EXPECT_FALSE(ijkmp_is_playing(p.mp()));
}

TEST(MediaItems, SelectSwitchesAwayFromThePlayingItem) {
    TestPlayer p;
    for (const char *name : {"long.mp4", "audio.m4a", "video.mp4"})
        ASSERT_EQ(ijkmp_adapt_media_control_add(p.mp(), media(name).c_str()), 0);
    ASSERT_EQ(ijkmp_adapt_media_control_select(p.mp(), 0), 0);
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_MEDIA_CHANGE_END));
    const size_t mark = p.rec().size();
    ASSERT_EQ(ijkmp_adapt_media_control_select(p.mp(), 2), 0);
    EXPECT_EQ(ijkmp_adapt_media_control_index(p.mp()), 2);
    auto start = p.rec().wait_for(FFP_MSG_MEDIA_CHANGE_START, mark);
    auto end = p.rec().wait_for(FFP_MSG_MEDIA_CHANGE_END, mark);
    ASSERT_TRUE(start && end);
    EXPECT_EQ(start->arg1, 2);
    EXPECT_EQ(end->arg1, 2);
    // The last item plays to its end: completion, no move to another item.
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED, mark));
    EXPECT_EQ(args_of(p.rec(), FFP_MSG_MEDIA_CHANGE_START), (std::vector<int>{0, 2}));
    EXPECT_EQ(args_of(p.rec(), FFP_MSG_COMPLETED).size(), 1u);
}

TEST(MediaItems, ASourceOfItsOwnLeavesTheItems) {
    TestPlayer p;
    for (const char *name : {"long.mp4", "audio.m4a"})
        ASSERT_EQ(ijkmp_adapt_media_control_add(p.mp(), media(name).c_str()), 0);
    ASSERT_EQ(ijkmp_adapt_media_control_select(p.mp(), 0), 0);
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_MEDIA_CHANGE_END));
    const size_t mark = p.rec().size();
    p.open(media("video.mp4"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED, mark));
    EXPECT_EQ(ijkmp_adapt_media_control_index(p.mp()), -1);
    EXPECT_EQ(args_of(p.rec(), FFP_MSG_MEDIA_CHANGE_START), (std::vector<int>{0}));
}

}  // namespace
}  // namespace zorb_test
