// The cheapest call Node-API allows: the baseline of per-call costs; and the
// cheapest call of the modules' shape (one text argument in, one number
// out), the floor under any getter of theirs; and the calling thread's CPU
// clock, to time them by. Bench only.
#include <node_api.h>

#include <ctime>

namespace {

napi_value Noop(napi_env, napi_callback_info)
{
    return nullptr;
}

// Reads the call's first argument as text, as the modules read a player id;
// gives its length.
size_t FirstArgumentText(napi_env env, napi_callback_info info)
{
    napi_value argv[1] = {nullptr};
    size_t argc = 1;
    napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
    char text[2048];
    size_t length = 0;
    napi_get_value_string_utf8(env, argv[0], text, sizeof text, &length);
    return length;
}

napi_value Int32(napi_env env, int32_t value)
{
    napi_value result = nullptr;
    napi_create_int32(env, value, &result);
    return result;
}

napi_value TextInNumberOut(napi_env env, napi_callback_info info)
{
    return Int32(env, static_cast<int32_t>(FirstArgumentText(env, info)));
}

// The same, plus a read of the monotonic clock, which a playing position
// needs (the clock runs between the audio callbacks that set it).
napi_value TextInClockOut(napi_env env, napi_callback_info info)
{
    const size_t length = FirstArgumentText(env, info);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return Int32(env, static_cast<int32_t>(length + static_cast<size_t>(now.tv_nsec % 1000)));
}

// The calling thread's CPU time in nanoseconds: per-call figures that a
// loaded machine's preemptions do not inflate.
napi_value ThreadCpuNs(napi_env env, napi_callback_info)
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    napi_value result = nullptr;
    napi_create_double(env, static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec), &result);
    return result;
}

napi_value Init(napi_env env, napi_value exports)
{
    const napi_property_descriptor functions[] = {
        {"noop", nullptr, Noop, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"textInNumberOut", nullptr, TextInNumberOut, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"textInClockOut", nullptr, TextInClockOut, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"threadCpuNs", nullptr, ThreadCpuNs, nullptr, nullptr, nullptr, napi_default, nullptr},
    };
    napi_define_properties(env, exports, sizeof functions / sizeof functions[0], functions);
    return exports;
}

}  // namespace

NAPI_MODULE(NODE_GYP_MODULE_NAME, Init)
