// The message loop of one engine player: log each message, map its code to
// the JS side's, and hand it to the installed callback.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "proxy/env_teardown.h"
#include "proxy/event_pump.h"
#include "proxy/message_codes.h"
#include "proxy/message_text.h"
#include "util/log.h"

namespace {

std::atomic<MessageLoopCallback> messageLoopCallback_{nullptr};

// The registry id of each engine player whose loop runs. A loop starts on its
// thread inside the engine's create call, before the id can be told, so it
// looks its id up here until it finds it; the entry goes when the loop ends,
// before the loop drops its reference on the player, so a later player at the
// same address never meets it.
// Never destroyed: loops may still look here while an exiting process runs
// the destructors of statics.
std::unordered_map<const ZorbMediaPlayer *, LoopPlayerId> &LoopIds()
{
    static auto *ids = new std::unordered_map<const ZorbMediaPlayer *, LoopPlayerId>();
    return *ids;
}
std::mutex loopIdsMutex_;

LoopPlayerId LoopIdOf(const ZorbMediaPlayer *mp)
{
    std::lock_guard<std::mutex> lock(loopIdsMutex_);
    auto found = LoopIds().find(mp);
    return found == LoopIds().end() ? nullptr : found->second;
}

void ForgetLoopId(const ZorbMediaPlayer *mp)
{
    std::lock_guard<std::mutex> lock(loopIdsMutex_);
    LoopIds().erase(mp);
}

namespace Message = zorb::js::Message;
namespace Info = zorb::js::Info;

struct JsMessage {
    bool forward;
    int what;
    int arg1;
    int arg2;
    char *text;  // owned; handed on with the message
};

JsMessage Forward(int what, int arg1, int arg2, char *text = nullptr)
{
    return {true, what, arg1, arg2, text};
}

JsMessage InfoMessage(int kind, int value = 0, char *text = nullptr)
{
    return Forward(Message::INFO, kind, value, text);
}

const JsMessage kConsumed = {false, 0, 0, 0, nullptr};

char *PayloadText(const ZorbMessage &msg)
{
    return msg.obj != nullptr ? zorb::RepairUtf8(static_cast<const char *>(msg.obj)) : nullptr;
}

// Logs the message's line and gives what reaches JS.
JsMessage Translate(const ZorbMessage &msg)
{
    const int a1 = msg.arg1;
    const int a2 = msg.arg2;
    switch (msg.what) {
        case FFP_MSG_FLUSH: ZLOGI("FFP_MSG_FLUSH:\n"); return Forward(Message::FLUSH, 0, 0);
        case FFP_MSG_ERROR: ZLOGI("FFP_MSG_ERROR: %d\n", a1); return Forward(Message::ERROR, zorb::js::ErrorCode::UNKNOWN, a1);
        case FFP_MSG_PREPARED: ZLOGI("FFP_MSG_PREPARED:\n"); return Forward(Message::PREPARED, 0, 0);
        case FFP_MSG_COMPLETED: ZLOGI("FFP_MSG_COMPLETED:\n"); return Forward(Message::COMPLETED, 0, 0);
        case FFP_MSG_VIDEO_SIZE_CHANGED:
            ZLOGI("FFP_MSG_VIDEO_SIZE_CHANGED: %d, %d\n", a1, a2);
            return Forward(Message::VIDEO_SIZE_CHANGED, a1, a2);
        case FFP_MSG_SAR_CHANGED:
            ZLOGI("FFP_MSG_SAR_CHANGED: %d, %d\n", a1, a2);
            return Forward(Message::VIDEO_SAR_CHANGED, a1, a2);
        case FFP_MSG_VIDEO_RENDERING_START: ZLOGI("FFP_MSG_VIDEO_RENDERING_START:\n"); return InfoMessage(Info::VIDEO_RENDERING_START);
        case FFP_MSG_AUDIO_RENDERING_START: ZLOGI("FFP_MSG_AUDIO_RENDERING_START:\n"); return InfoMessage(Info::AUDIO_RENDERING_START);
        case FFP_MSG_VIDEO_ROTATION_CHANGED:
            ZLOGI("FFP_MSG_VIDEO_ROTATION_CHANGED: %d\n", a1);
            return InfoMessage(Info::VIDEO_ROTATION_CHANGED, a1);
        case FFP_MSG_AUDIO_DECODED_START: ZLOGI("FFP_MSG_AUDIO_DECODED_START:\n"); return InfoMessage(Info::AUDIO_DECODED_START);
        case FFP_MSG_VIDEO_DECODED_START: ZLOGI("FFP_MSG_VIDEO_DECODED_START:\n"); return InfoMessage(Info::VIDEO_DECODED_START);
        case FFP_MSG_OPEN_INPUT: ZLOGI("FFP_MSG_OPEN_INPUT:\n"); return InfoMessage(Info::OPEN_INPUT);
        case FFP_MSG_FIND_STREAM_INFO: ZLOGI("FFP_MSG_FIND_STREAM_INFO:\n"); return InfoMessage(Info::FIND_STREAM_INFO);
        case FFP_MSG_COMPONENT_OPEN: ZLOGI("FFP_MSG_COMPONENT_OPEN:\n"); return InfoMessage(Info::COMPONENT_OPEN);
        case FFP_MSG_FRAMECHASING_START: ZLOGI("FFP_MSG_FRAMECHASING_START:\n"); return InfoMessage(Info::FRAMECHASING_START);
        case FFP_MSG_FRAMECHASING_END: ZLOGI("FFP_MSG_FRAMECHASING_END:\n"); return InfoMessage(Info::FRAMECHASING_END);
        case FFP_MSG_MEDIA_CHANGE_START: ZLOGI("FFP_MSG_MEDIA_CHANGE_START:\n"); return InfoMessage(Info::MEDIA_CHANGE_START);
        case FFP_MSG_MEDIA_CHANGE_END: ZLOGI("FFP_MSG_MEDIA_CHANGE_END:\n"); return InfoMessage(Info::MEDIA_CHANGE_END);
        case FFP_MSG_EXT_SEI_NALU:
            ZLOGI("FFP_MSG_EXT_SEI_NALU:\n");
            return InfoMessage(Info::SEI, 0, zorb::CleanSeiText(static_cast<const unsigned char *>(msg.obj), a2));
        case FFP_MSG_VARIANT_CHANGED:
        case FFP_MSG_RESERVED_426:
        case FFP_MSG_RESERVED_427: return Forward(msg.what, a1, a2);
        case FFP_MSG_METADATA_TEXT: return InfoMessage(Info::STREAM_METADATA, 0, PayloadText(msg));
        case FFP_MSG_LIVE_WINDOW_JUMP:
            ZLOGI("FFP_MSG_LIVE_WINDOW_JUMP: %d\n", a1);
            return InfoMessage(Info::LIVE_WINDOW_JUMP, a1);
        case FFP_MSG_AUDIO_INTERRUPT:
            ZLOGI("FFP_MSG_AUDIO_INTERRUPT:\n");
            return Forward(Message::AUDIO_INTERRUPT, a1, a2);
        case FFP_MSG_BUFFERING_START: ZLOGI("FFP_MSG_BUFFERING_START:\n"); return InfoMessage(Info::BUFFERING_START, a1);
        case FFP_MSG_BUFFERING_END: ZLOGI("FFP_MSG_BUFFERING_END:\n"); return InfoMessage(Info::BUFFERING_END, a1);
        case FFP_MSG_BUFFERING_UPDATE: return Forward(Message::BUFFERING_UPDATE, a1, a2);
        case FFP_MSG_BUFFERING_BYTES_UPDATE:
        case FFP_MSG_BUFFERING_TIME_UPDATE:
        case FFP_MSG_PLAYBACK_STATE_CHANGED: return kConsumed;
        case FFP_MSG_SEEK_COMPLETE: ZLOGI("FFP_MSG_SEEK_COMPLETE:\n"); return Forward(Message::SEEK_COMPLETE, 0, 0);
        case FFP_MSG_TIMED_TEXT: return Forward(Message::TIMED_TEXT, 0, 0, PayloadText(msg));
        case FFP_MSG_ACCURATE_SEEK_COMPLETE:
            ZLOGI("FFP_MSG_ACCURATE_SEEK_COMPLETE:\n");
            return InfoMessage(Info::ACCURATE_SEEK_COMPLETE, a1);
        default: ZLOGI("unknown FFP_MSG_xxx(%d)\n", msg.what); return kConsumed;
    }
}

void Dispatch(void *weakThiz, const LoopPlayerId &playerId, const ZorbMessage &msg)
{
    JsMessage js = Translate(msg);
    if (!js.forward) {
        return;
    }
    MessageLoopCallback callback = messageLoopCallback_.load(std::memory_order_acquire);
    if (callback == nullptr) {
        // No listener yet: nobody to tell.
        std::free(js.text);
        return;
    }
    callback(weakThiz, playerId, js.what, js.arg1, js.arg2, js.text);
}

}  // namespace

void zorb::NameMessageLoop(const ZorbMediaPlayer *mp, const std::string &id)
{
    std::lock_guard<std::mutex> lock(loopIdsMutex_);
    LoopIds()[mp] = std::make_shared<const std::string>(id);
}

void ZorbPlayerNapiProxy::message_loop_callback(MessageLoopCallback callback)
{
    messageLoopCallback_.store(callback, std::memory_order_release);
}

int message_loop(void *arg)
{
    ZorbMediaPlayer *mp = static_cast<ZorbMediaPlayer *>(arg);
    ZLOGI("napi_proxy-->message_loop");
    ZLOGI("napi_proxy-->message_loop_n");
    void *weakThiz = ijkmp_get_weak_thiz(mp);
    LoopPlayerId playerId;
    ZorbMessage msg = {};
    while (ijkmp_get_msg(mp, &msg, 1) > 0) {
        if (playerId == nullptr) {
            playerId = LoopIdOf(mp);
        }
        Dispatch(weakThiz, playerId, msg);
        if (msg.obj != nullptr) {
            msg.free_l(msg.obj);
        }
        msg.obj = nullptr;
    }
    ForgetLoopId(mp);
    const void *player = mp;
    ijkmp_dec_ref_p(&mp);
    // Last: an environment's teardown waits for this before the module may go.
    zorb::MessageLoopEnded(player);
    return 0;
}
