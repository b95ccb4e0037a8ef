// The read thread of a playback: opening the input, choosing and opening the
// streams, then reading packets into the queues, carrying out seeks, stream
// switches, loops and the end of playback.
#include <cmath>
#include <cstring>

#include "engine/zorbplayer.h"
#include "decode/frame_pool.h"
#include "demux/descriptor_input.h"
#include "playback/playback.h"
#include "base/numbers.h"
#include "base/thread_name.h"

namespace zorb {
namespace {

constexpr const char *kNetworkProtocols = "http,https,tcp,tls,crypto,hls,applehttp,httpproxy,rtmp,rtsp,rtp,udp";
// Descriptor sources are read through the engine's own input: FFmpeg's pipe
// protocol would block in read(2) and close the descriptor it names.
constexpr const char *kLocalProtocols = "file,crypto";
constexpr int kMinPackets = 25;
constexpr double kPlayingAheadSeconds = 1.0;
constexpr size_t kVideoFrames = 2;
constexpr size_t kAudioFrames = 9;
constexpr int kMaxReadErrors = 50;
// A source with nothing to read yet is polled.
constexpr double kNoDataPollSeconds = 0.01;
// At the end of the input, and while paused with every output full, only a
// drained output or a request can change anything, and both wake the loop;
// it looks again this often only to keep the frame rates current.
constexpr double kIdleWaitSeconds = 1.0;
// Full queues hold a second or more, so looking again for room now and then
// is enough; requests from other threads wake the loop at once.
constexpr double kFullPollSeconds = 0.05;

bool is_network_url(const std::string &url) {
    size_t colon = url.find("://");
    if (colon == std::string::npos)
        return false;
    std::string scheme = url.substr(0, colon);
    return scheme != "file";
}

// Degrees the picture is turned clockwise for display, 0 to 359; -1 without a display matrix.
int display_rotation(const AVStream *st) {
    size_t size = 0;
    const uint8_t *matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t))
        return -1;
    double ccw = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
    if (std::isnan(ccw))
        return -1;
    long deg = lround(-ccw) % 360;
    return static_cast<int>(deg < 0 ? deg + 360 : deg);
}

std::string describe_codec(const AVCodecParameters *par) {
    std::string info = avcodec_get_name(par->codec_id);
    const char *profile = avcodec_profile_name(par->codec_id, par->profile);
    if (profile)
        info += std::string(", ") + profile;
    return info;
}

// The options of the source that every HTTP request of it gets (the HLS
// demuxer hands on only some of them, and none to a playlist served from memory).
AVDictionary *request_options(const AVDictionary *opts) {
    AVDictionary *picked = nullptr;
    for (const char *key : {"headers", "user_agent", "referer", "cookies", "http_proxy", "timeout", "rw_timeout"}) {
        const AVDictionaryEntry *e = av_dict_get(opts, key, nullptr, 0);
        if (e)
            av_dict_set(&picked, key, e->value, 0);
    }
    return picked;
}

void warn_unused(LogContext *log, const AVDictionary *dict, const char *what) {
    const AVDictionaryEntry *e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)))
        av_log(log, AV_LOG_WARNING, "unknown %s option '%s' ignored\n", what, e->key);
}

}  // namespace

void Playback::read_main() {
    name_this_thread("zorb-read");
    prepare_started_.store(av_gettime_relative());
    int ret = open_input();
    if (ret >= 0)
        ret = open_components();
    if (ret < 0) {
        if (!abort_.load())
            host_->playback_failed(this, timed_out_.load() ? AVERROR(ETIMEDOUT) : ret);
        return;
    }
    open_timed_text();
    start_variants();
    report_video_geometry();
    publish_metadata();
    if (settings_.options.seek_at_start_ms > 0)
        seek(settings_.options.seek_at_start_ms, false);
    else
        start_live();
    prepared_.store(true);
    if (settings_.ahead) {
        start_components();
        host_->playback_prepared(this);
    } else {
        host_->playback_prepared(this);
        start_components();
    }
    AVPacket *pkt = av_packet_alloc();
    if (pkt)
        read_loop(pkt);
    av_packet_free(&pkt);
}

int Playback::open_input() {
    ic_ = avformat_alloc_context();
    if (!ic_)
        return AVERROR(ENOMEM);
    ic_->interrupt_callback.callback = &Playback::interrupt_cb;
    ic_->interrupt_callback.opaque = this;
    network_ = is_network_url(settings_.url);
    AVDictionary *opts = copy_dict(settings_.format_options);
    if (av_dict_get(opts, "protocol_whitelist", nullptr, 0))
        av_log(log_, AV_LOG_WARNING, "format option 'protocol_whitelist' ignored: the engine sets it\n");
    // A remote playlist must never lead the demuxer to local files.
    av_dict_set(&opts, "protocol_whitelist", network_ ? kNetworkProtocols : kLocalProtocols, 0);
    if (network_) {
        av_dict_set_int(&opts, "timeout", kDefaultNetworkTimeoutUs, AV_DICT_DONT_OVERWRITE);
        av_dict_set_int(&opts, "rw_timeout", kDefaultNetworkTimeoutUs, AV_DICT_DONT_OVERWRITE);
        // A kept-alive connection gets the next request without passing the
        // opening hook, with the headers of the first: the token could reach
        // a host it does not belong to.
        if (!settings_.bearer_token.empty())
            av_dict_set(&opts, "http_persistent", "0", 0);
        take_live_start_index(&opts);
    }
    if (network_ || settings_.local_key) {
        AVDictionary *requests = request_options(opts);
        hls_io_.install(ic_, requests);
        av_dict_free(&requests);
    }
    const std::string shown = redact_url(settings_.url);
    if (pipe_url_descriptor(settings_.url) >= 0) {
        int ret = settings_.descriptor < 0 ? settings_.descriptor_error : 0;
        if (ret >= 0)
            ret = open_descriptor(&opts);
        if (ret < 0) {
            av_dict_free(&opts);
            av_log(log_, AV_LOG_ERROR, "cannot read %s: %s\n", shown.c_str(), err_text(ret).c_str());
            return ret;
        }
    }
    av_log(log_, AV_LOG_INFO, "opening %s%s\n", shown.c_str(),
           ic_->pb ? (descriptor_input_.seekable() ? " (a file: seekable)" : " (a stream)") : "");
    int ret = avformat_open_input(&ic_, settings_.url.c_str(), nullptr, &opts);
    if (!settings_.bearer_token.empty())
        av_dict_set(&opts, "http_persistent", nullptr, 0);
    if (network_ && !live_start_index_)
        av_dict_set(&opts, "live_start_index", nullptr, 0);
    if (ret >= 0)
        warn_unused(log_, opts, "format");
    av_dict_free(&opts);
    if (ret < 0) {
        av_log(log_, AV_LOG_ERROR, "cannot open %s: %s\n", shown.c_str(), err_text(ret).c_str());
        return ret;
    }
    post(FFP_MSG_OPEN_INPUT);
    ret = avformat_find_stream_info(ic_, nullptr);
    if (ret < 0) {
        av_log(log_, AV_LOG_ERROR, "no stream information in %s: %s\n", shown.c_str(), err_text(ret).c_str());
        return ret;
    }
    post(FFP_MSG_FIND_STREAM_INFO);
    duration_ms_.store(ic_->duration > 0 ? ic_->duration / 1000 : 0);
    start_us_.store(ic_->start_time != AV_NOPTS_VALUE ? ic_->start_time : 0);
    bit_rate_.store(ic_->bit_rate);
    return 0;
}

// The player's duplicate of a "pipe:N" source, through the engine's own
// input; format option "rw_timeout" (µs) bounds each wait for data of a
// stream, as FFmpeg's protocols take it.
int Playback::open_descriptor(AVDictionary **opts) {
    int64_t read_timeout = 0;
    const AVDictionaryEntry *e = av_dict_get(*opts, "rw_timeout", nullptr, 0);
    if (e && (!parse_int64(e->value, &read_timeout) || read_timeout < 0))
        read_timeout = 0;
    av_dict_set(opts, "rw_timeout", nullptr, 0);
    const int ret = descriptor_input_.open(settings_.descriptor, ic_->interrupt_callback, read_timeout);
    if (ret >= 0)
        ic_->pb = descriptor_input_.context();
    return ret;
}

int Playback::open_components() {
    int video = -1, audio = -1;
    if (!settings_.options.video_disabled) {
        video = av_find_best_stream(ic_, AVMEDIA_TYPE_VIDEO, -1, first_variant_stream(), nullptr, 0);
        if (video >= 0 && (ic_->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            video = AVERROR_STREAM_NOT_FOUND;
    }
    if (!settings_.options.audio_disabled)
        audio = av_find_best_stream(ic_, AVMEDIA_TYPE_AUDIO, -1, video >= 0 ? video : first_variant_stream(),
                                    nullptr, 0);
    int video_ret = video >= 0 ? open_component(video, &video_) : video;
    int audio_ret = audio >= 0 ? open_component(audio, &audio_) : audio;
    if (video_ret < 0 && audio_ret < 0) {
        int ret = video_ret != AVERROR_STREAM_NOT_FOUND ? video_ret : audio_ret;
        av_log(log_, AV_LOG_ERROR, "nothing to play: %s\n", err_text(ret).c_str());
        return ret;
    }
    if (has_audio()) {
        const AVCodecParameters *par = audio_.stream->codecpar;
        sink_format_ = AudioFormat{par->sample_rate > 0 ? par->sample_rate : 48000,
                                   par->ch_layout.nb_channels == 1 ? 1 : 2};
        audio_end_ = exact_audio_end(ic_, audio_.stream);
    }
    {
        std::lock_guard<std::mutex> lock(components_mutex_);
        for (unsigned i = 0; i < ic_->nb_streams; i++)
            stream_types_.push_back(ic_->streams[i]->codecpar->codec_type);
    }
    post(FFP_MSG_COMPONENT_OPEN);
    return 0;
}

// A prepared player that waits to be started needs only its first picture
// of its video decoder; frame threads would hold a picture and a copy of
// the decoder's state each for nothing (about a third of such a player's
// memory at 720p). It decodes on one thread until started, then on the
// threads FFmpeg picks (see Decoder).
bool Playback::waits_on_one_thread(const AVStream *st) const {
    return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !settings_.options.start_on_prepared &&
           !started_.load() && !av_dict_get(settings_.codec_options, "threads", nullptr, 0);
}

int Playback::open_codec(const AVCodecParameters *par, AVRational time_base, const AVCodec *codec, bool one_thread,
                         AVCodecContext **out) {
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    if (!ctx)
        return AVERROR(ENOMEM);
    int ret = avcodec_parameters_to_context(ctx, par);
    ctx->pkt_timebase = time_base;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO)
        use_frame_pool(ctx, video_output_);
    AVDictionary *opts = copy_dict(settings_.codec_options);
    if (!av_dict_get(opts, "threads", nullptr, 0))
        av_dict_set(&opts, "threads", one_thread ? "1" : "auto", 0);
    if (ret >= 0)
        ret = avcodec_open2(ctx, codec, &opts);
    warn_unused(log_, opts, "codec");
    av_dict_free(&opts);
    if (ret < 0) {
        av_log(log_, AV_LOG_ERROR, "cannot open the %s decoder: %s\n", codec->name, err_text(ret).c_str());
        avcodec_free_context(&ctx);
        return ret;
    }
    *out = ctx;
    return 0;
}

int Playback::open_component(int index, Component *c) {
    AVStream *st = ic_->streams[index];
    const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        av_log(log_, AV_LOG_ERROR, "no decoder for stream %d (%s)\n", index, avcodec_get_name(st->codecpar->codec_id));
        return AVERROR_DECODER_NOT_FOUND;
    }
    const bool one_thread = waits_on_one_thread(st);
    AVCodecContext *ctx = nullptr;
    const int ret = open_codec(st->codecpar, st->time_base, codec, one_thread, &ctx);
    if (ret < 0)
        return ret;
    CodecOpener open_playing;
    if (one_thread) {
        open_playing = [this, time_base = st->time_base, codec](const AVCodecParameters *par) {
            AVCodecContext *playing = nullptr;
            return open_codec(par, time_base, codec, false, &playing) < 0 ? nullptr : playing;
        };
    }
    const int serial = serial_.load();
    const bool audio = st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    auto packets = std::make_unique<PacketQueue>(serial);
    // Video: two frames not yet shown (the shown one lives on in the window's
    // buffer, and the decoder's frame threads keep more in flight); each
    // further 1080p frame would cost 3 MB for no smoother playback.
    auto frames = std::make_unique<FrameQueue>(audio ? kAudioFrames : kVideoFrames);
    auto decoder =
        std::make_unique<Decoder>(ctx, st->time_base, av_guess_frame_rate(ic_, st, nullptr), packets.get(),
                                  frames.get(), static_cast<DecoderListener *>(this), log_, std::move(open_playing));
    std::lock_guard<std::mutex> lock(components_mutex_);
    c->stream = st;
    c->packets = std::move(packets);
    c->frames = std::move(frames);
    c->decoder = std::move(decoder);
    c->codec_info = describe_codec(st->codecpar);
    c->index.store(index);
    return 0;
}

void Playback::report_video_geometry() {
    if (!has_video())
        return;
    AVStream *st = video_.stream;
    // The size and pixel shape of the picture as the window shows it.
    const Orientation orientation = video_orientation();
    const int width = st->codecpar->width;
    const int height = st->codecpar->height;
    post(FFP_MSG_VIDEO_SIZE_CHANGED, orientation.turned_width(width, height), orientation.turned_height(width, height));
    const AVRational sar = orientation.turned_sar(av_guess_sample_aspect_ratio(ic_, st, nullptr));
    if (sar.num > 0 && sar.den > 0)
        post(FFP_MSG_SAR_CHANGED, sar.num, sar.den);
    int rotation = display_rotation(st);
    if (rotation >= 0)
        post(FFP_MSG_VIDEO_ROTATION_CHANGED, rotation);
}

void Playback::publish_metadata() {
    SelectedStreams selected;
    selected.video = video_.index.load();
    selected.audio = audio_.index.load();
    selected.timedtext = static_cast<int>(timed_text_stream());
    std::unique_ptr<ZorbMediaMeta> tree = build_metadata(ic_, selected);
    add_timed_text_metadata(tree.get());
    metadata_->publish(std::move(tree));
    published_video_.store(selected.video);
    published_audio_.store(selected.audio);
}

void Playback::start_components() {
    if (has_video()) {
        video_.decoder->start();
        if (!settings_.ahead)
            start_presenter();
    }
    if (has_audio()) {
        audio_.decoder->start();
        if (!settings_.ahead)
            sink_->open(sink_format_, static_cast<AudioSource *>(this));
        else if (!sink_->follow(static_cast<AudioSource *>(this), sink_format_))
            av_log(log_, AV_LOG_INFO, "next item's sound (%d Hz, %d channels) starts after the sink is reopened\n",
                   sink_format_.sample_rate, sink_format_.channels);
    }
    if (network_)
        monitor_thread_ = std::thread(&Playback::monitor_main, this);
}

void Playback::read_loop(AVPacket *pkt) {
    int errors = 0;
    bool read_any = false;  // a packet of this input was read
    while (!abort_.load()) {
        if (timed_out_.load()) {
            host_->playback_failed(this, AVERROR(ETIMEDOUT));
            return;
        }
        const uint64_t seen = wake_count();
        handle_seek();
        handle_stream_switch();
        handle_timed_text_requests();
        handle_variant_switch();
        update_rates();
        poll_stream_title();
        check_nearing_end();
        if (eof_.load()) {
            if (!check_end())
                return;
            wait_for(kIdleWaitSeconds, seen);
            continue;
        }
        if (queues_full()) {
            wait_for(outputs_full() ? kIdleWaitSeconds : kFullPollSeconds, seen);
            continue;
        }
        int ret = read_packet(pkt);
        if (ret == AVERROR(EAGAIN)) {
            wait_for(kNoDataPollSeconds, seen);
        } else if (ret == AVERROR_EOF) {
            end_input();
        } else if (ret < 0 && !abort_.load() && !timed_out_.load()) {
            if (ic_->pb && ic_->pb->error < 0) {
                host_->playback_failed(this, ic_->pb->error);
                return;
            }
            // A damaged stretch of the input: skip it. When nothing readable
            // follows, the demuxer is stuck (it fails again and again at the
            // same place): after what was read, that is the end of the input;
            // before any packet (an MP4 read through a pipe that would need a
            // seek back to its first sample) the source cannot be played.
            av_log(log_, AV_LOG_WARNING, "read error skipped: %s\n", err_text(ret).c_str());
            if (++errors > kMaxReadErrors && !read_any) {
                av_log(log_, AV_LOG_ERROR, "nothing readable: %s\n", err_text(ret).c_str());
                host_->playback_failed(this, ret);
                return;
            }
            if (errors > kMaxReadErrors)
                end_input();
        } else {
            errors = 0;
            read_any = true;
        }
    }
}

// The decoders drain what they hold, so that the end is reached and reported
// (check_end), whether the input ended or could not be read any further.
void Playback::end_input() {
    for (Component *c : {&video_, &audio_})
        if (c->packets)
            c->packets->put_end_of_input(c->index.load());
    eof_.store(true);
}

// Reads the next packet and routes it; 0, AVERROR_EOF, or a read error.
int Playback::read_packet(AVPacket *pkt) {
    int ret = demux_packet(pkt);
    return ret < 0 ? ret : route_packet(pkt);
}

int Playback::demux_packet(AVPacket *pkt) {
    int ret = av_read_frame(ic_, pkt);
    if (ret < 0)
        return (ret == AVERROR_EOF || (ic_->pb && avio_feof(ic_->pb) && ic_->pb->error >= 0)) ? AVERROR_EOF : ret;
    if (!check_live_window(pkt))
        return AVERROR(EAGAIN);
    if (hls_io_.take_discontinuity())
        timeline_segments_.expect_discontinuity();
    const int64_t shift_before = timeline_segments_.shift_us();
    if (timeline_segments_.place(pkt, ic_->streams[pkt->stream_index]))
        av_log(log_, AV_LOG_INFO, "timestamps jump by %.3f s: timeline segment %d continues the one before\n",
               (shift_before - timeline_segments_.shift_us()) / 1e6, timeline_segments_.segments());
    return 0;
}

// Hands a packet of a playing stream to its queue and drops the others.
int Playback::route_packet(AVPacket *pkt) {
    if (route_subtitle_packet(pkt))
        return 0;
    for (Component *c : {&video_, &audio_}) {
        if (c->packets && pkt->stream_index == c->index.load())
            return c->packets->put(pkt);
    }
    av_packet_unref(pkt);
    return 0;
}

// Until it is first started, a playback reads only min-buffer-ms ahead: a
// prepared player waiting for its turn (the next clips of a feed) holds
// little, and starting lets the queues fill to their playing level.
bool Playback::queues_full() const {
    int64_t bytes = 0;
    bool enough = true;
    const bool waiting = !started_.load();
    const double ahead = waiting ? settings_.options.min_buffer_ms / 1000.0 : kPlayingAheadSeconds;
    for (const Component *c : {&video_, &audio_}) {
        if (!c->packets)
            continue;
        bytes += c->packets->bytes();
        double seconds = c->packets->duration() * av_q2d(c->stream->time_base);
        const int packets = c->packets->packets();
        if (packets == 0 || (!waiting && packets <= kMinPackets) || seconds < ahead)
            enough = false;
    }
    return bytes > settings_.options.max_buffer_size || enough;
}

// Paused, and no decoder can take another packet: nothing leaves the packet
// queues until playback resumes or a seek flushes them.
bool Playback::outputs_full() const {
    if (!paused_.load())
        return false;
    const int serial = serial_.load();
    for (const Component *c : {&video_, &audio_})
        if (c->frames && !c->frames->full_of(serial))
            return false;
    return true;
}

void Playback::handle_stream_switch() {
    int index = switch_request_.exchange(-1);
    if (index < 0)
        return;
    const bool audio = ic_->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    Component *c = audio ? &audio_ : &video_;
    const int previous = c->index.load();
    int64_t position = position_ms();
    if (audio) {
        std::lock_guard<std::mutex> lock(audio_mutex_);
        close_component(c);
        if (open_component(index, c) < 0)
            open_component(previous, c);
        audio_serial_ = -1;
        if (c->decoder)
            c->decoder->start();
    } else {
        presenter_stop_.store(true);
        wake();
        if (presenter_thread_.joinable())
            presenter_thread_.join();
        close_component(c);
        if (open_component(index, c) < 0)
            open_component(previous, c);
        presenter_stop_.store(false);
        if (c->decoder) {
            c->decoder->start();
            start_presenter();
        }
    }
    publish_metadata();
    if (!audio)
        report_video_geometry();
    // Packets already read belong to the old stream's position: start afresh
    // where playback is. The new stream starts at its key frame before that
    // point; what lies before the position was played already.
    seek(position, false, true);
    handle_seek();
}

// False when the playback ended in an error instead: an input whose
// leading stream (video when there is video) gave not one frame was not what
// it claimed to be (garbage, or a server that answers ranges with the wrong
// bytes), and "completed" would report a playback that never happened.
bool Playback::check_end() {
    if (paused_.load() || completed_.load())
        return true;
    if ((has_audio() && !audio_drained_.load()) || (has_video() && !video_drained_.load()))
        return true;
    if (!(has_video() ? video_decoded_.load() : audio_decoded_.load())) {
        av_log(log_, AV_LOG_ERROR, "the input ended without one decodable %s frame\n", has_video() ? "video" : "audio");
        host_->playback_failed(this, AVERROR_INVALIDDATA);
        return false;
    }
    const int plays = ++plays_done_;
    const int loop = loop_.load();
    if (loop == 0 || plays < loop) {
        seek(0, false);
        return true;
    }
    completed_.store(true);
    last_pos_ms_.store(duration_ms_.load());
    host_->playback_completed(this);
    return true;
}

void Playback::check_nearing_end() {
    const int64_t ahead_ms = settings_.options.preload_ms;
    if (ahead_ms <= 0 || !activated_.load() || completed_.load())
        return;
    const int64_t duration = duration_ms_.load();
    if (eof_.load() || (duration > 0 && duration - position_ms() <= ahead_ms))
        host_->playback_nearing_end(this);
}

void Playback::update_rates() {
    const int64_t now = av_gettime_relative();
    if (rates_at_ == 0) {
        rates_at_ = now;
        return;
    }
    const double elapsed = (now - rates_at_) / 1e6;
    if (elapsed < 1.0)
        return;
    const int64_t decoded = frames_decoded_.load(), shown = frames_shown_.load();
    const int64_t bytes = ic_->pb ? ic_->pb->bytes_read : 0;
    decode_fps_.store(static_cast<float>((decoded - decoded_at_) / elapsed));
    output_fps_.store(static_cast<float>((shown - shown_at_) / elapsed));
    read_speed_.store(static_cast<int64_t>((bytes - bytes_at_) / elapsed));
    decoded_at_ = decoded;
    shown_at_ = shown;
    bytes_at_ = bytes;
    rates_at_ = now;
}

void Playback::monitor_main() {
    name_this_thread("zorb-monitor");
    while (!abort_.load()) {
        const uint64_t seen = wake_count();
        update_buffering();
        check_stall();
        keep_live_latency();
        wait_for(0.1, seen);
    }
}

// A playback that is to play (not paused, not at the end of the input)
// with the position standing still for longer than the limit ends: the
// read thread's I/O is interrupted and it reports the timeout. That is
// waiting for the first frames or while buffering, and also a stream whose
// data decodes to nothing, which ends buffering whenever enough packets
// have come and starts it again as soon as they are gone: the count goes on
// through such turns. Paused, at the end of the input, or moving on, the
// playback waits for nothing.
void Playback::check_stall() {
    const int64_t now = av_gettime_relative();
    const int64_t position = position_ms();
    if (paused_.load() || eof_.load() || position != stall_position_) {
        stall_position_ = position;
        progress_at_ = now;
        return;
    }
    const int64_t limit = settings_.network.stall_timeout_us;
    if (limit > 0 && now - progress_at_ > limit && !timed_out_.exchange(true)) {
        av_log(log_, AV_LOG_ERROR, "no data for %" PRId64 " ms: giving up\n", (now - progress_at_) / 1000);
        wake();
    }
}

// Preparing longer than the stall limit (a server that trickles its
// answer never trips a read timeout) counts as a stall too.
bool Playback::stalled() {
    if (timed_out_.load())
        return true;
    const int64_t limit = settings_.network.stall_timeout_us;
    if (!network_ || limit <= 0 || prepared_.load())
        return false;
    const int64_t waited = av_gettime_relative() - prepare_started_.load();
    if (waited <= limit || timed_out_.exchange(true))
        return waited > limit;
    av_log(log_, AV_LOG_ERROR, "not prepared after %" PRId64 " ms: giving up\n", waited / 1000);
    return true;
}

int64_t Playback::buffered_ms() const {
    std::lock_guard<std::mutex> lock(components_mutex_);
    int64_t ms = -1;
    for (const Component *c : {&video_, &audio_}) {
        if (!c->packets)
            continue;
        int64_t d = av_rescale_q(c->packets->duration(), c->stream->time_base, AVRational{1, 1000});
        ms = ms < 0 ? d : FFMIN(ms, d);
    }
    return FFMAX(ms, 0);
}

// Nothing left to play of the stream that drives the clock, once playback
// has begun (before the first frame the engine is waiting anyway).
bool Playback::starved() const {
    if (!(has_audio() ? audio_played_.load() : video_shown_.load()))
        return false;
    std::lock_guard<std::mutex> lock(components_mutex_);
    const Component &lead = has_audio() ? audio_ : video_;
    return lead.packets && lead.packets->packets() == 0 && lead.frames->size() == 0;
}

// Network sources stop the clocks while the queues run dry, and report how
// much is buffered while buffering and once a second, until the playback
// completes: past the end there is nothing left to buffer.
void Playback::update_buffering() {
    if (completed_.load())
        return;
    const int64_t buffered = buffered_ms();
    const int64_t duration = duration_ms_.load();
    const int percent = duration > 0 ? static_cast<int>(FFMIN(100, (position_ms() + buffered) * 100 / duration)) : 0;
    if (!buffering_.load() && !eof_.load() && !paused_.load() && starved()) {
        buffering_.store(true);
        update_clocks();
        post(FFP_MSG_BUFFERING_START, 0);
    } else if (buffering_.load() && (eof_.load() || buffered >= settings_.options.min_buffer_ms)) {
        buffering_.store(false);
        update_clocks();
        wake();
        post(FFP_MSG_BUFFERING_END);
    }
    const int64_t now = av_gettime_relative();
    const int64_t interval = buffering_.load() ? 250000 : 1000000;
    if (now - last_buffering_report_ >= interval) {
        post(FFP_MSG_BUFFERING_UPDATE, percent, static_cast<int>(FFMIN(buffered, INT32_MAX)));
        last_buffering_report_ = now;
    }
}

}  // namespace zorb
