/*
 * Checks the NapiUtil parsers against partial, malformed and out-of-range text. The integer
 * parsers read a leading number and ignore what follows, the float parser also reports whether the
 * text was usable, and the bool parser accepts a single exact spelling.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "util/napi_util.h"

TEST(StringToInt, ReadsTheLeadingDecimalNumberLikeAtoi)
{
    struct Case {
        const char *text;
        int expected;
    };
    // Values beyond 32 bits wrap: 5000000000 - 4294967296 = 705032704, and 4294967295 has all low
    // 32 bits set, which reads as -1.
    const Case cases[] = {
        {"12abc", 12},        {"  -7", -7},           {"abc", 0},           {"", 0},
        {"1.9", 1},           {"+5", 5},              {"1500", 1500},       {"-2147483648", INT32_MIN},
        {"4294967295", -1},   {"5000000000", 705032704},
        // Beyond 64 bits the number saturates, then keeps its low 32 bits.
        {"99999999999999999999", -1}, {"-99999999999999999999", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NapiUtil::StringToInt(c.text), c.expected) << c.text;
    }
}

TEST(StringToLong, SaturatesAt64Bits)
{
    EXPECT_EQ(NapiUtil::StringToLong("5000000000"), 5000000000L);
    EXPECT_EQ(NapiUtil::StringToLong("99999999999999999999"), INT64_MAX);
    EXPECT_EQ(NapiUtil::StringToLong("-99999999999999999999"), INT64_MIN);
    EXPECT_EQ(NapiUtil::StringToLong(" 42 "), 42);
}

TEST(StringToFloat, ReadsTheLeadingNumberOrRefusesTheText)
{
    struct Case {
        const char *text;
        bool valid;
        float expected;
    };
    // In " -2.5e1x" the exponent counts and the x is ignored, giving -25. 1e39 is above the
    // largest float, about 3.4e38, and is refused instead of becoming infinity.
    const Case cases[] = {
        {"0.5", true, 0.5f},   {"1", true, 1.0f},        {" -2.5e1x", true, -25.0f}, {"0x10", true, 16.0f},
        {"abc", false, 0.0f},  {"", false, 0.0f},        {"1e39", false, 0.0f},      {"-1e39", false, 0.0f},
    };
    for (const Case &c : cases) {
        // The odd start value makes a parser that reports success without writing its result fail
        // the comparison.
        float value = 123.0f;
        EXPECT_EQ(NapiUtil::ParseFloat(c.text, value), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(value, c.expected) << c.text;
        }
        EXPECT_EQ(NapiUtil::StringToFloat(c.text), c.expected) << c.text;
    }
    // These stay out of the table because NaN never compares equal, even to itself. Spelled-out
    // infinity is accepted, unlike an overflowing number.
    EXPECT_TRUE(std::isinf(NapiUtil::StringToFloat("inf")));
    EXPECT_TRUE(std::isnan(NapiUtil::StringToFloat("nan")));
}

TEST(StringToBool, TrueOnlyForTheExactWord)
{
    EXPECT_TRUE(NapiUtil::StringToBool("true"));
    for (const char *text : {"TRUE", "True", "1", "yes", "", "true ", " true", "truex"}) {
        EXPECT_FALSE(NapiUtil::StringToBool(text)) << '"' << text << '"';
    }
}
