// The clean-up of subtitle text (engine/text/subtitle_text.cc, built into the tests).
#include <string>

#include <gtest/gtest.h>

#include "text/subtitle_text.h"

namespace zorb_test {
namespace {

// An event has eight comma-separated fields before its text, so the text starts after the eighth
// comma and later commas belong to it.
struct PlainCase {
    const char *name;
    const char *event;
    const char *plain;
};

class PlainText : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainText, KeepsOnlyTheText) {
    EXPECT_EQ(zorb::plain_text_from_ass_event(GetParam().event), GetParam().plain);
}

// A doubled backslash is a single one in the event, while \n in the expected text is a real
// newline. Braces count as a tag only with a backslash inside, and "<" followed by a space stays
// text.
INSTANTIATE_TEST_SUITE_P(
    Events, PlainText,
    ::testing::Values(PlainCase{"override_tags", "0,0,Default,,0,0,0,,{\\i1}a{\\i0} {\\pos(1,2)\\b1}b", "a b"},
                      PlainCase{"line_breaks", "0,0,Default,,0,0,0,,one\\Ntwo\\nthree", "one\ntwo\nthree"},
                      PlainCase{"hard_space", "0,0,Default,,0,0,0,,a\\hb", "a b"},
                      PlainCase{"commas_in_text", "0,0,Default,,0,0,0,,a, b, c", "a, b, c"},
                      PlainCase{"html_tags", "0,0,Default,,0,0,0,,<i>a</i> <font color=\"red\">b</font>", "a b"},
                      PlainCase{"less_than_is_text", "0,0,Default,,0,0,0,,a < b > c", "a < b > c"},
                      PlainCase{"brace_is_text", "0,0,Default,,0,0,0,,{not a tag}", "{not a tag}"},
                      PlainCase{"blank_lines_trimmed", "0,0,Default,,0,0,0,,\\Ntext\\N", "text"},
                      PlainCase{"only_tags", "0,0,Default,,0,0,0,,{\\an8}", ""}),
    [](const ::testing::TestParamInfo<PlainCase> &info) { return std::string(info.param.name); });

// The name becomes part of the gtest name, so it must be unique and hold only letters, digits and
// underscores.
struct Utf8Case {
    const char *name;
    std::string bytes;
    bool valid;
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, IsRecognised) { EXPECT_EQ(zorb::is_utf8(GetParam().bytes), GetParam().valid); }

// The invalid cases each break a different rule: c0 af spells "/" (0x2f) in two bytes where one is
// enough, ed a0 80 gives U+D800, a surrogate, e2 promises three bytes but only two are there, and
// f4 90 80 80 gives 0x110000, one past the last code point.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8,
    ::testing::Values(Utf8Case{"ascii", "plain", true}, Utf8Case{"two_bytes", "\xc3\xa9", true},
                      Utf8Case{"four_bytes", "\xf0\x9f\x98\x80", true},
                      Utf8Case{"latin1_e_acute", "caf\xe9", false},
                      Utf8Case{"overlong_slash", "\xc0\xaf", false},
                      Utf8Case{"surrogate", "\xed\xa0\x80", false},
                      Utf8Case{"cut_short", "\xe2\x82", false},
                      Utf8Case{"beyond_unicode", "\xf4\x90\x80\x80", false}),
    [](const ::testing::TestParamInfo<Utf8Case> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorb_test
