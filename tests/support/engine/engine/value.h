#ifndef ZORB_TEST_ENGINE_VALUE_H
#define ZORB_TEST_ENGINE_VALUE_H

#include <cstdint>

namespace zorbtest {

// A number a test chose, kept both as an integer and as a floating-point
// value so that either kind of getter can answer with it. Conversions
// saturate instead of overflowing, since tests may pass extreme values.
struct Value {
    int64_t i = 0;
    double f = 0.0;

    static Value of_int(int64_t v);
    static Value of_float(double v);

    int as_int() const;
    long as_long() const;
    float as_float() const;
};

}  // namespace zorbtest

#endif
