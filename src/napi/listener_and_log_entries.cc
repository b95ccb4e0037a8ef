// "_setMessageListener" and "_nativeOpenlog".
#include "napi/call_frame.h"
#include "napi/zorb_player_napi.h"
#include "proxy/event_pump.h"
#include "proxy/zorb_player_napi_proxy.h"
#include "util/log.h"

// The listener is registered before the player gets post_event as its message callback, so this
// call never connects the player while its listener is still to be set. Registration takes no
// player id; the id only picks the proxy that receives the callback.
napi_value ZorbPlayerNapi::setMessageListener(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->msg----setMessageListener");
    auto argv = zorb::CallArguments<2>(env, info);
    zorb::RegisterMessageListener(env, argv[1]);
    std::string id = zorb::ResolvePlayerId(env, info, argv[0]);
    zorb::ProxyOf(id)->message_loop_callback(post_event);
    return nullptr;
}

napi_value ZorbPlayerNapi::nativeOpenlog(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->nativeOpenlog");
    auto argv = zorb::CallArguments<1>(env, info);
    std::string id = zorb::ResolvePlayerId(env, info, argv[0]);
    zorb::ProxyOf(id)->ZorbMediaPlayer_native_openlog();
    return nullptr;
}
