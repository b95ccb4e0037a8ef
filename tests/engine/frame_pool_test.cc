// The process-wide picture memory: what it keeps, what it lets go, and
// pictures decoded into it against FFmpeg's own allocation.
#include "decode/frame_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "engine_harness.h"

namespace {

using namespace std::chrono_literals;
using zorb::FramePool;

// Owns one reference to a pool block. av_buffer_unref clears the pointer it is given, here the
// parameter's own copy. Dropping the last reference is what hands a block back, so the tests
// return one with reset() or by clearing a vector.
struct BufferUnref {
    void operator()(AVBufferRef *ref) const { av_buffer_unref(&ref); }
};
using Buffer = std::unique_ptr<AVBufferRef, BufferUnref>;

TEST(FramePool, HandsReturnedBlocksOutAgainToTakersOfTheirSize) {
    // One MiB and 60 s are far above what this test uses, so neither the bound nor the age limit
    // removes a block while it runs.
    FramePool pool(1 << 20, 60s);
    Buffer first(pool.get(1000));
    ASSERT_TRUE(first);
    // Read before the block goes back; after first.reset() the address is compared but not
    // followed.
    const uint8_t *memory = first->data;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % 64, 0u);
    EXPECT_EQ(first->size, 1000u);
    for (size_t i = 0; i < 1000; i++)
        ASSERT_EQ(memory[i], 0) << "a new block is cleared, as FFmpeg's own are";
    first.reset();
    EXPECT_EQ(pool.idle_blocks(), 1u);

    // Another player's size does not take it, nor make the pool drop it.
    Buffer other(pool.get(2000));
    EXPECT_NE(other->data, memory);
    EXPECT_EQ(pool.idle_blocks(), 1u);
    // The address is what proves the reuse: a fresh allocation would have served the caller just
    // as well, but at another place, since the idle block is still allocated.
    Buffer again(pool.get(1000));
    EXPECT_EQ(again->data, memory);
    other.reset();
    again.reset();
    EXPECT_EQ(pool.idle_blocks(), 2u);
}

TEST(FramePool, KeepsNoMoreUnusedMemoryThanItsBound) {
    FramePool pool(2500, 60s);
    std::vector<Buffer> taken;
    // All three are held at once, so they are separate blocks. On return two make 2000 bytes; a
    // third would make 3000, above the bound of 2500, so one is let go.
    for (int i = 0; i < 3; i++)
        taken.emplace_back(pool.get(1000));
    taken.clear();
    EXPECT_EQ(pool.idle_blocks(), 2u);
}

// Polls without taking or returning a block, so the idle ones have to leave by age alone. The
// final read decides the result, so a count reached just as the ten seconds run out still passes.
bool wait_for_idle_blocks(const FramePool &pool, size_t count) {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (pool.idle_blocks() != count && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(5ms);
    return pool.idle_blocks() == count;
}

TEST(FramePool, GivesUnusedBlocksBackOnceNothingOfTheirSizeIsDecoded) {
    FramePool pool(1 << 20, 300ms);
    // The temporary returns its block at once, which leaves one idle block of 1000 bytes.
    Buffer(pool.get(1000)).reset();
    // A size still in use keeps its blocks while the idle one's go.
    Buffer playing(pool.get(2000));
    // The count is read while `playing` holds its block, so it covers the 1000-byte one alone.
    // Each round leaves the 2000-byte block idle for about 10 ms, well under the 300 ms limit,
    // then takes it again. The 1000 rounds cap the wait at roughly ten seconds.
    for (int frame = 0; frame < 1000 && pool.idle_blocks() != 0; frame++) {
        playing.reset();
        std::this_thread::sleep_for(10ms);
        playing.reset(pool.get(2000));
    }
    EXPECT_EQ(pool.idle_blocks(), 0u) << "the unused size was never given back";
    playing.reset();
    EXPECT_EQ(pool.idle_blocks(), 1u) << "the size in use lost its block";
    EXPECT_TRUE(wait_for_idle_blocks(pool, 0));
}

// Every picture of `packets` as one tightly packed buffer (planes and
// palette), decoded with FFmpeg's allocation or the pool's, on frame threads
// where the codec has them.
std::vector<std::vector<uint8_t>> decode(const AVCodecParameters *par, const std::vector<AVPacket *> &packets,
                                         bool pooled) {
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, par);
    // The thread count and the pool are set before avcodec_open2, which sets up the frame threads
    // from this context.
    ctx->thread_count = 3;
    if (pooled)
        zorb::use_frame_pool(ctx, nullptr);
    std::vector<std::vector<uint8_t>> pictures;
    // ASSERT macros need a function returning void, so the failure is recorded by hand; the empty
    // result then fails the size check in expect_same_pictures too.
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << codec->name;
        avcodec_free_context(&ctx);
        return pictures;
    }
    AVFrame *frame = av_frame_alloc();
    // Stops at the first result other than 0, be it a need for input, the end or an error. A
    // picture lost to an error shows up later as a wrong count.
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            const auto format = static_cast<AVPixelFormat>(frame->format);
            // Alignment 1 leaves out row padding, so the two runs compare equal even if their line
            // sizes differ. A 97x61 YUV420P picture packs to 97*61 + 2*49*31 = 8955 bytes, the
            // chroma sides being rounded up.
            std::vector<uint8_t> packed(av_image_get_buffer_size(format, frame->width, frame->height, 1));
            av_image_copy_to_buffer(packed.data(), static_cast<int>(packed.size()), frame->data, frame->linesize,
                                    format, frame->width, frame->height, 1);
            pictures.push_back(std::move(packed));
            av_frame_unref(frame);
        }
    };
    for (AVPacket *packet : packets) {
        EXPECT_GE(avcodec_send_packet(ctx, packet), 0);
        drain();
    }
    // Frame threads hold pictures back; the null packet starts draining, and the last drain()
    // collects them.
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return pictures;
}

void expect_same_pictures(const AVCodecParameters *par, const std::vector<AVPacket *> &packets, size_t expected) {
    const auto own = decode(par, packets, false);
    const auto pooled = decode(par, packets, true);
    // Checked against the input first, since two runs that lost the same picture would agree with
    // each other. A failed ASSERT returns from this helper only, so the callers still free their
    // packets.
    ASSERT_EQ(own.size(), expected);
    ASSERT_EQ(pooled.size(), own.size());
    for (size_t i = 0; i < own.size(); i++)
        EXPECT_TRUE(pooled[i] == own[i]) << "picture " << i << " differs";
}

// What the encoder has ready, appended to `packets`.
void take_packets(AVCodecContext *enc, std::vector<AVPacket *> &packets) {
    AVPacket *packet = av_packet_alloc();
    while (avcodec_receive_packet(enc, packet) == 0) {
        // The clone holds its own reference to the data and belongs to the caller, who releases it
        // with free_packets.
        packets.push_back(av_packet_clone(packet));
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

void free_packets(std::vector<AVPacket *> &packets) {
    for (AVPacket *packet : packets)
        av_packet_free(&packet);
    // av_packet_free cleared the loop's copies, so the vector holds stale pointers until this
    // line.
    packets.clear();
}

TEST(FramePool, PicturesOfARecordedClipMatchFfmpegsOwnAllocation) {
    AVFormatContext *ic = nullptr;
    ASSERT_EQ(avformat_open_input(&ic, zorb_test::media("video.mp4").c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(ic, nullptr), 0);
    const int video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(video, 0);
    std::vector<AVPacket *> packets;
    AVPacket *packet = av_packet_alloc();
    while (packets.size() < 90 && av_read_frame(ic, packet) >= 0) {
        if (packet->stream_index == video)
            packets.push_back(av_packet_clone(packet));
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // The parameters belong to `ic`, so the comparison comes before it is closed. One picture is
    // expected for each packet.
    expect_same_pictures(ic->streams[video]->codecpar, packets, packets.size());
    free_packets(packets);
    avformat_close_input(&ic);
}

// Sizes no encoder of the clips makes: odd widths that need widening,
// planar and packed formats, and a palette, which is a plane of no rows.
struct Shape {
    const char *encoder;
    AVPixelFormat format;
    int width;
    int height;
};

class PooledPictureShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(PooledPictureShapes, DecodeAsWithFfmpegsOwnAllocation) {
    const Shape shape = GetParam();
    const AVCodec *encoder = avcodec_find_encoder_by_name(shape.encoder);
    if (!encoder)
        GTEST_SKIP() << shape.encoder << " is not in this FFmpeg";
    AVCodecContext *enc = avcodec_alloc_context3(encoder);
    enc->width = shape.width;
    enc->height = shape.height;
    enc->pix_fmt = shape.format;
    enc->time_base = {1, 25};
    ASSERT_EQ(avcodec_open2(enc, encoder, nullptr), 0);
    AVFrame *frame = av_frame_alloc();
    frame->format = shape.format;
    frame->width = shape.width;
    frame->height = shape.height;
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    std::vector<AVPacket *> packets;
    constexpr int kPictures = 4;
    for (int n = 0; n < kPictures; n++) {
        // The encoder may still hold the picture sent before. In that case this gives the frame
        // new buffers, so the next pattern does not overwrite a picture being encoded.
        ASSERT_EQ(av_frame_make_writable(frame), 0);
        for (int plane = 0; plane < 4 && frame->buf[plane] != nullptr; plane++) {
            // The cast keeps the low eight bits: byte 40 of plane 0 in picture 1 is 280 + 13 =
            // 293, stored as 37. The step of 13 makes a stale or swapped picture visible.
            for (size_t i = 0; i < frame->buf[plane]->size; i++)
                frame->buf[plane]->data[i] = static_cast<uint8_t>(i * 7 + n * 13 + plane);
        }
        frame->pts = n;
        ASSERT_EQ(avcodec_send_frame(enc, frame), 0);
        take_packets(enc, packets);
    }
    avcodec_send_frame(enc, nullptr);
    take_packets(enc, packets);
    AVCodecParameters *par = avcodec_parameters_alloc();
    // Copied once the encoder is open, so that any extradata it made reaches the decoder.
    avcodec_parameters_from_context(par, enc);
    expect_same_pictures(par, packets, kPictures);
    avcodec_parameters_free(&par);
    free_packets(packets);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
}

// No row of pixels here is a multiple of 64 bytes: 97 and 49 for 4:2:0, 33 for 4:4:4, 51*3 = 153,
// 17*4 = 68, and 40 for the palette indices.
INSTANTIATE_TEST_SUITE_P(Shapes, PooledPictureShapes,
                         ::testing::Values(Shape{"ffv1", AV_PIX_FMT_YUV420P, 97, 61},
                                           Shape{"ffv1", AV_PIX_FMT_YUV444P, 33, 17},
                                           Shape{"png", AV_PIX_FMT_RGB24, 51, 23},
                                           Shape{"png", AV_PIX_FMT_RGBA, 17, 9},
                                           Shape{"png", AV_PIX_FMT_PAL8, 40, 30}));

}  // namespace
