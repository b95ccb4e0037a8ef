// The decoder thread: a codec that fails on every call, and the hand-over
// from the one-thread codec of a prepared player to the playing one.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "base/log.h"
#include "decode/clean_start.h"
#include "decode/decoder.h"
#include "decode/frame_queue.h"
#include "demux/packet_queue.h"
#include "engine_harness.h"

namespace zorb_test {
namespace {

class CountingListener : public zorb::DecoderListener {
public:
    bool on_frame_decoded(AVMediaType, int, double) override { return true; }
    void on_decoder_drained(AVMediaType, int) override {}
    void on_packet_taken(AVMediaType, const AVPacket *, AVRational, int) override { taken++; }
    double shown_from(AVMediaType, int) override { return NAN; }
    bool playback_started() const override { return false; }
    zorb::VideoLag video_lag(int) override { return {}; }
    void on_frames_skipped(int, int64_t) override {}
    std::atomic<int> taken{0};
};

bool put_packet(zorb::PacketQueue &queue) {
    AVPacket *pkt = av_packet_alloc();
    bool put = pkt && av_new_packet(pkt, 64) == 0 && queue.put(pkt) == 0;
    av_packet_free(&pkt);
    return put;
}

// A codec context that was never opened answers every send and every
// receive with an error, as a decoder broken for good would. The thread
// gives up on each packet and takes the next, and so can still be ended.
TEST(Decoder, ACodecFailingOnEveryCallDoesNotHoldTheThread) {
    zorb::PacketQueue packets(0);
    zorb::FrameQueue frames(4);
    CountingListener listener;
    zorb::LogContext log;
    AVCodecContext *codec = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_AAC));
    ASSERT_NE(codec, nullptr);
    zorb::Decoder decoder(codec, AVRational{1, 48000}, AVRational{0, 1}, &packets, &frames, &listener, &log);
    ASSERT_TRUE(put_packet(packets));
    ASSERT_TRUE(put_packet(packets));
    decoder.start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (listener.taken < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(listener.taken, 2) << "the thread is still retrying the first packet";
}

// A clip's video stream: its packets in decode order, and the presentation
// times of every picture FFmpeg alone decodes from them.
struct Clip {
    AVCodecParameters *par = avcodec_parameters_alloc();
    AVRational time_base{0, 1};
    std::vector<AVPacket *> packets;
    std::vector<int64_t> pictures;
    ~Clip() {
        for (AVPacket *pkt : packets)
            av_packet_free(&pkt);
        avcodec_parameters_free(&par);
    }
};

AVCodecContext *open_decoder(const AVCodecParameters *par, const char *threads) {
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext *ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVDictionary *opts = nullptr;
    av_dict_set(&opts, "threads", threads, 0);
    if (ctx && (avcodec_parameters_to_context(ctx, par) < 0 || avcodec_open2(ctx, codec, &opts) < 0))
        avcodec_free_context(&ctx);
    av_dict_free(&opts);
    return ctx;
}

bool read_clip(const std::string &path, Clip *clip) {
    AVFormatContext *ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return false;
    const int index =
        avformat_find_stream_info(ic, nullptr) >= 0 ? av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    if (index >= 0) {
        avcodec_parameters_copy(clip->par, ic->streams[index]->codecpar);
        clip->time_base = ic->streams[index]->time_base;
        AVPacket *pkt = av_packet_alloc();
        while (av_read_frame(ic, pkt) >= 0) {
            if (pkt->stream_index == index)
                clip->packets.push_back(av_packet_clone(pkt));
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avformat_close_input(&ic);
    AVCodecContext *ctx = index >= 0 ? open_decoder(clip->par, "1") : nullptr;
    AVFrame *frame = av_frame_alloc();
    for (size_t i = 0; ctx && i <= clip->packets.size(); i++) {
        avcodec_send_packet(ctx, i < clip->packets.size() ? clip->packets[i] : nullptr);
        while (avcodec_receive_frame(ctx, frame) >= 0) {
            clip->pictures.push_back(frame->best_effort_timestamp);
            av_frame_unref(frame);
        }
    }
    av_frame_free(&frame);
    const bool ok = ctx && !clip->pictures.empty();
    avcodec_free_context(&ctx);
    return ok;
}

// Queues every packet of the clip, then the end of the input.
bool queue_clip(const Clip &clip, zorb::PacketQueue &packets) {
    for (AVPacket *pkt : clip.packets) {
        AVPacket *copy = av_packet_clone(pkt);
        const bool put = copy && packets.put(copy) == 0;
        av_packet_free(&copy);
        if (!put)
            return false;
    }
    return packets.put_end_of_input(0) == 0;
}

// Playback starts when the decoder takes packet `start_at`.
class StartingListener : public zorb::DecoderListener {
public:
    explicit StartingListener(int start_at) : start_at_(start_at) {}
    bool on_frame_decoded(AVMediaType, int, double) override { return true; }
    void on_decoder_drained(AVMediaType, int) override { drained = true; }
    void on_packet_taken(AVMediaType, const AVPacket *, AVRational, int) override {
        if (++taken > start_at_)
            started = true;
    }
    double shown_from(AVMediaType, int) override { return NAN; }
    bool playback_started() const override { return started.load(); }
    zorb::VideoLag video_lag(int) override { return {}; }
    void on_frames_skipped(int, int64_t) override {}
    std::atomic<int> taken{0};
    std::atomic<bool> started{false}, drained{false};

private:
    const int start_at_;
};

// A prepared player decodes on one thread; started a few packets in, it
// goes on with frame threads from the next clean key frame. Every picture
// comes out once, in order, as FFmpeg alone gives them, and the hand-over
// comes exactly at that key frame: with length-prefixed H.264 (MP4) and
// H.264 after start codes (MPEG-TS). The HEVC clip's later key frames are
// CRA pictures of open groups, whose leading pictures a new decoder would
// drop: it stays on one thread.
TEST(Decoder, HandsOverToThePlayingCodecAtTheNextKeyFrameWithoutLosingAPicture) {
    struct Case {
        const char *clip;
        int hand_over_at;  // index of the packet, -1: never
    };
    for (const Case &c : {Case{"av.mp4", 25}, Case{"av.ts", 25}, Case{"hevc-opus.mkv", -1}}) {
        SCOPED_TRACE(c.clip);
        Clip clip;
        ASSERT_TRUE(read_clip(media(c.clip), &clip));
        zorb::PacketQueue packets(0);
        zorb::FrameQueue frames(2);
        StartingListener listener(5);
        zorb::LogContext log;
        std::atomic<int> opened_at{-1};
        zorb::Decoder decoder(open_decoder(clip.par, "1"), clip.time_base, AVRational{0, 1}, &packets, &frames,
                              &listener, &log, [&](const AVCodecParameters *par) {
                                  opened_at = listener.taken.load();
                                  return open_decoder(par, "auto");
                              });
        ASSERT_TRUE(queue_clip(clip, packets));
        decoder.start();
        std::vector<int64_t> shown;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        zorb::QueuedFrame f;
        while (!(listener.drained && frames.size() == 0) && std::chrono::steady_clock::now() < deadline) {
            if (!frames.wait_peek(&f, std::chrono::milliseconds(10)))
                continue;
            shown.push_back(f.frame->best_effort_timestamp);
            frames.pop();
        }
        decoder.abort();
        EXPECT_EQ(opened_at, c.hand_over_at);
        EXPECT_EQ(shown, clip.pictures);
    }
}

// Packets flagged as key frames: only those a fresh decoder can start from
// without the pictures before them count as clean.
TEST(CleanStart, TellsKeyFramesThatOpenAClosedGroupOfPictures) {
    struct Case {
        AVCodecID codec;
        std::vector<uint8_t> data;
        bool key, clean;
        int video_delay = 0;  // pictures the stream reorders
    };
    // H.264: 5 IDR, 1 non-IDR slice (an I picture of an open group), 6 SEI
    // before the IDR; HEVC (type in bits 1-6): 19 IDR_W_RADL, 21 CRA, 16 BLA;
    // VP9 reorders no pictures, MPEG-4 Part 2 with B-frames does.
    const std::vector<Case> cases = {
        {AV_CODEC_ID_H264, {0, 0, 0, 1, 0x65, 0x88}, true, true},
        {AV_CODEC_ID_H264, {0, 0, 0, 1, 0x61, 0x88}, true, false},
        {AV_CODEC_ID_H264, {0, 0, 1, 0x06, 0x05, 0, 0, 1, 0x65, 0x88}, true, true},
        {AV_CODEC_ID_H264, {0, 0, 0, 1, 0x65, 0x88}, false, false},
        {AV_CODEC_ID_HEVC, {0, 0, 0, 1, 19 << 1, 1, 0xaf}, true, true},
        {AV_CODEC_ID_HEVC, {0, 0, 0, 1, 21 << 1, 1, 0xaf}, true, false},
        {AV_CODEC_ID_HEVC, {0, 0, 0, 1, 16 << 1, 1, 0xaf}, true, true},
        {AV_CODEC_ID_VP9, {0x82, 0x49, 0x83}, true, true},
        {AV_CODEC_ID_MPEG4, {0, 0, 1, 0xb6, 0x10}, true, false, 1},
    };
    for (const Case &c : cases) {
        AVCodecParameters *par = avcodec_parameters_alloc();
        AVPacket *pkt = av_packet_alloc();
        ASSERT_TRUE(par && pkt);
        par->codec_id = c.codec;
        par->video_delay = c.video_delay;
        ASSERT_EQ(av_new_packet(pkt, static_cast<int>(c.data.size())), 0);
        std::copy(c.data.begin(), c.data.end(), pkt->data);
        pkt->flags = c.key ? AV_PKT_FLAG_KEY : 0;
        EXPECT_EQ(zorb::starts_clean(par, pkt), c.clean) << avcodec_get_name(c.codec) << " " << int{c.data[c.data.size() - 2]};
        av_packet_free(&pkt);
        avcodec_parameters_free(&par);
    }
}

// A presenter that judges every picture it takes `late` seconds late, and
// takes one every few milliseconds, as a window that cannot keep up would.
class LaggingListener : public zorb::DecoderListener {
public:
    explicit LaggingListener(double late) : late_(late) {}
    bool on_frame_decoded(AVMediaType, int, double) override { return true; }
    void on_decoder_drained(AVMediaType, int) override { drained = true; }
    void on_packet_taken(AVMediaType, const AVPacket *, AVRational, int) override {}
    double shown_from(AVMediaType, int) override { return NAN; }
    bool playback_started() const override { return true; }
    zorb::VideoLag video_lag(int) override { return {late_, judged_pts.load()}; }
    void on_frames_skipped(int, int64_t count) override { skipped += count; }
    std::atomic<double> judged_pts{NAN};
    std::atomic<int64_t> skipped{0};
    std::atomic<bool> drained{false};

private:
    const double late_;
};

// A decoder whose pictures stay late leaves frames out to catch up: frames
// no other frame refers to when a little late, everything up to the next key
// frame when far behind (when exactly is the rule's own test, below); never
// any when on time. What it leaves out is counted, up to the frames after
// the last picture (at most a group of 25).
TEST(Decoder, LeavesFramesOutWhileItsPicturesStayLateAndCountsThem) {
    struct Case {
        const char *what;
        double late;
        bool skips;
        bool references_kept;  // every frame others refer to is decoded
    };
    Clip clip;
    ASSERT_TRUE(read_clip(media("long.mp4"), &clip));
    const int64_t total = static_cast<int64_t>(clip.pictures.size());
    for (const Case &c : {Case{"on time", 0.0, false, true}, Case{"a little late", 0.15, true, true},
                          Case{"far behind", 2.0, true, false}}) {
        SCOPED_TRACE(c.what);
        zorb::PacketQueue packets(0);
        zorb::FrameQueue frames(2);
        LaggingListener listener(c.late);
        zorb::LogContext log;
        zorb::Decoder decoder(open_decoder(clip.par, "1"), clip.time_base, AVRational{25, 1}, &packets, &frames,
                              &listener, &log);
        ASSERT_TRUE(queue_clip(clip, packets));
        decoder.start();
        int64_t shown = 0;
        double widest_gap = 0;
        double previous = NAN;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        zorb::QueuedFrame f;
        while (!(listener.drained && frames.size() == 0) && std::chrono::steady_clock::now() < deadline) {
            if (!frames.wait_peek(&f, std::chrono::milliseconds(10)))
                continue;
            shown++;
            if (!std::isnan(previous))
                widest_gap = std::max(widest_gap, f.pts - previous);
            previous = f.pts;
            listener.judged_pts = f.pts;
            frames.pop();
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        decoder.abort();
        ASSERT_TRUE(listener.drained.load());
        if (!c.skips) {
            EXPECT_EQ(shown, total);
            EXPECT_EQ(listener.skipped, 0);
            continue;
        }
        EXPECT_LT(shown, total);
        EXPECT_GT(listener.skipped, 0);
        EXPECT_LE(shown + listener.skipped, total);
        EXPECT_GE(shown + listener.skipped, total - 25);
        // The clip's groups hold P frames three B frames apart at most.
        if (c.references_kept) {
            EXPECT_LE(widest_gap, 4 * 0.04 + 1e-6);
        }
    }
}

// The rule alone, on a clip with a key frame every second at 25 frames a
// second: lateness has to last before anything is left out, a jump to the
// next key frame needs key frames seen to come often enough, and after a
// jump the pictures before the key frame do not count.
TEST(CatchUp, DecidesFromHowLateAndHowLongAndWhereTheKeyFramesAre) {
    struct Step {
        double late, judged_pts, pts;
        bool key;
        double now;
        AVDiscard expected;
    };
    const std::vector<Step> steps = {
        {NAN, NAN, 0.00, true, 0.0, AVDISCARD_DEFAULT},   // not judged yet
        {0.05, 0.0, 0.04, false, 0.1, AVDISCARD_DEFAULT},  // within two frames
        {0.30, 0.0, 0.08, false, 0.2, AVDISCARD_DEFAULT},  // late, not for long yet
        {0.30, 0.0, 0.12, false, 0.5, AVDISCARD_NONREF},   // stays late
        {0.90, 0.0, 0.16, false, 0.6, AVDISCARD_NONREF},   // far behind, one key frame seen so far
        {0.90, 0.0, 1.00, true, 0.7, AVDISCARD_DEFAULT},   // a key frame: decoded, judged afresh from it
        {0.90, 0.0, 1.04, false, 0.8, AVDISCARD_DEFAULT},  // judgements of pictures before it
        {0.90, 1.00, 1.08, false, 0.9, AVDISCARD_DEFAULT}, // late from it on, not for long yet
        {0.90, 1.04, 1.12, false, 1.2, AVDISCARD_NONKEY},  // far behind, key frames a second apart
        {0.90, 1.04, 1.16, false, 1.3, AVDISCARD_NONKEY},  // waiting for the next key frame
        {0.90, 1.04, 2.00, true, 1.4, AVDISCARD_DEFAULT},  // the key frame
        {0.90, 1.08, 2.04, false, 1.5, AVDISCARD_DEFAULT}, // judgements of pictures before it
        {0.01, 2.00, 2.08, false, 1.6, AVDISCARD_DEFAULT}, // caught up
        {0.30, 2.04, 2.12, false, 1.7, AVDISCARD_DEFAULT}, // late again: a new spell
    };
    zorb::CatchUp rule(0.04);
    for (size_t i = 0; i < steps.size(); i++) {
        const Step &s = steps[i];
        EXPECT_EQ(rule.before_packet({s.late, s.judged_pts}, s.pts, s.key, s.now), s.expected) << "step " << i;
    }
    EXPECT_TRUE(rule.skipped_after(1.08)) << "frames after the picture at 1.08 s were left out";
    EXPECT_FALSE(rule.skipped_after(1.16));
    rule.reset();
    EXPECT_EQ(rule.before_packet({0.9, 2.2}, 2.16, false, 5.0), AVDISCARD_DEFAULT) << "a new serial starts afresh";
}

}  // namespace
}  // namespace zorb_test
