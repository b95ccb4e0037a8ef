/*
 * Cleans SEI bytes to plain ASCII and repairs UTF-8 text before either goes to JS. Both functions
 * build a std::string and end in HeapCopy, whose malloc'ed result outlives that string and is
 * released with free.
 */
#include "proxy/message_text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zorb {

namespace {

char *HeapCopy(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

bool IsContinuation(unsigned char byte)
{
    // Continuation bytes have the form 10xxxxxx. The terminating zero does not match, so loops
    // built on this test stop at the end of the text.
    return (byte & 0xC0) == 0x80;
}

// Length of the well-formed sequence starting at `s`, or 0 when it is
// ill-formed (the lead byte is then replaced and decoding resumes after it).
size_t WellFormedLength(const unsigned char *s)
{
    unsigned char lead = s[0];
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    uint32_t codePoint = 0;
    uint32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        // A stray continuation byte or a lead of 0xF8 and above ends here.
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if (!IsContinuation(s[i])) {
            return 0;
        }
        codePoint = (codePoint << 6) | (s[i] & 0x3F);
    }
    bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // The minimum catches overlong forms: C1 81 decodes to 0x41, which is below 0x80 and belongs
    // in one byte.
    if (codePoint < minimum || surrogate || codePoint > 0x10FFFF) {
        return 0;
    }
    return length;
}

}  // namespace

char *CleanSeiText(const unsigned char *payload, int length)
{
    std::string text;
    if (payload != nullptr && length > 0) {
        text.reserve(static_cast<size_t>(length));
        for (int i = 0; i < length && payload[i] != 0; ++i) {
            unsigned char byte = payload[i];
            if (byte == '\r' || byte == '\n') {
                // CR LF counts as one break, so "a\r\n\nb" becomes "a b": the pair adds a blank
                // and the second LF finds it there.
                if (byte == '\r' && i + 1 < length && payload[i + 1] == '\n') {
                    ++i;
                }
                if (text.empty() || text.back() != ' ') {
                    text += ' ';
                }
            } else if (byte >= 0x20 && byte <= 0x7E) {
                text += static_cast<char>(byte);
            }
        }
    }
    return HeapCopy(text);
}

char *RepairUtf8(const char *text)
{
    static const char kReplacement[] = "\xEF\xBF\xBD";
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    std::string out;
    out.reserve(std::strlen(text));
    while (*s != 0) {
        size_t length = WellFormedLength(s);
        if (length == 0) {
            out += kReplacement;
            ++s;
            // The rest of the broken sequence goes with its lead, so E2 82 41 gives one U+FFFD
            // followed by "A", not two replacements.
            while (IsContinuation(*s)) {
                ++s;
            }
            continue;
        }
        out.append(reinterpret_cast<const char *>(s), length);
        s += length;
    }
    return HeapCopy(out);
}

}  // namespace zorb
