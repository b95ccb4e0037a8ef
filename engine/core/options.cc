/*
 * Keeps the table of the engine's own options and turns option texts into typed settings. Each row
 * pairs a category and name with a kind, a range, a default text and a pointer to the field it
 * fills. set_own() finds the row, reads the text by its kind and stores it through that pointer;
 * the constructor sends the defaults down the same path, so they meet the same checks as an app's
 * values. set() tries the table first for the format and player categories, and collects FFmpeg's
 * options in one dictionary per category.
 */
#include "core/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/numbers.h"
#include "engine/zorbplayer.h"

namespace zorb {

// The table is a function-local static: built on the first call, then returned by reference, so
// entries and the pointers set_own() takes into them stay valid. A new option needs a field in
// PlayerOptions or NetworkOptions and a row here whose kind suits the field's type.
const std::vector<OptionEntry> &option_table() {
    using P = PlayerOptions;
    using N = NetworkOptions;
    constexpr int kPlayer = ZORB_OPT_CATEGORY_PLAYER;
    constexpr int kNetwork = ZORB_OPT_CATEGORY_FORMAT;
    // INT64_MAX has no exact double; the cast rounds it up to 2^63. An int64_t turned into a
    // double is at most that too, so a row with this maximum has no upper limit in practice.
    constexpr double kAny = static_cast<double>(INT64_MAX);
    static const std::vector<OptionEntry> table = {
        {"start-on-prepared", kPlayer, OptionKind::Flag, 0, 1, "1", "start playing as soon as prepared",
         &P::start_on_prepared},
        {"render-on-prepare", kPlayer, OptionKind::Flag, 0, 1, "1",
         "a player prepared but not started draws its first picture (and posts rendering start)",
         &P::render_on_prepare},
        {"auto-rotate", kPlayer, OptionKind::Flag, 0, 1, "1",
         "draw the picture upright per the stream's display matrix (quarter turns and mirror images); 400 then "
         "gives the turned size, 404 still the degrees. 0 for apps that turn the view themselves",
         &P::auto_rotate},
        {"loop", kPlayer, OptionKind::Count, 0, INT32_MAX, "1", "0 loops forever, 1 plays once, k plays k times",
         &P::loop},
        {"an", kPlayer, OptionKind::Flag, 0, 1, "0", "disable audio", &P::audio_disabled},
        {"vn", kPlayer, OptionKind::Flag, 0, 1, "0", "disable video", &P::video_disabled},
        {"sn", kPlayer, OptionKind::Flag, 0, 1, "0", "disable subtitles", &P::subtitles_disabled},
        {"framedrop", kPlayer, OptionKind::Flag, 0, 1, "1",
         "drop video frames that are late; when decoding falls behind, leave frames undecoded to catch up",
         &P::framedrop},
        {"untimed", kPlayer, OptionKind::Flag, 0, 1, "0", "present frames as fast as they decode (no clock)",
         &P::untimed},
        {"seek-at-start", kPlayer, OptionKind::Count, 0, kAny, "0", "start position in ms", &P::seek_at_start_ms},
        {"enable-accurate-seek", kPlayer, OptionKind::Flag, 0, 1, "0",
         "frame-accurate seeking; read at each seek, so seeks of both kinds can mix", &P::accurate_seek},
        {"min-buffer-ms", kPlayer, OptionKind::Count, 0, kAny, "1000",
         "buffered duration that ends buffering; how far a player reads ahead until first started",
         &P::min_buffer_ms},
        {"max-buffer-size", kPlayer, OptionKind::Count, 0, kAny, "15728640", "bytes of packets buffered ahead at most",
         &P::max_buffer_size},
        {"preload-ms", kPlayer, OptionKind::Count, 0, kAny, "5000",
         "how long before a media item's end the next one is opened; 0 turns it off", &P::preload_ms},
        {"live-latency-ms", kPlayer, OptionKind::Count, 0, kAny, "0",
         "live playlists: the distance to the live edge to start at and keep, playing up to live-max-rate "
         "times as fast while further behind; 0 starts three segments from the end and keeps nothing",
         &P::live_latency_ms},
        {"live-max-rate", kPlayer, OptionKind::Number, 1.0, 2.0, "1.05",
         "how much faster than the playback rate a live playlist plays to keep live-latency-ms (pitch kept)",
         &P::live_max_rate},
        {"sei", kPlayer, OptionKind::Flag, 0, 1, "0", "deliver H.264/HEVC SEI user data", &P::sei},
        {"playback-rate", kPlayer, OptionKind::Number, kMinPlaybackRate, kMaxPlaybackRate, "1.0",
         "as property 10003", &P::playback_rate},
        {"audio-dump", kPlayer, OptionKind::Text, 0, 0, "",
         "WAV file receiving exactly what the audio sink plays, across media items",
         &P::audio_dump},
        {"stall-timeout", kNetwork, OptionKind::Count, 0, kAny, std::to_string(kDefaultNetworkTimeoutUs),
         "µs of preparing, or of waiting for data with the position standing still, after which the playback "
         "ends in 100 with `AVERROR(ETIMEDOUT)`; 0 turns it off",
         &N::stall_timeout_us},
        {"token-hosts", kNetwork, OptionKind::Text, 0, 0, "",
         "hosts besides the source's origin that get the bearer token", &N::token_hosts},
    };
    return table;
}

namespace {

// The two overloads take the same arguments and differ only in the class the field pointer belongs
// to. That lets the visitor in set_own() write one expression for both structs and leave the
// choice to the compiler.
template <class T>
T &member(PlayerOptions &player, NetworkOptions &, T PlayerOptions::*field) {
    return player.*field;
}
template <class T>
T &member(PlayerOptions &, NetworkOptions &network, T NetworkOptions::*field) {
    return network.*field;
}

// A value read as its option's kind says, stored as its field holds it.
void assign(bool &to, int64_t n, double, const char *) { to = n != 0; }
// The narrowing relies on the row's range having been checked first: "loop" ends at INT32_MAX, so
// 2147483648 is refused before it gets here.
void assign(int &to, int64_t n, double, const char *) { to = static_cast<int>(n); }
void assign(int64_t &to, int64_t n, double, const char *) { to = n; }
void assign(double &to, int64_t, double d, const char *) { to = d; }
void assign(std::string &to, int64_t, double, const char *text) { to = text; }

// A number with its point: 4.0, 0.25.
std::string decimal_text(double v) {
    char buf[32];
    // A plain %g would print 4.0 as "4", so whole numbers get one forced decimal and the others
    // keep their shortest form.
    snprintf(buf, sizeof(buf), v == std::floor(v) ? "%.1f" : "%g", v);
    return buf;
}

}  // namespace

std::string range_text(const OptionEntry &entry) {
    switch (entry.kind) {
    case OptionKind::Flag:
        return "0 or 1";
    case OptionKind::Count:
        // This test must come before the cast below it: 2^63 does not fit an int64_t, and
        // converting it back would be undefined. "loop" falls through and reads "0 to 2147483647".
        if (entry.max >= static_cast<double>(INT64_MAX))
            return std::to_string(static_cast<int64_t>(entry.min)) + " or more";
        return std::to_string(static_cast<int64_t>(entry.min)) + " to " + std::to_string(static_cast<int64_t>(entry.max));
    case OptionKind::Number:
        return decimal_text(entry.min) + " to " + decimal_text(entry.max);
    case OptionKind::Text:
        break;
    }
    return "";
}

// Defaults go through set_own(), not set(), so they reach only the engine's fields and the FFmpeg
// dictionaries start empty. A default that its own row refused would leave the field at its
// initializer, with a warning.
Options::Options(LogContext *log) : log_(log) {
    for (const OptionEntry &entry : option_table())
        set_own(entry.category, entry.name, entry.default_value.c_str());
}

Options::~Options() {
    // av_dict_free accepts a null dictionary, so categories that were not used need no check.
    av_dict_free(&format_);
    av_dict_free(&codec_);
    av_dict_free(&sws_);
}

void Options::set(int category, const char *name, const char *value) {
    // av_dict_set treats a null value as a request to delete the key, so nulls are turned away
    // before they reach a dictionary.
    if (!name || !value) {
        av_log(log_, AV_LOG_WARNING, "option of category %d without a name or value ignored\n",
               category);
        return;
    }
    switch (category) {
    case ZORB_OPT_CATEGORY_FORMAT:
        // Names the table does not know go on to the demuxer's dictionary. A known name with an
        // unusable value still counts as handled, so it is not passed to FFmpeg either.
        if (!set_own(category, name, value))
            av_dict_set(&format_, name, value, 0);
        break;
    case ZORB_OPT_CATEGORY_CODEC:
        av_dict_set(&codec_, name, value, 0);
        break;
    case ZORB_OPT_CATEGORY_SWS:
        av_dict_set(&sws_, name, value, 0);
        break;
    case ZORB_OPT_CATEGORY_PLAYER:
        if (!set_own(category, name, value))
            av_log(log_, AV_LOG_WARNING, "unknown player option '%s' ignored\n", name);
        break;
    default:
        av_log(log_, AV_LOG_WARNING, "option '%s' of unknown category %d ignored\n", name,
               category);
    }
}

// The result says whether the name is known, not whether the value was taken: a refused value is
// logged, leaves the field as it was and still returns true.
bool Options::set_own(int category, const std::string &name, const char *value) {
    const std::vector<OptionEntry> &table = option_table();
    auto entry = std::find_if(table.begin(), table.end(),
                             [&](const OptionEntry &s) { return s.category == category && name == s.name; });
    if (entry == table.end())
        return false;
    int64_t n = 0;
    double d = 0;
    const char *refusal = nullptr;
    std::string range;
    switch (entry->kind) {
    case OptionKind::Flag:
        // Numbers other than 0 and 1 are accepted: "5" parses to 5 and assign() stores it as true.
        if (!parse_int64(value, &n))
            refusal = "is not a number";
        break;
    case OptionKind::Count:
        // The range is compared only after a successful parse. For "loop", "3" passes, while "-1"
        // is below the minimum of 0 and is refused.
        if (!parse_int64(value, &n) || n < entry->min || static_cast<double>(n) > entry->max)
            refusal = "is not a usable count";
        break;
    case OptionKind::Number:
        if (!parse_double(value, &d) || d < entry->min || d > entry->max) {
            // The text lives in a string declared outside the switch because refusal only points
            // into it and is read after the switch ends.
            range = "is not within " + range_text(*entry);
            refusal = range.c_str();
        }
        break;
    case OptionKind::Text:
        break;
    }
    if (refusal) {
        av_log(log_, AV_LOG_WARNING, "option '%s': '%s' %s, ignored\n", entry->name, value, refusal);
        return true;
    }
    // The variant's alternative picks both overloads. For "loop" set to "3", n is 3, member()
    // yields player_.loop and the int assign() stores 3; d and the text are passed along unused.
    std::visit([&](auto field) { assign(member(player_, network_, field), n, d, value); }, entry->field);
    return true;
}

// av_dict_copy creates the destination when the first entry is added, so a null or empty source
// leaves the copy null.
AVDictionary *copy_dict(const AVDictionary *dict) {
    AVDictionary *copy = nullptr;
    av_dict_copy(&copy, dict, 0);
    return copy;
}

}  // namespace zorb
