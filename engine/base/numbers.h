// Numbers read from text, whole or refused: option values, descriptor names.
#pragma once

#include <cstdint>

namespace zorb {

// Parses a whole decimal integer; false when `text` is not one.
bool parse_int64(const char *text, int64_t *out);
// Parses a whole decimal number; false when `text` is not one.
bool parse_double(const char *text, double *out);

}  // namespace zorb
