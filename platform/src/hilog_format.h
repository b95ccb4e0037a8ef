// Turns a HiLog format and its arguments into the text of one log line.
#ifndef ZORB_PLATFORM_HILOG_FORMAT_H
#define ZORB_PLATFORM_HILOG_FORMAT_H

#include <cstdarg>
#include <optional>
#include <string>

namespace zorb::platform {

// Formats like printf, except that each conversion is shown only when it is
// marked "{public}"; any other is replaced by "<private>" (its argument is
// still consumed). Returns nullopt for a format printf would reject and for
// %n, which would let a log call write to memory. Pure; reads `args` through
// its own copy, so the caller still owns and ends it.
std::optional<std::string> FormatHiLog(const char *format, va_list args);

}  // namespace zorb::platform

#endif
