// Pictures decoded straight into the buffers of a YUV window, so that
// showing one is flushing the buffer it already sits in: no copy of the
// picture, which costs about as much memory traffic as decoding it.
//
// An I420 window takes the whole picture. A semi-planar window (NV12, NV21)
// takes the luma plane, two thirds of the picture; the decoder writes its
// two chroma planes into pooled memory, and they are interleaved into the
// buffer's chroma when the picture is shown.
//
// A buffer lent to the decoder is the decoder's until the picture in it is
// shown; the decoder may then still read it (a reference for later
// pictures), so the buffer is referenced before it is flushed and the window
// hands its memory out again only once that reference is dropped and a
// newer picture is shown. A picture never shown (dropped, or left behind by
// a seek) gives its buffer back unflushed.
#include <cstdint>
#include <unordered_set>

#include "video/chroma_rows.h"
#include "video/video_output.h"

namespace zorb {
namespace {

// Rows a multiple of this keep both the luma and the half-width chroma rows
// as aligned as any decoder's SIMD code asks (avcodec_align_dimensions2).
constexpr int kRowAlign = 128;
// What the decoders' SIMD code may read past the end of a plane.
constexpr int kPlanePadding = 16 + 64;
constexpr uintptr_t kBaseAlign = 64;

// One picture's buffer, owned by the AVBufferRef that carries it; the
// window stays referenced while it lives. Released on whichever thread
// drops the picture's last reference.
struct WindowPicture {
    OHNativeWindow *window;
    OHNativeWindowBuffer *buffer;
    int32_t native_format;
    uint8_t *planes[3];    // where the decoder writes
    uint8_t *chroma;       // the buffer's interleaved chroma, semi-planar windows only
    int chroma_stride;
    std::atomic<bool> flushed{false};
};

// The pictures alive, so that a frame's buffer can be told to be one
// without reading through a pointer that belongs to someone else.
struct LivePictures {
    std::mutex mutex;
    std::unordered_set<const void *> pictures;
};

LivePictures &live() {
    static LivePictures *pictures = new LivePictures;  // frames may be released while the process exits
    return *pictures;
}

WindowPicture *window_picture_of(const AVFrame *frame) {
    if (!frame->buf[0])
        return nullptr;
    void *opaque = av_buffer_get_opaque(frame->buf[0]);
    std::lock_guard<std::mutex> lock(live().mutex);
    return live().pictures.count(opaque) ? static_cast<WindowPicture *>(opaque) : nullptr;
}

void release_window_picture(void *opaque, uint8_t *) {
    auto *picture = static_cast<WindowPicture *>(opaque);
    {
        std::lock_guard<std::mutex> lock(live().mutex);
        live().pictures.erase(picture);
    }
    if (picture->flushed.load())
        OH_NativeWindow_NativeObjectUnreference(picture->buffer);
    else
        OH_NativeWindow_NativeWindowAbortBuffer(picture->window, picture->buffer);
    OH_NativeWindow_NativeObjectUnreference(picture->window);
    delete picture;
}

int32_t native_format(AVPixelFormat window_format) {
    switch (window_format) {
        case AV_PIX_FMT_NV12:
            return NATIVEBUFFER_PIXEL_FMT_YCBCR_420_SP;
        case AV_PIX_FMT_NV21:
            return NATIVEBUFFER_PIXEL_FMT_YCRCB_420_SP;
        default:
            return NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P;
    }
}

// Whether the decoder can write pictures of `format` into a window of
// `window_format`: all of them, or the luma plane of planar 4:2:0 into a
// semi-planar window.
bool takes_pictures_of(AVPixelFormat window_format, AVPixelFormat format) {
    if (window_format == AV_PIX_FMT_YUV420P)
        return format == AV_PIX_FMT_YUV420P;
    return (window_format == AV_PIX_FMT_NV12 || window_format == AV_PIX_FMT_NV21) &&
           (format == AV_PIX_FMT_YUV420P || format == window_format);
}

// A window buffer `rows` luma rows high laid out as the decoder needs it:
// `w` wide at least, rows and plane starts aligned as `align` asks, and room
// for reads past the end of its planes.
bool fits_decoder(const BufferHandle *h, AVPixelFormat window_format, int w, int rows, const int *align) {
    if (!h || !h->virAddr || h->format != native_format(window_format) || h->width < w || h->height != rows ||
        h->stride < w || h->stride % kRowAlign != 0 || reinterpret_cast<uintptr_t>(h->virAddr) % kBaseAlign != 0)
        return false;
    const int chroma_stride = window_format == AV_PIX_FMT_YUV420P ? h->stride / 2 : h->stride;
    for (int i = 0; i < 3; i++)
        if (align[i] > 0 && (i == 0 ? h->stride : chroma_stride) % align[i] != 0)
            return false;
    // Either layout: the luma rows, then half as many bytes of chroma.
    const size_t luma = static_cast<size_t>(h->stride) * rows;
    return static_cast<size_t>(h->size) >= luma + luma / 2;
}

// Interleaves planar chroma into a semi-planar buffer's; `cr_first` for NV21.
void interleave_chroma(const AVFrame *frame, uint8_t *chroma, int chroma_stride, bool cr_first) {
    const int w = (frame->width + 1) / 2;
    const int h = (frame->height + 1) / 2;
    const uint8_t *first_plane = frame->data[cr_first ? 2 : 1];
    const uint8_t *second_plane = frame->data[cr_first ? 1 : 2];
    const int first_stride = frame->linesize[cr_first ? 2 : 1];
    const int second_stride = frame->linesize[cr_first ? 1 : 2];
    for (int y = 0; y < h; y++) {
        interleave_chroma_row(first_plane + static_cast<ptrdiff_t>(y) * first_stride,
                              second_plane + static_cast<ptrdiff_t>(y) * second_stride,
                              chroma + static_cast<size_t>(y) * chroma_stride, w);
    }
}

}  // namespace

void VideoOutput::choose_window_pictures_locked(AVPixelFormat window_format, int w, int h, AVPixelFormat format,
                                                AVRational sample_aspect_ratio, Orientation orientation) {
    const Size picture = yuv_picture_size(w, h, sample_aspect_ratio);
    window_pictures_.store(takes_pictures_of(window_format, format) && orientation.upright() && picture.w == w &&
                           picture.h == h);
}

bool VideoOutput::get_picture_buffer(AVCodecContext *ctx, AVFrame *frame) {
    const auto format = static_cast<AVPixelFormat>(frame->format);
    if (!window_pictures_.load())
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!window_)
        return false;
    const AVPixelFormat window_format = window_format_locked();
    if (!takes_pictures_of(window_format, format))
        return false;
    int w = frame->width;
    int h = frame->height;
    int align[AV_NUM_DATA_POINTERS];
    avcodec_align_dimensions2(ctx, &w, &h, align);
    const Refused asked{window_, window_format, w, h};
    if (refused_ == asked)
        return false;
    w = FFALIGN(w, kRowAlign);
    // Extra rows after the picture's, in pairs so that chroma keeps whole
    // rows, leave room for reads past the last plane.
    const int chroma_row = window_format == AV_PIX_FMT_YUV420P ? w / 2 : w;
    const int rows = FFALIGN(h, 2) + 2 * ((kPlanePadding + chroma_row - 1) / chroma_row);
    OHNativeWindowBuffer *buffer = nullptr;
    int fence = -1;
    if (OH_NativeWindow_NativeWindowHandleOpt(window_, SET_BUFFER_GEOMETRY, w, rows) != 0 ||
        OH_NativeWindow_NativeWindowRequestBuffer(window_, &buffer, &fence) != 0 || !buffer) {
        refused_ = asked;
        return false;
    }
    const BufferHandle *handle = OH_NativeWindow_GetBufferHandleFromNative(buffer);
    if (!fits_decoder(handle, window_format, w, rows, align) || OH_NativeWindow_NativeObjectReference(window_) != 0) {
        OH_NativeWindow_NativeWindowAbortBuffer(window_, buffer);
        // A buffer of another geometry comes from a surface resized between
        // the two calls: the next picture asks again.
        if (handle && handle->width == w && handle->height == rows)
            refused_ = asked;
        return false;
    }
    auto *base = static_cast<uint8_t *>(handle->virAddr);
    uint8_t *const chroma = base + static_cast<size_t>(handle->stride) * rows;
    auto *picture = new WindowPicture{window_, buffer, handle->format, {base, nullptr, nullptr}, nullptr, 0};
    frame->buf[0] = av_buffer_create(base, handle->size, release_window_picture, picture, 0);
    if (!frame->buf[0]) {
        release_window_picture(picture, nullptr);
        return false;
    }
    {
        std::lock_guard<std::mutex> live_lock(live().mutex);
        live().pictures.insert(picture);
    }
    frame->data[0] = base;
    frame->linesize[0] = handle->stride;
    if (format == AV_PIX_FMT_YUV420P) {
        const int chroma_stride = handle->stride / 2;
        uint8_t *cb = chroma;
        if (window_format != AV_PIX_FMT_YUV420P) {
            // The decoder's planar chroma waits in pooled memory until shown.
            const size_t plane = FFALIGN(static_cast<size_t>(chroma_stride) * (rows / 2), kBaseAlign);
            frame->buf[1] = FramePool::shared().get(2 * plane + kPlanePadding);
            if (!frame->buf[1]) {
                av_buffer_unref(&frame->buf[0]);
                return false;
            }
            picture->chroma = chroma;
            picture->chroma_stride = handle->stride;
            cb = frame->buf[1]->data;
        }
        frame->data[1] = cb;
        frame->data[2] = cb + static_cast<size_t>(chroma_stride) * (rows / 2);
        frame->linesize[1] = frame->linesize[2] = chroma_stride;
    } else {
        frame->data[1] = chroma;
        frame->linesize[1] = handle->stride;
    }
    for (int i = 0; i < 3; i++)
        picture->planes[i] = frame->data[i];
    frame->extended_data = frame->data;
    return true;
}

bool VideoOutput::flush_window_picture_locked(const AVFrame *frame, AVRational sample_aspect_ratio,
                                              AVPixelFormat format, Orientation orientation, bool *shown) {
    if (!orientation.upright() || !takes_pictures_of(format, static_cast<AVPixelFormat>(frame->format)))
        return false;
    WindowPicture *picture = window_picture_of(frame);
    const Size size = yuv_picture_size(frame->width, frame->height, sample_aspect_ratio);
    // Shown once only: after the flush the buffer is the window's. A
    // picture cropped at its top or left starts inside the buffer, which
    // the window's crop cannot express.
    if (!picture || picture->window != window_ || picture->flushed.load() ||
        picture->native_format != native_format(format) || size.w != frame->width || size.h != frame->height ||
        frame->data[0] != picture->planes[0] || frame->data[1] != picture->planes[1] ||
        frame->data[2] != picture->planes[2])
        return false;
    if (picture->chroma)
        interleave_chroma(frame, picture->chroma, picture->chroma_stride, format == AV_PIX_FMT_NV21);
    if (OH_NativeWindow_NativeObjectReference(picture->buffer) != 0)
        return false;
    picture->flushed.store(true);
    OH_NativeWindow_NativeWindowHandleOpt(window_, SET_SOURCE_CROP, frame->width, frame->height);
    Region region{nullptr, 0};
    *shown = OH_NativeWindow_NativeWindowFlushBuffer(window_, picture->buffer, -1, region) == 0;
    OH_NativeWindow_NativeWindowHandleOpt(window_, SET_SOURCE_CROP, 0, 0);
    return true;
}

}  // namespace zorb
