// The metadata tree of a prepared input (ijkmp_get_meta_l, ijkmeta_*).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/ffmpeg.h"

// One node: string values by key, and child nodes. Immutable once published,
// so readers need no lock; its strings live as long as the node.
struct ZorbMediaMeta {
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::unique_ptr<ZorbMediaMeta>> children;

    void set(const char *key, std::string value);
    void set_int(const char *key, int64_t value);
    const char *get(const char *key) const;
};

namespace zorb {

// Which streams a playback plays, for the root's video/audio/timedtext keys.
struct SelectedStreams {
    int video = -1;
    int audio = -1;
    int timedtext = -1;
};

// The root holds the fixed keys (format, duration_us, start_us, bitrate,
// video, audio, timedtext) and, when the container has tags, "tags": one
// JSON object text of them, keys lowercased, values UTF-8 as the demuxer
// gives them. One key for all tags keeps a tag named like a fixed key
// ("format", "video") from ever shadowing it.
std::unique_ptr<ZorbMediaMeta> build_metadata(const AVFormatContext *ic, const SelectedStreams &selected);

// Hands trees from the engine's threads to callers. The read thread
// publishes (any thread); a caller's ijkmp_get_meta_l() adopts the newest
// tree. A tree handed out is kept until the next hand-out or reset, both of
// which happen only inside a call on the player, so a caller that makes no
// other call keeps valid pointers.
class MetadataStore {
public:
    void publish(std::unique_ptr<ZorbMediaMeta> tree);
    ZorbMediaMeta *hand_out();
    void reset();

private:
    std::mutex mutex_;
    std::unique_ptr<ZorbMediaMeta> latest_;
    std::unique_ptr<ZorbMediaMeta> handed_;
};

}  // namespace zorb
