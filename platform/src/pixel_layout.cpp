/*
 * Computes where the pixels of a window buffer lie and turns YUV pixels into RGBA. StrideFor is
 * the base: BufferBytes sizes a buffer from it, and ChromaOffset finds the chroma behind the luma
 * rows. CompactYuv and YuvToRgba read through those offsets, so the size and offset rules must
 * change together or chroma is read from the wrong place. Nothing is kept between calls, and
 * callers must pass sizes that match the data.
 */
#include "pixel_layout.h"

#include <algorithm>
#include <vector>

#include "native_window/external_window.h"

namespace zorb::platform {
namespace {

// Rows are padded as a display allocator pads them, so that a producer
// assuming stride == width * 4 draws a visibly sheared frame here too.
constexpr int32_t kStrideAlignment = 64;

uint8_t Clamp(int32_t v)
{
    // Clamped before the cast, which alone would wrap 300 to 44.
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

bool IsYuvFormat(int32_t format)
{
    return format == NATIVEBUFFER_PIXEL_FMT_YCBCR_420_SP || format == NATIVEBUFFER_PIXEL_FMT_YCRCB_420_SP ||
           format == NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P;
}

bool KnownPixelFormat(int32_t format)
{
    return format == NATIVEBUFFER_PIXEL_FMT_RGBA_8888 || IsYuvFormat(format);
}

int32_t StrideFor(int32_t format, int32_t width)
{
    int32_t bytes = IsYuvFormat(format) ? width : width * 4;
    // Rounds up to the alignment: 17 RGBA pixels take 68 bytes, and (68 + 63) / 64 * 64 gives 128.
    return (bytes + kStrideAlignment - 1) / kStrideAlignment * kStrideAlignment;
}

size_t BufferBytes(int32_t format, int32_t width, int32_t height)
{
    const size_t luma = static_cast<size_t>(StrideFor(format, width)) * static_cast<size_t>(height);
    if (!IsYuvFormat(format)) {
        return luma;
    }
    // An odd height rounds up so that the last luma row has chroma too: 100 by 5 takes 128 * 5 +
    // 128 * 3 = 1024 bytes. Two planar planes of half the stride need as much as one interleaved
    // plane.
    return luma + static_cast<size_t>(StrideFor(format, width)) * static_cast<size_t>((height + 1) / 2);
}

size_t ChromaOffset(int32_t format, int32_t stride, int32_t rows, int plane)
{
    size_t offset = static_cast<size_t>(stride) * rows;
    // With a stride of 128 and 5 rows, plane 1 starts at 640 and planar plane 2 at 640 + 64 * 3 =
    // 832. For interleaved chroma, plane 2 gives the same offset as plane 1.
    if (plane == 2 && format == NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P) {
        offset += static_cast<size_t>(stride / 2) * ((rows + 1) / 2);
    }
    return offset;
}

std::vector<uint8_t> CompactYuv(int32_t format, const uint8_t *data, int32_t width, int32_t height, int32_t stride,
                                int32_t rows)
{
    std::vector<uint8_t> out(BufferBytes(format, width, height));
    const int32_t outStride = StrideFor(format, width);
    const bool planar = format == NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P;
    const auto copyPlane = [](const uint8_t *from, int32_t fromStride, uint8_t *to, int32_t toStride, int32_t bytes,
                              int32_t count) {
        for (int32_t y = 0; y < count; y++) {
            std::copy_n(from + static_cast<size_t>(y) * fromStride, bytes, to + static_cast<size_t>(y) * toStride);
        }
    };
    copyPlane(data, stride, out.data(), outStride, width, height);
    const int32_t chromaRows = (height + 1) / 2;
    const int32_t chromaStride = planar ? stride / 2 : stride;
    const int32_t outChromaStride = planar ? outStride / 2 : outStride;
    // An odd width keeps its last chroma sample: 5 pixels need 3 bytes in each planar plane, or 3
    // pairs (6 bytes) interleaved.
    const int32_t chromaBytes = planar ? (width + 1) / 2 : (width + 1) / 2 * 2;
    for (int plane = 1; plane <= (planar ? 2 : 1); plane++) {
        // The source offset counts all `rows`, the target offset only `height`, which closes the
        // gap left by the cropped rows.
        copyPlane(data + ChromaOffset(format, stride, rows, plane), chromaStride,
                  out.data() + ChromaOffset(format, outStride, height, plane), outChromaStride, chromaBytes, chromaRows);
    }
    return out;
}

void YuvToRgba(int32_t format, const uint8_t *data, int32_t width, int32_t height, int32_t stride, int32_t rows,
               uint8_t *rgba, int32_t rgbaStride)
{
    const uint8_t *chroma = data + ChromaOffset(format, stride, rows, 1);
    const size_t planeBytes = ChromaOffset(format, stride, rows, 2) - ChromaOffset(format, stride, rows, 1);
    for (int32_t y = 0; y < height; y++) {
        const uint8_t *luma = data + static_cast<size_t>(y) * stride;
        uint8_t *out = rgba + static_cast<size_t>(y) * rgbaStride;
        for (int32_t x = 0; x < width; x++) {
            int32_t cb;
            int32_t cr;
            if (format == NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P) {
                const size_t at = static_cast<size_t>(y / 2) * (stride / 2) + x / 2;
                cb = chroma[at];
                cr = chroma[planeBytes + at];
            } else {
                const uint8_t *pair = chroma + static_cast<size_t>(y / 2) * stride + (x / 2) * 2;
                const bool crFirst = format == NATIVEBUFFER_PIXEL_FMT_YCRCB_420_SP;
                cb = pair[crFirst ? 1 : 0];
                cr = pair[crFirst ? 0 : 1];
            }
            // Fixed point, 16 fractional bits.
            const int32_t c = (luma[x] - 16) * 76309;
            const int32_t d = cb - 128;
            const int32_t e = cr - 128;
            // Adding 32768, half of 65536, rounds to nearest. With neutral chroma, luma 16 gives 0
            // and luma 235 gives (219 * 76309 + 32768) >> 16 = 255; luma below 16 goes negative
            // and is clamped to 0.
            out[4 * x] = Clamp((c + 104597 * e + 32768) >> 16);
            out[4 * x + 1] = Clamp((c - 25675 * d - 53279 * e + 32768) >> 16);
            out[4 * x + 2] = Clamp((c + 132201 * d + 32768) >> 16);
            out[4 * x + 3] = 0xff;
        }
    }
}

}  // namespace zorb::platform
