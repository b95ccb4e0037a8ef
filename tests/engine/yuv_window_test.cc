// Video drawn into native windows whose buffers are YUV: the decoded planes
// arrive as they were decoded, moved into the window's layout.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ffmpeg.h"
#include "engine_harness.h"
#include "test_surface.h"

namespace zorb_test {
namespace {

// The last picture of `file` as FFmpeg decodes it, in `format`.
AVFrame *last_picture(const std::string &file, AVPixelFormat format) {
    AVFormatContext *ic = nullptr;
    if (avformat_open_input(&ic, file.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(ic, nullptr) < 0)
        return nullptr;
    const int video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec *codec = avcodec_find_decoder(ic->streams[video]->codecpar->codec_id);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, ic->streams[video]->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *decoded = av_frame_alloc(), *last = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, decoded) >= 0) {
            av_frame_unref(last);
            av_frame_move_ref(last, decoded);
        }
    };
    while (av_read_frame(ic, packet) >= 0) {
        if (packet->stream_index == video && avcodec_send_packet(ctx, packet) >= 0)
            drain();
        av_packet_unref(packet);
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    AVFrame *out = av_frame_alloc();
    out->format = format;
    out->width = last->width;
    out->height = last->height;
    av_frame_get_buffer(out, 0);
    SwsContext *sws = sws_getContext(last->width, last->height, static_cast<AVPixelFormat>(last->format), out->width,
                                     out->height, format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    sws_scale(sws, last->data, last->linesize, 0, last->height, out->data, out->linesize);
    sws_freeContext(sws);
    av_frame_free(&decoded);
    av_frame_free(&last);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    avformat_close_input(&ic);
    return out;
}

struct Buffer {
    int width = 0, height = 0, stride = 0, format = 0;
    std::vector<uint8_t> data;
};

// Plays `clip` to its end into a window of `window_format` and copies the
// last buffer shown. The surface has another shape than the clip: a YUV
// buffer is the picture's, the display scales it.
bool play_into_yuv_window(const char *clip, int32_t window_format, Buffer *got) {
    Surface surface(160, 160);
    if (OH_NativeWindow_NativeWindowHandleOpt(surface.window(), SET_FORMAT, window_format) != 0)
        return false;
    TestPlayer p;
    p.option("untimed", int64_t{1});
    ijkmp_android_set_surface(p.mp(), surface.window());
    p.open(media(clip));
    if (!p.rec().wait_for(FFP_MSG_COMPLETED))
        return false;
    return zorb_window_last_buffer(
        surface.window(),
        [](void *out, const ZorbFrame *f) {
            auto *b = static_cast<Buffer *>(out);
            *b = Buffer{f->width, f->height, f->stride, f->format, std::vector<uint8_t>(f->data, f->data + f->size)};
        },
        got);
}

struct YuvWindowCase {
    const char *name;
    int32_t window_format;
    AVPixelFormat pixel_format;
};

class YuvWindow : public ::testing::TestWithParam<YuvWindowCase> {};

TEST_P(YuvWindow, HoldsThePictureAtItsOwnSizeInTheWindowsLayout) {
    const YuvWindowCase &c = GetParam();
    Buffer got;
    ASSERT_TRUE(play_into_yuv_window("video.mp4", c.window_format, &got));
    std::unique_ptr<AVFrame, void (*)(AVFrame *)> want(last_picture(media("video.mp4"), c.pixel_format),
                                                        [](AVFrame *f) { av_frame_free(&f); });
    ASSERT_NE(want, nullptr);
    EXPECT_EQ(got.format, c.window_format);
    ASSERT_EQ(got.width, want->width);
    ASSERT_EQ(got.height, want->height);

    const int chroma_rows = (got.height + 1) / 2;
    const bool planar = c.pixel_format == AV_PIX_FMT_YUV420P;
    const int chroma_stride = planar ? got.stride / 2 : got.stride;
    const int chroma_bytes = planar ? (got.width + 1) / 2 : got.width;
    const uint8_t *chroma = got.data.data() + static_cast<size_t>(got.stride) * got.height;
    int mismatched_rows = 0;
    for (int y = 0; y < got.height; y++)
        mismatched_rows +=
            memcmp(got.data.data() + static_cast<size_t>(y) * got.stride, want->data[0] + y * want->linesize[0],
                   got.width) != 0;
    for (int plane = 1; plane <= (planar ? 2 : 1); plane++) {
        const uint8_t *base = chroma + (plane - 1) * static_cast<size_t>(chroma_stride) * chroma_rows;
        for (int y = 0; y < chroma_rows; y++)
            mismatched_rows += memcmp(base + static_cast<size_t>(y) * chroma_stride,
                                      want->data[plane] + y * want->linesize[plane], chroma_bytes) != 0;
    }
    EXPECT_EQ(mismatched_rows, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, YuvWindow,
    ::testing::Values(YuvWindowCase{"i420", NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P, AV_PIX_FMT_YUV420P},
                      YuvWindowCase{"nv12", NATIVEBUFFER_PIXEL_FMT_YCBCR_420_SP, AV_PIX_FMT_NV12},
                      YuvWindowCase{"nv21", NATIVEBUFFER_PIXEL_FMT_YCRCB_420_SP, AV_PIX_FMT_NV21}),
    [](const ::testing::TestParamInfo<YuvWindowCase> &info) { return std::string(info.param.name); });

// rotated.mp4 holds video.mp4's pictures with a display matrix that shows
// them a quarter turn counter-clockwise: the stored sample (x, y) of a w
// wide plane is shown at (y, w - 1 - x). Chroma moves with its luma, and the
// Cb/Cr pairs of a semi-planar buffer stay pairs.
class TurnedYuvWindow : public ::testing::TestWithParam<YuvWindowCase> {};

TEST_P(TurnedYuvWindow, HoldsThePictureTurnedUpright) {
    const YuvWindowCase &c = GetParam();
    Buffer got;
    ASSERT_TRUE(play_into_yuv_window("rotated.mp4", c.window_format, &got));
    std::unique_ptr<AVFrame, void (*)(AVFrame *)> stored(last_picture(media("video.mp4"), c.pixel_format),
                                                          [](AVFrame *f) { av_frame_free(&f); });
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(got.width, stored->height);
    ASSERT_EQ(got.height, stored->width);

    const bool planar = c.pixel_format == AV_PIX_FMT_YUV420P;
    const int chroma_stride = planar ? got.stride / 2 : got.stride;
    const uint8_t *chroma = got.data.data() + static_cast<size_t>(got.stride) * got.height;
    // Samples of `plane` (w by h as stored, `bytes` each) that are not where the turn puts them.
    auto misplaced = [&](int plane, const uint8_t *shown, int shown_stride, int w, int h, int bytes) {
        int count = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                count += memcmp(shown + static_cast<size_t>(w - 1 - x) * shown_stride + static_cast<size_t>(y) * bytes,
                                stored->data[plane] + y * stored->linesize[plane] + x * bytes, bytes) != 0;
        return count;
    };
    const int cw = (stored->width + 1) / 2;
    const int ch = (stored->height + 1) / 2;
    EXPECT_EQ(misplaced(0, got.data.data(), got.stride, stored->width, stored->height, 1), 0);
    if (planar) {
        EXPECT_EQ(misplaced(1, chroma, chroma_stride, cw, ch, 1), 0);
        EXPECT_EQ(misplaced(2, chroma + static_cast<size_t>(chroma_stride) * ((got.height + 1) / 2), chroma_stride, cw,
                            ch, 1),
                  0);
    } else {
        EXPECT_EQ(misplaced(1, chroma, chroma_stride, cw, ch, 2), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TurnedYuvWindow,
    ::testing::Values(YuvWindowCase{"i420", NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P, AV_PIX_FMT_YUV420P},
                      YuvWindowCase{"nv12", NATIVEBUFFER_PIXEL_FMT_YCBCR_420_SP, AV_PIX_FMT_NV12}),
    [](const ::testing::TestParamInfo<YuvWindowCase> &info) { return std::string(info.param.name); });

// Snapshots stay RGBA: the host converts what a YUV window holds.
TEST(YuvWindowSnapshot, ComesOutAsRgbaOfThePicturesSize) {
    Surface surface(160, 160);
    ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(surface.window(), SET_FORMAT, NATIVEBUFFER_PIXEL_FMT_YCBCR_420_SP),
              0);
    TestPlayer p;
    p.option("untimed", int64_t{1});
    ijkmp_android_set_surface(p.mp(), surface.window());
    p.open(media("sar.mp4"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    Surface::Picture pic;
    ASSERT_TRUE(surface.last(&pic));
    // 320x240 with 4:3 pixels: widened to square ones.
    EXPECT_EQ(pic.width, 426);
    EXPECT_EQ(pic.height, 240);
    EXPECT_EQ(pic.at(0, 0)[3], 0xff);
}

}  // namespace
}  // namespace zorb_test
