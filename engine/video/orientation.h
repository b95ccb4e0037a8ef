// How a picture is turned for display: the eight ways a display matrix can
// map the picture onto the screen's axes (quarter turns, each with or
// without a mirror).
#pragma once

#include <cstdint>

#include "base/ffmpeg.h"

namespace zorb {

// Applied in this order: transpose (swap x and y), then mirror left-right,
// then top-bottom. A pixel at (x, y) of a w by h picture lands at (y, x)
// when transposed, then at (W - 1 - X, Y) when flipped horizontally, and at
// (X, H - 1 - Y) when flipped vertically, W by H being the turned size.
struct Orientation {
    bool transpose = false;
    bool hflip = false;
    bool vflip = false;

    bool upright() const { return !transpose && !hflip && !vflip; }
    // The size of a w by h picture once turned.
    int turned_width(int w, int h) const { return transpose ? h : w; }
    int turned_height(int w, int h) const { return transpose ? w : h; }
    // Pixel aspect ratio of the turned picture.
    AVRational turned_sar(AVRational sar) const;
};

// The orientation that shows a stream upright, read from its display matrix
// (FFmpeg's layout, 16.16 fixed point). Upright without a matrix, and for
// turns that are not quarter turns, which are left to the application (the
// 404 message still reports the degrees).
Orientation orientation_of(const AVStream *stream);
Orientation orientation_from_matrix(const int32_t matrix[9]);

// Copies a w by h picture of a packed or planar `format` (one whose every
// plane has elements of one size: RGBA, YUV 4:2:0 planar and semi-planar)
// into `dst`, turned; `dst` holds a turned_width(w, h) by turned_height(w, h)
// picture of the same format.
void orient_image(const uint8_t *const src[4], const int src_stride[4], AVPixelFormat format, int w, int h,
                  Orientation o, uint8_t *const dst[4], const int dst_stride[4]);

}  // namespace zorb
