/*
 * Turns subtitle packets or whole files into timed cues and posts their text when it is due. A
 * decoder is opened first and then gives at most one cue per packet; a file runs through the same
 * decoder into a sorted list. The track takes such a list whole, or cues one by one, and its
 * thread repeats one round: sleep, read the position, post what is due, work out the next wait.
 * mutex_ guards the cues and the shown text, wake_mutex_ the wake count and the stop flag; where
 * both are held, mutex_ is taken first.
 */
#include "text/subtitles.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "text/subtitle_text.h"
#include "base/thread_name.h"

namespace zorb {
namespace {

constexpr const char *kFileProtocols = "file,http,https,tcp,tls,crypto";
constexpr const char *kNotUtf8Charset = "WINDOWS-1252";
// How soon the track looks again while the position is unknown (a seek
// under way).
constexpr auto kUnknownPositionWait = std::chrono::milliseconds(10);
// Beyond any cue; keeps the wait's arithmetic in range.
constexpr double kLongestWaitMs = 3600000.0;

// Rectangles of other types, such as bitmaps, give an empty string, which decode() skips.
std::string rect_text(const AVSubtitleRect *rect) {
    if (rect->type == SUBTITLE_ASS && rect->ass)
        return plain_text_from_ass_event(rect->ass);
    if (rect->type == SUBTITLE_TEXT && rect->text)
        return plain_text(rect->text);
    return std::string();
}

}  // namespace

SubtitleDecoder::~SubtitleDecoder() { avcodec_free_context(&ctx_); }

int SubtitleDecoder::open(const AVStream *st, const std::string &charset, LogContext *log) {
    log_ = log;
    const AVCodecDescriptor *desc = avcodec_descriptor_get(st->codecpar->codec_id);
    const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec || !desc || !(desc->props & AV_CODEC_PROP_TEXT_SUB))
        return AVERROR_DECODER_NOT_FOUND;
    ctx_ = avcodec_alloc_context3(codec);
    if (!ctx_)
        return AVERROR(ENOMEM);
    int ret = avcodec_parameters_to_context(ctx_, st->codecpar);
    if (ret < 0)
        return ret;
    // Lets libavcodec rescale packet times, so that sub.pts comes out in microseconds as decode()
    // expects.
    ctx_->pkt_timebase = st->time_base;
    AVDictionary *opts = nullptr;
    if (!charset.empty())
        av_dict_set(&opts, "sub_charenc", charset.c_str(), 0);
    ret = avcodec_open2(ctx_, codec, &opts);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed on success
    // and failure alike.
    av_dict_free(&opts);
    if (ret < 0)
        av_log(log, AV_LOG_ERROR, "cannot open the %s decoder: %s\n", codec->name, err_text(ret).c_str());
    return ret;
}

bool SubtitleDecoder::decode(AVPacket *pkt, int64_t start_us, Cue *out) {
    if (!ctx_)
        return false;
    AVSubtitle sub;
    int got = 0;
    // The decoder refuses text that is not UTF-8 after conversion, so
    // nothing broken gets through.
    int ret = avcodec_decode_subtitle2(ctx_, &sub, &got, pkt);
    if (ret < 0) {
        av_log(log_, AV_LOG_WARNING, "subtitle packet skipped: %s\n", err_text(ret).c_str());
        return false;
    }
    if (!got)
        return false;
    std::string text;
    for (unsigned i = 0; i < sub.num_rects; i++) {
        std::string part = rect_text(sub.rects[i]);
        if (part.empty())
            continue;
        // The break goes between non-empty parts, so a skipped rectangle leaves no blank line.
        if (!text.empty())
            text += '\n';
        text += part;
    }
    // Packet times are in microseconds, display times in ms relative to them: pts 12500000 with
    // start_us 2000000 gives 10500, and display times 0 and 3000 make the cue 10500 to 13500.
    const int64_t base_ms = sub.pts != AV_NOPTS_VALUE ? (sub.pts - start_us) / 1000 : 0;
    out->start_ms = base_ms + sub.start_display_time;
    // An end that is not after the start, or is UINT32_MAX, counts as unknown; add() cuts such a
    // cue when the next one arrives.
    out->end_ms = sub.end_display_time > sub.start_display_time && sub.end_display_time != UINT32_MAX
                      ? base_ms + sub.end_display_time
                      : INT64_MAX;
    out->text = is_utf8(text) ? std::move(text) : std::string();
    avsubtitle_free(&sub);
    return true;
}

int load_subtitle_file(const std::string &url, const AVIOInterruptCB &interrupt, LogContext *log,
                       std::vector<Cue> *cues, std::string *codec_name) {
    AVFormatContext *ic = avformat_alloc_context();
    if (!ic)
        return AVERROR(ENOMEM);
    ic->interrupt_callback = interrupt;
    AVDictionary *opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", kFileProtocols, 0);
    int ret = avformat_open_input(&ic, url.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    // avformat_open_input has already freed the context when it fails, so there is nothing to
    // close here.
    if (ret < 0)
        return ret;
    ret = avformat_find_stream_info(ic, nullptr);
    // Holds either the stream index or the negative error of whichever call failed.
    const int index = ret < 0 ? ret : av_find_best_stream(ic, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&ic);
        return index;
    }
    // Subtitle files are small: read every packet first, so that the text
    // can be checked as a whole before choosing how to decode it.
    std::vector<AVPacket *> packets;
    bool utf8 = true;
    AVPacket *pkt = av_packet_alloc();
    while (pkt && (ret = av_read_frame(ic, pkt)) >= 0) {
        if (pkt->stream_index != index) {
            av_packet_unref(pkt);
            continue;
        }
        // One packet that is not UTF-8 switches the whole file to the fallback charset, so a file
        // is never decoded with two.
        utf8 = utf8 && is_utf8(std::string_view(reinterpret_cast<const char *>(pkt->data), pkt->size));
        packets.push_back(av_packet_clone(pkt));
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    // End of file is the normal way out of the loop; another read error stays in ret and keeps the
    // decoder from being opened.
    ret = ret == AVERROR_EOF ? 0 : ret;
    SubtitleDecoder decoder;
    if (ret >= 0)
        ret = decoder.open(ic->streams[index], utf8 ? std::string() : kNotUtf8Charset, log);
    if (ret >= 0 && !utf8)
        av_log(log, AV_LOG_INFO, "subtitle file is not UTF-8, read as %s\n", kNotUtf8Charset);
    // Runs after a failure too, because the packets still have to be freed.
    for (AVPacket *p : packets) {
        Cue cue;
        if (ret >= 0 && p && decoder.decode(p, 0, &cue) && !cue.text.empty())
            cues->push_back(std::move(cue));
        av_packet_free(&p);
    }
    // Stable, so cues with the same start keep their file order; the track relies on the list
    // being sorted by start.
    std::stable_sort(cues->begin(), cues->end(), [](const Cue &a, const Cue &b) { return a.start_ms < b.start_ms; });
    *codec_name = avcodec_get_name(ic->streams[index]->codecpar->codec_id);
    // Closing frees the streams, so the codec name has to be read before this.
    avformat_close_input(&ic);
    return ret;
}

// thread_ is declared last in the class, so every other member is initialised before run() starts
// using them.
SubtitleTrack::SubtitleTrack(TimeFn time, PostFn post)
    : time_(std::move(time)), post_(std::move(post)), thread_(&SubtitleTrack::run, this) {}

SubtitleTrack::~SubtitleTrack() {
    {
        // Setting the flag under the lock keeps it from slipping in between the thread's check and
        // its sleep, which would leave join() waiting.
        std::lock_guard<std::mutex> lock(wake_mutex_);
        stop_ = true;
        wake_cond_.notify_all();
    }
    thread_.join();
}

void SubtitleTrack::replace(std::vector<Cue> cues, bool complete) {
    std::lock_guard<std::mutex> lock(mutex_);
    clear_locked();
    cues_ = std::move(cues);
    complete_ = complete;
    // Makes the next tick pass over leading cues that have already ended, instead of posting the
    // whole past of a file opened midway.
    resync_ = true;
    wake();
}

// Needs no wake: should the thread come round at a time worked out earlier, it finds no cue and
// nothing shown, and sleeps on.
void SubtitleTrack::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    clear_locked();
    cues_.clear();
    complete_ = true;
}

void SubtitleTrack::clear_locked() {
    if (shown_)
        post_(nullptr);
    shown_ = false;
    next_ = 0;
}

// The end is left out of the comparison because add() may have moved it since the text was posted.
bool SubtitleTrack::is_shown(const Cue &c) const {
    return shown_ && c.start_ms == shown_start_ && c.text == shown_text_;
}

void SubtitleTrack::add(Cue cue) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The thread may wake at once, but its tick waits for mutex_, held here until the cues are
    // complete.
    wake();
    // The text on screen, read again after a seek: it stays.
    if (is_shown(cue)) {
        shown_end_ = cue.end_ms;
        return;
    }
    // An empty cue only ends the ones before it (the gap between two texts).
    for (Cue &c : cues_)
        if (c.end_ms > cue.start_ms && c.start_ms <= cue.start_ms)
            c.end_ms = cue.start_ms;
    // The shown text has its own copy of the end, so shortening the cue in the list is not enough.
    if (shown_ && shown_end_ > cue.start_ms)
        shown_end_ = cue.start_ms;
    // Nothing to show, or over already (read again after a seek).
    if (cue.text.empty() || cue.end_ms <= now_)
        return;
    // upper_bound places a cue after those with an equal start, which keeps their order of
    // arrival.
    auto at = std::upper_bound(cues_.begin(), cues_.end(), cue.start_ms,
                               [](int64_t start, const Cue &c) { return start < c.start_ms; });
    const size_t pos = static_cast<size_t>(at - cues_.begin());
    cues_.insert(at, std::move(cue));
    // A cue read after its place was passed is stale (a re-read after a seek).
    if (pos < next_)
        next_++;
}

void SubtitleTrack::discontinuity() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A complete list is valid at any position and is kept; the resync finds the place in it
    // again.
    if (!complete_)
        cues_.clear();
    resync_ = true;
    wake();
}

void SubtitleTrack::clock_changed() { wake(); }

void SubtitleTrack::run() {
    name_this_thread("zorb-subtitles");
    uint64_t seen = 0;
    std::optional<std::chrono::milliseconds> wait = std::nullopt;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(wake_mutex_);
            // Comparing counts rather than waiting for a bare signal catches a wake made while the
            // thread was in a tick, and ignores spurious ones.
            const auto woken = [this, seen] { return stop_ || wakes_ != seen; };
            if (wait)
                wake_cond_.wait_for(lock, *wait, woken);
            else
                wake_cond_.wait(lock, woken);
            if (stop_)
                return;
            seen = wakes_;
        }
        // Read without the track's lock: it takes the playback's own locks.
        const Time now = time_();
        std::lock_guard<std::mutex> lock(mutex_);
        if (now.ms < 0) {
            // No tick runs meanwhile, so a pending resync is kept for the first known position.
            wait = kUnknownPositionWait;
            continue;
        }
        tick_locked(now.ms);
        wait = until_next_event_locked(now);
    }
}

// Empty when nothing can fall due before something changes: no cue ahead,
// or the position stands still.
std::optional<std::chrono::milliseconds> SubtitleTrack::until_next_event_locked(Time now) const {
    int64_t next = INT64_MAX;
    if (next_ < cues_.size())
        next = cues_[next_].start_ms;
    if (shown_)
        next = std::min(next, shown_end_);
    if (next == INT64_MAX || !(now.speed > 0.0))
        return std::nullopt;
    // Media time becomes wall time: 1000 ms ahead at speed 2 is a wait of 500 ms. Rounding up
    // avoids waking just short of the event, and the minimum of 1 ms avoids a busy loop. A wait
    // cut at the maximum is simply worked out anew in the next round.
    const double wall_ms = std::ceil(static_cast<double>(next - now.ms) / now.speed);
    return std::chrono::milliseconds(static_cast<int64_t>(std::clamp(wall_ms, 1.0, kLongestWaitMs)));
}

void SubtitleTrack::wake() {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    wakes_++;
    // One waiter is enough to notify, since run() is the only place that sleeps on this condition.
    wake_cond_.notify_one();
}

void SubtitleTrack::tick_locked(int64_t now) {
    now_ = now;
    if (resync_) {
        resync_ = false;
        // The text shown stays when the new position is still within it.
        if (shown_ && !(shown_start_ <= now && now < shown_end_)) {
            post_(nullptr);
            shown_ = false;
        }
        // The search restarts from the front because the position may have moved backwards. It
        // stops at the first cue that has not ended; the loop below then posts those already
        // begun.
        next_ = 0;
        while (next_ < cues_.size() && cues_[next_].end_ms <= now)
            next_++;
    }
    // Without a resync, each cue the position has passed is posted in turn, so the latest one ends
    // up on screen.
    while (next_ < cues_.size() && cues_[next_].start_ms <= now) {
        const Cue &c = cues_[next_++];
        if (is_shown(c))
            continue;
        // A text that ended by this start is cleared first: cues 1000 to 2000 and 2000 to 3000
        // post text, null, text. Overlapping cues replace each other without a clear.
        if (shown_ && shown_end_ <= c.start_ms)
            post_(nullptr);
        post_(&c.text);
        shown_ = true;
        shown_start_ = c.start_ms;
        shown_end_ = c.end_ms;
        shown_text_ = c.text;
    }
    // Also catches a cue posted just above whose end has already passed.
    if (shown_ && shown_end_ <= now) {
        post_(nullptr);
        shown_ = false;
    }
}

}  // namespace zorb
