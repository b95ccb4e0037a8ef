// The local AES-128 key of HLS playback.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zorb {

using HlsKey = std::array<uint8_t, 16>;

// Exactly 32 hexadecimal digits; false (and `key` untouched) otherwise.
bool parse_hls_key(const char *text, HlsKey *key);

// A data: URL whose content is the key, for answering the playlist's key
// URI from memory. It is never logged: it holds the key.
std::string key_data_url(const HlsKey &key);

}  // namespace zorb
