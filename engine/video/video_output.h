// Draws video frames into the player's native window.
#pragma once

#include <mutex>
#include <vector>

#include "core/ffmpeg.h"
#include "core/log.h"
#include "native_window/external_window.h"
#include "video/orientation.h"

namespace zorb {

// Owned by the player; set_window() on the caller's thread, draw() on the
// playback's presenter thread. One lock covers the window and the scaler, so
// once set_window() returns the previous window is no longer drawn into and
// its reference has been dropped.
class VideoOutput {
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
    // False when there is no window or it failed.
    bool draw(const AVFrame *frame, AVRational sample_aspect_ratio, Orientation orientation);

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
};

}  // namespace zorb
