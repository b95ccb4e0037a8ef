#include "napi/call_frame.h"

#include "napi/zorb_player_napi.h"
#include "util/napi_util.h"

namespace zorb {

std::string ArgumentText(napi_env env, napi_value value)
{
    std::string text;
    NapiUtil::JsValueToString(env, value, NapiUtil::kArgumentLimit, text);
    return text;
}

ArgumentChars::ArgumentChars(napi_env env, napi_value value)
{
    if (napi_get_value_string_utf8(env, value, text_, sizeof text_, &length_) != napi_ok) {
        length_ = 0;
    }
}

std::string ResolvePlayerId(napi_env env, napi_callback_info info, napi_value first)
{
    std::string id = ArgumentText(env, first);
    if (id.empty()) {
        id = ZorbPlayerNapi::getXComponentId(env, info);
    }
    return id;
}

ZorbPlayerNapiProxy *ProxyOf(std::string &id)
{
    return ZorbPlayerNapi::getInstance(id)->proxy_;
}

void RaiseLastNapiError(napi_env env)
{
    // The record is the environment's own and every later call, the question
    // about a pending exception included, clears it: its message is taken first.
    const napi_extended_error_info *error = nullptr;
    napi_get_last_error_info(env, &error);
    const char *message = error != nullptr ? error->error_message : nullptr;
    bool pending = false;
    napi_is_exception_pending(env, &pending);
    if (!pending && error != nullptr) {
        napi_throw_error(env, nullptr, message != nullptr ? message : "empty error message");
    }
}

}  // namespace zorb
