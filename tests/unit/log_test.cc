/*
 * Checks the log functions by making a call, draining the captured lines and comparing level, tag
 * and text. The switch g_ohos_log_on is global, so the fixture turns it on and drains leftovers
 * before a test, then turns it off again. The test for the off state does its own setup outside
 * the fixture.
 */
#include <gtest/gtest.h>

#include <string>

#include "hilog_capture.h"
#include "util/log.h"

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_ohos_log_on = 1;
        TakeLogLines();
    }
    void TearDown() override { g_ohos_log_on = 0; }
};

}  // namespace

TEST(LogSwitch, OffWritesNothing)
{
    g_ohos_log_on = 0;
    TakeLogLines();
    __ohos_log_print(0, ZORB_LOG_TAG, "hello %d", 1);
    EXPECT_TRUE(TakeLogLines().empty());
}

TEST_F(LogTest, MapsCallerLevelsOntoHiLogLevels)
{
    // Levels 0 to 4 each have their own target. Anything outside that range, negative values
    // included, gets the same 4 as level 0.
    const struct {
        int level;
        int hilog;
    } cases[] = {{0, 4}, {1, 3}, {2, 5}, {3, 6}, {4, 7}, {5, 4}, {100, 4}, {-1, 4}, {INT32_MIN, 4}};
    for (const auto &c : cases) {
        __ohos_log_print(c.level, ZORB_LOG_TAG, "level %d", c.level);
        auto lines = TakeLogLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, c.hilog) << c.level;
        EXPECT_EQ(lines[0].tag, "ZorbPlayer");
        EXPECT_EQ(lines[0].text, "level " + std::to_string(c.level));
    }
}

TEST_F(LogTest, CutsLongLinesTo4095Bytes)
{
    std::string text(5000, 'x');
    __ohos_log_print(0, ZORB_LOG_TAG, "%s", text.c_str());
    auto lines = TakeLogLines();
    // The excess 905 bytes are dropped, not carried into a second line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, std::string(4095, 'x'));
}

TEST_F(LogTest, ArgumentsThatLookLikePrivacyFormsArePrintedAsTheyAre)
{
    // The marker text is an argument here, not the format, so it must come through without being
    // interpreted.
    __ohos_log_print(0, ZORB_LOG_TAG, "%s", "%{private}s %d");
    EXPECT_EQ(TakeLogLines().at(0).text, "%{private}s %d");
}

TEST_F(LogTest, DebugVariantPrefixesFileAndLine)
{
    __ohos_log_print_debug(2, ZORB_LOG_TAG, "player.cc", 42, "seek %d", 7);
    auto lines = TakeLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 5);
    EXPECT_EQ(lines[0].text, "player.cc:42 seek 7");
}
