// audioRenderersRunning(), audioRenderersOpen().
#include <iterator>

#include "bindings.h"
#include "host_api.h"

namespace zorb::host {
namespace {

// Takes no arguments, so the callback info is ignored and anything JS passes has no effect.
napi_value RenderersRunning(napi_env env, napi_callback_info)
{
    // Starts as nullptr so that a failed conversion returns undefined to JS rather than an unset
    // handle.
    napi_value result = nullptr;
    napi_create_int32(env, zorb_audio_renderers_running(), &result);
    return result;
}

napi_value RenderersOpen(napi_env env, napi_callback_info)
{
    napi_value result = nullptr;
    napi_create_int32(env, zorb_audio_renderers_open(), &result);
    return result;
}

}  // namespace

napi_status DefineAudio(napi_env env, napi_value exports)
{
    static const Function kFunctions[] = {
        {"audioRenderersRunning", RenderersRunning},
        {"audioRenderersOpen", RenderersOpen},
    };
    // std::size takes the count from the table, so a new row needs no other change here.
    return DefineFunctions(env, exports, kFunctions, std::size(kFunctions));
}

}  // namespace zorb::host
