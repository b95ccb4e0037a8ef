// "_native_init", "_native_init_audio", "_native_setup", "_native_setup_audio",
// "_reset", "_release".
#include "napi/call_frame.h"
#include "napi/zorb_player_napi.h"
#include "proxy/zorb_player_napi_proxy.h"
#include "util/log.h"

using zorb::CallArguments;
using zorb::ProxyOf;
using zorb::ResolvePlayerId;

// Registers the resolved id through setXComponentId, then looks up its binding object and hands
// that object's component and window to the adapter. The null return reaches JS as undefined.
napi_value ZorbPlayerNapi::native_init(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->native_init");
    auto argv = CallArguments<1>(env, info);
    // A call with "p1" uses "p1". A call with no argument, or with the number 7, reads as "" and
    // falls back to the id of the calling object's XComponent.
    std::string id = ResolvePlayerId(env, info, argv[0]);
    ZLOGI("napi-->native_init id->%s", id.c_str());
    setXComponentId(id);
    ZorbPlayerNapi *instance = getInstance(id);
    OH_NativeXComponent *component = instance->getXComponent(id);
    void *window = instance->getNativeWindow(id);
    instance->proxy_->ZorbMediaPlayer_native_init(env, component, window);
    return nullptr;
}

// Follows the same steps as native_init, but passes the component alone, since no window is
// fetched for audio.
napi_value ZorbPlayerNapi::native_init_audio(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->native_init_audio");
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    ZLOGI("napi-->native_init_audio id->%s", id.c_str());
    setXComponentId(id);
    ZorbPlayerNapi *instance = getInstance(id);
    instance->proxy_->ZorbMediaPlayer_native_init_audio(env, instance->getXComponent(id));
    return nullptr;
}

napi_value ZorbPlayerNapi::native_setup(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->native_setup");
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    // Unlike the init entries, this one does not call setXComponentId. ProxyOf takes a non-const
    // reference, so the id must be a named local, not a temporary.
    ProxyOf(id)->ZorbMediaPlayer_native_setup();
    return nullptr;
}

napi_value ZorbPlayerNapi::native_setup_audio(napi_env env, napi_callback_info info)
{
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    ProxyOf(id)->ZorbMediaPlayer_native_setup_audio(env);
    return nullptr;
}

napi_value ZorbPlayerNapi::reset(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->reset");
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    // The lookup creates a missing binding object, so a reset for an id not seen before still
    // reaches an adapter.
    ProxyOf(id)->ZorbMediaPlayer_reset();
    return nullptr;
}

napi_value ZorbPlayerNapi::release(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->release");
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    ProxyOf(id)->ZorbMediaPlayer_release();
    return nullptr;
}
