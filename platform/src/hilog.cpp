/*
 * Carries a log call from its printf-style arguments to the process-wide buffer, and lets the host
 * drain that buffer. A call is checked, formatted, cut to length and appended, in that order; one
 * that fails a check or cannot be formatted leaves the buffer untouched.
 */
#include <cstdarg>
#include <optional>
#include <string>
#include <vector>

#include "hilog/log.h"
#include "hilog_buffer.h"
#include "hilog_format.h"
#include "host_api.h"

using zorb::platform::HiLogLine;
using zorb::platform::ProcessHiLog;

namespace {

// As on the device, a line is cut rather than refused when it is too long.
constexpr size_t kMaxLineBytes = 4096;

void TruncateUtf8(std::string *text, size_t maxBytes)
{
    if (text->size() <= maxBytes) {
        return;
    }
    // The byte at `end` is the first one cut, so a continuation byte there means a character
    // straddles the limit. With a limit of 4, "abc€" (3 + 3 bytes) backs up from 4 to 3 and keeps
    // "abc".
    size_t end = maxBytes;
    // Back up over continuation bytes so no character is cut in half.
    while (end > 0 && (static_cast<unsigned char>((*text)[end]) & 0xC0) == 0x80) {
        --end;
    }
    text->resize(end);
}

bool UsableLevel(LogLevel level)
{
    return level >= LOG_DEBUG && level <= LOG_FATAL;
}

}  // namespace

extern "C" int OH_LOG_Print(LogType type, LogLevel level, unsigned int domain, const char *tag, const char *fmt, ...)
{
    if (type != LOG_APP || !UsableLevel(level) || tag == nullptr || fmt == nullptr) {
        return -1;
    }
    va_list args;
    va_start(args, fmt);
    std::optional<std::string> text = zorb::platform::FormatHiLog(fmt, args);
    va_end(args);
    if (!text) {
        return -1;
    }
    TruncateUtf8(&*text, kMaxLineBytes);
    // Read after the cut but before the move below, which leaves the string's size unspecified.
    int written = static_cast<int>(text->size());
    ProcessHiLog().Append(HiLogLine{level, domain, tag, std::move(*text)});
    return written;
}

extern "C" size_t zorb_hilog_take(void (*visit)(void *context, const ZorbLogLine *line), void *context)
{
    // Taken out in one step, so visit runs without the buffer's lock and may itself log; such
    // lines wait for the next take.
    std::vector<HiLogLine> lines = ProcessHiLog().Take();
    for (const HiLogLine &line : lines) {
        ZorbLogLine view{line.level, line.domain, line.tag.c_str(), line.text.c_str()};
        visit(context, &view);
    }
    return lines.size();
}

extern "C" uint64_t zorb_hilog_dropped(void)
{
    return ProcessHiLog().Dropped();
}

extern "C" void zorb_hilog_echo(bool on)
{
    ProcessHiLog().Echo(on ? stderr : nullptr);
}
