/*
 * Reads HLS playlists line by line and rewrites them so that they can be served from memory.
 * parse_hls_playlist gathers tag values in local variables until the next URI line, which turns
 * them into a variant or a segment; with_key_uri passes the text through and swaps or resolves its
 * URIs. Both depend on resolve_url for absolute URIs. Nothing is kept between calls, and an
 * unreadable number or date falls back to 0 or -1 instead of ending the reading.
 */
#include "stream/hls_playlist.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

namespace zorb {
namespace {

constexpr char kPlaylistTag[] = "#EXTM3U";

// compare() clamps to the length of s, so a line shorter than the prefix simply differs.
bool starts_with(const std::string &s, const char *prefix) { return s.compare(0, strlen(prefix), prefix) == 0; }

// The value of attribute `name` in an attribute list (quoted or not); empty when absent.
std::string attribute(const std::string &list, const std::string &name) {
    size_t pos = 0;
    while (pos < list.size()) {
        size_t eq = list.find('=', pos);
        if (eq == std::string::npos)
            return "";
        // The whole key is compared, so a search for BANDWIDTH passes over AVERAGE-BANDWIDTH.
        const std::string key = list.substr(pos, eq - pos);
        size_t value_start = eq + 1, value_end;
        std::string value;
        if (value_start < list.size() && list[value_start] == '"') {
            value_end = list.find('"', value_start + 1);
            if (value_end == std::string::npos)
                value_end = list.size();
            value = list.substr(value_start + 1, value_end - value_start - 1);
            // The comma is looked for after the closing quote, because a quoted value may hold
            // commas itself: CODECS="avc1.4d401f,mp4a.40.2" is one value, and the next key starts
            // behind it.
            value_end = list.find(',', value_end);
        } else {
            value_end = list.find(',', value_start);
            value = list.substr(value_start, value_end == std::string::npos ? std::string::npos : value_end - value_start);
        }
        if (key == name)
            return value;
        if (value_end == std::string::npos)
            return "";
        pos = value_end + 1;
    }
    return "";
}

// Removes "." and ".." segments of an absolute path.
std::string remove_dot_segments(const std::string &path) {
    std::vector<std::string> out;
    size_t pos = 1;
    // The bound includes path.size() so that a path ending in a slash yields a last empty segment:
    // "/a/" stays "/a/" instead of becoming "/a".
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string seg = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        const bool last = slash == std::string::npos;
        if (seg == "..") {
            if (!out.empty())
                out.pop_back();
            // A final ".." or "." names a directory; the empty segment keeps its trailing slash,
            // so "/a/b/.." becomes "/a/".
            if (last)
                out.emplace_back();
        } else if (seg == ".") {
            if (last)
                out.emplace_back();
        } else {
            out.push_back(seg);
        }
        if (last)
            break;
        pos = slash + 1;
    }
    std::string result;
    for (const std::string &seg : out)
        result += "/" + seg;
    return result.empty() ? "/" : result;
}

// A slash before the colon is not a scheme character, so "seg/a:b.ts" counts as a relative path.
bool has_scheme(const std::string &ref) {
    size_t colon = ref.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    for (size_t i = 0; i < colon; i++) {
        const char c = ref[i];
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
            return false;
    }
    return true;
}

}  // namespace

// Takes the calendar part as UTC first and subtracts the zone at the end: 10:20 at +01:30 is 08:50
// UTC. A text without a zone counts as UTC.
int64_t parse_date_time(const std::string &text) {
    int year, month, day, hour, minute, used = 0;
    double second;
    if (sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%n", &year, &month, &day, &hour, &minute, &second, &used) != 6)
        return -1;
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    const time_t seconds = timegm(&t);
    // The tm carries no seconds, so their fraction survives until the final sum. A second of 60
    // passes, as in a leap second.
    if (seconds == static_cast<time_t>(-1) || second < 0 || second >= 61)
        return -1;
    int64_t offset_minutes = 0;
    const std::string zone = text.substr(static_cast<size_t>(used));
    int zh = 0, zm = 0;
    if ((zone[0] == '+' || zone[0] == '-') &&
        (sscanf(zone.c_str() + 1, "%2d:%2d", &zh, &zm) == 2 || sscanf(zone.c_str() + 1, "%2d%2d", &zh, &zm) == 2))
        offset_minutes = (zone[0] == '-' ? -1 : 1) * (zh * 60 + zm);
    else if (!zone.empty() && zone != "Z" && zone != "z")
        return -1;
    // Adding 0.5 before the cast rounds to the nearest millisecond; 41.5 s adds 41500 ms.
    return (static_cast<int64_t>(seconds) - offset_minutes * 60) * 1000 + static_cast<int64_t>(second * 1000.0 + 0.5);
}

bool looks_like_playlist(const char *data, size_t size) {
    return size >= strlen(kPlaylistTag) && memcmp(data, kPlaylistTag, strlen(kPlaylistTag)) == 0;
}

// Goes from the most complete form of reference to the least, each test relying on the ones
// before. With a base path of /a/b/c.m3u8, the reference "../k.ts?x=1" is joined to /a/b/../k.ts,
// reduced to /a/k.ts, and gets its query back.
std::string resolve_url(const std::string &base, const std::string &ref) {
    if (has_scheme(ref))
        return ref;
    const size_t scheme_end = base.find("://");
    if (scheme_end == std::string::npos)
        return ref;
    if (starts_with(ref, "//"))
        return base.substr(0, scheme_end + 1) + ref;
    const size_t path_start = base.find('/', scheme_end + 3);
    const std::string origin = base.substr(0, path_start);
    std::string base_path = path_start == std::string::npos ? "/" : base.substr(path_start);
    // The base's query has to go before the last slash is looked for, since a query may contain
    // slashes too.
    base_path = base_path.substr(0, base_path.find_first_of("?#"));
    if (ref.empty())
        return base;
    if (ref[0] == '?')
        return origin + base_path + ref;
    std::string path, query;
    // The reference's query is set aside so that dots and slashes in it are not treated as path
    // segments.
    const size_t q = ref.find_first_of("?#");
    const std::string ref_path = ref.substr(0, q);
    if (q != std::string::npos)
        query = ref.substr(q);
    if (ref_path.empty())
        path = base_path;
    else if (ref_path[0] == '/')
        path = ref_path;
    else
        path = base_path.substr(0, base_path.rfind('/') + 1) + ref_path;
    return origin + remove_dot_segments(path) + query;
}

HlsPlaylist parse_hls_playlist(const std::string &text, const std::string &base) {
    HlsPlaylist pl;
    std::istringstream in(text);
    std::string line;
    HlsVariant pending;
    bool in_variant = false, discontinuity = false;
    double duration = 0;
    int64_t date_ms = -1;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty())
            continue;
        if (starts_with(line, "#EXT-X-STREAM-INF:")) {
            const std::string attrs = line.substr(strlen("#EXT-X-STREAM-INF:"));
            // Starts from an empty variant, so that attributes missing here are not inherited from
            // the entry before.
            pending = HlsVariant();
            pending.bandwidth = strtoll(attribute(attrs, "BANDWIDTH").c_str(), nullptr, 10);
            const std::string resolution = attribute(attrs, "RESOLUTION");
            int w = 0, h = 0;
            if (sscanf(resolution.c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
                pending.width = w;
                pending.height = h;
            }
            pending.codecs = attribute(attrs, "CODECS");
            in_variant = true;
            pl.master = true;
        } else if (starts_with(line, "#EXT-X-KEY:")) {
            const std::string uri = attribute(line.substr(strlen("#EXT-X-KEY:")), "URI");
            if (!uri.empty())
                pl.key_uris.push_back(resolve_url(base, uri));
        } else if (starts_with(line, "#EXT-X-MEDIA:")) {
            pl.renditions++;
        } else if (starts_with(line, "#EXTINF:")) {
            pl.segments++;
            duration = strtod(line.c_str() + strlen("#EXTINF:"), nullptr);
        } else if (starts_with(line, "#EXT-X-MEDIA-SEQUENCE:")) {
            pl.media_sequence = strtoll(line.c_str() + strlen("#EXT-X-MEDIA-SEQUENCE:"), nullptr, 10);
        } else if (starts_with(line, "#EXT-X-TARGETDURATION:")) {
            pl.target_duration = strtod(line.c_str() + strlen("#EXT-X-TARGETDURATION:"), nullptr);
        } else if (starts_with(line, "#EXT-X-PROGRAM-DATE-TIME:")) {
            date_ms = parse_date_time(line.substr(strlen("#EXT-X-PROGRAM-DATE-TIME:")));
        } else if (line == "#EXT-X-ENDLIST") {
            pl.ended = true;
        } else if (line == "#EXT-X-DISCONTINUITY") {
            // Matched as a whole line, because EXT-X-DISCONTINUITY-SEQUENCE begins the same way.
            // The flag waits for the next segment URI.
            discontinuity = true;
        } else if (line[0] != '#' && in_variant) {
            // Only the first URI after an EXT-X-STREAM-INF belongs to it; clearing in_variant
            // makes a further URI line a segment.
            pl.variants.push_back(pending);
            in_variant = false;
        } else if (line[0] != '#') {
            const std::string uri = resolve_url(base, line);
            if (discontinuity)
                pl.discontinuities.push_back(uri);
            discontinuity = false;
            pl.entries.push_back(HlsSegment{uri, duration, date_ms});
            // The segment keeps the date as it stood, and the next one gets it moved on by this
            // duration: after a 6 s segment at date D comes D + 6000. A new date tag overrides the
            // carried value.
            if (date_ms >= 0)
                date_ms += static_cast<int64_t>(duration * 1000.0 + 0.5);
            duration = 0;
        }
        // Checked after each line that is not blank, so reading stops at the first entry past a
        // limit: 256 variants pass, the 257th sets oversized. What was read until then stays in
        // the result.
        if (pl.variants.size() > kMaxVariants || pl.renditions > kMaxRenditions || pl.segments > kMaxSegments) {
            pl.oversized = true;
            break;
        }
    }
    return pl;
}

// Lines that are neither URIs nor tags with a quoted URI attribute are copied, apart from line
// endings, which become a bare newline.
std::string with_key_uri(const std::string &text, const std::string &base, const std::string &key_uri) {
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t uri = line.find("URI=\"");
        if (!line.empty() && line[0] != '#') {
            line = resolve_url(base, line);
        } else if (uri != std::string::npos) {
            const size_t start = uri + strlen("URI=\""), end = line.find('"', start);
            const std::string value = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // Only key lines get key_uri; other tags with a URI, such as EXT-X-MEDIA or EXT-X-MAP,
            // still point to the server and are resolved.
            const std::string replaced = starts_with(line, "#EXT-X-KEY:") ? key_uri : resolve_url(base, value);
            // The rest of the line from the closing quote on is kept, so attributes such as IV
            // survive. When that quote is missing, the value runs to the end of the line and a
            // quote is added.
            line = line.substr(0, start) + replaced + (end == std::string::npos ? "\"" : line.substr(end));
        }
        out += line + "\n";
    }
    return out;
}

std::string variant_json(const HlsVariant &v) {
    std::string json = "{";
    auto member = [&json](const std::string &text) {
        // A size above 1 means that something follows the opening brace, so a comma is due.
        if (json.size() > 1)
            json += ",";
        json += text;
    };
    if (v.bandwidth > 0)
        member("\"bandwidth\":" + std::to_string(v.bandwidth));
    if (v.width > 0)
        member("\"width\":" + std::to_string(v.width) + ",\"height\":" + std::to_string(v.height));
    if (!v.codecs.empty()) {
        std::string escaped;
        for (char c : v.codecs) {
            // The codecs come from the playlist, so quotes and backslashes are escaped and control
            // characters, which JSON strings may not hold raw, are dropped.
            if (c == '"' || c == '\\')
                escaped += '\\';
            if (static_cast<unsigned char>(c) >= 0x20)
                escaped += c;
        }
        member("\"codecs\":\"" + escaped + "\"");
    }
    return json + "}";
}

}  // namespace zorb
