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
    const napi_extended_error_info *error = nullptr;
    napi_get_last_error_info(env, &error);
    bool pending = false;
    napi_is_exception_pending(env, &pending);
    if (!pending && error != nullptr) {
        const char *message = error->error_message != nullptr ? error->error_message : "empty error message";
        napi_throw_error(env, nullptr, message);
    }
}

}  // namespace zorb
