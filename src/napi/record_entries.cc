// "_startRecord", "_stopRecord" (a promise; the engine call runs on a worker
// thread) and "_isRecord".
#include <string>

#include "napi/call_frame.h"
#include "napi/zorb_player_napi.h"
#include "proxy/zorb_player_napi_proxy.h"
#include "util/log.h"
#include "util/napi_util.h"

using zorb::CallArguments;
using zorb::ProxyOf;
using zorb::ResolvePlayerId;

namespace {

// EINVAL: the engine reads the number as a file descriptor, so no default
// (0 would be standard input) may stand in for a missing one.
constexpr int kInvalidArgument = -22;

// One pending "_stopRecord": JS thread until queued, then the worker during
// execute, then the JS thread again in complete, which frees it.
struct StopRecordContext {
    napi_env env;
    napi_async_work work;
    napi_deferred deferred;
    std::string id;
    int32_t result;
};

void stopRecordExecute(napi_env, void *data)
{
    StopRecordContext *context = static_cast<StopRecordContext *>(data);
    context->result = ProxyOf(context->id)->ZorbMediaPlayer_stopRecord();
}

void stopRecordComplete(napi_env env, napi_status, void *data)
{
    StopRecordContext *context = static_cast<StopRecordContext *>(data);
    napi_value result = nullptr;
    napi_create_int32(env, context->result, &result);
    napi_resolve_deferred(context->env, context->deferred, result);
    napi_delete_async_work(env, context->work);
    delete context;
}

}  // namespace

napi_value ZorbPlayerNapi::startRecord(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->startRecord");
    auto argv = CallArguments<2>(env, info);
    std::string id = zorb::ArgumentText(env, argv[0]);
    int32_t fd = 0;
    bool haveFd = napi_get_value_int32(env, argv[1], &fd) == napi_ok;
    if (id.empty()) {
        id = getXComponentId(env, info);
    }
    if (!haveFd) {
        return NapiUtil::SetNapiCallInt32(env, kInvalidArgument);
    }
    return NapiUtil::SetNapiCallInt32(env, ProxyOf(id)->ZorbMediaPlayer_startRecord(fd));
}

napi_value ZorbPlayerNapi::isRecord(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->isRecord");
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    return NapiUtil::SetNapiCallInt32(env, ProxyOf(id)->ZorbMediaPlayer_isRecord());
}

napi_value ZorbPlayerNapi::stopRecord(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->stopRecord");
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    napi_value promise = nullptr;
    napi_deferred deferred = nullptr;
    if (napi_create_promise(env, &deferred, &promise) != napi_ok) {
        zorb::RaiseLastNapiError(env);
        return nullptr;
    }
    // The binding object exists before the worker runs, so the worker only
    // reads the registry.
    getInstance(id);
    StopRecordContext *context = new StopRecordContext{env, nullptr, deferred, id, 0};
    napi_value name = nullptr;
    napi_create_string_latin1(env, "stopRecord", NAPI_AUTO_LENGTH, &name);
    napi_create_async_work(env, nullptr, name, stopRecordExecute, stopRecordComplete, context, &context->work);
    napi_queue_async_work(env, context->work);
    return promise;
}
