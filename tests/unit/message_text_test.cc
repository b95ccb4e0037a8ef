/*
 * Checks two text cleaners: CleanSeiText turns a counted byte payload into printable ASCII without
 * line breaks, and RepairUtf8 keeps valid UTF-8 while replacing broken sequences. Both return a C
 * string that Take copies and frees, so a result goes through Take once and is not used again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "proxy/message_text.h"

namespace {

std::string Take(char *text)
{
    std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    // The returned string is built before owned is destroyed, so the copy is complete when free
    // runs. The text must not be null.
    return owned.get();
}

std::string Sei(const std::string &payload, int length)
{
    return Take(zorb::CleanSeiText(reinterpret_cast<const unsigned char *>(payload.data()), length));
}

}  // namespace

TEST(SeiText, FoldsLineBreaksAndDropsWhatIsNotPrintableAscii)
{
    struct Case {
        std::string payload;
        int length;
        std::string expected;
    };
    // A run of breaks folds into one space, and a break after a blank adds none, while two typed
    // blanks both stay. A zero byte ends the text even inside the given length. The literal is
    // split after \x01 because the d would otherwise be read as another hex digit.
    const Case cases[] = {
        {std::string("a\r\nb\n\nc\x01" "d", 9), 9, "a b cd"},
        {"\nstart", 6, " start"},
        {"two  blanks", 11, "two  blanks"},
        {std::string("cut\0here", 8), 8, "cut"},
        {"caf\xC3\xA9!", 6, "caf!"},
        {"a\rb", 3, "a b"},
        {"a \nb", 4, "a b"},
        {"longer than told", 6, "longer"},
        {"", 0, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Sei(c.payload, c.length), c.expected) << c.payload;
    }
}

TEST(SeiText, NoPayloadOrANegativeLengthGivesTheEmptyText)
{
    EXPECT_EQ(Take(zorb::CleanSeiText(nullptr, 5)), "");
    EXPECT_EQ(Sei("abc", -1), "");
}

TEST(Utf8Repair, KeepsWellFormedTextAndReplacesEachBadSequence)
{
    const std::string kBad = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    };
    // A bad sequence costs one mark however many bytes it has: two stray continuation bytes still
    // give a single kBad, and the z behind them survives.
    const Case cases[] = {
        {"plain", "plain"},
        {"\xEF\xBB\xBFh\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x8E\xAC", "\xEF\xBB\xBFh\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x8E\xAC"},
        {"a\xC0\xAFz", "a" + kBad + "z"},                 // overlong '/'
        {"a\xED\xA0\x80z", "a" + kBad + "z"},             // surrogate
        {"a\xF4\x90\x80\x80z", "a" + kBad + "z"},         // above U+10FFFF
        {"a\xE2\x82", "a" + kBad},                        // truncated at the end
        {"a\xE2\x82z", "a" + kBad + "z"},                 // truncated in the middle
        {"a\x80\x80z", "a" + kBad + "z"},                 // stray continuation bytes
        {"\xFF", kBad},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Take(zorb::RepairUtf8(c.in.c_str())), c.out) << c.in;
    }
}
