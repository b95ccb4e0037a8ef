/*
 * Shows decoded frames in a native window, turned and letterboxed. draw() first tries to flush a
 * picture that already sits in a window buffer, then hands YUV windows to draw_yuv_locked(), and
 * otherwise takes an RGBA buffer, paints the bars, scales, turns and optionally sharpens the
 * picture, and flushes it. warm_up() does the buffer and scaler steps ahead of time and leaves its
 * buffer in kept_buffer_ for the next draw. Window, kept buffer and scaler are guarded by mutex_,
 * which prepare_scaler() and the _locked methods expect the caller to hold. Setters that change
 * scaling free sws_, and prepare_scaler() builds it again on demand.
 */
#include "video/video_output.h"

#include <cstring>

#include "video/srkit.h"

namespace zorb {
namespace {

// Opaque black, for the bars around a letterboxed picture.
void fill_black(uint8_t *base, int width, int height, int stride) {
    static const uint8_t kBlack[4] = {0, 0, 0, 0xff};
    for (int y = 0; y < height; y++) {
        uint8_t *row = base + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; x++)
            memcpy(row + static_cast<size_t>(x) * 4, kBlack, 4);
    }
}

// Paints what a picture at (x, y), w by h, leaves of the buffer: the
// window's buffers come back with old content, and the picture covers the
// rest, so painting the whole buffer first would write every frame twice.
void fill_bars(uint8_t *base, int width, int height, int stride, int x, int y, int w, int h) {
    // A 1000x750 picture at (0, 125) in a 1000x1000 buffer gets 125 black rows above and 1000 -
    // 125 - 750 = 125 below; both side bars have zero width and paint nothing.
    uint8_t *picture_row = base + static_cast<size_t>(y) * stride;
    fill_black(base, width, y, stride);
    fill_black(picture_row + static_cast<size_t>(h) * stride, width, height - y - h, stride);
    fill_black(picture_row, x, h, stride);
    fill_black(picture_row + static_cast<size_t>(x + w) * 4, width - x - w, h, stride);
}

}  // namespace

VideoOutput::~VideoOutput() {
    std::lock_guard<std::mutex> lock(mutex_);
    release_window_locked();
    sws_freeContext(sws_);
    av_dict_free(&sws_options_);
}

// The new window is referenced before the old one is released, so setting the current window again
// cannot drop its last reference in between. After a null window, draw() returns false.
void VideoOutput::set_window(OHNativeWindow *window) {
    if (window)
        OH_NativeWindow_NativeObjectReference(window);
    std::lock_guard<std::mutex> lock(mutex_);
    release_window_locked();
    window_ = window;
    // Until the window's format is read for the next picture.
    window_pictures_.store(false);
}

// The kept buffer goes back first, because aborting it needs the window it was requested from.
// Both pointers end up null, so a second call does nothing.
void VideoOutput::release_window_locked() {
    if (kept_buffer_)
        OH_NativeWindow_NativeWindowAbortBuffer(window_, kept_buffer_);
    kept_buffer_ = nullptr;
    if (window_)
        OH_NativeWindow_NativeObjectUnreference(window_);
    window_ = nullptr;
}

void VideoOutput::set_scaler_options(const AVDictionary *options) {
    std::lock_guard<std::mutex> lock(mutex_);
    // av_dict_copy() adds to the dictionary it is given, so the old options are removed first or
    // they would linger beside the new ones.
    av_dict_free(&sws_options_);
    av_dict_copy(&sws_options_, options, 0);
    // prepare_scaler() compares only sizes and formats, so a scaler built with the old options
    // would be reused if it were not freed here.
    sws_freeContext(sws_);
    sws_ = nullptr;
}

void VideoOutput::set_srkit(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (srkit_ == on)
        return;
    srkit_ = on;
    sws_freeContext(sws_);
    sws_ = nullptr;
}

// Fills the window's width first and falls back to its height when the result is too tall. In a
// 1000x1000 window with square pixels, 640x480 gives 1000x750 at (0, 125); 480x640 would need 1333
// rows, so it becomes 750x1000 at (125, 0). An unset aspect ratio counts as square pixels.
VideoOutput::Rect VideoOutput::fit(int frame_w, int frame_h, AVRational sar, int win_w, int win_h) {
    double aspect = static_cast<double>(frame_w) / frame_h;
    if (sar.num > 0 && sar.den > 0)
        aspect *= av_q2d(sar);
    int w = win_w;
    int h = static_cast<int>(win_w / aspect + 0.5);
    if (h > win_h) {
        h = win_h;
        w = static_cast<int>(win_h * aspect + 0.5);
    }
    // Extremely flat or narrow pictures can round to zero: 10000x1 in a window 1000 wide gives a
    // height of 0, raised to 1 here.
    w = FFMAX(1, FFMIN(w, win_w));
    h = FFMAX(1, FFMIN(h, win_h));
    return Rect{(win_w - w) / 2, (win_h - h) / 2, w, h};
}

// Keeps the current scaler while the geometry and formats are unchanged, else builds a new one.
// Returns 0 or a negative FFmpeg error; after an error sws_ is null, so the next call tries again.
int VideoOutput::prepare_scaler(int src_w, int src_h, int src_format, int dst_w, int dst_h,
                                AVPixelFormat dst_format) {
    if (sws_ && sws_src_w_ == src_w && sws_src_h_ == src_h && sws_src_format_ == src_format && sws_dst_w_ == dst_w &&
        sws_dst_h_ == dst_h && sws_dst_format_ == dst_format)
        return 0;
    sws_freeContext(sws_);
    sws_ = sws_alloc_context();
    if (!sws_)
        return AVERROR(ENOMEM);
    av_opt_set_int(sws_, "srcw", src_w, 0);
    av_opt_set_int(sws_, "srch", src_h, 0);
    av_opt_set_int(sws_, "src_format", src_format, 0);
    av_opt_set_int(sws_, "dstw", dst_w, 0);
    av_opt_set_int(sws_, "dsth", dst_h, 0);
    av_opt_set_int(sws_, "dst_format", dst_format, 0);
    // Later settings win: bicubic is the default, the application's options may replace it, and
    // srkit's flags, set last, override both.
    av_opt_set_int(sws_, "sws_flags", SWS_BICUBIC, 0);
    AVDictionary *opts = nullptr;
    av_dict_copy(&opts, sws_options_, 0);
    int ret = av_opt_set_dict(sws_, &opts);
    // av_opt_set_dict() takes out the entries it recognises, so what remains in opts is unknown to
    // the scaler.
    const AVDictionaryEntry *e = nullptr;
    while ((e = av_dict_get(opts, "", e, AV_DICT_IGNORE_SUFFIX)))
        av_log(log_, AV_LOG_WARNING, "unknown scaler option '%s' ignored\n", e->key);
    av_dict_free(&opts);
    if (srkit_)
        av_opt_set_int(sws_, "sws_flags", srkit_scaler_flags(), 0);
    if (ret >= 0)
        ret = sws_init_context(sws_, nullptr, nullptr);
    if (ret < 0) {
        sws_freeContext(sws_);
        sws_ = nullptr;
        return ret;
    }
    sws_src_w_ = src_w;
    sws_src_h_ = src_h;
    sws_src_format_ = src_format;
    sws_dst_w_ = dst_w;
    sws_dst_h_ = dst_h;
    sws_dst_format_ = dst_format;
    return 0;
}

// On success the caller owns the returned buffer and must flush it, abort it or store it in
// kept_buffer_. On null nothing is left to give back.
OHNativeWindowBuffer *VideoOutput::take_buffer_locked(BufferHandle **handle) {
    OHNativeWindowBuffer *buffer = kept_buffer_;
    kept_buffer_ = nullptr;
    // The app may have resized the surface since warm_up() asked: a picture
    // drawn into the buffer of the old size would be shown at that size.
    if (buffer) {
        const BufferHandle *kept = OH_NativeWindow_GetBufferHandleFromNative(buffer);
        int32_t height = 0;
        int32_t width = 0;
        if (!kept || OH_NativeWindow_NativeWindowHandleOpt(window_, GET_BUFFER_GEOMETRY, &height, &width) != 0 ||
            kept->width != width || kept->height != height) {
            OH_NativeWindow_NativeWindowAbortBuffer(window_, buffer);
            buffer = nullptr;
        }
    }
    int fence = -1;
    if (!buffer && (OH_NativeWindow_NativeWindowRequestBuffer(window_, &buffer, &fence) != 0 || !buffer))
        return nullptr;
    BufferHandle *h = OH_NativeWindow_GetBufferHandleFromNative(buffer);
    // Stride is in bytes, and a row must hold four bytes for each pixel, since the drawing code
    // writes RGBA through virAddr.
    if (!h || !h->virAddr || h->width <= 0 || h->height <= 0 || h->stride < h->width * 4) {
        OH_NativeWindow_NativeWindowAbortBuffer(window_, buffer);
        return nullptr;
    }
    *handle = h;
    return buffer;
}

// Rows are packed with alignment 1. The planes point into turn_scratch_, so they hold only until
// the next call, which may move its memory.
void VideoOutput::turn_scratch_planes_locked(AVPixelFormat format, int w, int h, uint8_t *data[4], int linesize[4]) {
    const int size = av_image_get_buffer_size(format, w, h, 1);
    turn_scratch_.resize(static_cast<size_t>(FFMAX(size, 0)));
    av_image_fill_arrays(data, linesize, turn_scratch_.data(), format, w, h, 1);
}

void VideoOutput::warm_up(int width, int height, AVPixelFormat format, AVRational sample_aspect_ratio,
                          Orientation orientation) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A buffer already kept means an earlier warm-up has not been used yet; requesting another
    // would lose track of it.
    if (!window_ || kept_buffer_ || width <= 0 || height <= 0 || format == AV_PIX_FMT_NONE)
        return;
    const AVPixelFormat window_format = window_format_locked();
    choose_window_pictures_locked(window_format, width, height, format, sample_aspect_ratio, orientation);
    // Pictures decoded in place need no buffer of the presenter's.
    if (window_pictures_.load())
        return;
    if (window_format != AV_PIX_FMT_RGBA) {
        const Size picture = yuv_picture_size(width, height, sample_aspect_ratio);
        const Size size{orientation.turned_width(picture.w, picture.h), orientation.turned_height(picture.w, picture.h)};
        BufferHandle *handle = nullptr;
        kept_buffer_ = take_yuv_buffer_locked(size, &handle);
        if (kept_buffer_ && format != window_format)
            prepare_scaler(width, height, format, picture.w, picture.h, window_format);
        return;
    }
    BufferHandle *handle = nullptr;
    kept_buffer_ = take_buffer_locked(&handle);
    if (!kept_buffer_)
        return;
    const Rect r = fit(orientation.turned_width(width, height), orientation.turned_height(width, height),
                       orientation.turned_sar(sample_aspect_ratio), handle->width, handle->height);
    // These must be the arguments draw() will use, or its prepare_scaler() call rebuilds the
    // scaler. A failure here is left for draw() to meet again.
    prepare_scaler(width, height, format, orientation.transpose ? r.h : r.w, orientation.transpose ? r.w : r.h);
}

bool VideoOutput::draw(const AVFrame *frame, AVRational sample_aspect_ratio, Orientation orientation) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!window_ || frame->width <= 0 || frame->height <= 0)
        return false;
    const AVPixelFormat window_format = window_format_locked();
    choose_window_pictures_locked(window_format, frame->width, frame->height,
                                  static_cast<AVPixelFormat>(frame->format), sample_aspect_ratio, orientation);
    // The return value says whether the flush path dealt with the frame, and shown whether the
    // flush succeeded. A frame it did not take is drawn the ordinary way below.
    bool shown = false;
    if (flush_window_picture_locked(frame, sample_aspect_ratio, window_format, orientation, &shown))
        return shown;
    if (window_format != AV_PIX_FMT_RGBA)
        return draw_yuv_locked(frame, sample_aspect_ratio, window_format, orientation);
    BufferHandle *handle = nullptr;
    OHNativeWindowBuffer *buffer = take_buffer_locked(&handle);
    if (!buffer)
        return false;
    const Rect r = fit(orientation.turned_width(frame->width, frame->height),
                       orientation.turned_height(frame->width, frame->height),
                       orientation.turned_sar(sample_aspect_ratio), handle->width, handle->height);
    // The scaler works on the picture as it is stored; it is turned after.
    const int scaled_w = orientation.transpose ? r.h : r.w;
    // For a transposed 640x480 frame in a 1000x1000 window, r is 750x1000, so the scaler produces
    // 1000x750 and the turn swaps the sides.
    const int scaled_h = orientation.transpose ? r.w : r.h;
    if (prepare_scaler(frame->width, frame->height, frame->format, scaled_w, scaled_h) < 0) {
        OH_NativeWindow_NativeWindowAbortBuffer(window_, buffer);
        return false;
    }
    uint8_t *base = static_cast<uint8_t *>(handle->virAddr);
    fill_bars(base, handle->width, handle->height, handle->stride, r.x, r.y, r.w, r.h);
    // Starts at the picture's top left pixel but steps by the whole buffer's stride, so writing
    // stays within the rectangle the bars left free.
    uint8_t *dst[4] = {base + static_cast<size_t>(r.y) * handle->stride + static_cast<size_t>(r.x) * 4, nullptr,
                       nullptr, nullptr};
    int dst_stride[4] = {handle->stride, 0, 0, 0};
    if (orientation.upright()) {
        sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, dst, dst_stride);
    } else {
        uint8_t *scaled[4];
        int scaled_stride[4];
        turn_scratch_planes_locked(AV_PIX_FMT_RGBA, scaled_w, scaled_h, scaled, scaled_stride);
        sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, scaled, scaled_stride);
        orient_image(scaled, scaled_stride, AV_PIX_FMT_RGBA, scaled_w, scaled_h, orientation, dst, dst_stride);
    }
    // Runs on the picture's rectangle alone, after any turn, so the black bars do not bleed into
    // its edges.
    if (srkit_)
        srkit_sharpen(dst[0], r.w, r.h, handle->stride, &srkit_scratch_);
    Region region{nullptr, 0};
    // The fence is -1 because the CPU has finished writing the pixels by now. The buffer belongs
    // to the window from here on.
    OH_NativeWindow_NativeWindowFlushBuffer(window_, buffer, -1, region);
    return true;
}

}  // namespace zorb
