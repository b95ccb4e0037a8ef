#include "util/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "hilog/log.h"

namespace {

constexpr size_t kLineBytes = 4096;

// The switch is a plain exported byte, but it is read on engine threads while
// the JS thread may be setting it: access it atomically.
bool LogIsOn()
{
    return __atomic_load_n(&g_ohos_log_on, __ATOMIC_RELAXED) != 0;
}

}  // namespace

extern "C" {

char g_ohos_log_on = 0;

int ohos_log_hilog_level(int level)
{
    static const int kLevels[] = {LOG_DEBUG, LOG_WARN, LOG_ERROR, LOG_FATAL};
    unsigned index = static_cast<unsigned>(level) - 1u;
    return index < 4u ? kLevels[index] : LOG_INFO;
}

void __ohos_log_print(int level, const char *tag, const char *fmt, ...)
{
    if (!LogIsOn()) {
        return;
    }
    char line[kLineBytes] = {0};
    va_list args;
    va_start(args, fmt);
    vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    OH_LOG_Print(LOG_APP, static_cast<LogLevel>(ohos_log_hilog_level(level)), 0, tag, "%{public}s", line);
}

void __ohos_log_print_debug(int level, const char *tag, const char *file, int lineNumber, const char *fmt, ...)
{
    if (!LogIsOn()) {
        return;
    }
    char line[kLineBytes] = {0};
    va_list args;
    va_start(args, fmt);
    vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    OH_LOG_Print(LOG_APP, static_cast<LogLevel>(ohos_log_hilog_level(level)), 0, tag,
                 "%{public}s:%{public}d %{public}s", file, lineNumber, line);
}

}  // extern "C"
