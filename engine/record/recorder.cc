/*
 * Copies encoded packets into fragmented MP4 without decoding them. A packet goes from write() or
 * the backlog through write_one(), which moves it onto the recording's time line, then filter(),
 * which runs AAC through a bitstream filter, then emit(), which holds it until the muxer is open,
 * and mux(), which hands it to FFmpeg. The muxer's bytes leave through write_out(). Once error_ is
 * negative, write_one() ignores further packets, so a failure ends the recording without the
 * callers having to check. finish() comes last, and the destructor runs it too.
 */
#include "record/recorder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zorb {
namespace {

constexpr int kIoBufferSize = 65536;
// A stream whose configuration has not come after this much recording is
// left out, so that the others are written.
constexpr int64_t kMaxHeldUs = 2 * AV_TIME_BASE;
// empty_moov writes the moov box with the header, before the samples, which is why codec
// configurations must be known by then. Offsets counted from each moof leave nothing to patch
// later in an unseekable output.
constexpr const char *kMovFlags = "frag_keyframe+empty_moov+default_base_moof";

// Falls back to the presentation time; still AV_NOPTS_VALUE when the packet has neither.
int64_t packet_dts(const AVPacket *pkt) { return pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts; }

const AVOutputFormat *mp4_format() { return av_guess_format("mp4", nullptr, nullptr); }

int add_stream(AVFormatContext *oc, const AVCodecParameters *par, AVRational time_base) {
    AVStream *out = avformat_new_stream(oc, nullptr);
    if (!out)
        return AVERROR(ENOMEM);
    int ret = avcodec_parameters_copy(out->codecpar, par);
    if (ret < 0)
        return ret;
    // The tag belongs to the input's container and may be invalid in MP4; 0 lets the muxer choose
    // one.
    out->codecpar->codec_tag = 0;
    // Only a hint: the muxer may replace it when it is set up, so mux() rescales to whatever the
    // stream has by then.
    out->time_base = time_base;
    return 0;
}

int discard_out(void *, uint8_t *, int size) { return size; }

}  // namespace

int Recorder::check(const AVStream *video, const AVStream *audio) {
    const AVOutputFormat *mp4 = mp4_format();
    if (!mp4)
        return AVERROR_MUXER_NOT_FOUND;
    // The query gives 0 for unsupported and a negative value for unknown; both count as a refusal.
    for (const AVStream *in : {video, audio})
        if (in && avformat_query_codec(mp4, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1)
            return AVERROR(ENOTSUP);
    // The muxer's own checks (experimental mappings, missing parameters)
    // run when it is set up, which writes nothing.
    AVFormatContext *oc = nullptr;
    int ret = avformat_alloc_output_context2(&oc, mp4, nullptr, nullptr);
    if (ret < 0)
        return ret;
    auto *buffer = static_cast<uint8_t *>(av_malloc(kIoBufferSize));
    oc->pb = buffer ? avio_alloc_context(buffer, kIoBufferSize, 1, nullptr, nullptr, &discard_out, nullptr) : nullptr;
    ret = oc->pb ? 0 : AVERROR(ENOMEM);
    if (!oc->pb)
        av_free(buffer);
    for (const AVStream *in : {video, audio})
        if (in && ret >= 0)
            ret = add_stream(oc, in->codecpar, in->time_base);
    if (ret >= 0) {
        oc->pb->seekable = 0;
        AVDictionary *opts = nullptr;
        av_dict_set(&opts, "movflags", kMovFlags, 0);
        // Uses the same flags as open_muxer(), so that the answer holds for the real recording.
        // Success can be a positive value, which the return below turns into 0.
        ret = avformat_init_output(oc, &opts);
        av_dict_free(&opts);
    }
    if (oc->pb) {
        // Freeing the context does not free its buffer, and FFmpeg may have replaced the one
        // passed in, so it is freed through the context.
        av_freep(&oc->pb->buffer);
        avio_context_free(&oc->pb);
    }
    avformat_free_context(oc);
    return ret < 0 ? ret : 0;
}

Recorder::Recorder(int fd, const AVStream *video, const AVStream *audio, LogContext *log) : log_(log), fd_(fd) {
    pkt_ = av_packet_alloc();
    // Video goes first: write_one() looks at tracks_.front() to tell whether the recording has
    // video.
    for (const AVStream *in : {video, audio}) {
        if (!in)
            continue;
        Track t;
        t.input_index = in->index;
        t.time_base = in->time_base;
        t.par = avcodec_parameters_alloc();
        if (!t.par || avcodec_parameters_copy(t.par, in->codecpar) < 0) {
            avcodec_parameters_free(&t.par);
            fail(AVERROR(ENOMEM), "cannot start");
            continue;
        }
        // ADTS headers go, their content becomes the AudioSpecificConfig;
        // raw AAC passes unchanged.
        if (t.par->codec_id == AV_CODEC_ID_AAC) {
            const AVBitStreamFilter *f = av_bsf_get_by_name("aac_adtstoasc");
            int ret = f ? av_bsf_alloc(f, &t.bsf) : AVERROR_BSF_NOT_FOUND;
            if (ret >= 0)
                ret = avcodec_parameters_copy(t.bsf->par_in, t.par);
            if (ret >= 0) {
                t.bsf->time_base_in = t.time_base;
                ret = av_bsf_init(t.bsf);
            }
            if (ret < 0) {
                av_bsf_free(&t.bsf);
                fail(ret, "cannot start");
            }
        }
        // Copies the raw pointers; Track frees nothing itself, the Recorder's destructor does.
        tracks_.push_back(t);
    }
    if (!pkt_)
        fail(AVERROR(ENOMEM), "cannot start");
}

Recorder::~Recorder() {
    finish();
    for (Track &t : tracks_) {
        av_bsf_free(&t.bsf);
        avcodec_parameters_free(&t.par);
    }
    av_packet_free(&pkt_);
}

int Recorder::write_out(void *opaque, uint8_t *buf, int size) {
    auto *r = static_cast<Recorder *>(opaque);
    int done = 0;
    // A descriptor may take less than asked: of 65536 bytes, a first write of 40000 leaves 25536
    // for the next. A write of 0 bytes counts as an I/O error, or the loop might never end.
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

// Logs the first error only; a later one still replaces the code that error() returns.
void Recorder::fail(int error, const char *what) {
    if (error_ >= 0)
        av_log(log_, AV_LOG_ERROR, "recording %s: %s\n", what, err_text(error).c_str());
    error_ = error;
}

Recorder::Track *Recorder::track_of(int stream_index) {
    for (Track &t : tracks_)
        if (t.input_index == stream_index)
            return &t;
    return nullptr;
}

void Recorder::add_backlog(std::vector<AVPacket *> packets) {
    backlog_.insert(backlog_.end(), packets.begin(), packets.end());
}

// Frees each packet even when write_one() ignores it after an error, so the backlog never outlives
// this call.
void Recorder::write_backlog() {
    for (AVPacket *pkt : backlog_) {
        write_one(pkt);
        av_packet_free(&pkt);
    }
    backlog_.clear();
}

void Recorder::write(const AVPacket *pkt) {
    write_backlog();
    write_one(pkt);
}

void Recorder::write_one(const AVPacket *pkt) {
    // An empty packet would also tell the bitstream filter that the stream has ended.
    if (finished_ || error_ < 0 || !pkt->data)
        return;
    Track *t = track_of(pkt->stream_index);
    if (!t || packet_dts(pkt) == AV_NOPTS_VALUE)
        return;
    const bool video = t->par->codec_type == AVMEDIA_TYPE_VIDEO;
    if (waiting_key_) {
        const bool with_video = tracks_.front().par->codec_type == AVMEDIA_TYPE_VIDEO;
        // With video, audio is dropped too until the key frame arrives.
        if (with_video && !(video && (pkt->flags & AV_PKT_FLAG_KEY)))
            return;
        // Maps this packet's time to the end of what is recorded. With 5 s recorded and a jump to
        // a key frame at 60 s, offset is 60 s and base 5 s, so the shift is 55 s and the key frame
        // lands at 5 s.
        offset_us_ = av_rescale_q(packet_dts(pkt), t->time_base, AV_TIME_BASE_Q);
        base_us_ = end_us_;
        waiting_key_ = false;
    }
    const int64_t shift = av_rescale_q(offset_us_ - base_us_, AV_TIME_BASE_Q, t->time_base);
    // The new reference shares the data but has its own timestamps, so the caller's packet is not
    // altered.
    if (av_packet_ref(pkt_, pkt) < 0)
        return fail(AVERROR(ENOMEM), "stopped");
    if (pkt_->pts != AV_NOPTS_VALUE)
        pkt_->pts -= shift;
    if (pkt_->dts != AV_NOPTS_VALUE)
        pkt_->dts -= shift;
    // Audio read before the key frame the recording starts at. Video comes
    // from that key frame on, in decode order; pictures whose decode time
    // the demuxer could not tell yet (the first of a Matroska file with
    // reordered frames) get theirs from the muxer.
    if (!video && packet_dts(pkt_) < 0) {
        av_packet_unref(pkt_);
        return;
    }
    const int64_t end = av_rescale_q(packet_dts(pkt_) + FFMAX(pkt_->duration, 0), t->time_base, AV_TIME_BASE_Q);
    // The streams interleave, so a packet may end before an earlier one did: an audio packet
    // ending at 4.98 s leaves an end of 5 s as it is.
    end_us_ = FFMAX(end_us_, end);
    filter(t, pkt_);
}

// Takes the packet's reference.
void Recorder::filter(Track *t, AVPacket *pkt) {
    if (!t->bsf)
        return emit(t, pkt);
    int ret = av_bsf_send_packet(t->bsf, pkt);
    if (ret < 0) {
        av_packet_unref(pkt);
        return fail(ret, "stopped");
    }
    // One packet in may give none or several out; EAGAIN means the filter wants more input and is
    // the normal way out.
    while ((ret = av_bsf_receive_packet(t->bsf, pkt)) >= 0) {
        if (t->par->extradata_size == 0) {
            // Must come before emit(), whose ready() test looks at the configuration stored here.
            ret = take_config(t, pkt);
            if (ret < 0) {
                av_packet_unref(pkt);
                return fail(ret, "stopped");
            }
        }
        emit(t, pkt);
        if (error_ < 0)
            return;
    }
    if (ret != AVERROR(EAGAIN))
        fail(ret, "stopped");
}

// The filter hands the configuration out with its first packet.
int Recorder::take_config(Track *t, const AVPacket *pkt) {
    size_t size = 0;
    const uint8_t *config = av_packet_get_side_data(pkt, AV_PKT_DATA_NEW_EXTRADATA, &size);
    // Not an error: the track stays unready and the next packet is tried.
    if (!config || size == 0)
        return 0;
    auto *copy = static_cast<uint8_t *>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!copy)
        return AVERROR(ENOMEM);
    memcpy(copy, config, size);
    av_freep(&t->par->extradata);
    t->par->extradata = copy;
    t->par->extradata_size = static_cast<int>(size);
    return 0;
}

bool Recorder::ready() const {
    for (const Track &t : tracks_)
        if (t.bsf && t.par->extradata_size == 0)
            return false;
    return true;
}

// Takes the packet's reference.
void Recorder::emit(Track *t, AVPacket *pkt) {
    if (oc_)
        return mux(t, pkt);
    AVPacket *held = av_packet_alloc();
    if (!held) {
        av_packet_unref(pkt);
        return fail(AVERROR(ENOMEM), "stopped");
    }
    // The caller's packet is reused for the next one, so its content moves to a packet of its own.
    av_packet_move_ref(held, pkt);
    held_.push_back(held);
    // If the audio configuration is missing when the recording passes 2 s, the muxer opens without
    // that track. The count starts again at a discontinuity, where base_us_ moves up.
    if (ready() || end_us_ - base_us_ > kMaxHeldUs)
        open_output();
}

void Recorder::open_output() {
    int ret = open_muxer();
    if (ret < 0)
        fail(ret, "cannot start");
    for (AVPacket *held : held_) {
        if (oc_ && error_ >= 0)
            mux(track_of(held->stream_index), held);
        av_packet_free(&held);
    }
    held_.clear();
}

// On failure oc_ may stay partly set up; finish() frees it.
int Recorder::open_muxer() {
    int ret = avformat_alloc_output_context2(&oc_, mp4_format(), nullptr, nullptr);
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
    for (Track &t : tracks_) {
        if (t.bsf && t.par->extradata_size == 0) {
            av_log(log_, AV_LOG_WARNING, "recording without stream %d: its configuration never came\n",
                   t.input_index);
            // Its out_index stays -1, which makes mux() drop its packets.
            continue;
        }
        ret = add_stream(oc_, t.par, t.time_base);
        if (ret < 0)
            return ret;
        // Output indices count only the streams added: inputs 0 and 3 become 0 and 1.
        t.out_index = static_cast<int>(oc_->nb_streams) - 1;
    }
    AVDictionary *opts = nullptr;
    av_dict_set(&opts, "movflags", kMovFlags, 0);
    ret = avformat_write_header(oc_, &opts);
    av_dict_free(&opts);
    return ret;
}

// Takes the packet's reference.
void Recorder::mux(Track *t, AVPacket *pkt) {
    if (!t || t->out_index < 0) {
        av_packet_unref(pkt);
        return;
    }
    AVStream *out = oc_->streams[t->out_index];
    av_packet_rescale_ts(pkt, t->time_base, out->time_base);
    // The muxer needs increasing times.
    if (pkt->dts != AV_NOPTS_VALUE) {
        // Compared after rescaling, since rounding to a coarser time base can make two different
        // times equal. Also drops packets that overlap what was written before a jump.
        if (pkt->dts <= t->last_dts) {
            av_packet_unref(pkt);
            return;
        }
        t->last_dts = pkt->dts;
    }
    pkt->stream_index = t->out_index;
    pkt->pos = -1;
    // Takes over the reference and may queue the packet to order the streams by time, so success
    // does not mean its bytes were written.
    int ret = av_interleaved_write_frame(oc_, pkt);
    av_packet_unref(pkt);
    if (ret < 0)
        return fail(ret, "stopped");
    written_ = true;
}

// The new offset is worked out in write_one(), once the packet to resume at is known.
void Recorder::discontinuity() { waiting_key_ = true; }

int Recorder::finish() {
    if (finished_)
        return error_;
    // Has to run before finished_ is set, as write_one() ignores everything afterwards.
    write_backlog();
    // A recording that ends while still waiting for a configuration is written with the tracks
    // that are known.
    if (!oc_ && !held_.empty() && error_ >= 0)
        open_output();
    // Keeps a second call, such as the destructor's, from closing a descriptor number that may be
    // in use again.
    finished_ = true;
    if (oc_ && error_ >= 0 && oc_->pb) {
        // Writes out the packets still queued and the last fragment, so the context and descriptor
        // must still be open.
        int ret = av_write_trailer(oc_);
        if (ret < 0)
            fail(ret, "cannot end");
    }
    if (oc_) {
        if (oc_->pb) {
            av_freep(&oc_->pb->buffer);
            avio_context_free(&oc_->pb);
        }
        avformat_free_context(oc_);
        oc_ = nullptr;
    }
    for (AVPacket *held : held_)
        av_packet_free(&held);
    held_.clear();
    ::close(fd_);
    if (error_ >= 0 && !written_) {
        av_log(log_, AV_LOG_ERROR, "recording ended with nothing written\n");
        error_ = AVERROR(ENODATA);
    }
    return error_ < 0 ? error_ : 0;
}

}  // namespace zorb
