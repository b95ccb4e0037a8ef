/*
 * Wraps strtoll and strtod so that text is taken whole or refused.
 */
#include "base/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace zorb {

bool parse_int64(const char *text, int64_t *out) {
    if (!text || !*text)
        return false;
    char *end = nullptr;
    // The C functions set errno on a range error but never clear it; a leftover value would refuse
    // a good number.
    errno = 0;
    long long v = strtoll(text, &end, 10);
    if (errno || *end)
        return false;
    *out = v;
    return true;
}

bool parse_double(const char *text, double *out) {
    if (!text || !*text)
        return false;
    char *end = nullptr;
    errno = 0;
    double v = strtod(text, &end);
    if (errno || *end || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

}  // namespace zorb
