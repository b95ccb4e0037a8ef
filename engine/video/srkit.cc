/*
 * Picks the swscale flags for sharper scaling and sharpens the scaled RGBA picture in place,
 * pushing each colour value away from the mean of its 3x3 neighbourhood.
 */
#include "video/srkit.h"

#include <algorithm>
#include <cstring>

#include "base/ffmpeg.h"

namespace zorb {
namespace {

// amount = kAmountNum / kAmountDen
constexpr int kAmountNum = 3;
constexpr int kAmountDen = 5;

}  // namespace

int srkit_scaler_flags() { return SWS_LANCZOS | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT; }

void srkit_sharpen(uint8_t *rgba, int width, int height, int stride, std::vector<uint8_t> *scratch) {
    if (width < 3 || height < 3)
        return;
    const size_t row = static_cast<size_t>(width) * 4;
    // Neighbours are read from an untouched copy, because the row above has already been sharpened
    // in rgba. The copy is packed, so its stride is width * 4.
    scratch->resize(row * height);
    for (int y = 0; y < height; y++)
        memcpy(scratch->data() + row * y, rgba + static_cast<size_t>(stride) * y, row);
    const uint8_t *src = scratch->data();
    for (int y = 0; y < height; y++) {
        // At a border the edge row or column is counted twice, so the sum still has nine samples.
        const int y0 = std::max(y - 1, 0), y1 = std::min(y + 1, height - 1);
        uint8_t *dst = rgba + static_cast<size_t>(stride) * y;
        for (int x = 0; x < width; x++) {
            const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, width - 1);
            for (int c = 0; c < 3; c++) {
                int sum = 0;
                for (int yy : {y0, y, y1})
                    for (int xx : {x0, x, x1})
                        sum += src[row * yy + static_cast<size_t>(xx) * 4 + c];
                const int center = src[row * y + static_cast<size_t>(x) * 4 + c];
                const int blurred = sum / 9;
                // A 200 amid eight 100s: sum 1000, mean 111, result 200 + 89 * 3 / 5 = 253.
                const int v = center + (center - blurred) * kAmountNum / kAmountDen;
                dst[static_cast<size_t>(x) * 4 + c] = static_cast<uint8_t>(av_clip_uint8(v));
            }
        }
    }
}

}  // namespace zorb
