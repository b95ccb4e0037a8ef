// The memory of a window buffer in each pixel format, and YUV shown as RGBA.
#ifndef ZORB_PLATFORM_PIXEL_LAYOUT_H
#define ZORB_PLATFORM_PIXEL_LAYOUT_H

#include <cstddef>
#include <cstdint>

namespace zorb::platform {

bool KnownPixelFormat(int32_t format);
bool IsYuvFormat(int32_t format);
// The stride of a buffer `width` pixels wide (luma rows for YUV).
int32_t StrideFor(int32_t format, int32_t width);
size_t BufferBytes(int32_t format, int32_t width, int32_t height);

// Converts a YUV 4:2:0 buffer (limited range, BT.601, as scalers assume
// for video without colour information) into rows of `rgbaStride` bytes.
void YuvToRgba(int32_t format, const uint8_t *data, int32_t width, int32_t height, int32_t stride, uint8_t *rgba,
               int32_t rgbaStride);

}  // namespace zorb::platform

#endif
