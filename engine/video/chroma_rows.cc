#include "video/chroma_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace zorb {

void interleave_chroma_row(const uint8_t *first, const uint8_t *second, uint8_t *out, int w) {
    int x = 0;
    // A byte at a time this pass cost as much as the copy it replaces.
#if defined(__SSE2__)
    for (; x + 16 <= w; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(first + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(second + x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * x), _mm_unpacklo_epi8(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * x + 16), _mm_unpackhi_epi8(a, b));
    }
#elif defined(__ARM_NEON)
    for (; x + 16 <= w; x += 16) {
        // vst2 stores the two registers' lanes alternately: the interleave itself.
        const uint8x16x2_t pair{{vld1q_u8(first + x), vld1q_u8(second + x)}};
        vst2q_u8(out + 2 * x, pair);
    }
#endif
    for (; x < w; x++) {
        out[2 * x] = first[x];
        out[2 * x + 1] = second[x];
    }
}

const char *chroma_row_instructions() {
#if defined(__SSE2__)
    return "sse2";
#elif defined(__ARM_NEON)
    return "neon";
#else
    return "none";
#endif
}

}  // namespace zorb
