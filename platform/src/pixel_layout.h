// The memory of a window buffer in each pixel format, and YUV shown as RGBA.
#ifndef ZORB_PLATFORM_PIXEL_LAYOUT_H
#define ZORB_PLATFORM_PIXEL_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorb::platform {

bool KnownPixelFormat(int32_t format);
bool IsYuvFormat(int32_t format);
// The stride of a buffer `width` pixels wide (luma rows for YUV).
int32_t StrideFor(int32_t format, int32_t width);
size_t BufferBytes(int32_t format, int32_t width, int32_t height);

// Where chroma plane 1 or 2 (Cr of planar 4:2:0) starts in a YUV buffer
// whose luma plane has `rows` rows of `stride` bytes.
size_t ChromaOffset(int32_t format, int32_t stride, int32_t rows, int plane);

// The top-left `width` by `height` of a YUV buffer of `rows` luma rows, laid
// out as a buffer of exactly that size.
std::vector<uint8_t> CompactYuv(int32_t format, const uint8_t *data, int32_t width, int32_t height, int32_t stride,
                                int32_t rows);

// Converts the top-left `width` by `height` of a YUV 4:2:0 buffer of `rows`
// luma rows (limited range, BT.601, as scalers assume for video without
// colour information) into rows of `rgbaStride` bytes.
void YuvToRgba(int32_t format, const uint8_t *data, int32_t width, int32_t height, int32_t stride, int32_t rows,
               uint8_t *rgba, int32_t rgbaStride);

}  // namespace zorb::platform

#endif
