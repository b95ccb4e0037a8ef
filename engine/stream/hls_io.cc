#include "stream/hls_io.h"

namespace zorb {
namespace {

// Far above any real playlist; a larger "playlist" is not read whole.
constexpr size_t kMaxPlaylistBytes = 4 << 20;

// The URL the response came from after redirects: playlists resolve against it.
std::string final_url(AVIOContext *pb, const char *requested) {
    uint8_t *location = nullptr;
    std::string url = requested;
    if (av_opt_get(pb, "location", AV_OPT_SEARCH_CHILDREN, &location) >= 0 && location && *location)
        url = reinterpret_cast<char *>(location);
    av_free(location);
    return url;
}

}  // namespace

void HlsIo::install(AVFormatContext *ic) {
    default_open_ = ic->io_open;
    ic->io_open = &HlsIo::open_cb;
    ic->opaque = this;
}

std::vector<HlsVariant> HlsIo::variants() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return variants_;
}

int HlsIo::open_cb(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **options) {
    return static_cast<HlsIo *>(s->opaque)->open(s, pb, url, flags, options);
}

int HlsIo::open(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **options) {
    if (local_key_ && key_uris_.count(url))
        return open_key(s, pb);
    AVDictionary *retry = nullptr;
    if (options)
        av_dict_copy(&retry, *options, 0);
    int ret = default_open_(s, pb, url, flags, options);
    // Encrypted segments are never playlists; written files are not ours to read.
    if (ret >= 0 && !(flags & AVIO_FLAG_WRITE) && !av_strstart(url, "crypto", nullptr))
        ret = inspect(s, pb, url, flags, &retry);
    av_dict_free(&retry);
    return ret;
}

int HlsIo::open_key(AVFormatContext *s, AVIOContext **pb) {
    // Only this open may use the data protocol: the whitelist of the source
    // keeps data: URIs of a playlist out.
    AVDictionary *opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "data", 0);
    const std::string url = key_data_url(*local_key_);
    int ret = avio_open2(pb, url.c_str(), AVIO_FLAG_READ, &s->interrupt_callback, &opts);
    av_dict_free(&opts);
    return ret;
}

// Reads the start of what was opened; a playlist is read whole and noted.
// Leaves *pb at its start again, reopening when the start has left the buffer.
int HlsIo::inspect(AVFormatContext *s, AVIOContext **pb, const char *url, int flags, AVDictionary **retry_options) {
    uint8_t head[7];
    int n = avio_read(*pb, head, sizeof(head));
    if (n > 0 && looks_like_playlist(reinterpret_cast<const char *>(head), static_cast<size_t>(n))) {
        std::string text(reinterpret_cast<char *>(head), static_cast<size_t>(n));
        uint8_t buf[4096];
        while (text.size() < kMaxPlaylistBytes && (n = avio_read(*pb, buf, sizeof(buf))) > 0)
            text.append(reinterpret_cast<char *>(buf), static_cast<size_t>(n));
        int ret = note_playlist(text, final_url(*pb, url));
        if (ret < 0) {
            avio_closep(pb);
            return ret;
        }
    }
    if (avio_seek(*pb, 0, SEEK_SET) == 0)
        return 0;
    avio_closep(pb);
    return default_open_(s, pb, url, flags, retry_options);
}

int HlsIo::note_playlist(const std::string &text, const std::string &base) {
    HlsPlaylist pl = parse_hls_playlist(text, base);
    if (pl.master) {
        if (master_seen_) {
            av_log(log_, AV_LOG_ERROR, "refusing a second master playlist: %s\n", redact_url(base).c_str());
            return AVERROR_INVALIDDATA;
        }
        master_seen_ = true;
        std::lock_guard<std::mutex> lock(mutex_);
        variants_ = std::move(pl.variants);
    }
    key_uris_.insert(pl.key_uris.begin(), pl.key_uris.end());
    return 0;
}

}  // namespace zorb
