// The bearer token every HTTP request of a player carries.
#pragma once

#include <string>

#include "core/ffmpeg.h"

namespace zorb {

// A token that fits in one header line: visible ASCII only, so that it can
// never end the header and smuggle others in.
bool usable_token(const char *token);

// Adds "Authorization: Bearer <token>" to the "headers" format option,
// after any headers the caller set. The http protocol hands the option on
// to the requests the HLS demuxer makes for playlists, segments and keys.
void add_bearer_header(AVDictionary **format_options, const std::string &token);

}  // namespace zorb
