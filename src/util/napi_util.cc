#include "util/napi_util.h"

#include "util/log.h"

void NapiUtil::JsValueToString(const napi_env &env, const napi_value &value, int limit, std::string &out)
{
    if (limit < 1 || limit > kArgumentLimit) {
        ZLOGI("%s string too long malloc failed", "JsValueToString");
        return;
    }
    // Every argument of every call comes through here: a stack buffer, and
    // only its first byte cleared (a value that is not a string leaves the
    // buffer untouched and reads as "").
    char buffer[kArgumentLimit];
    buffer[0] = '\0';
    size_t copied = 0;
    napi_get_value_string_utf8(env, value, buffer, static_cast<size_t>(limit), &copied);
    out.assign(buffer);
}

napi_value NapiUtil::SetNapiCallInt32(const napi_env &env, int value)
{
    napi_value result = nullptr;
    napi_create_int32(env, value, &result);
    return result;
}

napi_value NapiUtil::SetNapiCallBool(napi_env env, bool value)
{
    napi_value number = nullptr;
    napi_value result = nullptr;
    napi_create_int32(env, value ? 1 : 0, &number);
    napi_coerce_to_bool(env, number, &result);
    return result;
}
