/*
 * The modules' log: printf-style lines into the system log under a tag.
 *
 * Silent until g_ohos_log_on is set (only the JS call "_nativeOpenlog" sets
 * it; nothing clears it). Callable from any thread: each call formats into
 * its own stack buffer, and the switch is a single byte that is written once,
 * from 0 to 1.
 */
#ifndef ZORB_UTIL_LOG_H
#define ZORB_UTIL_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

#define ZORB_LOG_TAG "ZorbPlayer"

/* Levels the modules pass: trace lines and failures. */
#define ZORB_LOG_TRACE 0
#define ZORB_LOG_FAILURE 3

extern char g_ohos_log_on;

/* The HiLog level a caller's level maps to: 1 debug, 2 warn, 3 error,
 * 4 fatal, anything else info. */
int ohos_log_hilog_level(int level);

/* One line, cut to 4095 bytes. */
void __ohos_log_print(int level, const char *tag, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

/* As __ohos_log_print, the line prefixed with "file:line ". */
void __ohos_log_print_debug(int level, const char *tag, const char *file, int line, const char *fmt, ...)
    __attribute__((format(printf, 5, 6)));

#ifdef __cplusplus
}
#endif

#define ZLOGI(...) __ohos_log_print(ZORB_LOG_TRACE, ZORB_LOG_TAG, __VA_ARGS__)
#define ZLOGE(...) __ohos_log_print(ZORB_LOG_FAILURE, ZORB_LOG_TAG, __VA_ARGS__)

#endif
