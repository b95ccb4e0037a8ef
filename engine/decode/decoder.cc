#include "decode/decoder.h"

#include <cmath>

#include "base/thread_name.h"
#include "decode/clean_start.h"

namespace zorb {

Decoder::Decoder(AVCodecContext *codec, AVRational time_base, AVRational frame_rate, PacketQueue *packets,
                 FrameQueue *frames, DecoderListener *listener, LogContext *log, CodecOpener open_playing)
    : codec_(codec),
      time_base_(time_base),
      frame_rate_(frame_rate),
      packets_(packets),
      frames_(frames),
      listener_(listener),
      log_(log),
      skip_frame_(codec->skip_frame),
      open_playing_(std::move(open_playing)),
      params_(avcodec_parameters_alloc()),
      catch_up_(frame_rate.num > 0 && frame_rate.den > 0 ? av_q2d(av_inv_q(frame_rate)) : 0.0) {
    if (params_)
        avcodec_parameters_from_context(params_, codec);
}

Decoder::~Decoder() {
    abort();
    avcodec_free_context(&codec_);
    avcodec_parameters_free(&params_);
}

void Decoder::start() { thread_ = std::thread(&Decoder::run, this); }

void Decoder::abort() {
    packets_->abort();
    frames_->abort();
    if (thread_.joinable())
        thread_.join();
}

namespace {

// A failed frame is reported once; a decoder failing far more often in a
// row than it can hold frames (frame threads times reorder delay) fails on
// every call, and retrying would hold this thread, and an abort joining it,
// forever.
constexpr int kMaxFailuresInARow = 64;

}  // namespace

void Decoder::run() {
    name_this_thread(codec_->codec_type == AVMEDIA_TYPE_VIDEO ? "zorb-vdec" : "zorb-adec");
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int serial = -1;
    int pkt_serial = 0;
    while (pkt && frame && packets_->get(pkt, &pkt_serial) > 0) {
        const bool end_of_input = !pkt->data && pkt->size == 0;
        const bool new_serial = pkt_serial != serial;
        if (!end_of_input && hand_over_due(pkt, new_serial)) {
            // The frames the current codec holds belong to the old serial
            // when this one is new, and would be flushed anyway.
            if (!hand_over(frame, serial, !new_serial))
                break;
        } else if (new_serial && serial >= 0) {
            // Not before the first packet: a flush would also drop what the
            // decoder took from the extradata (HEVC keeps SEI messages there).
            avcodec_flush_buffers(codec_);
        }
        if (new_serial) {
            catch_up_.reset();
            last_picture_pts_ = NAN;
        }
        serial = pkt_serial;
        listener_->on_packet_taken(codec_->codec_type, pkt, time_base_, pkt_serial);
        if (!end_of_input)
            choose_skip(pkt, serial);
        int ret = avcodec_send_packet(codec_, end_of_input ? nullptr : pkt);
        av_packet_unref(pkt);
        if (ret < 0 && ret != AVERROR_EOF)
            av_log(log_, AV_LOG_WARNING, "%s packet skipped: %s\n", av_get_media_type_string(codec_->codec_type),
                   err_text(ret).c_str());
        if (!receive_all(frame, serial, end_of_input))
            break;
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
}

// With frame threads the setting travels with each packet, so it may change
// from one packet to the next.
void Decoder::choose_skip(const AVPacket *pkt, int serial) {
    if (codec_->codec_type != AVMEDIA_TYPE_VIDEO)
        return;
    AVDiscard skip = skip_frame_;
    const double shown_from = listener_->shown_from(AVMEDIA_TYPE_VIDEO, serial);
    if (!std::isnan(shown_from) && pkt->pts != AV_NOPTS_VALUE) {
        const double end = (pkt->pts + pkt->duration) * av_q2d(time_base_);
        if (end <= shown_from)
            skip = FFMAX(skip, AVDISCARD_NONREF);
    }
    const double pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts * av_q2d(time_base_) : NAN;
    const AVDiscard catching_up = catch_up_.before_packet(listener_->video_lag(serial), pts,
                                                          (pkt->flags & AV_PKT_FLAG_KEY) != 0, av_gettime_relative() / 1e6);
    codec_->skip_frame = FFMAX(skip, catching_up);
}

// Pictures come out in time order, so the frames left out to catch up are
// the ones missing between two pictures.
void Decoder::count_skipped(int serial, double pts) {
    if (std::isnan(pts))
        return;
    const double previous = last_picture_pts_;
    last_picture_pts_ = pts;
    if (std::isnan(previous) || frame_rate_.num <= 0 || frame_rate_.den <= 0 || !catch_up_.skipped_after(previous))
        return;
    const int64_t missing = std::llround((pts - previous) * av_q2d(frame_rate_)) - 1;
    if (missing > 0)
        listener_->on_frames_skipped(serial, missing);
}


bool Decoder::hand_over_due(const AVPacket *pkt, bool new_serial) const {
    return open_playing_ && listener_->playback_started() && (new_serial || (params_ && starts_clean(params_, pkt)));
}

bool Decoder::hand_over(AVFrame *frame, int serial, bool drain) {
    AVCodecContext *next = params_ ? open_playing_(params_) : nullptr;
    open_playing_ = nullptr;
    if (!next) {
        av_log(log_, AV_LOG_WARNING, "%s decoder stays on one thread\n", av_get_media_type_string(codec_->codec_type));
        return true;
    }
    if (drain && avcodec_send_packet(codec_, nullptr) >= 0) {
        int failures = 0;
        for (;;) {
            const int ret = avcodec_receive_frame(codec_, frame);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF || (ret < 0 && ++failures >= kMaxFailuresInARow))
                break;
            if (ret < 0)
                continue;
            failures = 0;
            if (!deliver(frame, serial)) {
                avcodec_free_context(&next);
                return false;
            }
        }
    }
    avcodec_free_context(&codec_);
    codec_ = next;
    return true;
}

// Takes every frame the decoder has ready; at the end of the input the decoder
// is reset so that it accepts packets again (a loop or a seek back). A frame
// that fails is skipped and the next one taken: while draining no packet
// follows to call this again, so stopping there would never reach the end.
// A decoder that keeps failing is given up on: for the packet it was sent,
// or, while draining, as if it had given out its last frame.
bool Decoder::receive_all(AVFrame *frame, int serial, bool draining) {
    int failures = 0;
    while (true) {
        int ret = avcodec_receive_frame(codec_, frame);
        if (ret == AVERROR(EAGAIN))
            return true;
        if (ret == AVERROR_EOF) {
            end_input(serial);
            return true;
        }
        if (ret < 0) {
            av_log(log_, AV_LOG_WARNING, "%s frame lost: %s\n", av_get_media_type_string(codec_->codec_type),
                   err_text(ret).c_str());
            if (++failures < kMaxFailuresInARow)
                continue;
            av_log(log_, AV_LOG_ERROR, "%s decoder keeps failing, %s\n", av_get_media_type_string(codec_->codec_type),
                   draining ? "input ended" : "packet skipped");
            if (draining)
                end_input(serial);
            return true;
        }
        failures = 0;
        if (!deliver(frame, serial))
            return false;
    }
}

void Decoder::end_input(int serial) {
    avcodec_flush_buffers(codec_);
    drained_serial_.store(serial);
    listener_->on_decoder_drained(codec_->codec_type, serial);
}

bool Decoder::deliver(AVFrame *frame, int serial) {
    double pts = frame->best_effort_timestamp == AV_NOPTS_VALUE ? NAN
                                                                : frame->best_effort_timestamp * av_q2d(time_base_);
    double duration = 0.0;
    if (codec_->codec_type == AVMEDIA_TYPE_AUDIO && frame->sample_rate > 0)
        duration = static_cast<double>(frame->nb_samples) / frame->sample_rate;
    else if (frame_rate_.num > 0 && frame_rate_.den > 0)
        duration = av_q2d(av_inv_q(frame_rate_));
    if (codec_->codec_type == AVMEDIA_TYPE_VIDEO)
        count_skipped(serial, pts);
    if (!listener_->on_frame_decoded(codec_->codec_type, serial, pts)) {
        av_frame_unref(frame);
        return true;
    }
    return frames_->push(frame, serial, pts, duration) == 0;
}

}  // namespace zorb
