// Stream titles of HTTP streams that interleave ICY metadata blocks.
#pragma once

#include <string>

namespace zorb {

// The StreamTitle of a metadata block such as "StreamTitle='A - B';StreamUrl='';",
// as UTF-8 (blocks in Latin-1 are converted); false when the block has none.
bool icy_stream_title(const std::string &block, std::string *title);

}  // namespace zorb
