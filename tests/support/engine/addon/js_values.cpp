/*
 * Converts between Node-API values and C++ values and turns failures on either side into C++
 * exceptions. The readers check the JS type first instead of coercing as JS would; the js_*
 * functions build JS values. Both pass the status of their Node-API calls to check(), which throws
 * JsError, so callers need no error paths of their own. Such an exception ends in run_entry(),
 * where it becomes a JS exception before control returns to Node.
 */
#include "js_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zorbaddon {

// The error info is read before another Node-API call can overwrite it. If JS code threw during
// the failed call, that exception stays pending while JsError unwinds the C++ frames.
void check(napi_env env, napi_status status) {
    if (status == napi_ok) return;
    const napi_extended_error_info *info = nullptr;
    napi_get_last_error_info(env, &info);
    throw JsError(info && info->error_message ? info->error_message : "Node-API call failed");
}

Args::Args(napi_env env, napi_callback_info info) : env_(env) {
    // Asked without an array, Node-API only reports how many arguments there are; the second call
    // then fills exactly that many slots.
    size_t argc = 0;
    check(env, napi_get_cb_info(env, info, &argc, nullptr, nullptr, nullptr));
    values_.resize(argc);
    if (argc) check(env, napi_get_cb_info(env, info, &argc, values_.data(), nullptr, nullptr));
}

// An index past the end gives undefined, so optional trailing arguments can be tested with
// is_nullish() without looking at size().
napi_value Args::operator[](size_t index) const { return index < values_.size() ? values_[index] : js_undefined(env_); }

napi_value run_entry(napi_env env, napi_callback_info info, Function fn) {
    try {
        return fn(env, Args(env, info));
    } catch (const std::exception &e) {
        // An exception that JS itself raised, say in a getter read by property(), is kept, as it
        // names the real cause.
        bool pending = false;
        napi_is_exception_pending(env, &pending);
        if (!pending) napi_throw_type_error(env, nullptr, e.what());
        return nullptr;
    }
}

void export_function(napi_env env, napi_value exports, const char *name, napi_callback fn) {
    napi_value function = nullptr;
    check(env, napi_create_function(env, name, NAPI_AUTO_LENGTH, fn, nullptr, &function));
    set_property(env, exports, name, function);
}

napi_valuetype type_of(napi_env env, napi_value value) {
    napi_valuetype type = napi_undefined;
    check(env, napi_typeof(env, value, &type));
    return type;
}

bool is_nullish(napi_env env, napi_value value) {
    napi_valuetype type = type_of(env, value);
    return type == napi_undefined || type == napi_null;
}

// Goes through to_int64(), so a BigInt or boolean is accepted too. The range is tested before the
// cast: 2147483648 throws instead of wrapping to a negative number.
int32_t to_int(napi_env env, napi_value value) {
    int64_t wide = to_int64(env, value);
    if (wide < INT32_MIN || wide > INT32_MAX) throw JsError("expected a 32-bit integer");
    return static_cast<int32_t>(wide);
}

int64_t to_int64(napi_env env, napi_value value) {
    napi_valuetype type = type_of(env, value);
    if (type == napi_bigint) {
        int64_t result = 0;
        bool lossless = false;
        check(env, napi_get_value_bigint_int64(env, value, &result, &lossless));
        // A BigInt of 2^63 is one too large for int64_t; Node-API hands back truncated bits and
        // clears lossless to say so.
        if (!lossless) throw JsError("BigInt does not fit in 64 bits");
        return result;
    }
    if (type == napi_boolean) return to_bool(env, value) ? 1 : 0;
    // The test below refuses 1.5, and NaN too, because it does not equal itself. Infinity passes
    // the trunc comparison but fails the upper bound.
    double number = to_double(env, value);
    // 2^63 is exact as a double; integral values below it convert exactly.
    if (std::trunc(number) != number || number >= 9223372036854775808.0 || number < -9223372036854775808.0) {
        throw JsError("expected an integer");
    }
    return static_cast<int64_t>(number);
}

double to_double(napi_env env, napi_value value) {
    if (type_of(env, value) != napi_number) throw JsError("expected a number");
    double result = 0;
    check(env, napi_get_value_double(env, value, &result));
    return result;
}

bool to_bool(napi_env env, napi_value value) {
    if (type_of(env, value) != napi_boolean) throw JsError("expected a boolean");
    bool result = false;
    check(env, napi_get_value_bool(env, value, &result));
    return result;
}

std::string to_string(napi_env env, napi_value value) {
    if (type_of(env, value) != napi_string) throw JsError("expected a string");
    // The first call gives the length in bytes without the terminator. The capacity in the second
    // must count the terminator, which lands on the one std::string keeps after its last
    // character; with length alone, the last byte would be cut off.
    size_t length = 0;
    check(env, napi_get_value_string_utf8(env, value, nullptr, 0, &length));
    std::string result(length, '\0');
    check(env, napi_get_value_string_utf8(env, value, result.data(), length + 1, &length));
    return result;
}

std::optional<std::string> to_text(napi_env env, napi_value value) {
    if (is_nullish(env, value)) return std::nullopt;
    return to_string(env, value);
}

uintptr_t to_pointer(napi_env env, napi_value value) {
    if (is_nullish(env, value)) return 0;
    if (type_of(env, value) == napi_string) {
        std::string text = to_string(env, value);
        char *end = nullptr;
        // The whole text must be consumed: "0x1f" gives 31, while "0x1g" stops at the g and
        // throws. "ff" parses but lacks the prefix, and a bare "0x" stops at the x.
        unsigned long long parsed = std::strtoull(text.c_str(), &end, 16);
        if (text.rfind("0x", 0) != 0 || *end != '\0') throw JsError("expected a pointer as \"0x...\"");
        return static_cast<uintptr_t>(parsed);
    }
    if (type_of(env, value) == napi_bigint) {
        // Read as unsigned, since an address with its top bit set would not fit the signed
        // conversion.
        uint64_t result = 0;
        bool lossless = false;
        check(env, napi_get_value_bigint_uint64(env, value, &result, &lossless));
        if (!lossless) throw JsError("pointer does not fit in 64 bits");
        return static_cast<uintptr_t>(result);
    }
    return static_cast<uintptr_t>(to_int64(env, value));
}

bool is_bytes(napi_env env, napi_value value) {
    bool buffer = false;
    bool typed_array = false;
    check(env, napi_is_buffer(env, value, &buffer));
    check(env, napi_is_typedarray(env, value, &typed_array));
    return buffer || typed_array;
}

// A Node Buffer is a Uint8Array and so takes the first branch. The result is a copy, unaffected by
// later changes to the JS memory.
std::vector<uint8_t> to_bytes(napi_env env, napi_value value) {
    bool typed_array = false;
    check(env, napi_is_typedarray(env, value, &typed_array));
    void *data = nullptr;
    size_t size = 0;
    if (typed_array) {
        napi_typedarray_type type;
        size_t length = 0;
        napi_value buffer = nullptr;
        size_t offset = 0;
        check(env, napi_get_typedarray_info(env, value, &type, &length, &data, &buffer, &offset));
        // length counts elements, not bytes: a Uint16Array of 3 has length 3 but byteLength 6.
        // data already points at the view's first byte, so offset is not added.
        napi_value byte_length = property(env, value, "byteLength");
        size = static_cast<size_t>(to_int64(env, byte_length));
    } else {
        check(env, napi_get_buffer_info(env, value, &data, &size));
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// Holes come back as undefined. The items are handles, valid only during the current call from JS.
std::vector<napi_value> array_items(napi_env env, napi_value array) {
    bool is_array = false;
    check(env, napi_is_array(env, array, &is_array));
    if (!is_array) throw JsError("expected an array");
    uint32_t length = 0;
    check(env, napi_get_array_length(env, array, &length));
    std::vector<napi_value> items(length);
    for (uint32_t i = 0; i < length; ++i) check(env, napi_get_element(env, array, i, &items[i]));
    return items;
}

std::vector<std::string> property_names(napi_env env, napi_value object) {
    // A missing object counts as an empty one, so a tree given to to_meta() can leave out strings
    // or ints.
    if (is_nullish(env, object)) return {};
    if (type_of(env, object) != napi_object) throw JsError("expected an object");
    napi_value names = nullptr;
    check(env, napi_get_property_names(env, object, &names));
    std::vector<std::string> result;
    for (napi_value name : array_items(env, names)) result.push_back(to_string(env, name));
    return result;
}

// A missing property reads as undefined. A getter may run JS code here and throw.
napi_value property(napi_env env, napi_value object, const char *name) {
    napi_value value = nullptr;
    check(env, napi_get_named_property(env, object, name, &value));
    return value;
}

napi_value js_undefined(napi_env env) {
    napi_value value = nullptr;
    check(env, napi_get_undefined(env, &value));
    return value;
}

napi_value js_null(napi_env env) {
    napi_value value = nullptr;
    check(env, napi_get_null(env, &value));
    return value;
}

napi_value js_bool(napi_env env, bool flag) {
    napi_value value = nullptr;
    check(env, napi_get_boolean(env, flag, &value));
    return value;
}

napi_value js_number(napi_env env, double number) {
    napi_value value = nullptr;
    check(env, napi_create_double(env, number, &value));
    return value;
}

napi_value js_bigint(napi_env env, int64_t number) {
    napi_value value = nullptr;
    check(env, napi_create_bigint_int64(env, number, &value));
    return value;
}

napi_value js_text(napi_env env, const char *text) {
    if (!text) return js_null(env);
    napi_value value = nullptr;
    check(env, napi_create_string_utf8(env, text, NAPI_AUTO_LENGTH, &value));
    return value;
}

napi_value js_pointer(napi_env env, uintptr_t pointer) {
    // Room for the prefix, two digits per byte and the terminator: 19 characters with 8-byte
    // pointers.
    char text[2 + 2 * sizeof(uintptr_t) + 1];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(pointer));
    return js_text(env, text);
}

napi_value js_buffer(napi_env env, const std::vector<uint8_t> &bytes) {
    napi_value value = nullptr;
    void *copy = nullptr;
    // Node fills memory of its own, so the vector may go away afterwards.
    check(env, napi_create_buffer_copy(env, bytes.size(), bytes.data(), &copy, &value));
    return value;
}

napi_value js_object(napi_env env) {
    napi_value value = nullptr;
    check(env, napi_create_object(env, &value));
    return value;
}

napi_value js_array(napi_env env) {
    napi_value value = nullptr;
    check(env, napi_create_array(env, &value));
    return value;
}

void set_property(napi_env env, napi_value object, const char *name, napi_value value) {
    check(env, napi_set_named_property(env, object, name, value));
}

void push(napi_env env, napi_value array, napi_value value) {
    // The length is also the next free index: with 3 items the value goes to index 3.
    uint32_t length = 0;
    check(env, napi_get_array_length(env, array, &length));
    check(env, napi_set_element(env, array, length, value));
}

}  // namespace zorbaddon
