#include "core/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "engine/zorbplayer.h"

namespace zorb {

Options::~Options() {
    av_dict_free(&format_);
    av_dict_free(&codec_);
    av_dict_free(&sws_);
}

void Options::set(int category, const char *name, const char *value) {
    if (!name || !value) {
        av_log(log_, AV_LOG_WARNING, "option of category %d without a name or value ignored\n",
               category);
        return;
    }
    switch (category) {
    case ZORB_OPT_CATEGORY_FORMAT:
        if (!set_network(name, value))
            av_dict_set(&format_, name, value, 0);
        break;
    case ZORB_OPT_CATEGORY_CODEC:
        av_dict_set(&codec_, name, value, 0);
        break;
    case ZORB_OPT_CATEGORY_SWS:
        av_dict_set(&sws_, name, value, 0);
        break;
    case ZORB_OPT_CATEGORY_PLAYER:
        set_player(name, value);
        break;
    default:
        av_log(log_, AV_LOG_WARNING, "option '%s' of unknown category %d ignored\n", name,
               category);
    }
}

void Options::set_player(const std::string &name, const char *value) {
    struct Flag {
        const char *key;
        bool PlayerOptions::*field;
    };
    static const Flag kFlags[] = {
        {"start-on-prepared", &PlayerOptions::start_on_prepared},
        {"render-on-prepare", &PlayerOptions::render_on_prepare},
        {"auto-rotate", &PlayerOptions::auto_rotate},
        {"an", &PlayerOptions::audio_disabled},
        {"vn", &PlayerOptions::video_disabled},
        {"sn", &PlayerOptions::subtitles_disabled},
        {"framedrop", &PlayerOptions::framedrop},
        {"untimed", &PlayerOptions::untimed},
        {"enable-accurate-seek", &PlayerOptions::accurate_seek},
        {"sei", &PlayerOptions::sei},
    };
    struct Count {
        const char *key;
        int64_t PlayerOptions::*field;
        int64_t min;
    };
    static const Count kCounts[] = {
        {"seek-at-start", &PlayerOptions::seek_at_start_ms, 0},
        {"min-buffer-ms", &PlayerOptions::min_buffer_ms, 0},
        {"max-buffer-size", &PlayerOptions::max_buffer_size, 0},
        {"preload-ms", &PlayerOptions::preload_ms, 0},
    };
    LogContext *log = log_;
    int64_t n = 0;
    double d = 0;
    for (const Flag &f : kFlags) {
        if (name != f.key)
            continue;
        if (parse_int64(value, &n))
            player_.*f.field = n != 0;
        else
            av_log(log, AV_LOG_WARNING, "option '%s': '%s' is not a number, ignored\n", f.key, value);
        return;
    }
    for (const Count &c : kCounts) {
        if (name != c.key)
            continue;
        if (parse_int64(value, &n) && n >= c.min)
            player_.*c.field = n;
        else
            av_log(log, AV_LOG_WARNING, "option '%s': '%s' is not a usable count, ignored\n", c.key, value);
        return;
    }
    if (name == "loop") {
        if (parse_int64(value, &n) && n >= 0 && n <= INT32_MAX)
            player_.loop = static_cast<int>(n);
        else
            av_log(log, AV_LOG_WARNING, "option 'loop': '%s' is not a usable count, ignored\n", value);
    } else if (name == "playback-rate") {
        if (parse_double(value, &d) && d >= kMinPlaybackRate && d <= kMaxPlaybackRate)
            player_.playback_rate = d;
        else
            av_log(log, AV_LOG_WARNING, "option 'playback-rate': '%s' is not within 0.25 to 4.0, ignored\n", value);
    } else if (name == "audio-dump") {
        player_.audio_dump = value;
    } else {
        av_log(log, AV_LOG_WARNING, "unknown player option '%s' ignored\n", name.c_str());
    }
}

bool Options::set_network(const std::string &name, const char *value) {
    int64_t n = 0;
    if (name == "token-hosts") {
        network_.token_hosts = value;
    } else if (name == "stall-timeout") {
        if (parse_int64(value, &n) && n >= 0)
            network_.stall_timeout_us = n;
        else
            av_log(log_, AV_LOG_WARNING, "option 'stall-timeout': '%s' is not a usable count, ignored\n", value);
    } else {
        return false;
    }
    return true;
}

AVDictionary *copy_dict(const AVDictionary *dict) {
    AVDictionary *copy = nullptr;
    av_dict_copy(&copy, dict, 0);
    return copy;
}

bool parse_int64(const char *text, int64_t *out) {
    if (!text || !*text)
        return false;
    char *end = nullptr;
    errno = 0;
    long long v = strtoll(text, &end, 10);
    if (errno || *end)
        return false;
    *out = v;
    return true;
}

bool parse_double(const char *text, double *out) {
    if (!text || !*text)
        return false;
    char *end = nullptr;
    errno = 0;
    double v = strtod(text, &end);
    if (errno || *end || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

}  // namespace zorb
