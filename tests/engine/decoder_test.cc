// The decoder thread: a codec that fails on every call, and the hand-over
// from the one-thread codec of a prepared player to the playing one.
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
        for (AVPacket *pkt : clip.packets) {
            AVPacket *copy = av_packet_clone(pkt);
            ASSERT_EQ(packets.put(copy), 0);
            av_packet_free(&copy);
        }
        ASSERT_EQ(packets.put_end_of_input(0), 0);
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

}  // namespace
}  // namespace zorb_test
