/*
 * Routes FFmpeg's log messages into the modules' log. Installed process-wide
 * (FFmpeg has one callback), so when both modules switch it on, the last one
 * to do so receives the messages.
 *
 * av_log_callback runs on whatever thread FFmpeg logs from, several at once.
 */
#ifndef ZORB_UTIL_FFMPEG_LOG_H
#define ZORB_UTIL_FFMPEG_LOG_H

#include <cstdarg>

extern "C" {

// 1 while the previous message ended its line, so the next one starts a new
// line and gets its "[name @ address] " prefixes.
extern int g_av_log_new_line;

void open_custom_ffmpeg_log_print(void);

// FFmpeg's callback signature; every message becomes one log line at the
// trace level, whatever FFmpeg's level.
void av_log_callback(void *context, int level, const char *format, va_list args);

}

#endif
