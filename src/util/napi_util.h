/*
 * Reading JS arguments and making JS results. Most entry points read every
 * argument as text and parse it here, so these rules decide how numbers and
 * booleans passed from JS are understood.
 *
 * The functions taking a napi_env run on the JS thread; the parsers are pure.
 */
#ifndef ZORB_UTIL_NAPI_UTIL_H
#define ZORB_UTIL_NAPI_UTIL_H

#include <string>

#include "napi/native_api.h"

class NapiUtil {
public:
    // Every caller reads arguments with this limit.
    static constexpr int kArgumentLimit = 2048;

    // A JS string gives at most limit - 1 bytes of its UTF-8 form, stopping
    // at an embedded zero; any other value gives the empty string. A limit
    // outside 1..2048 logs and leaves `out` as it was.
    static void JsValueToString(const napi_env &env, const napi_value &value, int limit, std::string &out);

    static napi_value SetNapiCallInt32(const napi_env &env, int value);
    static napi_value SetNapiCallBool(napi_env env, bool value);

    // Leading blanks, an optional sign, decimal digits; 0 when no digit
    // comes first. Numbers beyond 64 bits saturate; StringToInt then keeps
    // the low 32 bits, as the C library's atoi does on this platform.
    static int StringToInt(std::string value);
    static long StringToLong(std::string value);

    // The leading number of the text (decimal, hexadecimal, exponent,
    // infinity, NaN). A text with no number, or a finite number outside the
    // range of a float, gives 0.0; ParseFloat tells those cases apart.
    static float StringToFloat(std::string value);
    static bool ParseFloat(const std::string &value, float &out);

    // True only for the exact text "true".
    static bool StringToBool(std::string value);
};

#endif
