// What the engine needs from an HLS playlist text: the variants of a master
// playlist; the key URIs of a media playlist, where its timestamps jump, and
// its segments with their sequence numbers, durations and dates, for the
// live window. The demuxer parses the playlists itself; this reading only
// feeds the variant list, the local key and the live window, so it ignores
// everything else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorb {

// One EXT-X-STREAM-INF entry; 0 / empty where the playlist gives nothing.
struct HlsVariant {
    int64_t bandwidth = 0;
    int width = 0, height = 0;
    std::string codecs;
};

// Far above what any real service publishes: beyond them a playlist is
// refused rather than handed to the demuxer, which would open every variant
// playlist at once and keep every segment in memory.
constexpr size_t kMaxVariants = 256;
constexpr size_t kMaxRenditions = 512;
constexpr size_t kMaxSegments = 100000;

// One segment of a media playlist.
struct HlsSegment {
    std::string uri;       // absolute
    double duration = 0;   // seconds, from EXTINF
    int64_t date_ms = -1;  // EXT-X-PROGRAM-DATE-TIME in ms since the epoch, carried on by
                           // the durations of the segments after it; -1 before any
};

struct HlsPlaylist {
    bool master = false;
    std::vector<HlsVariant> variants;   // in playlist order
    std::vector<std::string> key_uris;  // absolute, of EXT-X-KEY lines with a URI
    // Absolute URIs of the segments an EXT-X-DISCONTINUITY comes before.
    std::vector<std::string> discontinuities;
    size_t renditions = 0;              // EXT-X-MEDIA entries
    size_t segments = 0;                // EXTINF entries
    // Of a media playlist: EXT-X-MEDIA-SEQUENCE (the first entry's number),
    // its entries in order, EXT-X-ENDLIST, and EXT-X-TARGETDURATION (s).
    int64_t media_sequence = 0;
    std::vector<HlsSegment> entries;
    bool ended = false;
    double target_duration = 0;
    bool oversized = false;             // past one of the limits above; the rest is not read
};

// "2026-12-18T10:20:41.5Z" (or with "+hh:mm", "-hhmm") in ms since the epoch; -1 when unreadable.
int64_t parse_date_time(const std::string &text);

// True when `text` starts like a playlist (the demuxer's own test).
bool looks_like_playlist(const char *data, size_t size);

// Reads `text`, fetched from `base`, which resolves relative URIs.
HlsPlaylist parse_hls_playlist(const std::string &text, const std::string &base);

// The playlist text with the URI of every EXT-X-KEY replaced by `key_uri`
// and every other URI made absolute against `base`: a text served from
// memory has no URL of its own that relative URIs could resolve against.
std::string with_key_uri(const std::string &text, const std::string &base, const std::string &key_uri);

// `ref` resolved against `base` as RFC 3986 does for the forms playlists use:
// absolute URLs, absolute paths, network paths and relative paths with dot segments.
std::string resolve_url(const std::string &base, const std::string &ref);

// The variant as the JSON object text the interface hands out; members the
// playlist does not give are left out.
std::string variant_json(const HlsVariant &v);

}  // namespace zorb
