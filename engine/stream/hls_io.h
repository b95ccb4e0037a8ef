// The opening hook of network sources: every URL the demuxer opens (the
// input, HLS playlists, segments, keys) passes through HlsIo::open.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ffmpeg.h"
#include "stream/hls_keys.h"
#include "stream/hls_playlist.h"
#include "core/log.h"

namespace zorb {

// Reads the playlists it lets through, for the variant list and the key
// URIs; answers key URIs from memory when a local key is set (the server
// never sees a key request); refuses a second master playlist, which only a
// playlist that leads back to itself or on to another master produces (the
// demuxer would otherwise follow it forever).
//
// Owned by a playback and installed on its AVFormatContext (as its io_open
// and opaque) before the input is opened; open() runs on the read thread,
// where the demuxer opens everything. variants() may be called on any thread.
class HlsIo {
public:
    HlsIo(LogContext *log, std::optional<HlsKey> local_key) : log_(log), local_key_(local_key) {}
    HlsIo(const HlsIo &) = delete;
    HlsIo &operator=(const HlsIo &) = delete;

    void install(AVFormatContext *ic);
    // The variants of the master playlist, once it has been read.
    std::vector<HlsVariant> variants() const;

private:
    using OpenFn = int (*)(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **);
    static int open_cb(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **options);
    int open(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **options);
    int open_key(AVFormatContext *s, AVIOContext **pb);
    int inspect(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **retry_options);
    int note_playlist(const std::string &text, const std::string &base);

    LogContext *const log_;
    const std::optional<HlsKey> local_key_;
    OpenFn default_open_ = nullptr;
    // read thread
    std::set<std::string> key_uris_;
    bool master_seen_ = false;

    mutable std::mutex mutex_;
    std::vector<HlsVariant> variants_;  // under mutex_
};

}  // namespace zorb
