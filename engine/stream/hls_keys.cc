/*
 * Decodes a hexadecimal key text into bytes in a local copy, which reaches the caller only once
 * the whole text has passed.
 */
#include "stream/hls_keys.h"

#include "base/ffmpeg.h"

namespace zorb {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

bool parse_hls_key(const char *text, HlsKey *key) {
    if (!text)
        return false;
    HlsKey parsed{};
    for (size_t i = 0; i < 2 * parsed.size(); i++) {
        const int v = hex_value(text[i]);  // stops at the terminator of a short text
        if (v < 0)
            return false;
        // The first digit of a pair ends up in the high half: "a7" gives 0x0a, then 0xa7.
        parsed[i / 2] = static_cast<uint8_t>(parsed[i / 2] << 4 | v);
    }
    if (text[2 * parsed.size()] != '\0')
        return false;
    *key = parsed;
    return true;
}

}  // namespace zorb
