// Asks a server where a request is redirected, without following it.
#pragma once

#include <string>

#include "base/ffmpeg.h"

namespace zorb {

// Sends "GET `url`" with `headers` (lines ending in CRLF) over a connection
// of its own and reads the response head only. FFmpeg's http protocol
// follows redirects by itself and resends every header to the new host;
// requests that carry the token are therefore opened with redirects
// refused, and this tells where the refused redirect leads.
//
// 1 and the absolute target in *location for a redirect, 0 for any other
// answer, a negative code when no answer came. `connection_options`
// (timeouts) are applied to the connection; `interrupt` ends waits.
int probe_redirect(const std::string &url, const std::string &headers, const AVIOInterruptCB *interrupt,
                   const AVDictionary *connection_options, std::string *location);

}  // namespace zorb
