/*
 * Reduces subtitle markup to plain text and checks byte strings for well-formed UTF-8. An ASS
 * event first loses its leading fields, and the rest goes through the same single forward pass as
 * bare text, which copies, replaces or skips bytes and trims the result at the end. The UTF-8
 * check stands apart from this, and nothing here keeps state between calls.
 */
#include "text/subtitle_text.h"

#include <cctype>

namespace zorb {
namespace {

constexpr int kAssEventFieldsBeforeText = 8;

// A tag like <i>, </font> or <font color="red">: a letter or '/' after '<'
// and a closing '>'. Anything else ("a < b") is text.
size_t html_tag_end(std::string_view s, size_t at) {
    if (at + 1 >= s.size() || !(s[at + 1] == '/' || std::isalpha(static_cast<unsigned char>(s[at + 1]))))
        return std::string_view::npos;
    size_t end = s.find('>', at);
    // A second '<' before the '>' makes the first one text: in "<b <i>" the first '<' is kept and
    // "<i>" is removed.
    if (end == std::string_view::npos || s.find('<', at + 1) < end)
        return std::string_view::npos;
    return end;
}

// Strips spaces as well as line breaks from both ends; text made of nothing else becomes empty.
std::string trim_lines(std::string s) {
    size_t first = s.find_first_not_of(" \n");
    if (first == std::string::npos)
        return std::string();
    size_t last = s.find_last_not_of(" \n");
    return s.substr(first, last - first + 1);
}

}  // namespace

std::string plain_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        if (c == '{') {
            size_t end = text.find('}', i);
            // Only override blocks ({\b1}); a lone brace is text.
            if (end != std::string_view::npos && i + 1 < text.size() && text[i + 1] == '\\') {
                i = end;
                continue;
            }
        } else if (c == '<') {
            size_t end = html_tag_end(text, i);
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        } else if (c == '\\' && i + 1 < text.size()) {
            // An unknown escape falls through: the backslash is copied and the next character is
            // handled in its own round.
            const char n = text[i + 1];
            if (n == 'N' || n == 'n') {
                out += '\n';
                i++;
                continue;
            }
            if (n == 'h') {
                out += ' ';
                i++;
                continue;
            }
        } else if (c == '\r') {
            continue;
        }
        out += c;
    }
    return trim_lines(std::move(out));
}

std::string plain_text_from_ass_event(std::string_view event) {
    size_t at = 0;
    // Commas are counted from the front because the text may hold some itself:
    // "0,0,Default,,0,0,0,,Hi, you" leaves "Hi, you" after the eighth.
    for (int field = 0; field < kAssEventFieldsBeforeText; field++) {
        size_t comma = event.find(',', at);
        if (comma == std::string_view::npos)
            return plain_text(event);
        at = comma + 1;
    }
    return plain_text(event.substr(at));
}

bool is_utf8(std::string_view text) {
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            i++;
            continue;
        }
        int len;
        // The smallest code point that needs this length; a lower result is an overlong form, as
        // C0 80 gives 0, below 0x80.
        unsigned min;
        unsigned cp;
        if ((c & 0xe0) == 0xc0) {
            len = 2, min = 0x80, cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            len = 3, min = 0x800, cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            len = 4, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (int k = 1; k < len; k++) {
            if ((s[i + k] & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
            cp = cp << 6 | (s[i + k] & 0x3f);
        }
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += len;
    }
    return true;
}

}  // namespace zorb
