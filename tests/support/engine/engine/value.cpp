#include "value.h"

#include <cfloat>
#include <climits>
#include <cmath>

namespace zorbtest {

namespace {

int64_t saturate_to_int64(double v) {
    if (std::isnan(v)) return 0;
    // 2^63 is exact as a double; anything at or beyond it does not fit.
    if (v >= 9223372036854775808.0) return INT64_MAX;
    if (v < -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(v);
}

}  // namespace

Value Value::of_int(int64_t v) { return Value{v, static_cast<double>(v)}; }

Value Value::of_float(double v) { return Value{saturate_to_int64(v), v}; }

int Value::as_int() const {
    if (i > INT_MAX) return INT_MAX;
    if (i < INT_MIN) return INT_MIN;
    return static_cast<int>(i);
}

long Value::as_long() const { return static_cast<long>(i); }

float Value::as_float() const {
    if (std::isfinite(f) && f > FLT_MAX) return FLT_MAX;
    if (std::isfinite(f) && f < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(f);
}

}  // namespace zorbtest
