// The playback's side of recording: what the decoders take goes to the
// look-back and, while recording, to the recorder.
#include <fcntl.h>

#include <cerrno>

#include "playback/playback.h"

namespace zorb {

int Playback::start_record(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || (flags & O_PATH))
        return AVERROR(EBADF);
    const AVStream *video = nullptr, *audio = nullptr;
    {
        std::lock_guard<std::mutex> lock(components_mutex_);
        if (video_.index.load() >= 0)
            video = video_.stream;
        if (audio_.index.load() >= 0)
            audio = audio_.stream;
    }
    int ret = Recorder::check(video, audio);
    if (ret < 0) {
        av_log(log_, AV_LOG_ERROR, "recording refused: %s%s%s cannot go into MP4\n",
               video ? avcodec_get_name(video->codecpar->codec_id) : "", video && audio ? "/" : "",
               audio ? avcodec_get_name(audio->codecpar->codec_id) : "");
        return ret;
    }
    const int64_t position_us = position_ms() * 1000 + start_us_.load();
    std::lock_guard<std::mutex> lock(record_mutex_);
    if (recorder_)
        return AVERROR(EBUSY);
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own < 0)
        return AVERROR(errno);
    recorder_ = std::make_unique<Recorder>(own, video, audio, log_);
    // What was already played of the current group of pictures starts the
    // recording; what the queues hold follows as the decoders take it.
    recorder_->add_backlog(lookback_.collect(position_us, video ? video->index : -1, audio ? audio->index : -1));
    recorder_serial_ = lookback_.serial();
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

void Playback::on_packet_taken(AVMediaType type, const AVPacket *pkt, AVRational time_base, int serial) {
    // Packets of a serial a seek has ended are not played.
    if (!pkt->data || serial != serial_.load())
        return;
    std::lock_guard<std::mutex> lock(record_mutex_);
    lookback_.add(pkt, time_base, type == AVMEDIA_TYPE_VIDEO, serial);
    if (!recorder_)
        return;
    if (serial != recorder_serial_) {
        recorder_->discontinuity();
        recorder_serial_ = serial;
    }
    recorder_->write(pkt);
}

}  // namespace zorb
