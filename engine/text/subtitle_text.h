// Subtitle text as the app shows it: plain UTF-8 without formatting.
#pragma once

#include <string>
#include <string_view>

namespace zorb {

// The text of one ASS event as FFmpeg's text subtitle decoders give it
// ("ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text"), made
// plain: override blocks {...} and HTML-like tags removed, \N and \n as line
// breaks, \h as a space, no leading or trailing blank lines.
std::string plain_text_from_ass_event(std::string_view event);

// The same clean-up for text that is not wrapped in an ASS event.
std::string plain_text(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_utf8(std::string_view text);

}  // namespace zorb
