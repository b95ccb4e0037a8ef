// A decoder thread: packets of one stream in, frames out.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "base/ffmpeg.h"
#include "decode/catch_up.h"
#include "decode/frame_queue.h"
#include "base/log.h"
#include "demux/packet_queue.h"

namespace zorb {

// Told about each decoded frame before it is queued, on the decoder's thread.
class DecoderListener {
public:
    virtual ~DecoderListener() = default;
    // False drops the frame (frames before an accurate seek's target).
    virtual bool on_frame_decoded(AVMediaType type, int serial, double pts) = 0;
    // The decoder gave out its last frame for `serial` (end of input).
    virtual void on_decoder_drained(AVMediaType type, int serial) = 0;
    // A packet the decoder took from its queue, before it is decoded; the
    // end-of-input marker included (no data).
    virtual void on_packet_taken(AVMediaType type, const AVPacket *pkt, AVRational time_base, int serial) = 0;
    // The time in seconds before which no frame of `serial` will be shown,
    // NAN when every frame may be: packets before it need decoding only
    // when other frames refer to them.
    virtual double shown_from(AVMediaType type, int serial) = 0;
    // Playback has been started at least once.
    virtual bool playback_started() const = 0;
    // How far behind its clock the picture of `serial` was when last judged;
    // unknown (NAN) when late frames are not to be dropped.
    virtual VideoLag video_lag(int serial) = 0;
    // `count` frames of `serial` were left undecoded to catch up.
    virtual void on_frames_skipped(int serial, int64_t count) = 0;
};

// Opens the decoder a stream plays on once started, from the stream's
// parameters; nullptr when it cannot.
using CodecOpener = std::function<AVCodecContext *(const AVCodecParameters *)>;

// Owns its codec context and its thread; the queues and the listener belong
// to the playback and outlive the decoder. start()/abort()/the destructor are
// called by the one thread that controls the playback.
//
// A decoder given `open_playing` decodes with `codec` (one thread: it holds
// a few pictures, and a prepared player needs only its first) until playback
// has started, then hands over, on its own thread, to the codec that
// `open_playing` opens (frame threads) at the first packet from which that
// one loses no picture: a new serial's first packet (a seek flushes anyway)
// or a clean key frame, before which `codec` gives out what it holds.
class Decoder {
public:
    Decoder(AVCodecContext *codec, AVRational time_base, AVRational frame_rate, PacketQueue *packets,
            FrameQueue *frames, DecoderListener *listener, LogContext *log, CodecOpener open_playing = nullptr);
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    void start();
    // Ends the thread: the queues are aborted so that no wait holds it.
    void abort();

    // Serial of the last input the decoder drained completely, -1 before any.
    int drained_serial() const { return drained_serial_.load(); }

private:
    void run();
    // false when the frame queue was aborted.
    bool deliver(AVFrame *frame, int serial);
    // draining: the end-of-input marker was sent; false when the frame
    // queue was aborted.
    bool receive_all(AVFrame *frame, int serial, bool draining);
    // The decoder gave out its last frame of `serial`: reset and reported.
    void end_input(int serial);
    // Skips non-reference frames that would only be decoded to be dropped,
    // and frames left out to catch up with the clock.
    void choose_skip(const AVPacket *pkt, int serial);
    // Reports the frames left out before a picture at `pts` (seconds).
    void count_skipped(int serial, double pts);
    // Whether to hand over to the playing codec before `pkt`; `new_serial`:
    // the packet starts a new serial.
    bool hand_over_due(const AVPacket *pkt, bool new_serial) const;
    // Opens the playing codec and puts it in place of the current one, after
    // the current one gave out its frames when `drain`; false when the frame
    // queue was aborted.
    bool hand_over(AVFrame *frame, int serial, bool drain);

    AVCodecContext *codec_;
    const AVRational time_base_;
    const AVRational frame_rate_;
    PacketQueue *packets_;
    FrameQueue *frames_;
    DecoderListener *listener_;
    LogContext *log_;
    std::thread thread_;
    std::atomic<int> drained_serial_{-1};
    const AVDiscard skip_frame_;  // the caller's own choice, restored after a skip
    CodecOpener open_playing_;    // decoder thread; empty once handed over
    AVCodecParameters *params_;   // the stream's, as opened
    // Decoder thread only.
    CatchUp catch_up_;
    double last_picture_pts_ = NAN;  // of the last picture given out, this serial
};

}  // namespace zorb
