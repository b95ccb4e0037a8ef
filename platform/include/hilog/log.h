/*
 * The system log (stand-in). One call of OH_LOG_Print is one log line.
 *
 * Format strings are printf formats in which a conversion may carry a
 * privacy flag: "%{public}s" is printed as is, "%{private}d" is printed as
 * "<private>". A conversion without a flag counts as private, as on the
 * device.
 *
 * Lines are kept in memory, in the order they were written, until the test
 * host takes them (platform/host). Safe to call from any thread.
 */
#ifndef ZORB_PLATFORM_HILOG_LOG_H
#define ZORB_PLATFORM_HILOG_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    LOG_APP = 0,
} LogType;

typedef enum {
    LOG_DEBUG = 3,
    LOG_INFO = 4,
    LOG_WARN = 5,
    LOG_ERROR = 6,
    LOG_FATAL = 7,
} LogLevel;

/* Writes one line. Returns the number of bytes of text written, or -1 when
 * the level or the format is unusable. */
int OH_LOG_Print(LogType type, LogLevel level, unsigned int domain, const char *tag, const char *fmt, ...);

#ifdef __cplusplus
}
#endif

#endif
