/*
 * Finds out how a picture has to be turned or mirrored to appear upright, and applies that to its
 * planes. A stream's display matrix is reduced to an optional transpose followed by horizontal and
 * vertical flips, and the image code moves each plane's elements accordingly. The flips act on the
 * turned picture, so the order matters. A stream without a usable matrix gets the default
 * orientation.
 */
#include "video/orientation.h"

#include <cmath>
#include <cstring>

namespace zorb {
namespace {

// Element by element; the fixed size lets memcpy become a single move.
template <size_t kBytes>
void orient_plane(const uint8_t *src, int src_stride, int w, int h, Orientation o, uint8_t *dst, int dst_stride) {
    const int turned_w = o.turned_width(w, h);
    const int turned_h = o.turned_height(w, h);
    for (int y = 0; y < h; y++) {
        const uint8_t *row = src + static_cast<size_t>(y) * src_stride;
        for (int x = 0; x < w; x++) {
            // A clockwise quarter turn is a transpose plus hflip: with turned_w 2, the top left
            // element (0, 0) moves to (1, 0), the top right. Source and destination must not
            // overlap, as writes would land on elements not yet read.
            int tx = o.transpose ? y : x;
            int ty = o.transpose ? x : y;
            if (o.hflip)
                tx = turned_w - 1 - tx;
            if (o.vflip)
                ty = turned_h - 1 - ty;
            memcpy(dst + static_cast<size_t>(ty) * dst_stride + static_cast<size_t>(tx) * kBytes,
                   row + static_cast<size_t>(x) * kBytes, kBytes);
        }
    }
}

// Bytes of one element of `plane`: the widest step of the components in it.
int element_bytes(const AVPixFmtDescriptor *desc, int plane) {
    int bytes = 0;
    for (int c = 0; c < desc->nb_components; c++) {
        if (desc->comp[c].plane == plane)
            bytes = FFMAX(bytes, desc->comp[c].step);
    }
    return bytes;
}

}  // namespace

// A quarter turn swaps the sides of a pixel, so 4:3 becomes 3:4; an unset ratio is passed through.
AVRational Orientation::turned_sar(AVRational sar) const {
    if (!transpose || sar.num <= 0 || sar.den <= 0)
        return sar;
    return AVRational{sar.den, sar.num};
}

Orientation orientation_of(const AVStream *stream) {
    size_t size = 0;
    const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t))
        return Orientation{};
    int32_t m[9];
    memcpy(m, matrix, sizeof(m));
    return orientation_from_matrix(m);
}

// The quarter turn clockwise that shows the picture upright decides the
// transpose; the signs of the matrix tell the mirror images of a turn apart.
Orientation orientation_from_matrix(const int32_t matrix[9]) {
    const double ccw = av_display_rotation_get(matrix);
    // libavutil returns NaN for a singular matrix, which has no angle.
    if (std::isnan(ccw))
        return Orientation{};
    // The angle is counter-clockwise, between -180 and 180: 90 becomes -90 here and then 270.
    long clockwise = lround(-ccw) % 360;
    if (clockwise < 0)
        clockwise += 360;
    Orientation o;
    switch (clockwise) {
    case 0:
        o.vflip = matrix[4] < 0;
        break;
    case 90:
        o.transpose = true;
        // A plain clockwise turn flips after the transpose; a positive matrix[3] means a mirrored
        // picture, for which the transpose alone is enough.
        o.hflip = matrix[3] <= 0;
        break;
    case 180:
        o.hflip = matrix[0] < 0;
        o.vflip = matrix[4] < 0;
        break;
    case 270:
        o.transpose = true;
        // The vertical flip makes this turn; a negative matrix[3] adds the mirror.
        o.hflip = matrix[3] < 0;
        o.vflip = true;
        break;
    // Angles that are not quarter turns, such as 45, leave the picture as it is.
    default:
        break;
    }
    return o;
}

void orient_image(const uint8_t *const src[4], const int src_stride[4], AVPixelFormat format, int w, int h,
                  Orientation o, uint8_t *const dst[4], const int dst_stride[4]) {
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
    if (!desc)
        return;
    // Stops at the first plane missing on either side.
    for (int plane = 0; plane < 4 && src[plane] && dst[plane]; plane++) {
        const bool chroma = plane == 1 || plane == 2;
        // Rounds up so that an odd edge keeps its chroma: width 5 with a shift of 1 gives 3.
        const int plane_w = chroma ? AV_CEIL_RSHIFT(w, desc->log2_chroma_w) : w;
        const int plane_h = chroma ? AV_CEIL_RSHIFT(h, desc->log2_chroma_h) : h;
        switch (element_bytes(desc, plane)) {
        case 1:
            orient_plane<1>(src[plane], src_stride[plane], plane_w, plane_h, o, dst[plane], dst_stride[plane]);
            break;
        case 2:
            orient_plane<2>(src[plane], src_stride[plane], plane_w, plane_h, o, dst[plane], dst_stride[plane]);
            break;
        case 4:
            orient_plane<4>(src[plane], src_stride[plane], plane_w, plane_h, o, dst[plane], dst_stride[plane]);
            break;
        // Planes with another element size are not written.
        default:
            break;
        }
    }
}

}  // namespace zorb
