// srkit: sharper scaling of small videos into large windows.
#pragma once

#include <cstdint>
#include <vector>

namespace zorb {

// The scaler flags while srkit is on.
int srkit_scaler_flags();

// A light unsharp mask (3x3 box blur, amount 0.6) over an RGBA rectangle,
// in place; alpha is kept. `scratch` is reused between calls.
void srkit_sharpen(uint8_t *rgba, int width, int height, int stride, std::vector<uint8_t> *scratch);

}  // namespace zorb
