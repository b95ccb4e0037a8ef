// Video drawn into native windows whose buffers are YUV: the decoded planes
// arrive as they were decoded, moved into the window's layout.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/ffmpeg.h"
#include "engine_harness.h"
#include "reference_decode.h"
#include "test_surface.h"

namespace zorb_test {
namespace {

// The last picture of `file` as FFmpeg decodes it, in `format`.
AVFrame *last_picture(const std::string &file, AVPixelFormat format) {
    AVFrame *last = av_frame_alloc();
    decode_pictures(file, [&](const AVFrame *picture) {
        av_frame_unref(last);
        return av_frame_ref(last, picture) >= 0;
    });
    AVFrame *out = nullptr;
    if (last->width > 0) {
        out = av_frame_alloc();
        out->format = format;
        out->width = last->width;
        out->height = last->height;
        av_frame_get_buffer(out, 0);
        SwsContext *sws = sws_getContext(last->width, last->height, static_cast<AVPixelFormat>(last->format),
                                         out->width, out->height, format, SWS_BICUBIC, nullptr, nullptr, nullptr);
        sws_scale(sws, last->data, last->linesize, 0, last->height, out->data, out->linesize);
        sws_freeContext(sws);
    }
    av_frame_free(&last);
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

// Each YUV layout a window takes, with the decoded format it matches.
const auto kYuvFormats =
    ::testing::Values(YuvWindowCase{"i420", NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P, AV_PIX_FMT_YUV420P},
                      YuvWindowCase{"nv12", NATIVEBUFFER_PIXEL_FMT_YCBCR_420_SP, AV_PIX_FMT_NV12},
                      YuvWindowCase{"nv21", NATIVEBUFFER_PIXEL_FMT_YCRCB_420_SP, AV_PIX_FMT_NV21});

std::string case_name(const ::testing::TestParamInfo<YuvWindowCase> &info) {
    return info.param.name;
}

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

INSTANTIATE_TEST_SUITE_P(Formats, YuvWindow, kYuvFormats, case_name);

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
    case_name);

// Where the picture of a YUV window sits: decoded in place, a buffer keeps
// the rows its decoder pads with (H.264 decodes whole macroblock rows, and
// more); drawn, a buffer is the picture's own size. Only 4:2:0 pictures
// shown as they were decoded can be decoded in place (into a semi-planar
// window, their luma): other formats, turned or widened pictures take a
// copy.
struct PlaceCase {
    const char *name;
    const char *clip;
    int32_t window_format;
    bool in_place;
    int shown_w, shown_h;
};

class PictureInYuvWindow : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PictureInYuvWindow, IsDecodedInPlaceOnlyWhenShownAsDecoded) {
    const PlaceCase &c = GetParam();
    Buffer got;
    Surface surface(160, 160);
    ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(surface.window(), SET_FORMAT, c.window_format), 0);
    TestPlayer p;
    p.option("untimed", int64_t{1});
    ijkmp_android_set_surface(p.mp(), surface.window());
    p.open(media(c.clip));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    int32_t buffer_w = 0, buffer_h = 0;
    ASSERT_TRUE(zorb_window_last_buffer_size(surface.window(), &buffer_w, &buffer_h));
    Surface::Picture pic;
    ASSERT_TRUE(surface.last(&pic));
    EXPECT_EQ(pic.width, c.shown_w);
    EXPECT_EQ(pic.height, c.shown_h);
    if (c.in_place) {
        EXPECT_GE(buffer_w, c.shown_w);
        EXPECT_GT(buffer_h, c.shown_h);
    } else {
        EXPECT_EQ(buffer_w, c.shown_w);
        EXPECT_EQ(buffer_h, c.shown_h);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureInYuvWindow,
    ::testing::Values(PlaceCase{"i420", "video.mp4", NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P, true, 320, 240},
                      PlaceCase{"nv12", "video.mp4", NATIVEBUFFER_PIXEL_FMT_YCBCR_420_SP, true, 320, 240},
                      PlaceCase{"hevc_i420", "hevc-opus.mkv", NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P, true, 160, 120},
                      PlaceCase{"vp9_nv21", "vp9-opus.webm", NATIVEBUFFER_PIXEL_FMT_YCRCB_420_SP, true, 160, 120},
                      PlaceCase{"yuv444_converted", "yuv444.mp4", NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P, false, 320, 240},
                      PlaceCase{"turned", "rotated.mp4", NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P, false, 240, 320},
                      PlaceCase{"widened", "sar.mp4", NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P, false, 426, 240}),
    [](const ::testing::TestParamInfo<PlaceCase> &info) { return std::string(info.param.name); });

uint64_t rgba_hash(const ZorbFrame *f) {
    uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < f->height; y++) {
        const uint8_t *row = f->data + static_cast<size_t>(y) * f->stride;
        for (int x = 0; x < f->width * 4; x++)
            hash = (hash ^ row[x]) * 1099511628211ull;
    }
    return hash;
}

// Every picture of `file` as FFmpeg decodes it, put into an I420 window by
// hand and read back as the host reads the engine's: equal pictures give
// equal hashes.
std::vector<uint64_t> ffmpeg_picture_hashes(const std::string &file) {
    std::vector<uint64_t> hashes;
    Surface reference(16, 16);
    OH_NativeWindow_NativeWindowHandleOpt(reference.window(), SET_FORMAT, NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P);
    decode_pictures(file, [&](const AVFrame *frame) {
        OHNativeWindowBuffer *buffer = nullptr;
        int fence = -1;
        OH_NativeWindow_NativeWindowHandleOpt(reference.window(), SET_BUFFER_GEOMETRY, frame->width, frame->height);
        if (OH_NativeWindow_NativeWindowRequestBuffer(reference.window(), &buffer, &fence) != 0)
            return false;
        BufferHandle *h = OH_NativeWindow_GetBufferHandleFromNative(buffer);
        auto *base = static_cast<uint8_t *>(h->virAddr);
        uint8_t *planes[4] = {base, base + static_cast<size_t>(h->stride) * h->height, nullptr, nullptr};
        planes[2] = planes[1] + static_cast<size_t>(h->stride / 2) * ((h->height + 1) / 2);
        int strides[4] = {h->stride, h->stride / 2, h->stride / 2, 0};
        av_image_copy(planes, strides, const_cast<const uint8_t **>(frame->data), frame->linesize,
                      AV_PIX_FMT_YUV420P, frame->width, frame->height);
        OH_NativeWindow_NativeWindowFlushBuffer(reference.window(), buffer, -1, Region{nullptr, 0});
        zorb_window_last_frame(
            reference.window(),
            [](void *out, const ZorbFrame *f) { static_cast<std::vector<uint64_t> *>(out)->push_back(rgba_hash(f)); },
            &hashes);
        return true;
    });
    return hashes;
}

// Pictures decoded in place are the decoder's references for the ones
// after them and the window's shown frame at once: reused too early, a
// later picture or the one on screen would change. The clip's pictures
// refer to up to 16 before them, so the decoder still reads a picture long
// after the window has shown and replaced it. Every flush is kept and
// compared with FFmpeg's pictures: one run from the first picture, a pause
// in which the shown picture stays as it is while the decoder fills its
// queue, a seek while paused, and a second run to the last picture.
// Semi-planar windows get the same pictures, their chroma interleaved when
// shown.
class InPlaceWindow : public ::testing::TestWithParam<YuvWindowCase> {};

TEST_P(InPlaceWindow, ShowsFfmpegsPicturesFrameForFrameAcrossAPauseAndASeek) {
    const std::vector<uint64_t> want = ffmpeg_picture_hashes(media("many-refs.mp4"));
    ASSERT_EQ(want.size(), 60u);
    Surface surface(160, 160);
    ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(surface.window(), SET_FORMAT, GetParam().window_format), 0);
    // Room for every picture of the clip: the presenter never waits for the test.
    zorb_window_capture(surface.window(), 1, 128);
    std::vector<uint64_t> shown;
    auto take = [&] {
        zorb_window_take_captured(
            surface.window(),
            [](void *out, uint64_t, int64_t, const ZorbFrame *f) {
                static_cast<std::vector<uint64_t> *>(out)->push_back(rgba_hash(f));
            },
            &shown);
    };
    auto last_hash = [&] {
        uint64_t hash = 0;
        zorb_window_last_frame(
            surface.window(), [](void *out, const ZorbFrame *f) { *static_cast<uint64_t *>(out) = rgba_hash(f); },
            &hash);
        return hash;
    };
    // In real time, so that the pause comes mid-clip; a late picture is
    // shown, not dropped, so that every picture is there to compare.
    TestPlayer p;
    p.option("framedrop", int64_t{0});
    p.option("an", int64_t{1});
    ijkmp_android_set_surface(p.mp(), surface.window());
    p.open(media("many-refs.mp4"));
    // Takes what the window keeps until `done`; false after a hang guard.
    auto take_until = [&](const std::function<bool()> &done) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > guard)
                return false;
            take();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        take();
        return true;
    };
    // Paused by the window's count, not by what the test has hashed yet:
    // under a sanitizer the hashing lags far behind the playback.
    ASSERT_TRUE(take_until([&] { return surface.flushes() >= 20; }));
    ASSERT_EQ(ijkmp_pause(p.mp()), 0);
    // A picture already on its way when the pause came may still be drawn;
    // none after it.
    const uint64_t flushes_at_pause = surface.flushes();
    EXPECT_TRUE(holds([&] { return surface.flushes() <= flushes_at_pause + 1; }, std::chrono::milliseconds(300)));
    const uint64_t paused_on = last_hash();
    const uint64_t flushes_paused = surface.flushes();
    ASSERT_TRUE(take_until([&] { return shown.size() >= flushes_paused; }));
    EXPECT_EQ(shown.back(), paused_on);

    const size_t seen = p.rec().size();
    ASSERT_EQ(ijkmp_seek_to(p.mp(), 1200), 0);
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_SEEK_COMPLETE, seen));
    ASSERT_EQ(ijkmp_start(p.mp()), 0);
    ASSERT_TRUE(take_until([&] {
        const std::vector<int> codes = p.rec().codes();
        return std::find(codes.begin(), codes.end(), FFP_MSG_COMPLETED) != codes.end();
    }));
    int32_t buffer_w = 0, buffer_h = 0;
    ASSERT_TRUE(zorb_window_last_buffer_size(surface.window(), &buffer_w, &buffer_h));
    EXPECT_GT(buffer_h, 240) << "not decoded in place";

    // The pictures shown, as indices into FFmpeg's, in runs of consecutive ones.
    std::vector<std::pair<size_t, size_t>> runs;  // first, last
    for (uint64_t hash : shown) {
        const auto at = std::find(want.begin(), want.end(), hash);
        ASSERT_NE(at, want.end()) << "picture " << runs.size() << " is none of FFmpeg's";
        const size_t index = static_cast<size_t>(at - want.begin());
        if (!runs.empty() && runs.back().second + 1 == index)
            runs.back().second = index;
        else
            runs.emplace_back(index, index);
    }
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].first, 0u);
    EXPECT_GE(runs[0].second, 19u);
    EXPECT_LE(runs[1].first, 30u);  // 1.2 s at 25 pictures a second, or the key frame before
    EXPECT_EQ(runs[1].second, want.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, InPlaceWindow, kYuvFormats, case_name);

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
