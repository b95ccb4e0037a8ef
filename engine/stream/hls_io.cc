#include "stream/hls_io.h"

#include <cinttypes>
#include <cstring>

extern "C" {
#include <libavutil/base64.h>
#include <libavutil/random_seed.h>
}

#include "stream/http_redirect.h"

namespace zorb {
namespace {

// Far above any real playlist, as the limits of hls_playlist.h.
constexpr size_t kMaxPlaylistBytes = 4 << 20;
// As many as FFmpeg's http protocol follows on its own.
constexpr int kMaxRedirects = 8;

// The URL the response came from after redirects: playlists resolve against it.
std::string final_url(AVIOContext *pb, const char *requested) {
    uint8_t *location = nullptr;
    std::string url = requested;
    if (av_opt_get(pb, "location", AV_OPT_SEARCH_CHILDREN, &location) >= 0 && location && *location)
        url = reinterpret_cast<char *>(location);
    av_free(location);
    return url;
}

// The http(s) URL under a "crypto+" or "crypto:" prefix; empty when the URL
// is not an HTTP request.
std::string http_part(const std::string &url) {
    std::string inner = url;
    if (inner.compare(0, 7, "crypto+") == 0 || inner.compare(0, 7, "crypto:") == 0)
        inner = inner.substr(7);
    return inner.compare(0, 7, "http://") == 0 || inner.compare(0, 8, "https://") == 0 ? inner : "";
}

// Never resolvable (RFC 2606), unique to the playback, and of a scheme the
// demuxer accepts for keys: only this hook ever answers it.
std::string make_key_uri() {
    char text[64];
    snprintf(text, sizeof(text), "https://local-key.invalid/%08" PRIx32 "%08" PRIx32 ".key", av_get_random_seed(),
             av_get_random_seed());
    return text;
}

bool aborting(AVFormatContext *s) {
    const AVIOInterruptCB &cb = s->interrupt_callback;
    return cb.callback && cb.callback(cb.opaque);
}

}  // namespace

HlsIo::HlsIo(LogContext *log, std::optional<HlsKey> local_key, TokenScope token)
    : log_(log), local_key_(local_key), token_(std::move(token)), key_uri_(make_key_uri()) {}

HlsIo::~HlsIo() { av_dict_free(&request_options_); }

void HlsIo::install(AVFormatContext *ic, const AVDictionary *request_options) {
    default_open_ = ic->io_open;
    ic->io_open = &HlsIo::open_cb;
    ic->opaque = this;
    av_dict_copy(&request_options_, request_options, 0);
}

std::vector<HlsVariant> HlsIo::variants() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return variants_;
}

bool HlsIo::take_discontinuity() {
    const bool opened = discontinuity_opened_;
    discontinuity_opened_ = false;
    return opened;
}

bool HlsIo::take_fell_out() {
    const bool fell = fell_out_;
    fell_out_ = false;
    return fell;
}

void HlsIo::live_seeked() {
    std::lock_guard<std::mutex> lock(mutex_);
    live_.seeked();
}

int HlsIo::open_cb(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **options) {
    return static_cast<HlsIo *>(s->opaque)->open(s, pb, url, flags, options);
}

int HlsIo::open(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **options) {
    if (aborting(s))
        return AVERROR_EXIT;
    if (local_key_ && url == key_uri_)
        return open_key(s, pb);
    const std::string http = http_part(url);
    if (discontinuities_.count(http))
        discontinuity_opened_ = true;
    if (!live_url_.empty() && !http.empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (live_.opened(http))
            fell_out_ = true;
    }
    // A kept-alive connection takes the next segment without passing this
    // hook, which would then not see where a discontinuity begins, nor
    // which segment of a live window is read (a segment it did not see
    // opened would look like one skipped).
    if ((!discontinuities_.empty() || !live_url_.empty()) && s->iformat && strcmp(s->iformat->name, "hls") == 0)
        av_opt_set_int(s->priv_data, "http_persistent", 0, 0);
    AVDictionary *retry = nullptr;
    if (options)
        av_dict_copy(&retry, *options, 0);
    int ret = open_request(s, pb, url, flags, options);
    // Encrypted segments are never playlists; written files are not ours to read.
    if (ret >= 0 && !(flags & AVIO_FLAG_WRITE) && !av_strstart(url, "crypto", nullptr))
        ret = inspect(s, pb, url, flags, &retry);
    av_dict_free(&retry);
    return ret;
}

// An HTTP request gets the app's options and the token where it belongs. A
// request with the token refuses redirects; where one leads is asked
// separately, and the target is opened as a request of its own, with the
// token only when it is covered too.
int HlsIo::open_request(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **options) {
    if (http_part(url).empty() || !options)
        return default_open_(s, pb, url, flags, options);
    AVDictionary *base = nullptr;
    av_dict_copy(&base, *options, 0);
    av_dict_copy(&base, request_options_, AV_DICT_DONT_OVERWRITE);
    std::string target = url;
    int ret = AVERROR(EIO);
    for (int hop = 0; hop <= kMaxRedirects; hop++) {
        const std::string http = http_part(target);
        const bool with_token = token_.covers(http);
        av_dict_free(options);
        av_dict_copy(options, base, 0);
        token_.set_headers(options, with_token);
        if (with_token)
            av_dict_set(options, "max_redirects", "0", 0);
        const AVDictionaryEntry *entry = av_dict_get(*options, "headers", nullptr, 0);
        const std::string headers = entry ? entry->value : "";  // the open takes the entry
        ret = default_open_(s, pb, target.c_str(), flags, options);
        if (ret >= 0 || !with_token || aborting(s))
            break;
        // A refused redirect fails like any other request: ask where it leads.
        std::string next;
        if (probe_redirect(http, headers, &s->interrupt_callback, request_options_, &next) != 1)
            break;
        av_log(log_, AV_LOG_VERBOSE, "following a redirect of %s to %s\n", redact_url(http).c_str(),
               redact_url(next).c_str());
        target = http.size() == target.size() ? next : target.substr(0, 7) + next;
    }
    av_dict_free(&base);
    return ret;
}

int HlsIo::open_key(AVFormatContext *s, AVIOContext **pb) {
    // Only this open may use the data protocol: the whitelist of the source
    // keeps data: URIs of a playlist out.
    return open_text(s, pb, std::string(reinterpret_cast<const char *>(local_key_->data()), local_key_->size()));
}

// A read-only context over `text`, through the data protocol.
int HlsIo::open_text(AVFormatContext *s, AVIOContext **pb, const std::string &text) {
    std::string url(AV_BASE64_SIZE(text.size()), '\0');
    av_base64_encode(&url[0], static_cast<int>(url.size()), reinterpret_cast<const uint8_t *>(text.data()),
                     static_cast<int>(text.size()));
    url.resize(strlen(url.c_str()));
    url.insert(0, "data:application/octet-stream;base64,");
    AVDictionary *opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "data", 0);
    int ret = avio_open2(pb, url.c_str(), AVIO_FLAG_READ, &s->interrupt_callback, &opts);
    av_dict_free(&opts);
    return ret;
}

// Reads the start of what was opened; a playlist is read whole and noted.
// Leaves *pb at its start again, reopening when the start has left the
// buffer, or replaces it by the playlist served from memory.
int HlsIo::inspect(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **retry_options) {
    uint8_t head[7];
    int n = avio_read(*pb, head, sizeof(head));
    if (n > 0 && looks_like_playlist(reinterpret_cast<const char *>(head), static_cast<size_t>(n))) {
        std::string text(reinterpret_cast<char *>(head), static_cast<size_t>(n));
        uint8_t buf[4096];
        while (text.size() <= kMaxPlaylistBytes && !aborting(s) && (n = avio_read(*pb, buf, sizeof(buf))) > 0)
            text.append(reinterpret_cast<char *>(buf), static_cast<size_t>(n));
        if (aborting(s)) {
            avio_closep(pb);
            return AVERROR_EXIT;
        }
        const std::string base = final_url(*pb, url);
        if (text.size() > kMaxPlaylistBytes) {
            av_log(log_, AV_LOG_ERROR, "refusing a playlist of more than %zu bytes: %s\n", kMaxPlaylistBytes,
                   redact_url(base).c_str());
            avio_closep(pb);
            return AVERROR_INVALIDDATA;
        }
        const HlsPlaylist pl = parse_hls_playlist(text, base);
        int ret = note_playlist(pl, base);
        if (ret < 0 || (local_key_ && !pl.key_uris.empty())) {
            avio_closep(pb);
            return ret < 0 ? ret : open_text(s, pb, with_key_uri(text, base, key_uri_));
        }
    }
    if (avio_seek(*pb, 0, SEEK_SET) == 0)
        return 0;
    avio_closep(pb);
    return open_request(s, pb, url, flags, retry_options);
}

int HlsIo::note_playlist(const HlsPlaylist &pl, const std::string &base) {
    if (pl.oversized) {
        av_log(log_, AV_LOG_ERROR, "refusing a playlist of more than %zu variants, %zu renditions or %zu segments: %s\n",
               kMaxVariants, kMaxRenditions, kMaxSegments, redact_url(base).c_str());
        return AVERROR_INVALIDDATA;
    }
    discontinuities_.insert(pl.discontinuities.begin(), pl.discontinuities.end());
    if (!pl.master) {
        if (live_url_.empty() && !pl.ended)
            live_url_ = base;
        if (base == live_url_) {
            std::lock_guard<std::mutex> lock(mutex_);
            live_.update(pl, av_gettime_relative());
        }
        return 0;
    }
    if (master_seen_) {
        av_log(log_, AV_LOG_ERROR, "refusing a second master playlist: %s\n", redact_url(base).c_str());
        return AVERROR_INVALIDDATA;
    }
    master_seen_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    variants_ = pl.variants;
    return 0;
}

}  // namespace zorb
