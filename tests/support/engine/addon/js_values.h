#ifndef ZORB_TEST_ENGINE_ADDON_JS_VALUES_H
#define ZORB_TEST_ENGINE_ADDON_JS_VALUES_H

#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zorbaddon {

// Conversions between JS values and C values for the addon's functions. All
// of them run on the JS thread of the environment they are given. A value
// that does not convert throws JsError, which the entry wrapper turns into a
// JS TypeError.
struct JsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void check(napi_env env, napi_status status);

// The arguments of one call from JS; missing ones read as undefined.
class Args {
public:
    Args(napi_env env, napi_callback_info info);
    size_t size() const { return values_.size(); }
    napi_value operator[](size_t index) const;

private:
    napi_env env_;
    std::vector<napi_value> values_;
};

using Function = napi_value (*)(napi_env env, const Args &args);

// Runs fn with the call's arguments; JsError and any other exception are
// thrown into JS instead of crossing the C boundary. entry<F> is the
// napi_callback that does this for F.
napi_value run_entry(napi_env env, napi_callback_info info, Function fn);
template <Function F>
napi_value entry(napi_env env, napi_callback_info info) {
    return run_entry(env, info, F);
}

void export_function(napi_env env, napi_value exports, const char *name, napi_callback fn);

bool is_nullish(napi_env env, napi_value value);
napi_valuetype type_of(napi_env env, napi_value value);

int32_t to_int(napi_env env, napi_value value);
// A number (integral) or a BigInt.
int64_t to_int64(napi_env env, napi_value value);
double to_double(napi_env env, napi_value value);
bool to_bool(napi_env env, napi_value value);
std::string to_string(napi_env env, napi_value value);
// null and undefined give nothing.
std::optional<std::string> to_text(napi_env env, napi_value value);
// A BigInt, a number, a "0x..." text, or null/undefined for the null pointer.
uintptr_t to_pointer(napi_env env, napi_value value);
// The bytes of a Buffer or any typed array.
std::vector<uint8_t> to_bytes(napi_env env, napi_value value);
bool is_bytes(napi_env env, napi_value value);
std::vector<napi_value> array_items(napi_env env, napi_value array);
std::vector<std::string> property_names(napi_env env, napi_value object);
napi_value property(napi_env env, napi_value object, const char *name);

napi_value js_undefined(napi_env env);
napi_value js_null(napi_env env);
napi_value js_bool(napi_env env, bool value);
napi_value js_number(napi_env env, double value);
napi_value js_bigint(napi_env env, int64_t value);
// null for a null text.
napi_value js_text(napi_env env, const char *text);
// "0x" and lower-case hexadecimal digits; "0x0" for the null pointer.
napi_value js_pointer(napi_env env, uintptr_t pointer);
napi_value js_buffer(napi_env env, const std::vector<uint8_t> &bytes);
napi_value js_object(napi_env env);
napi_value js_array(napi_env env);
void set_property(napi_env env, napi_value object, const char *name, napi_value value);
void push(napi_env env, napi_value array, napi_value value);

}  // namespace zorbaddon

#endif
