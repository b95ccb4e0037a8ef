// Draws video frames into the player's native window.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "base/ffmpeg.h"
#include "base/log.h"
#include "decode/frame_pool.h"
#include "native_window/external_window.h"
#include "video/orientation.h"

namespace zorb {

// Owned by the player; set_window() on the caller's thread, draw() on the
// playback's presenter thread, get_picture_buffer() on the decoder's frame
// threads. One lock covers the window and the scaler, so once set_window()
// returns the previous window is no longer drawn into and its reference has
// been dropped by this object (pictures decoded into its buffers keep their
// own until they are released).
class VideoOutput final : public PictureTarget {
public:
    explicit VideoOutput(LogContext *log) : log_(log) {}
    ~VideoOutput();
    VideoOutput(const VideoOutput &) = delete;
    VideoOutput &operator=(const VideoOutput &) = delete;

    // Takes a reference on `window` (may be null) and drops the one on the previous window.
    void set_window(OHNativeWindow *window);
    // Scaler options (category 3) for the next scaler set up; a copy is taken.
    void set_scaler_options(const AVDictionary *options);
    // srkit: lanczos scaling and an unsharp mask for the frames drawn from now on.
    void set_srkit(bool on);

    // Gets a buffer and the scaler ready for frames of this geometry, so that
    // the first frame is not delayed by them: a new buffer's memory is
    // touched for the first time when the window hands it out. The buffer is
    // kept for the next draw().
    void warm_up(int width, int height, AVPixelFormat format, AVRational sample_aspect_ratio,
                 Orientation orientation);

    // Scales the frame into a buffer of the window, turned by `orientation`,
    // aspect ratio kept, letterboxed, and shows it. A window whose format is
    // YUV gets the picture at its own size (the display scales it): its
    // planes copied when the frame's format is the window's, else converted.
    // False when there is no window or it failed. A picture the decoder
    // wrote into a buffer of this window is shown by flushing that buffer.
    bool draw(const AVFrame *frame, AVRational sample_aspect_ratio, Orientation orientation);

    // window_pictures.cc: while the window is YUV of the decoder's format and
    // its pictures are shown as they are (upright, square pixels), a buffer
    // of the window for the decoder to write the picture into.
    bool get_picture_buffer(AVCodecContext *ctx, AVFrame *frame) override;

private:
    struct Rect {
        int x, y, w, h;
    };
    static Rect fit(int frame_w, int frame_h, AVRational sar, int win_w, int win_h);
    int prepare_scaler(int src_w, int src_h, int src_format, int dst_w, int dst_h,
                       AVPixelFormat dst_format = AV_PIX_FMT_RGBA);
    // The window's buffer format as FFmpeg names it; AV_PIX_FMT_RGBA for
    // RGBA_8888 and for a window that does not say.
    AVPixelFormat window_format_locked();
    // video_output_yuv.cc: buffers of a YUV window.
    struct Size {
        int w, h;
    };
    static Size yuv_picture_size(int frame_w, int frame_h, AVRational sar);
    OHNativeWindowBuffer *take_yuv_buffer_locked(Size size, BufferHandle **handle);
    bool draw_yuv_locked(const AVFrame *frame, AVRational sample_aspect_ratio, AVPixelFormat format,
                         Orientation orientation);
    // Whether pictures of this size and format, shown this way, can go
    // straight into the window.
    void choose_window_pictures_locked(AVPixelFormat window_format, int w, int h, AVPixelFormat format,
                                       AVRational sample_aspect_ratio, Orientation orientation);
    // window_pictures.cc: shows a picture decoded into a buffer of this
    // window by flushing the buffer; false (nothing done) for any other
    // picture, or one that must be turned, widened or converted. *shown: the
    // flush succeeded.
    bool flush_window_picture_locked(const AVFrame *frame, AVRational sample_aspect_ratio, AVPixelFormat format,
                                     Orientation orientation, bool *shown);
    // Where a picture of this size and format goes before it is turned.
    void turn_scratch_planes_locked(AVPixelFormat format, int w, int h, uint8_t *data[4], int linesize[4]);
    // A buffer of the window: the one kept by warm_up() or a new one. Null
    // when the window has none or hands out one that cannot be drawn into.
    OHNativeWindowBuffer *take_buffer_locked(BufferHandle **handle);
    void release_window_locked();

    LogContext *log_;
    std::mutex mutex_;
    OHNativeWindow *window_ = nullptr;
    OHNativeWindowBuffer *kept_buffer_ = nullptr;  // requested from window_ by warm_up()
    SwsContext *sws_ = nullptr;
    AVDictionary *sws_options_ = nullptr;
    int sws_src_w_ = 0, sws_src_h_ = 0, sws_src_format_ = -1, sws_dst_w_ = 0, sws_dst_h_ = 0;
    AVPixelFormat sws_dst_format_ = AV_PIX_FMT_NONE;
    bool srkit_ = false;
    std::vector<uint8_t> srkit_scratch_;
    std::vector<uint8_t> turn_scratch_;
    // Read without the lock by get_picture_buffer(), so that decoding into an
    // RGBA window never waits for a conversion in progress.
    std::atomic<bool> window_pictures_{false};
    // The picture geometry the window would not lay out for the decoder
    // (size, stride or alignment): such pictures go to the pool instead of
    // asking again for each one.
    struct Refused {
        OHNativeWindow *window;
        AVPixelFormat format;
        int w, h;
        bool operator==(const Refused &o) const {
            return window == o.window && format == o.format && w == o.w && h == o.h;
        }
    };
    Refused refused_{nullptr, AV_PIX_FMT_NONE, 0, 0};
};

}  // namespace zorb
