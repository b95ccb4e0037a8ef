#include "record/recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/playback.h"

namespace zorb {
namespace {

constexpr int kIoBufferSize = 65536;

int64_t packet_dts(const AVPacket *pkt) { return pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts; }

}  // namespace

Recorder::Recorder(int fd, LogContext *log) : log_(log), fd_(fd) { pkt_ = av_packet_alloc(); }

Recorder::~Recorder() {
    finish();
    av_packet_free(&pkt_);
}

int Recorder::write_out(void *opaque, uint8_t *buf, int size) {
    auto *r = static_cast<Recorder *>(opaque);
    int done = 0;
    while (done < size) {
        ssize_t n = ::write(r->fd_, buf + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? AVERROR(errno) : AVERROR(EIO);
        done += static_cast<int>(n);
    }
    return size;
}

int Recorder::open_output(const AVStream *video, const AVStream *audio) {
    int ret = avformat_alloc_output_context2(&oc_, nullptr, "mp4", nullptr);
    if (ret < 0)
        return ret;
    auto *buffer = static_cast<uint8_t *>(av_malloc(kIoBufferSize));
    if (!buffer)
        return AVERROR(ENOMEM);
    oc_->pb = avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, &Recorder::write_out, nullptr);
    if (!oc_->pb) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    oc_->pb->seekable = 0;
    // Every fragment reaches the descriptor when it is complete, so a killed
    // process leaves whole fragments behind.
    oc_->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    for (const AVStream *in : {video, audio}) {
        if (!in)
            continue;
        AVStream *out = avformat_new_stream(oc_, nullptr);
        if (!out)
            return AVERROR(ENOMEM);
        ret = avcodec_parameters_copy(out->codecpar, in->codecpar);
        if (ret < 0)
            return ret;
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        input_index_.push_back(in->index);
        last_dts_.push_back(INT64_MIN);
    }
    AVDictionary *opts = nullptr;
    av_dict_set(&opts, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    ret = avformat_write_header(oc_, &opts);
    av_dict_free(&opts);
    return ret;
}

void Recorder::write(const AVPacket *pkt, const AVStream *video, const AVStream *audio) {
    if (finished_ || error_ < 0)
        return;
    const AVStream *in = video && pkt->stream_index == video->index   ? video
                         : audio && pkt->stream_index == audio->index ? audio
                                                                      : nullptr;
    if (!in || packet_dts(pkt) == AV_NOPTS_VALUE)
        return;
    if (waiting_key_) {
        const bool starts = video ? in == video && (pkt->flags & AV_PKT_FLAG_KEY) : true;
        if (!starts)
            return;
        if (!oc_) {
            error_ = open_output(video, audio);
            if (error_ < 0) {
                av_log(log_, AV_LOG_ERROR, "recording cannot start: %s\n", err_text(error_).c_str());
                return;
            }
        }
        offset_us_ = av_rescale_q(packet_dts(pkt), in->time_base, AV_TIME_BASE_Q);
        base_us_ = end_us_;
        waiting_key_ = false;
    }
    int out_index = -1;
    for (size_t i = 0; i < input_index_.size(); i++)
        if (input_index_[i] == pkt->stream_index)
            out_index = static_cast<int>(i);
    if (out_index < 0)
        return;
    AVStream *out = oc_->streams[out_index];
    const int64_t shift = av_rescale_q(offset_us_ - base_us_, AV_TIME_BASE_Q, in->time_base);
    if (av_packet_ref(pkt_, pkt) < 0)
        return;
    if (pkt_->pts != AV_NOPTS_VALUE)
        pkt_->pts -= shift;
    if (pkt_->dts != AV_NOPTS_VALUE)
        pkt_->dts -= shift;
    av_packet_rescale_ts(pkt_, in->time_base, out->time_base);
    const int64_t dts = packet_dts(pkt_);
    // Audio read before the key frame, and anything that would not follow
    // what was written (the muxer needs increasing times).
    if (dts < 0 || dts <= last_dts_[out_index]) {
        av_packet_unref(pkt_);
        return;
    }
    last_dts_[out_index] = dts;
    const int64_t end = av_rescale_q(dts + FFMAX(pkt_->duration, 0), out->time_base, AV_TIME_BASE_Q);
    end_us_ = FFMAX(end_us_, end);
    pkt_->stream_index = out_index;
    pkt_->pos = -1;
    int ret = av_interleaved_write_frame(oc_, pkt_);
    av_packet_unref(pkt_);
    if (ret < 0) {
        error_ = ret;
        av_log(log_, AV_LOG_ERROR, "recording stopped: %s\n", err_text(ret).c_str());
    }
}

void Recorder::discontinuity() { waiting_key_ = true; }

int Recorder::finish() {
    if (finished_)
        return error_;
    finished_ = true;
    if (oc_ && error_ >= 0 && oc_->pb) {
        int ret = av_write_trailer(oc_);
        if (ret < 0)
            error_ = ret;
    }
    if (oc_) {
        if (oc_->pb) {
            av_freep(&oc_->pb->buffer);
            avio_context_free(&oc_->pb);
        }
        avformat_free_context(oc_);
        oc_ = nullptr;
    }
    ::close(fd_);
    return error_ < 0 ? error_ : 0;
}

int Playback::start_record(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || (flags & O_PATH))
        return AVERROR(EBADF);
    std::lock_guard<std::mutex> lock(record_mutex_);
    if (recorder_)
        return AVERROR(EBUSY);
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own < 0)
        return AVERROR(errno);
    recorder_ = std::make_unique<Recorder>(own, log_);
    return 0;
}

std::unique_ptr<Recorder> Playback::take_recorder() {
    std::lock_guard<std::mutex> lock(record_mutex_);
    return std::move(recorder_);
}

bool Playback::recording() const {
    std::lock_guard<std::mutex> lock(record_mutex_);
    return recorder_ != nullptr;
}

void Playback::record_packet(const AVPacket *pkt) {
    std::lock_guard<std::mutex> lock(record_mutex_);
    if (recorder_)
        recorder_->write(pkt, video_.stream, audio_.stream);
}

void Playback::record_discontinuity() {
    std::lock_guard<std::mutex> lock(record_mutex_);
    if (recorder_)
        recorder_->discontinuity();
}

}  // namespace zorb
