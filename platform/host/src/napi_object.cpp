/*
 * Sets one named property on a JS object from a C number or NUL-terminated UTF-8 string, returning
 * the first failing status so that callers can chain calls and stop at an error.
 */
#include "napi_object.h"

namespace zorb::host {

napi_status SetNumber(napi_env env, napi_value object, const char *name, double number)
{
    napi_value value;
    napi_status status = napi_create_double(env, number, &value);
    return status == napi_ok ? napi_set_named_property(env, object, name, value) : status;
}

napi_status SetString(napi_env env, napi_value object, const char *name, const char *text)
{
    napi_value value;
    napi_status status = napi_create_string_utf8(env, text, NAPI_AUTO_LENGTH, &value);
    return status == napi_ok ? napi_set_named_property(env, object, name, value) : status;
}

}  // namespace zorb::host
