// Pictures into a window whose buffers are YUV 4:2:0: the picture goes in
// at its own size, in the window's format, and the display scales it.
#include <cstring>

#include "video/video_output.h"

namespace zorb {
namespace {

// The planes of a window buffer as FFmpeg addresses them (external_window.h
// gives the layout).
void buffer_planes(const BufferHandle *h, AVPixelFormat format, uint8_t *data[4], int linesize[4]) {
    uint8_t *base = static_cast<uint8_t *>(h->virAddr);
    uint8_t *chroma = base + static_cast<size_t>(h->stride) * h->height;
    memset(data, 0, 4 * sizeof(data[0]));
    memset(linesize, 0, 4 * sizeof(linesize[0]));
    data[0] = base;
    linesize[0] = h->stride;
    data[1] = chroma;
    if (format == AV_PIX_FMT_YUV420P) {
        linesize[1] = linesize[2] = h->stride / 2;
        data[2] = chroma + static_cast<size_t>(h->stride / 2) * ((h->height + 1) / 2);
    } else {
        linesize[1] = h->stride;
    }
}

}  // namespace

AVPixelFormat VideoOutput::window_format_locked() {
    int32_t format = NATIVEBUFFER_PIXEL_FMT_RGBA_8888;
    if (OH_NativeWindow_NativeWindowHandleOpt(window_, GET_FORMAT, &format) != 0)
        return AV_PIX_FMT_RGBA;
    switch (format) {
        case NATIVEBUFFER_PIXEL_FMT_YCBCR_420_SP:
            return AV_PIX_FMT_NV12;
        case NATIVEBUFFER_PIXEL_FMT_YCRCB_420_SP:
            return AV_PIX_FMT_NV21;
        case NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P:
            return AV_PIX_FMT_YUV420P;
        default:
            return AV_PIX_FMT_RGBA;
    }
}

// Square pixels: non-square ones are widened, so the display only has to
// keep the buffer's aspect ratio.
VideoOutput::Size VideoOutput::yuv_picture_size(int frame_w, int frame_h, AVRational sar) {
    int w = frame_w;
    if (sar.num > 0 && sar.den > 0 && sar.num != sar.den)
        w = static_cast<int>(av_rescale(frame_w, sar.num, sar.den)) & ~1;
    return Size{FFMAX(w, 2), frame_h};
}

// The buffer kept by warm_up() when it has the size and format wanted, else
// a new one of them.
OHNativeWindowBuffer *VideoOutput::take_yuv_buffer_locked(Size size, BufferHandle **handle) {
    OHNativeWindowBuffer *buffer = kept_buffer_;
    kept_buffer_ = nullptr;
    int32_t format = 0;
    OH_NativeWindow_NativeWindowHandleOpt(window_, GET_FORMAT, &format);
    BufferHandle *h = buffer ? OH_NativeWindow_GetBufferHandleFromNative(buffer) : nullptr;
    if (buffer && (!h || h->width != size.w || h->height != size.h || h->format != format)) {
        OH_NativeWindow_NativeWindowAbortBuffer(window_, buffer);
        buffer = nullptr;
    }
    if (!buffer) {
        int fence = -1;
        if (OH_NativeWindow_NativeWindowHandleOpt(window_, SET_BUFFER_GEOMETRY, size.w, size.h) != 0 ||
            OH_NativeWindow_NativeWindowRequestBuffer(window_, &buffer, &fence) != 0 || !buffer)
            return nullptr;
        h = OH_NativeWindow_GetBufferHandleFromNative(buffer);
    }
    const size_t needed = static_cast<size_t>(h ? h->stride : 0) * (size.h + (size.h + 1) / 2);
    if (!h || !h->virAddr || h->width != size.w || h->height != size.h || h->format != format ||
        h->stride < size.w || static_cast<size_t>(h->size) < needed) {
        OH_NativeWindow_NativeWindowAbortBuffer(window_, buffer);
        return nullptr;
    }
    *handle = h;
    return buffer;
}

bool VideoOutput::draw_yuv_locked(const AVFrame *frame, AVRational sample_aspect_ratio, AVPixelFormat format,
                                  Orientation orientation) {
    const Size picture = yuv_picture_size(frame->width, frame->height, sample_aspect_ratio);
    const Size size{orientation.turned_width(picture.w, picture.h), orientation.turned_height(picture.w, picture.h)};
    BufferHandle *handle = nullptr;
    OHNativeWindowBuffer *buffer = take_yuv_buffer_locked(size, &handle);
    if (!buffer)
        return false;
    uint8_t *dst[4];
    int dst_stride[4];
    buffer_planes(handle, format, dst, dst_stride);
    const bool copy = frame->format == format && frame->width == picture.w && frame->height == picture.h;
    // The picture in the window's format at its own size: the frame itself
    // when it already is, else converted, straight into the buffer when no
    // turn follows.
    uint8_t *converted[4] = {dst[0], dst[1], dst[2], dst[3]};
    int converted_stride[4] = {dst_stride[0], dst_stride[1], dst_stride[2], dst_stride[3]};
    if (!copy) {
        if (!orientation.upright())
            turn_scratch_planes_locked(format, picture.w, picture.h, converted, converted_stride);
        if (prepare_scaler(frame->width, frame->height, frame->format, picture.w, picture.h, format) < 0) {
            OH_NativeWindow_NativeWindowAbortBuffer(window_, buffer);
            return false;
        }
        sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, converted, converted_stride);
    }
    const uint8_t *const *source = copy ? frame->data : converted;
    const int *source_stride = copy ? frame->linesize : converted_stride;
    if (!orientation.upright())
        orient_image(source, source_stride, format, picture.w, picture.h, orientation, dst, dst_stride);
    else if (copy)
        av_image_copy(dst, dst_stride, const_cast<const uint8_t **>(frame->data), frame->linesize, format, picture.w,
                      picture.h);
    Region region{nullptr, 0};
    OH_NativeWindow_NativeWindowFlushBuffer(window_, buffer, -1, region);
    return true;
}

}  // namespace zorb
