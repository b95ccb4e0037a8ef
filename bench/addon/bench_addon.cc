// Baselines and load generators for the module benchmarks. Bench only.
//
//   jsThreadCalls(fn, n)        the listener calls of the event pump, made on the JS thread itself
//   flood(player, n)            a foreign thread posting n messages to a test-engine player at full speed
//   paced(player, n, hz)        the same, paced at hz, each message's post time kept by its index (arg1)
//   pacedQueue(fn, n, hz)       the bare hand-over: a by-value queue woken with uv_async, paced at hz
//   pacedRelay(fn, n, hz)       the same with one thread between, asleep on a condition variable until each
//                               message, as a message loop blocked in ijkmp_get_msg is
//   sinceNs(index)              nanoseconds since message `index` of the last paced run was posted
//   join()                      waits for the posting thread
//   recordCalls(on)             switches the test engine's call record
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <node_api.h>
#include <uv.h>

#include "test_engine_control.h"

namespace {

using Clock = std::chrono::steady_clock;

std::thread poster;
std::thread relay;
std::vector<Clock::time_point> postTimes;

napi_value Undefined(napi_env env)
{
    napi_value result = nullptr;
    napi_get_undefined(env, &result);
    return result;
}

template <size_t N>
void Args(napi_env env, napi_callback_info info, napi_value (&argv)[N])
{
    size_t argc = N;
    napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
}

int32_t IntArg(napi_env env, napi_value value)
{
    int32_t number = 0;
    napi_get_value_int32(env, value, &number);
    return number;
}

void CallListener(napi_env env, napi_value listener, napi_value receiver, int32_t what, int32_t arg1, int32_t arg2)
{
    napi_handle_scope scope = nullptr;
    napi_open_handle_scope(env, &scope);
    napi_value argv[3];
    napi_create_int32(env, what, &argv[0]);
    napi_create_int32(env, arg1, &argv[1]);
    napi_create_int32(env, arg2, &argv[2]);
    napi_value result = nullptr;
    napi_call_function(env, receiver, listener, 3, argv, &result);
    napi_close_handle_scope(env, scope);
}

void Join()
{
    if (poster.joinable()) {
        poster.join();
    }
    if (relay.joinable()) {
        relay.join();
    }
}

// Posts n times, at `hz` (0: as fast as possible); paced posts record their time.
template <typename Post>
void StartPosting(int n, int hz, Post post)
{
    Join();
    postTimes.assign(static_cast<size_t>(n), Clock::time_point());
    poster = std::thread([n, hz, post] {
        auto start = Clock::now();
        for (int i = 0; i < n; ++i) {
            // Only paced runs measure delays; a flood posts and nothing else.
            if (hz > 0) {
                std::this_thread::sleep_until(start + std::chrono::nanoseconds(1000000000LL * i / hz));
                postTimes[static_cast<size_t>(i)] = Clock::now();
            }
            post(i);
        }
    });
}

napi_value JsThreadCalls(napi_env env, napi_callback_info info)
{
    napi_value argv[2];
    Args(env, info, argv);
    int32_t n = IntArg(env, argv[1]);
    napi_value receiver = Undefined(env);
    for (int32_t i = 0; i < n; ++i) {
        CallListener(env, argv[0], receiver, 3, i, 0);
    }
    return nullptr;
}

napi_value Flood(napi_env env, napi_callback_info info)
{
    napi_value argv[2];
    Args(env, info, argv);
    int player = IntArg(env, argv[0]);
    StartPosting(IntArg(env, argv[1]), 0,
                 [player](int i) { zorbtest_post(player, 502, i, 0, ZORBTEST_PAYLOAD_NONE, nullptr, 0); });
    return nullptr;
}

napi_value Paced(napi_env env, napi_callback_info info)
{
    napi_value argv[3];
    Args(env, info, argv);
    int player = IntArg(env, argv[0]);
    StartPosting(IntArg(env, argv[1]), IntArg(env, argv[2]),
                 [player](int i) { zorbtest_post(player, 502, i, 0, ZORBTEST_PAYLOAD_NONE, nullptr, 0); });
    return nullptr;
}

// The reference hand-over: what any by-value queue woken by uv_async costs.
struct BareQueue {
    uv_async_t async;
    std::mutex mutex;
    std::vector<int32_t> pending;
    std::vector<int32_t> draining;
    napi_env env;
    napi_ref listener;
};

BareQueue *bareQueue = nullptr;

void DrainBareQueue(uv_async_t *handle)
{
    BareQueue *queue = static_cast<BareQueue *>(handle->data);
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->draining.swap(queue->pending);
    }
    napi_handle_scope scope = nullptr;
    napi_open_handle_scope(queue->env, &scope);
    napi_value listener = nullptr;
    napi_get_reference_value(queue->env, queue->listener, &listener);
    napi_value receiver = Undefined(queue->env);
    for (int32_t index : queue->draining) {
        CallListener(queue->env, listener, receiver, 3, index, 0);
    }
    napi_close_handle_scope(queue->env, scope);
    queue->draining.clear();
}

void PushBare(int32_t index)
{
    bool wasEmpty = false;
    {
        std::lock_guard<std::mutex> lock(bareQueue->mutex);
        wasEmpty = bareQueue->pending.empty();
        bareQueue->pending.push_back(index);
    }
    if (wasEmpty) {
        uv_async_send(&bareQueue->async);
    }
}

// Makes the bare queue (once) and points it at `listener`.
void UseBareQueue(napi_env env, napi_value listener)
{
    if (bareQueue == nullptr) {
        bareQueue = new BareQueue();
        uv_loop_t *loop = nullptr;
        napi_get_uv_event_loop(env, &loop);
        uv_async_init(loop, &bareQueue->async, DrainBareQueue);
        bareQueue->async.data = bareQueue;
        uv_unref(reinterpret_cast<uv_handle_t *>(&bareQueue->async));
        bareQueue->env = env;
    } else {
        napi_delete_reference(env, bareQueue->listener);
    }
    napi_create_reference(env, listener, 1, &bareQueue->listener);
}

napi_value PacedQueue(napi_env env, napi_callback_info info)
{
    napi_value argv[3];
    Args(env, info, argv);
    UseBareQueue(env, argv[0]);
    StartPosting(IntArg(env, argv[1]), IntArg(env, argv[2]), PushBare);
    return nullptr;
}

// The queue a message thread sleeps on: woken by every post, as the
// engine's message queue wakes its reader.
struct RelayQueue {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<int32_t> messages;
};

RelayQueue relayQueue;

napi_value PacedRelay(napi_env env, napi_callback_info info)
{
    napi_value argv[3];
    Args(env, info, argv);
    UseBareQueue(env, argv[0]);
    const int32_t n = IntArg(env, argv[1]);
    // Posting first: it waits for the threads of the previous run. Messages
    // posted before the relay runs wait for it, and fall in the tenth of a
    // run that is not counted.
    StartPosting(n, IntArg(env, argv[2]), [](int i) {
        {
            std::lock_guard<std::mutex> lock(relayQueue.mutex);
            relayQueue.messages.push_back(i);
        }
        relayQueue.posted.notify_one();
    });
    relay = std::thread([n] {
        for (int32_t relayed = 0; relayed < n; ++relayed) {
            std::unique_lock<std::mutex> lock(relayQueue.mutex);
            relayQueue.posted.wait(lock, [] { return !relayQueue.messages.empty(); });
            int32_t index = relayQueue.messages.front();
            relayQueue.messages.pop_front();
            lock.unlock();
            PushBare(index);
        }
    });
    return nullptr;
}

napi_value SinceNs(napi_env env, napi_callback_info info)
{
    napi_value argv[1];
    Args(env, info, argv);
    auto since = Clock::now() - postTimes.at(static_cast<size_t>(IntArg(env, argv[0])));
    napi_value result = nullptr;
    napi_create_double(env, static_cast<double>(std::chrono::nanoseconds(since).count()), &result);
    return result;
}

napi_value JoinPoster(napi_env, napi_callback_info)
{
    Join();
    return nullptr;
}

napi_value RecordCalls(napi_env env, napi_callback_info info)
{
    napi_value argv[1];
    Args(env, info, argv);
    bool on = true;
    napi_get_value_bool(env, argv[0], &on);
    zorbtest_set_recording(on ? 1 : 0);
    return nullptr;
}

napi_value Init(napi_env env, napi_value exports)
{
    const napi_property_descriptor functions[] = {
        {"jsThreadCalls", nullptr, JsThreadCalls, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"flood", nullptr, Flood, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"paced", nullptr, Paced, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"pacedQueue", nullptr, PacedQueue, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"pacedRelay", nullptr, PacedRelay, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"sinceNs", nullptr, SinceNs, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"join", nullptr, JoinPoster, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"recordCalls", nullptr, RecordCalls, nullptr, nullptr, nullptr, napi_default, nullptr},
    };
    napi_define_properties(env, exports, sizeof functions / sizeof functions[0], functions);
    return exports;
}

}  // namespace

NAPI_MODULE(NODE_GYP_MODULE_NAME, Init)
