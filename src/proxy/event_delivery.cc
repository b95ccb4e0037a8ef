// Hand-over of messages from message threads to the JS thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "proxy/event_pump.h"
#include "util/log.h"

napi_env envMessage_ = nullptr;
napi_ref callBackRefMessage_ = nullptr;

namespace {

struct MessageCallbackData {
    napi_env env;
    napi_ref callbackRef;
    LoopPlayerId playerId;  // the listener's receiver; null: undefined
    int32_t what;
    int32_t arg1;
    int32_t arg2;
    char *obj;  // owned
};

// A run of queued messages. A backlog grows by whole segments, so that it
// never moves what it holds, and emptied segments go back to the pushers.
struct Segment {
    static constexpr size_t kCapacity = 1024;
    std::array<MessageCallbackData, kCapacity> messages;
    size_t count = 0;
};

using Segments = std::vector<std::unique_ptr<Segment>>;

// Segments kept for reuse once a backlog is delivered; beyond them a flood's
// memory is given back.
constexpr size_t kSpareSegments = 16;

// The messages waiting for one JS environment, handed over with an async
// handle: message threads push by value and wake the loop only when the
// queue was empty; the JS thread takes the whole queue in one swap and, after
// delivering it, takes what came in meanwhile, up to a budget per wake-up.
// Created on the environment's JS thread at its first registration. Its
// handle is closed while the environment is torn down, before the module may
// be unloaded; the object itself is kept for the life of the process
// (message threads may still hold it after the environment is gone; it then
// drops what they push).
class DeliveryChannel {
public:
    explicit DeliveryChannel(napi_env env);

    // Message thread. Takes ownership of the record's text.
    void Push(MessageCallbackData data);

private:
    static void Drain(uv_async_t *handle);
    static void Close(napi_async_cleanup_hook_handle hook, void *context);
    static void Closed(uv_handle_t *handle);
    // JS thread: moves the waiting messages to draining_; returns how many.
    size_t TakePending();
    // JS thread: calls the listener for each message in draining_.
    void DeliverTaken();
    // JS thread: gives the delivered segments back for reuse.
    void RecycleTaken();
    // JS thread: wakes the loop again if messages are still waiting.
    void WakeIfPending();
    // The listener a record names, or null when it names none.
    static napi_value ListenerOf(napi_env env, napi_ref ref);
    static void Deliver(napi_env env, napi_value listener, napi_value receiver, const MessageCallbackData &data);
    static napi_value ReceiverOf(napi_env env, const LoopPlayerId &playerId, napi_value undefined);

    std::mutex mutex_;
    Segments pending_;
    Segments spare_;
    Segments draining_;  // JS thread only
    uv_async_t *wakeup_ = nullptr;
    napi_env env_;
    napi_async_context asyncContext_ = nullptr;
    napi_async_cleanup_hook_handle cleanupHook_ = nullptr;  // JS thread only
    bool closed_ = false;
};

void ForgetChannel(napi_env env);

// One registration of a listener; immutable once published.
struct Registration {
    napi_env env;
    napi_ref listener;
    DeliveryChannel *channel;
};

std::atomic<const Registration *> registration_{nullptr};

DeliveryChannel::DeliveryChannel(napi_env env) : env_(env)
{
    uv_loop_t *loop = nullptr;
    napi_value name = nullptr;
    napi_create_string_utf8(env, "zorbplayer messages", NAPI_AUTO_LENGTH, &name);
    if (napi_get_uv_event_loop(env, &loop) != napi_ok || loop == nullptr ||
        napi_async_init(env, nullptr, name, &asyncContext_) != napi_ok) {
        closed_ = true;
        return;
    }
    wakeup_ = new uv_async_t;
    wakeup_->data = this;
    uv_async_init(loop, wakeup_, Drain);
    // Messages in flight must not keep the process alive.
    uv_unref(reinterpret_cast<uv_handle_t *>(wakeup_));
    // An asynchronous hook: the environment's teardown waits for the handle
    // to be closed, so the close callback runs while the module is loaded.
    napi_add_async_cleanup_hook(env, Close, this, &cleanupHook_);
}

void DeliveryChannel::Push(MessageCallbackData data)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) {
        ZLOGI("napi-->loopMessage null");
        std::free(data.obj);
        return;
    }
    bool wasEmpty = pending_.empty();
    if (wasEmpty || pending_.back()->count == Segment::kCapacity) {
        if (spare_.empty()) {
            pending_.push_back(std::make_unique<Segment>());
        } else {
            pending_.push_back(std::move(spare_.back()));
            spare_.pop_back();
        }
    }
    Segment &tail = *pending_.back();
    tail.messages[tail.count++] = std::move(data);
    if (wasEmpty) {
        uv_async_send(wakeup_);
    }
}

// A flood would otherwise keep the JS thread here, away from the loop's other
// handles; any budget of thousands keeps the wake-ups rare.
constexpr size_t kMessagesPerWakeup = 16384;

void DeliveryChannel::Drain(uv_async_t *handle)
{
    DeliveryChannel *channel = static_cast<DeliveryChannel *>(handle->data);
    // Each wake-up of the JS thread costs far more than a message; messages
    // pushed while a batch is delivered are taken here rather than after a
    // wake-up of their own.
    size_t delivered = 0;
    while (delivered < kMessagesPerWakeup) {
        size_t taken = channel->TakePending();
        if (taken == 0) {
            return;
        }
        channel->DeliverTaken();
        delivered += taken;
    }
    channel->WakeIfPending();
}

size_t DeliveryChannel::TakePending()
{
    std::lock_guard<std::mutex> lock(mutex_);
    draining_.swap(pending_);
    size_t taken = 0;
    for (const std::unique_ptr<Segment> &segment : draining_) {
        taken += segment->count;
    }
    return taken;
}

void DeliveryChannel::DeliverTaken()
{
    napi_handle_scope handles = nullptr;
    napi_open_handle_scope(env_, &handles);
    // A callback scope, so that what the listener queues (promise reactions,
    // next-tick callbacks) runs after the batch as after any JS callback.
    napi_value resource = nullptr;
    napi_create_object(env_, &resource);
    napi_callback_scope scope = nullptr;
    napi_open_callback_scope(env_, resource, asyncContext_, &scope);
    napi_value undefined = nullptr;
    napi_get_undefined(env_, &undefined);
    napi_ref listenerRef = nullptr;
    napi_value listener = nullptr;
    // Runs of one player's messages share one receiver string.
    const std::string *receiverId = nullptr;
    napi_value receiver = undefined;
    for (const std::unique_ptr<Segment> &segment : draining_) {
        for (size_t i = 0; i < segment->count; ++i) {
            MessageCallbackData &data = segment->messages[i];
            if (data.callbackRef != listenerRef) {
                listenerRef = data.callbackRef;
                listener = ListenerOf(env_, listenerRef);
            }
            if (listener != nullptr) {
                if (data.playerId.get() != receiverId) {
                    receiverId = data.playerId.get();
                    receiver = ReceiverOf(env_, data.playerId, undefined);
                }
                Deliver(env_, listener, receiver, data);
            }
            std::free(data.obj);
            data.playerId.reset();
        }
    }
    napi_close_callback_scope(env_, scope);
    napi_close_handle_scope(env_, handles);
    RecycleTaken();
}

void DeliveryChannel::RecycleTaken()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (!draining_.empty() && spare_.size() < kSpareSegments) {
            draining_.back()->count = 0;
            spare_.push_back(std::move(draining_.back()));
            draining_.pop_back();
        }
    }
    draining_.clear();
}

// Message threads wake the loop only when they find the queue empty, so a
// drain that stops at its budget has to wake it for what is left.
void DeliveryChannel::WakeIfPending()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!closed_ && !pending_.empty()) {
        uv_async_send(wakeup_);
    }
}

// A failed lookup leaves its out-value alone: the listener of an earlier
// record must not stand in for this one.
napi_value DeliveryChannel::ListenerOf(napi_env env, napi_ref ref)
{
    napi_value listener = nullptr;
    if (ref == nullptr || napi_get_reference_value(env, ref, &listener) != napi_ok) {
        return nullptr;
    }
    return listener;
}

napi_value DeliveryChannel::ReceiverOf(napi_env env, const LoopPlayerId &playerId, napi_value undefined)
{
    napi_value receiver = nullptr;
    if (playerId == nullptr ||
        napi_create_string_utf8(env, playerId->data(), playerId->size(), &receiver) != napi_ok) {
        return undefined;
    }
    return receiver;
}

void DeliveryChannel::Deliver(napi_env env, napi_value listener, napi_value receiver,
                              const MessageCallbackData &data)
{
    napi_handle_scope scope = nullptr;
    napi_open_handle_scope(env, &scope);
    napi_value argv[4] = {nullptr, nullptr, nullptr, nullptr};
    napi_create_int32(env, data.what, &argv[0]);
    napi_create_int32(env, data.arg1, &argv[1]);
    napi_create_int32(env, data.arg2, &argv[2]);
    size_t argc = 3;
    if (data.obj != nullptr) {
        napi_create_string_utf8(env, data.obj, NAPI_AUTO_LENGTH, &argv[3]);
        argc = 4;
    }
    napi_value result = nullptr;
    if (napi_call_function(env, receiver, listener, argc, argv, &result) == napi_pending_exception) {
        // A throwing listener must not stop the messages that follow.
        napi_value ignored = nullptr;
        napi_get_and_clear_last_exception(env, &ignored);
    }
    napi_close_handle_scope(env, scope);
}

// The environment is going away: nothing may reach its listener any more.
void DeliveryChannel::Close(napi_async_cleanup_hook_handle, void *context)
{
    DeliveryChannel *channel = static_cast<DeliveryChannel *>(context);
    // A later environment may be given the same address.
    ForgetChannel(channel->env_);
    {
        std::lock_guard<std::mutex> lock(channel->mutex_);
        channel->closed_ = true;
        for (const std::unique_ptr<Segment> &segment : channel->pending_) {
            for (size_t i = 0; i < segment->count; ++i) {
                std::free(segment->messages[i].obj);
            }
        }
        channel->pending_.clear();
        channel->spare_.clear();
    }
    napi_async_destroy(channel->env_, channel->asyncContext_);
    uv_close(reinterpret_cast<uv_handle_t *>(channel->wakeup_), Closed);
}

void DeliveryChannel::Closed(uv_handle_t *handle)
{
    DeliveryChannel *channel = static_cast<DeliveryChannel *>(handle->data);
    delete reinterpret_cast<uv_async_t *>(handle);
    channel->wakeup_ = nullptr;
    napi_remove_async_cleanup_hook(channel->cleanupHook_);
}

// Channels by live environment; a channel leaves the map when its
// environment is torn down but is never destroyed: message threads may run
// while the process exits. Worker threads have JS environments of their own
// and may register at the same time as the main thread.
std::mutex channelsMutex;

std::unordered_map<napi_env, DeliveryChannel *> &Channels()
{
    static auto *channels = new std::unordered_map<napi_env, DeliveryChannel *>();
    return *channels;
}

DeliveryChannel *ChannelOf(napi_env env)
{
    std::lock_guard<std::mutex> lock(channelsMutex);
    auto found = Channels().find(env);
    if (found != Channels().end()) {
        return found->second;
    }
    DeliveryChannel *channel = new DeliveryChannel(env);
    Channels().emplace(env, channel);
    return channel;
}

void ForgetChannel(napi_env env)
{
    std::lock_guard<std::mutex> lock(channelsMutex);
    Channels().erase(env);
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
    // Anything but a function unregisters: messages from now on reach nobody.
    napi_valuetype type = napi_undefined;
    napi_ref ref = nullptr;
    if (napi_typeof(env, listener, &type) == napi_ok && type == napi_function) {
        napi_create_reference(env, listener, 1, &ref);
    }
    setEnvMessage(env);
    setCallBackRefMessage(ref);
    // Registrations are few and a message thread may hold one at any time:
    // they are kept for the life of the process.
    registration_.store(new Registration{env, ref, ChannelOf(env)}, std::memory_order_release);
}

void post_event(void *, const LoopPlayerId &playerId, int what, int arg1, int arg2, char *obj)
{
    ZLOGI("napi-->post_event-->what:%d", what);
    messageCallBack(playerId, what, arg1, arg2, obj);
}

void messageCallBack(const LoopPlayerId &playerId, int what, int arg1, int arg2, char *obj)
{
    const Registration *registration = registration_.load(std::memory_order_acquire);
    if (registration == nullptr || registration->listener == nullptr) {
        ZLOGI("napi-->loopMessage null");
        std::free(obj);
        return;
    }
    registration->channel->Push({registration->env, registration->listener, playerId, what, arg1, arg2, obj});
}
