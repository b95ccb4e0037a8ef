// Semi-planar chroma rows from a planar picture's two chroma rows.
#pragma once

#include <cstdint>

namespace zorb {

// out[2x] = first[x], out[2x + 1] = second[x] for x < w; writes nothing past
// out[2w - 1]. The rows may have any alignment.
void interleave_chroma_row(const uint8_t *first, const uint8_t *second, uint8_t *out, int w);

// The vector instructions interleave_chroma_row was built with: "sse2",
// "neon", or "none" for the byte loop alone.
const char *chroma_row_instructions();

}  // namespace zorb
