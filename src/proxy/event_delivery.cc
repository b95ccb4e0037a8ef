// Hand-over of messages from message threads to the JS thread.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "proxy/event_pump.h"
#include "util/log.h"

napi_env envMessage_ = nullptr;
napi_ref callBackRefMessage_ = nullptr;

namespace {

struct MessageCallbackData {
    napi_env env;
    napi_ref callbackRef;
    int32_t what;
    int32_t arg1;
    int32_t arg2;
    char *obj;  // owned
};

// The messages waiting for one JS environment. Created on that environment's
// JS thread at its first registration and kept for the life of the process
// (message threads may still hold it after the environment is gone).
class DeliveryChannel {
public:
    explicit DeliveryChannel(napi_env env);

    // Message thread. Takes ownership of the record's text.
    void Push(const MessageCallbackData &data);

private:
    static void Drain(napi_env env, napi_value, void *context, void *);
    static void Close(napi_env, void *, void *context);
    static void Deliver(napi_env env, const MessageCallbackData &data);
    void DropPending();

    std::mutex mutex_;
    std::vector<MessageCallbackData> pending_;
    std::vector<MessageCallbackData> draining_;  // JS thread only
    napi_threadsafe_function wakeup_ = nullptr;
    bool closed_ = false;
};

// One registration of a listener; immutable once published.
struct Registration {
    napi_env env;
    napi_ref listener;
    DeliveryChannel *channel;
};

std::atomic<const Registration *> registration_{nullptr};

DeliveryChannel::DeliveryChannel(napi_env env)
{
    napi_value name = nullptr;
    napi_create_string_utf8(env, "zorbplayer messages", NAPI_AUTO_LENGTH, &name);
    if (napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, nullptr, Close, this, Drain,
                                        &wakeup_) != napi_ok) {
        closed_ = true;
        return;
    }
    // Pending messages must not keep the process alive.
    napi_unref_threadsafe_function(env, wakeup_);
}

void DeliveryChannel::Push(const MessageCallbackData &data)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) {
        ZLOGI("napi-->loopMessage null");
        std::free(data.obj);
        return;
    }
    bool wasEmpty = pending_.empty();
    pending_.push_back(data);
    if (wasEmpty) {
        napi_call_threadsafe_function(wakeup_, nullptr, napi_tsfn_nonblocking);
    }
}

void DeliveryChannel::Drain(napi_env env, napi_value, void *context, void *)
{
    DeliveryChannel *channel = static_cast<DeliveryChannel *>(context);
    if (env == nullptr) {
        channel->DropPending();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(channel->mutex_);
        channel->draining_.swap(channel->pending_);
    }
    for (const MessageCallbackData &data : channel->draining_) {
        Deliver(env, data);
        std::free(data.obj);
    }
    channel->draining_.clear();
}

void DeliveryChannel::Deliver(napi_env env, const MessageCallbackData &data)
{
    napi_handle_scope scope = nullptr;
    napi_open_handle_scope(env, &scope);
    napi_value listener = nullptr;
    napi_get_reference_value(data.env, data.callbackRef, &listener);
    napi_value argv[4] = {nullptr, nullptr, nullptr, nullptr};
    napi_create_int32(env, data.what, &argv[0]);
    napi_create_int32(env, data.arg1, &argv[1]);
    napi_create_int32(env, data.arg2, &argv[2]);
    size_t argc = 3;
    if (data.obj != nullptr) {
        napi_create_string_utf8(env, data.obj, NAPI_AUTO_LENGTH, &argv[3]);
        argc = 4;
    }
    // No receiver: the listener is called as a plain function.
    napi_value receiver = nullptr;
    napi_get_undefined(env, &receiver);
    napi_value result = nullptr;
    napi_call_function(env, receiver, listener, argc, argv, &result);
    // A throwing listener must not stop the messages that follow.
    bool pending = false;
    if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
        napi_value ignored = nullptr;
        napi_get_and_clear_last_exception(env, &ignored);
    }
    napi_close_handle_scope(env, scope);
}

void DeliveryChannel::Close(napi_env, void *, void *context)
{
    static_cast<DeliveryChannel *>(context)->DropPending();
}

void DeliveryChannel::DropPending()
{
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    for (const MessageCallbackData &data : pending_) {
        std::free(data.obj);
    }
    pending_.clear();
}

// Channels by environment, never destroyed: message threads may run while
// the process exits.
DeliveryChannel *ChannelOf(napi_env env)
{
    static auto *channels = new std::unordered_map<napi_env, DeliveryChannel *>();
    auto found = channels->find(env);
    if (found != channels->end()) {
        return found->second;
    }
    DeliveryChannel *channel = new DeliveryChannel(env);
    channels->emplace(env, channel);
    return channel;
}

}  // namespace

void setEnvMessage(const napi_env &env)
{
    __atomic_store_n(&envMessage_, env, __ATOMIC_RELEASE);
}

void setCallBackRefMessage(const napi_ref &ref)
{
    __atomic_store_n(&callBackRefMessage_, ref, __ATOMIC_RELEASE);
}

void zorb::RegisterMessageListener(napi_env env, napi_value listener)
{
    napi_ref ref = nullptr;
    napi_create_reference(env, listener, 1, &ref);
    setEnvMessage(env);
    setCallBackRefMessage(ref);
    // Registrations are few and a message thread may hold one at any time:
    // they are kept for the life of the process.
    registration_.store(new Registration{env, ref, ChannelOf(env)}, std::memory_order_release);
}

void post_event(void *, int what, int arg1, int arg2, char *obj)
{
    ZLOGI("napi-->post_event-->what:%d", what);
    messageCallBack(what, arg1, arg2, obj);
}

void messageCallBack(int what, int arg1, int arg2, char *obj)
{
    const Registration *registration = registration_.load(std::memory_order_acquire);
    if (registration == nullptr) {
        ZLOGI("napi-->loopMessage null");
        std::free(obj);
        return;
    }
    registration->channel->Push({registration->env, registration->listener, what, arg1, arg2, obj});
}
