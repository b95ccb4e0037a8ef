// Pictures decoded straight into the buffers of a YUV window, so that
// showing one is flushing the buffer it already sits in: no copy of the
// picture, which costs about as much memory traffic as decoding it.
//
// A buffer lent to the decoder is the decoder's until the picture in it is
// shown; the decoder may then still read it (a reference for later
// pictures), so the buffer is referenced before it is flushed and the window
// hands its memory out again only once that reference is dropped and a
// newer picture is shown. A picture never shown (dropped, or left behind by
// a seek) gives its buffer back unflushed.
#include <cstdint>
#include <unordered_set>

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
    uint8_t *planes[3];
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

int32_t native_format(AVPixelFormat format) {
    return format == AV_PIX_FMT_YUV420P ? NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P : NATIVEBUFFER_PIXEL_FMT_YCBCR_420_SP;
}

// The planes of a buffer `rows` luma rows high, when the window laid it out
// as the decoder needs it: `w` wide at least, every plane start and row
// aligned as `align` asks, and room for the decoder's reads past the end.
bool decoder_planes(const BufferHandle *h, AVPixelFormat format, int w, int rows, const int *align,
                    uint8_t *planes[3], int linesize[3]) {
    if (!h || !h->virAddr || h->format != native_format(format) || h->width < w || h->height != rows ||
        h->stride < w || h->stride % kRowAlign != 0 || reinterpret_cast<uintptr_t>(h->virAddr) % kBaseAlign != 0)
        return false;
    const bool planar = format == AV_PIX_FMT_YUV420P;
    const int chroma_stride = planar ? h->stride / 2 : h->stride;
    for (int i = 0; i < 3; i++)
        if (align[i] > 0 && (i == 0 ? h->stride : chroma_stride) % align[i] != 0)
            return false;
    const size_t luma = static_cast<size_t>(h->stride) * rows;
    const size_t chroma_plane = static_cast<size_t>(chroma_stride) * (rows / 2);
    if (static_cast<size_t>(h->size) < luma + (planar ? 2 : 1) * chroma_plane)
        return false;
    auto *base = static_cast<uint8_t *>(h->virAddr);
    planes[0] = base;
    planes[1] = base + luma;
    planes[2] = planar ? planes[1] + chroma_plane : nullptr;
    linesize[0] = h->stride;
    linesize[1] = chroma_stride;
    linesize[2] = planar ? chroma_stride : 0;
    return true;
}

}  // namespace

void VideoOutput::choose_window_pictures_locked(AVPixelFormat window_format, int w, int h, AVPixelFormat format,
                                                AVRational sample_aspect_ratio, Orientation orientation) {
    const Size picture = yuv_picture_size(w, h, sample_aspect_ratio);
    window_pictures_.store(window_format != AV_PIX_FMT_RGBA && window_format == format && orientation.upright() &&
                           picture.w == w && picture.h == h);
}

bool VideoOutput::get_picture_buffer(AVCodecContext *ctx, AVFrame *frame) {
    const auto format = static_cast<AVPixelFormat>(frame->format);
    if (!window_pictures_.load() || (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_NV12))
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!window_ || window_format_locked() != format)
        return false;
    int w = frame->width;
    int h = frame->height;
    int align[AV_NUM_DATA_POINTERS];
    avcodec_align_dimensions2(ctx, &w, &h, align);
    const Refused asked{window_, format, w, h};
    if (refused_ == asked)
        return false;
    w = FFALIGN(w, kRowAlign);
    // Extra rows after the picture's, in pairs so that chroma keeps whole
    // rows, leave room for reads past the last plane.
    const int chroma_row = format == AV_PIX_FMT_YUV420P ? w / 2 : w;
    const int rows = FFALIGN(h, 2) + 2 * ((kPlanePadding + chroma_row - 1) / chroma_row);
    OHNativeWindowBuffer *buffer = nullptr;
    int fence = -1;
    if (OH_NativeWindow_NativeWindowHandleOpt(window_, SET_BUFFER_GEOMETRY, w, rows) != 0 ||
        OH_NativeWindow_NativeWindowRequestBuffer(window_, &buffer, &fence) != 0 || !buffer) {
        refused_ = asked;
        return false;
    }
    uint8_t *planes[3];
    int linesize[3];
    const BufferHandle *handle = OH_NativeWindow_GetBufferHandleFromNative(buffer);
    if (!decoder_planes(handle, format, w, rows, align, planes, linesize) ||
        OH_NativeWindow_NativeObjectReference(window_) != 0) {
        OH_NativeWindow_NativeWindowAbortBuffer(window_, buffer);
        // A buffer of another geometry comes from a surface resized between
        // the two calls: the next picture asks again.
        if (handle && handle->width == w && handle->height == rows)
            refused_ = asked;
        return false;
    }
    auto *picture = new WindowPicture{window_, buffer, {planes[0], planes[1], planes[2]}};
    frame->buf[0] = av_buffer_create(planes[0], handle->size, release_window_picture, picture, 0);
    if (!frame->buf[0]) {
        release_window_picture(picture, nullptr);
        return false;
    }
    {
        std::lock_guard<std::mutex> live_lock(live().mutex);
        live().pictures.insert(picture);
    }
    for (int i = 0; i < 3; i++) {
        frame->data[i] = planes[i];
        frame->linesize[i] = linesize[i];
    }
    frame->extended_data = frame->data;
    return true;
}

bool VideoOutput::flush_window_picture_locked(const AVFrame *frame, AVRational sample_aspect_ratio,
                                              AVPixelFormat format, Orientation orientation, bool *shown) {
    if (frame->format != format || !orientation.upright())
        return false;
    WindowPicture *picture = window_picture_of(frame);
    const Size size = yuv_picture_size(frame->width, frame->height, sample_aspect_ratio);
    // Shown once only: after the flush the buffer is the window's. A
    // picture cropped at its top or left starts inside the buffer, which
    // the window's crop cannot express.
    if (!picture || picture->window != window_ || picture->flushed.load() || size.w != frame->width ||
        size.h != frame->height || frame->data[0] != picture->planes[0] || frame->data[1] != picture->planes[1] ||
        frame->data[2] != picture->planes[2])
        return false;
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
