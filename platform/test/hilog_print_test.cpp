// OH_LOG_Print as a module sees it: what reaches the log for a format and
// its arguments.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "hilog/log.h"
#include "host_api.h"

namespace {

// A logged line with its own copies of the strings, so it can be inspected after the visit that
// delivered it has ended.
struct Line {
    int level;
    unsigned int domain;
    std::string tag;
    std::string text;
};

std::vector<Line> TakeLines()
{
    std::vector<Line> lines;
    // The visitor is a plain C function pointer, so the lambda can capture nothing and reaches the
    // vector through the context argument.
    zorb_hilog_take(
        [](void *context, const ZorbLogLine *line) {
            static_cast<std::vector<Line> *>(context)->push_back({line->level, line->domain, line->tag, line->text});
        },
        &lines);
    return lines;
}

// The text of the one line a call logged, or nullopt when it logged none.
template <typename... Args>
std::optional<std::string> Logged(const char *format, Args... args)
{
    // The arguments pass through C varargs, so each must already have the type its conversion
    // reads; the compiler converts nothing to fit the format.
    OH_LOG_Print(LOG_APP, LOG_INFO, 0xD00, "Test", format, args...);
    std::vector<Line> lines = TakeLines();
    if (lines.empty()) {
        return std::nullopt;
    }
    EXPECT_EQ(lines.size(), 1u);
    return lines.front().text;
}

struct Case {
    const char *format;
    const char *expected;
};

class HiLogPrint : public ::testing::Test {
protected:
    // Clears lines logged before the test, which Logged would otherwise count as its own.
    void SetUp() override { TakeLines(); }
};

TEST_F(HiLogPrint, FormatsAnIntegerByFlagWidthAndPrivacy)
{
    // Every case formats 42, which is 2a in hex, 52 in octal and the character * in ASCII. The
    // trailing bar makes padding on the right visible. A conversion without a privacy word is
    // private, and its width is ignored: %5d gives a bare <private>.
    const Case cases[] = {
        {"%{public}d", "42"},     {"%{public}5d", "   42"},  {"%{public}-5d|", "42   |"},
        {"%{public}05d", "00042"}, {"%{public}+d", "+42"},    {"%{public}x", "2a"},
        {"%{public}#X", "0X2A"},   {"%{public}o", "52"},      {"%{public}c", "*"},
        {"%{public}hhu", "42"},    {"[%{public}3i]", "[ 42]"}, {"%d", "<private>"},
        {"%{private}d", "<private>"}, {"%5d", "<private>"},   {"n=%{private}x.", "n=<private>."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Logged(c.format, 42), c.expected);
    }
}

TEST_F(HiLogPrint, FormatsAStringByWidthPrecisionAndPrivacy)
{
    // Width pads and precision cuts, so .2 keeps "zo" while 6 puts two spaces before "zorb". As
    // with numbers, no privacy word means private.
    const Case cases[] = {
        {"%{public}s", "zorb"},     {"%{public}.2s", "zo"},      {"%{public}6s", "  zorb"},
        {"%{public}-6s|", "zorb  |"}, {"%s", "<private>"},        {"%{private}s", "<private>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Logged(c.format, "zorb"), c.expected);
    }
}

TEST_F(HiLogPrint, FormatsAFloatingPointNumber)
{
    const Case cases[] = {
        {"%{public}f", "2.500000"}, {"%{public}.1f", "2.5"},         {"%{public}8.3f", "   2.500"},
        {"%{public}e", "2.500000e+00"}, {"%{public}g", "2.5"},       {"%{public}lf", "2.500000"},
        {"%f", "<private>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Logged(c.format, 2.5), c.expected);
    }
}

TEST_F(HiLogPrint, ReadsEachArgumentWithTheTypeItsLengthModifierNames)
{
    // The 7 that follows is the real check: if the first argument were read with the wrong size,
    // the next one could come out wrong. The value 1 << 40 also does not fit in 32 bits, so a cut
    // would show.
    EXPECT_EQ(Logged("%{public}lld %{public}d", 1LL << 40, 7), "1099511627776 7");
    EXPECT_EQ(Logged("%{public}zu %{public}d", static_cast<size_t>(9), 7), "9 7");
    EXPECT_EQ(Logged("%{public}ld %{public}d", -5L, 7), "-5 7");
    EXPECT_EQ(Logged("%{public}.1Lf %{public}d", 1.5L, 7), "1.5 7");
    // The spelling of a null pointer as (nil) is that of glibc's printf.
    EXPECT_EQ(Logged("%{public}p", static_cast<void *>(nullptr)), "(nil)");
}

TEST_F(HiLogPrint, PrivateConversionsStillConsumeTheirArguments)
{
    // Hiding a value must not skip reading it: if the 5 were left in place, the last %s would take
    // it for a string pointer.
    EXPECT_EQ(Logged("%{public}s %d %{public}s", "a", 5, "b"), "a <private> b");
    EXPECT_EQ(Logged("%lld %{public}d", 1LL << 40, 7), "<private> 7");
    // A star precision takes an argument too, so both the 2 and the string have to be consumed
    // before the 7 is reached.
    EXPECT_EQ(Logged("%.*s %{public}d", 2, "zorb", 7), "<private> 7");
    EXPECT_EQ(Logged("%p %{public}s", static_cast<void *>(nullptr), "x"), "<private> x");
}

TEST_F(HiLogPrint, TakesStarWidthAndPrecisionFromTheArguments)
{
    EXPECT_EQ(Logged("%{public}*d|", 4, 7), "   7|");
    // As in printf, a negative star width means left alignment in that width, so the padding moves
    // behind the 7.
    EXPECT_EQ(Logged("%{public}*d|", -4, 7), "7   |");
    EXPECT_EQ(Logged("%{public}.*s", 2, "zorb"), "zo");
    // A negative star precision counts as none given, so the whole string is printed.
    EXPECT_EQ(Logged("%{public}.*s", -1, "zorb"), "zorb");
}

TEST_F(HiLogPrint, PrintsADoublePercentAsOne)
{
    EXPECT_EQ(Logged("100%%"), "100%");
    EXPECT_EQ(Logged("%{public}d%%", 5), "5%");
}

TEST_F(HiLogPrint, RefusesAnUnusableFormatAndLogsNothing)
{
    // Each format breaks one rule: a conversion that writes to memory, an unknown privacy word, an
    // unclosed brace, a percent with nothing after it, an unknown conversion, a length modifier
    // that does not fit its conversion, or a privacy word on a literal percent.
    const char *const formats[] = {"%n", "%{secret}d", "%{public", "%", "abc %", "%y", "%Ld", "%hs", "%{public}%"};
    for (const char *format : formats) {
        SCOPED_TRACE(format);
        int dummy = 0;
        // Passing a real address means that a %n wrongly let through would write into dummy and
        // not through a stray pointer.
        EXPECT_EQ(OH_LOG_Print(LOG_APP, LOG_INFO, 1, "Test", format, &dummy), -1);
        EXPECT_TRUE(TakeLines().empty());
    }
}

TEST_F(HiLogPrint, RefusesAnUnknownLevelOrTypeOrAMissingTagOrFormat)
{
    // The casts produce values that no accepted level or type has. Nothing is taken from the log
    // until all five calls are done, so the one check at the end covers them all.
    EXPECT_EQ(OH_LOG_Print(LOG_APP, static_cast<LogLevel>(2), 1, "Test", "x"), -1);
    EXPECT_EQ(OH_LOG_Print(LOG_APP, static_cast<LogLevel>(8), 1, "Test", "x"), -1);
    EXPECT_EQ(OH_LOG_Print(static_cast<LogType>(3), LOG_INFO, 1, "Test", "x"), -1);
    EXPECT_EQ(OH_LOG_Print(LOG_APP, LOG_INFO, 1, nullptr, "x"), -1);
    EXPECT_EQ(OH_LOG_Print(LOG_APP, LOG_INFO, 1, "Test", nullptr), -1);
    EXPECT_TRUE(TakeLines().empty());
}

TEST_F(HiLogPrint, KeepsLevelDomainAndTagAndReturnsTheTextsLength)
{
    // The result counts the formatted text alone, without the tag or domain: 5 for "hello".
    EXPECT_EQ(OH_LOG_Print(LOG_APP, LOG_WARN, 0xD0015, "Player", "%{public}s", "hello"), 5);
    EXPECT_EQ(OH_LOG_Print(LOG_APP, LOG_FATAL, 7, "Engine", "bye"), 3);
    std::vector<Line> lines = TakeLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, LOG_WARN);
    EXPECT_EQ(lines[0].domain, 0xD0015u);
    EXPECT_EQ(lines[0].tag, "Player");
    EXPECT_EQ(lines[0].text, "hello");
    EXPECT_EQ(lines[1].level, LOG_FATAL);
    EXPECT_EQ(lines[1].tag, "Engine");
}

TEST_F(HiLogPrint, CutsALongLineBeforeACharacterThatWouldNotFit)
{
    // With 4095 letters and a two-byte character the text is 4097 bytes. A cut at 4096 would leave
    // half of that character, so it is dropped whole, and the length returned is that of the
    // shortened text, 4095.
    std::string text(4095, 'a');
    text += "\xC3\xA9";  // two bytes, straddling the 4096-byte limit
    EXPECT_EQ(OH_LOG_Print(LOG_APP, LOG_INFO, 1, "Test", "%{public}s", text.c_str()), 4095);
    EXPECT_EQ(TakeLines().at(0).text, std::string(4095, 'a'));
}

}  // namespace
