// The option vocabulary of ijkmp_set_option(): FFmpeg dictionaries for the
// demuxer, decoders and scaler, and the engine's own settings.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/ffmpeg.h"
#include "base/log.h"

namespace zorb {

// The playback rates the engine plays, from option "playback-rate" or the
// rate property; the pitch is kept.
constexpr double kMinPlaybackRate = 0.25;
constexpr double kMaxPlaybackRate = 4.0;

// The engine's own options of category 4. Their defaults are those of
// option_table(), set when an Options is made.
struct PlayerOptions {
    bool start_on_prepared{};
    bool render_on_prepare{};
    bool auto_rotate{};
    int loop{};
    bool audio_disabled{};
    bool video_disabled{};
    bool subtitles_disabled{};
    bool framedrop{};
    bool untimed{};
    int64_t seek_at_start_ms{};
    bool accurate_seek{};
    int64_t min_buffer_ms{};
    int64_t max_buffer_size{};
    bool sei{};
    double playback_rate{};
    std::string audio_dump;
    // How long before an item's end the next media item is opened; 0: never.
    int64_t preload_ms = 5000;
    // Live playlists: the distance to the live edge kept by playing faster
    // (0: none), and how much faster at most.
    int64_t live_latency_ms{};
    double live_max_rate{};
};

// FFmpeg's connect and read timeouts ("timeout", "rw_timeout") of network
// sources unless the app sets them, and the stall limit's default, in µs.
constexpr int64_t kDefaultNetworkTimeoutUs = 15000000;

// The engine's own options of category 1: they travel with FFmpeg's
// options of the source, but the engine reads them.
struct NetworkOptions {
    std::string token_hosts;
    int64_t stall_timeout_us{};
};

// How an option's text is read.
enum class OptionKind {
    Flag,    // an integer; any but 0 is on
    Count,   // an integer within [min, max]
    Number,  // a decimal number within [min, max]
    Text,    // taken as it is
};

// Where a value lands.
using OptionField = std::variant<bool PlayerOptions::*, int PlayerOptions::*, int64_t PlayerOptions::*,
                                 double PlayerOptions::*, std::string PlayerOptions::*, int64_t NetworkOptions::*,
                                 std::string NetworkOptions::*>;

// One of the engine's own options: what the setter reads, the default it
// starts from, and the row of the README's options table.
struct OptionEntry {
    const char *name;
    int category;  // ZORB_OPT_CATEGORY_PLAYER, or _FORMAT for the engine's network options
    OptionKind kind;
    double min, max;            // Count and Number only
    std::string default_value;  // as text, as the app would set it; empty: none
    const char *meaning;
    OptionField field;
};

// Every option the engine reads itself, in the README's order.
const std::vector<OptionEntry> &option_table();

// The values an option takes, as its warnings and the README write them:
// "0 or 1", "0 or more", "0.25 to 4.0"; empty for a text.
std::string range_text(const OptionEntry &entry);

// Owned by the player and used under its call lock; a playback takes a copy
// (see copy_dict) when it is prepared, so later changes apply to the next
// prepare only. Unknown keys and unusable values are logged as warnings.
class Options {
public:
    explicit Options(LogContext *log);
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
    // False when `name` is not an option of the engine's in `category`.
    bool set_own(int category, const std::string &name, const char *value);

    LogContext *log_;
    PlayerOptions player_;
    NetworkOptions network_;
    AVDictionary *format_ = nullptr;
    AVDictionary *codec_ = nullptr;
    AVDictionary *sws_ = nullptr;
};

// A copy the caller frees with av_dict_free; null for an empty dictionary.
AVDictionary *copy_dict(const AVDictionary *dict);

}  // namespace zorb
