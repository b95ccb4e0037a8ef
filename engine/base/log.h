// The engine's logging: every line goes through av_log with the engine's own
// AVClass, so a log bridge shows it as "[zorbplayer @ 0x...]". Loading the
// engine replaces FFmpeg's default logger (stderr) with one that drops every
// line: nothing is written until the application installs its own callback.
#pragma once

#include <string>

#include "base/ffmpeg.h"

namespace zorb {

// The av_log context of one player. Immutable after construction; any thread.
struct LogContext {
    const AVClass *av_class;
    LogContext();
};

// FFmpeg's text for an error code (av_err2str is C only).
std::string err_text(int code);

// `url` with any user:password@ part removed, for log lines.
std::string redact_url(const std::string &url);

}  // namespace zorb
