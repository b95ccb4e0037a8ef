// The option vocabulary of ijkmp_set_option(): FFmpeg dictionaries for the
// demuxer, decoders and scaler, and the engine's own settings.
#pragma once

#include <cstdint>
#include <string>

#include "core/ffmpeg.h"
#include "core/log.h"

namespace zorb {

// The playback rates the engine plays, from option "playback-rate" or the
// rate property; the pitch is kept.
constexpr double kMinPlaybackRate = 0.25;
constexpr double kMaxPlaybackRate = 4.0;

// The engine's own options (category 4) with their defaults.
struct PlayerOptions {
    bool start_on_prepared = true;
    bool render_on_prepare = true;
    bool auto_rotate = true;
    int loop = 1;
    bool audio_disabled = false;
    bool video_disabled = false;
    bool subtitles_disabled = false;
    bool framedrop = true;
    bool untimed = false;
    int64_t seek_at_start_ms = 0;
    bool accurate_seek = false;
    int64_t min_buffer_ms = 1000;
    int64_t max_buffer_size = 15728640;
    bool sei = false;
    double playback_rate = 1.0;
    std::string audio_dump;
    // How long before an item's end the next media item is opened; 0: never.
    int64_t preload_ms = 5000;
};

// FFmpeg's connect and read timeouts ("timeout", "rw_timeout") of network
// sources unless the app sets them, and the stall limit's default, in µs.
constexpr int64_t kDefaultNetworkTimeoutUs = 15000000;

// The engine's own options of category 1: they travel with FFmpeg's
// options of the source, but the engine reads them.
struct NetworkOptions {
    // "token-hosts": hosts, besides the source's origin, that get the bearer token.
    std::string token_hosts;
    // "stall-timeout": a network source that prepares, or waits for data
    // with the position standing still, for longer ends in an error; 0: never.
    int64_t stall_timeout_us = kDefaultNetworkTimeoutUs;
};

// Owned by the player and used under its call lock; a playback takes a copy
// (see copy_dict) when it is prepared, so later changes apply to the next
// prepare only. Unknown keys and unusable values are logged as warnings.
class Options {
public:
    explicit Options(LogContext *log) : log_(log) {}
    ~Options();
    Options(const Options &) = delete;
    Options &operator=(const Options &) = delete;

    void set(int category, const char *name, const char *value);

    const PlayerOptions &player() const { return player_; }
    const NetworkOptions &network() const { return network_; }
    const AVDictionary *format() const { return format_; }
    const AVDictionary *codec() const { return codec_; }
    const AVDictionary *sws() const { return sws_; }

private:
    void set_player(const std::string &name, const char *value);
    // False when `name` is not one of the engine's category-1 options.
    bool set_network(const std::string &name, const char *value);

    LogContext *log_;
    PlayerOptions player_;
    NetworkOptions network_;
    AVDictionary *format_ = nullptr;
    AVDictionary *codec_ = nullptr;
    AVDictionary *sws_ = nullptr;
};

// A copy the caller frees with av_dict_free; null for an empty dictionary.
AVDictionary *copy_dict(const AVDictionary *dict);

// Parses a whole decimal integer; false when `text` is not one.
bool parse_int64(const char *text, int64_t *out);
// Parses a whole decimal number; false when `text` is not one.
bool parse_double(const char *text, double *out);

}  // namespace zorb
