// The local AES-128 key of HLS playback.
#pragma once

#include <array>
#include <cstdint>

namespace zorb {

using HlsKey = std::array<uint8_t, 16>;

// Exactly 32 hexadecimal digits; false (and `key` untouched) otherwise.
bool parse_hls_key(const char *text, HlsKey *key);

}  // namespace zorb
