// The decoder thread against a codec that fails on every call.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "core/log.h"
#include "decode/decoder.h"
#include "decode/frame_queue.h"
#include "demux/packet_queue.h"

namespace zorb_test {
namespace {

class CountingListener : public zorb::DecoderListener {
public:
    bool on_frame_decoded(AVMediaType, int, double) override { return true; }
    void on_decoder_drained(AVMediaType, int) override {}
    void on_packet_taken(AVMediaType, const AVPacket *, AVRational, int) override { taken++; }
    double shown_from(AVMediaType, int) override { return NAN; }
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

}  // namespace
}  // namespace zorb_test
