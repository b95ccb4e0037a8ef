// hilogTake(), hilogDropped(), hilogEcho(on).
#include <iterator>

#include "bindings.h"
#include "host_api.h"
#include "napi_args.h"
#include "napi_object.h"

namespace zorb::host {
namespace {

// Passed through zorb_hilog_take's void pointer to AppendLine. The count is the next array index,
// and failed keeps the first error, since the callback returns void and cannot report one.
struct TakeContext {
    napi_env env;
    napi_value lines;
    uint32_t count;
    bool failed;
};

// Each step runs only while status is napi_ok, so the first failing status is the one returned. On
// failure *result may be a half-filled object and must not be used.
napi_status LineObject(napi_env env, const ZorbLogLine &line, napi_value *result)
{
    napi_status status = napi_create_object(env, result);
    if (status == napi_ok) status = SetNumber(env, *result, "level", line.level);
    if (status == napi_ok) status = SetNumber(env, *result, "domain", line.domain);
    if (status == napi_ok) status = SetString(env, *result, "tag", line.tag);
    if (status == napi_ok) status = SetString(env, *result, "text", line.text);
    return status;
}

void AppendLine(void *context, const ZorbLogLine *line)
{
    auto *take = static_cast<TakeContext *>(context);
    napi_value object;
    // The lines are already gone from the buffer: keep converting after a
    // failure would only lose more, so the rest is skipped.
    if (take->failed || LineObject(take->env, *line, &object) != napi_ok ||
        napi_set_element(take->env, take->lines, take->count++, object) != napi_ok) {
        // Once set, this flag short-circuits the condition above for the remaining lines, so no
        // further N-API calls are made for them.
        take->failed = true;
    }
}

napi_value Take(napi_env env, napi_callback_info)
{
    TakeContext take{env, nullptr, 0, false};
    if (napi_create_array(env, &take.lines) != napi_ok) {
        return nullptr;
    }
    // The context lives on this stack frame and is read on the next line, which relies on
    // AppendLine having run for the lines before the call returns.
    zorb_hilog_take(AppendLine, &take);
    return take.failed ? Throw(env, "could not convert the log lines") : take.lines;
}

napi_value Dropped(napi_env env, napi_callback_info)
{
    napi_value result;
    // JS numbers are doubles, so the count stays exact up to 2^53.
    napi_create_double(env, static_cast<double>(zorb_hilog_dropped()), &result);
    return result;
}

napi_value Echo(napi_env env, napi_callback_info info)
{
    napi_value arg;
    bool on = false;
    if (!GetArgs(env, info, 1, &arg) || !GetBool(env, arg, &on)) {
        return nullptr;
    }
    zorb_hilog_echo(on);
    return nullptr;
}

}  // namespace

napi_status DefineHiLog(napi_env env, napi_value exports)
{
    static const Function kFunctions[] = {
        {"hilogTake", Take},
        {"hilogDropped", Dropped},
        {"hilogEcho", Echo},
    };
    return DefineFunctions(env, exports, kFunctions, std::size(kFunctions));
}

}  // namespace zorb::host
