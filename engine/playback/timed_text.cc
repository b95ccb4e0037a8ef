// The playback's timed text: choosing the subtitle stream, decoding its
// packets on the read thread, subtitle files added by the app, switching
// and turning subtitles off.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/zorbplayer.h"
#include "playback/playback.h"

namespace zorb {

// Feeds one SubtitleTrack from two sources: packets of a subtitle stream inside the input, decoded
// as they are read, or the cues of a separate file, loaded whole. start_subtitle_track() has to
// run before open_timed_text(), because a null `subtitles_`, as when subtitles are disabled, turns
// the latter into a no-op. Calls that add or select only record the wish under
// `timed_text_mutex_`; handle_timed_text_requests() later carries it out on the read thread. The
// decoder and its stream index are used without a lock, so they must stay with that thread.
void Playback::start_subtitle_track() {
    if (!settings_.options.subtitles_disabled)
        subtitles_ = std::make_unique<SubtitleTrack>([this] { return timed_text_time(); },
                                                     [this](const std::string *text) { post_timed_text(text); });
}

void Playback::open_timed_text() {
    if (!subtitles_)
        return;
    // Passing the video's index makes the search prefer a subtitle stream of the same program.
    const int best = av_find_best_stream(ic_, AVMEDIA_TYPE_SUBTITLE, -1, video_.index.load(), nullptr, 0);
    if (best >= 0 && open_embedded_subtitles(best) >= 0) {
        std::lock_guard<std::mutex> lock(timed_text_mutex_);
        // Set only once the decoder is open, so a stream that cannot be decoded is not reported as
        // selected.
        timed_text_index_ = best;
    }
}

int Playback::open_embedded_subtitles(int index) {
    auto decoder = std::make_unique<SubtitleDecoder>();
    int ret = decoder->open(ic_->streams[index], std::string(), log_);
    if (ret < 0)
        return ret;
    // The new decoder takes over only after it has opened; on failure the previous decoder and
    // stream index stay as they were.
    subtitle_decoder_ = std::move(decoder);
    subtitle_stream_ = index;
    subtitles_->replace({}, false);
    return 0;
}

void Playback::post_timed_text(const std::string *text) {
    if (!text) {
        post(FFP_MSG_TIMED_TEXT);
        return;
    }
    // The payload has to outlive this call, so it is a heap copy. If the copy fails nothing is
    // posted, since a message without payload is what a null text produces.
    char *copy = strdup(text->c_str());
    if (copy)
        host_->playback_post_payload(this, FFP_MSG_TIMED_TEXT, 0, 0, copy);
}

// True means the packet was consumed: its data is released here even when it yielded no cue, while
// the AVPacket itself stays the caller's.
bool Playback::route_subtitle_packet(AVPacket *pkt) {
    if (!subtitle_decoder_ || pkt->stream_index != subtitle_stream_)
        return false;
    Cue cue;
    if (subtitle_decoder_->decode(pkt, start_us_.load(), &cue))
        subtitles_->add(std::move(cue));
    av_packet_unref(pkt);
    return true;
}

int Playback::add_external_subtitle(const std::string &url) {
    int index;
    {
        std::lock_guard<std::mutex> lock(components_mutex_);
        // Files are numbered on from the streams already in the table: with three of them, the
        // first file gets index 3 and the next 4. handle_timed_text_requests() tells files from
        // the input's own streams by this.
        index = static_cast<int>(stream_types_.size());
        stream_types_.push_back(AVMEDIA_TYPE_SUBTITLE);
    }
    std::lock_guard<std::mutex> lock(timed_text_mutex_);
    externals_.push_back(ExternalSubtitle{url, index, false, false, std::string(), {}});
    if (!settings_.options.subtitles_disabled) {
        timed_text_request_ = index;
        timed_text_index_ = index;
    }
    wake();
    return 0;
}

// Called by select_stream() under components_mutex_, `index` being a
// timed-text stream.
int Playback::select_timed_text(int index, bool selected) {
    if (settings_.options.subtitles_disabled)
        return AVERROR(EPERM);
    std::lock_guard<std::mutex> lock(timed_text_mutex_);
    if (!selected) {
        // Deselecting a stream that is not the current one changes nothing, so it cannot turn off
        // another that was chosen since.
        if (index == timed_text_index_) {
            timed_text_request_ = kTimedTextOff;
            timed_text_index_ = -1;
        }
        return 0;
    }
    if (index != timed_text_index_) {
        // There is one slot for requests: a newer selection overwrites one not yet carried out.
        timed_text_request_ = index;
        timed_text_index_ = index;
    }
    wake();
    return 0;
}

// Read thread: loads the files added since the last call (the playback's
// own input waits meanwhile; subtitle files are small), then carries out
// the latest selection.
void Playback::handle_timed_text_requests() {
    bool loaded_any = false;
    while (true) {
        std::string url;
        {
            std::lock_guard<std::mutex> lock(timed_text_mutex_);
            auto it = std::find_if(externals_.begin(), externals_.end(),
                                   [](const ExternalSubtitle &e) { return !e.loaded; });
            if (it == externals_.end())
                break;
            // The URL is copied because the lock is not held during the load, when an added file
            // may reallocate the vector.
            url = it->url;
        }
        std::vector<Cue> cues;
        std::string codec;
        int ret = load_subtitle_file(url, ic_->interrupt_callback, log_, &cues, &codec);
        if (ret < 0)
            av_log(log_, AV_LOG_WARNING, "subtitle file %s unusable: %s\n", redact_url(url).c_str(),
                   err_text(ret).c_str());
        std::lock_guard<std::mutex> lock(timed_text_mutex_);
        for (ExternalSubtitle &e : externals_) {
            // The first entry not loaded is still the one just read: new files go to the end, and
            // only this loop marks them.
            if (!e.loaded) {
                // Set for a failed file too, otherwise the loop would try it forever; `valid`
                // keeps the outcome.
                e.loaded = true;
                e.valid = ret >= 0;
                e.codec_name = codec;
                e.cues = std::move(cues);
                break;
            }
        }
        loaded_any = true;
    }
    // Without a subtitle track the files are still loaded, but only for the metadata.
    if (!subtitles_) {
        if (loaded_any)
            publish_metadata();
        return;
    }
    int request;
    std::vector<Cue> cues;
    {
        std::lock_guard<std::mutex> lock(timed_text_mutex_);
        request = timed_text_request_;
        auto file = std::find_if(externals_.begin(), externals_.end(),
                                 [request](const ExternalSubtitle &e) { return e.index == request; });
        if (file != externals_.end() && !file->loaded) {
            // Added after the loading above: its wake() brings the next pass.
            request = kNoTimedTextRequest;
        } else {
            timed_text_request_ = kNoTimedTextRequest;
            // Copied, not moved, so that the file can be selected again later without loading it
            // anew.
            if (file != externals_.end())
                cues = file->cues;
        }
    }
    if (request == kTimedTextOff) {
        subtitle_decoder_.reset();
        subtitle_stream_ = -1;
        subtitles_->clear();
    } else if (request >= static_cast<int>(ic_->nb_streams)) {
        // With the decoder gone, route_subtitle_packet() declines the input's subtitle packets, so
        // they cannot mix with the file's cues.
        subtitle_decoder_.reset();
        subtitle_stream_ = -1;
        subtitles_->replace(std::move(cues), true);
    } else if (request >= 0) {
        if (open_embedded_subtitles(request) < 0) {
            subtitles_->clear();
        } else {
            // The packets read ahead went by without this stream's: read
            // them again from where playback is, without playing again
            // what lies between the key frame before it and it.
            seek(position_ms(), false, true);
        }
    }
    if (loaded_any || request != kNoTimedTextRequest)
        publish_metadata();
}

void Playback::add_timed_text_metadata(ZorbMediaMeta *root) const {
    std::lock_guard<std::mutex> lock(timed_text_mutex_);
    for (const ExternalSubtitle &e : externals_) {
        // Files load in the order they were added, so none after this one is loaded either.
        if (!e.loaded)
            break;
        auto node = std::make_unique<ZorbMediaMeta>();
        node->set("type", "timedtext");
        if (e.valid)
            node->set("codec_name", e.codec_name);
        node->set_int("is_ext_subtitle", 1);
        node->set_int("is_valid", e.valid ? 1 : 0);
        root->children.push_back(std::move(node));
    }
}

int64_t Playback::timed_text_position() const {
    {
        std::lock_guard<std::mutex> lock(seek_mutex_);
        // Until the first frame after a seek is ready the position is not settled, so -1 is
        // returned in its place.
        if (seek_req_.pending || (seek_flight_.valid && !seek_flight_.first_ready))
            return -1;
    }
    return position_ms();
}

// Untimed playback moves as fast as frames decode; reckoned at the fastest
// rate, its cues come late but in order.
SubtitleTrack::Time Playback::timed_text_time() const {
    const int64_t ms = timed_text_position();
    if (clocks_stopped())
        return {ms, 0.0};
    return {ms, settings_.options.untimed ? kMaxPlaybackRate : rate_.load()};
}

int64_t Playback::timed_text_stream() const {
    std::lock_guard<std::mutex> lock(timed_text_mutex_);
    return timed_text_index_;
}

}  // namespace zorb
