/*
 * Turns the N-API values of a JS call into C++ values and turns failures into pending JS
 * exceptions. A binding first calls GetArgs to fill its array, then passes single elements to the
 * typed readers, chained with || so that the first failure stops the rest and only one exception
 * is raised. Outputs are meaningful only after a true result.
 */
#include "napi_args.h"

#include <cmath>

namespace zorb::host {

// The array must have room for count values. N-API writes no more than that but sets given to the
// number really passed, so with count 2 a call with three arguments sets given to 3 and throws.
bool GetArgs(napi_env env, napi_callback_info info, size_t count, napi_value *args)
{
    size_t given = count;
    if (napi_get_cb_info(env, info, &given, args, nullptr, nullptr) != napi_ok) {
        return false;
    }
    if (given != count) {
        napi_throw_type_error(env, nullptr, ("expected " + std::to_string(count) + " arguments").c_str());
        return false;
    }
    return true;
}

bool GetString(napi_env env, napi_value value, std::string *out)
{
    size_t length = 0;
    if (napi_get_value_string_utf8(env, value, nullptr, 0, &length) != napi_ok) {
        napi_throw_type_error(env, nullptr, "expected a string");
        return false;
    }
    // The first call only measured the bytes. N-API writes a terminating NUL as well, hence length
    // + 1: a 3-byte string gets a 4-byte buffer and is then cut back to 3.
    std::string text(length + 1, '\0');
    napi_get_value_string_utf8(env, value, text.data(), text.size(), &length);
    text.resize(length);
    *out = std::move(text);
    return true;
}

bool GetUint64(napi_env env, napi_value value, uint64_t *out)
{
    // Checked as a double before the cast: 1.5 differs from its floor, NaN compares unequal to
    // itself, and infinity exceeds the limit of 2^53 - 1, so all three throw a RangeError.
    double number = 0;
    if (!GetDouble(env, value, &number)) {
        return false;
    }
    // Sizes come from JS as numbers: only whole, non-negative, exact ones.
    if (number < 0 || number != std::floor(number) || number > 9007199254740991.0) {
        napi_throw_range_error(env, nullptr, "expected a non-negative integer");
        return false;
    }
    *out = static_cast<uint64_t>(number);
    return true;
}

bool GetInt32(napi_env env, napi_value value, int32_t *out)
{
    // N-API converts instead of refusing: 2.9 becomes 2 and NaN becomes 0. Only a value that is
    // not a number throws.
    if (napi_get_value_int32(env, value, out) != napi_ok) {
        napi_throw_type_error(env, nullptr, "expected a number");
        return false;
    }
    return true;
}

bool GetDouble(napi_env env, napi_value value, double *out)
{
    if (napi_get_value_double(env, value, out) != napi_ok) {
        napi_throw_type_error(env, nullptr, "expected a number");
        return false;
    }
    return true;
}

bool GetBool(napi_env env, napi_value value, bool *out)
{
    if (napi_get_value_bool(env, value, out) != napi_ok) {
        napi_throw_type_error(env, nullptr, "expected a boolean");
        return false;
    }
    return true;
}

bool GetExternal(napi_env env, napi_value value, void **out)
{
    if (napi_get_value_external(env, value, out) != napi_ok) {
        napi_throw_type_error(env, nullptr, "expected a handle made by the host");
        return false;
    }
    return true;
}

napi_value Throw(napi_env env, const char *message)
{
    napi_throw_error(env, nullptr, message);
    return nullptr;
}

}  // namespace zorb::host
