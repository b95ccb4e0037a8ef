// The opening hook of network sources (and of sources with a local HLS key):
// every URL the demuxer opens (the input, HLS playlists, segments, keys)
// passes through HlsIo::open.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/ffmpeg.h"
#include "base/log.h"
#include "stream/hls_keys.h"
#include "stream/hls_playlist.h"
#include "stream/http_auth.h"
#include "stream/live_window.h"

namespace zorb {

// Per open: refuses at once once the playback is aborting (a playlist may
// name thousands of URLs, and the demuxer goes on to the next one after a
// failure); gives HTTP requests the app's headers and timeouts and the
// bearer token where the token's scope covers the URL, following redirects
// of token-bearing requests itself so that the token never crosses to
// another origin; reads the playlists it lets through, for the variant list,
// refusing playlists beyond what any real service publishes and a second
// master playlist (which only a playlist that leads back to itself or on to
// another master produces), and noting the segments that follow an
// EXT-X-DISCONTINUITY, whose opening it reports, and following the window of
// a live media playlist; with a local key, serves each playlist from
// memory with its key URIs pointing at a URI that only this hook answers, so
// that no key URI, whatever its scheme, is ever opened.
//
// Owned by a playback and installed on its AVFormatContext (as its io_open
// and opaque) before the input is opened; open() runs on the read thread,
// where the demuxer opens everything. variants() may be called on any thread.
class HlsIo {
public:
    HlsIo(LogContext *log, std::optional<HlsKey> local_key, TokenScope token);
    ~HlsIo();
    HlsIo(const HlsIo &) = delete;
    HlsIo &operator=(const HlsIo &) = delete;

    // `request_options`: what every HTTP request gets unless the demuxer
    // sets it itself (the app's headers, user agent, timeouts).
    void install(AVFormatContext *ic, const AVDictionary *request_options);
    // The variants of the master playlist, once it has been read.
    std::vector<HlsVariant> variants() const;
    // Read thread: whether a segment that a playlist marks with
    // EXT-X-DISCONTINUITY was opened since the last call.
    bool take_discontinuity();
    // Read thread: whether a playlist read so far has EXT-X-DISCONTINUITY.
    bool has_discontinuities() const { return !discontinuities_.empty(); }
    // Read thread: whether the demuxer skipped segments of a live playlist
    // that had left its window since the last call.
    bool take_fell_out();
    // Calls `f` with the live window (of the first media playlist read), under its lock; any thread.
    template <class F>
    auto with_live_window(F f) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(live_);
    }
    // Read thread: the next segment opened comes after a seek.
    void live_seeked();

private:
    using OpenFn = int (*)(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **);
    static int open_cb(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **options);
    int open(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **options);
    int open_request(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **options);
    int open_key(AVFormatContext *s, AVIOContext **pb);
    int open_text(AVFormatContext *s, AVIOContext **pb, const std::string &text);
    int inspect(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **retry_options);
    int note_playlist(const HlsPlaylist &pl, const std::string &base);

    LogContext *const log_;
    const std::optional<HlsKey> local_key_;
    const TokenScope token_;
    const std::string key_uri_;  // what key URIs become with a local key
    OpenFn default_open_ = nullptr;
    AVDictionary *request_options_ = nullptr;
    // read thread
    bool master_seen_ = false;
    std::set<std::string> discontinuities_;  // segment URLs
    bool discontinuity_opened_ = false;
    std::string live_url_;  // the playlist the live window follows
    bool fell_out_ = false;

    mutable std::mutex mutex_;
    std::vector<HlsVariant> variants_;  // under mutex_
    LiveWindow live_;                   // under mutex_
};

}  // namespace zorb
