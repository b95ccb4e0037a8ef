// The message loop of one engine player: log each message, map its code to
// the JS side's, and hand it to the installed callback.
#include <atomic>
#include <cstdlib>

#include "proxy/env_teardown.h"
#include "proxy/event_pump.h"
#include "proxy/message_text.h"
#include "util/log.h"

namespace {

std::atomic<MessageLoopCallback> messageLoopCallback_{nullptr};

// JS codes and the "info" kinds carried in arg1 of JS code 200.
enum JsCode {
    kJsNop = 0,
    kJsPrepared = 1,
    kJsCompleted = 2,
    kJsBufferingUpdate = 3,
    kJsSeekComplete = 4,
    kJsVideoSizeChanged = 5,
    kJsTimedText = 99,
    kJsError = 100,
    kJsInfo = 200,
    kJsAudioInterrupt = 201,
    kJsSarChanged = 10001,
};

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

JsMessage Info(int kind, int value = 0, char *text = nullptr)
{
    return Forward(kJsInfo, kind, value, text);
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
        case FFP_MSG_FLUSH: ZLOGI("FFP_MSG_FLUSH:\n"); return Forward(kJsNop, 0, 0);
        case FFP_MSG_ERROR: ZLOGI("FFP_MSG_ERROR: %d\n", a1); return Forward(kJsError, -10000, a1);
        case FFP_MSG_PREPARED: ZLOGI("FFP_MSG_PREPARED:\n"); return Forward(kJsPrepared, 0, 0);
        case FFP_MSG_COMPLETED: ZLOGI("FFP_MSG_COMPLETED:\n"); return Forward(kJsCompleted, 0, 0);
        case FFP_MSG_VIDEO_SIZE_CHANGED:
            ZLOGI("FFP_MSG_VIDEO_SIZE_CHANGED: %d, %d\n", a1, a2);
            return Forward(kJsVideoSizeChanged, a1, a2);
        case FFP_MSG_SAR_CHANGED:
            ZLOGI("FFP_MSG_SAR_CHANGED: %d, %d\n", a1, a2);
            return Forward(kJsSarChanged, a1, a2);
        case FFP_MSG_VIDEO_RENDERING_START: ZLOGI("FFP_MSG_VIDEO_RENDERING_START:\n"); return Info(3);
        case FFP_MSG_AUDIO_RENDERING_START: ZLOGI("FFP_MSG_AUDIO_RENDERING_START:\n"); return Info(10002);
        case FFP_MSG_VIDEO_ROTATION_CHANGED:
            ZLOGI("FFP_MSG_VIDEO_ROTATION_CHANGED: %d\n", a1);
            return Info(10001, a1);
        case FFP_MSG_AUDIO_DECODED_START: ZLOGI("FFP_MSG_AUDIO_DECODED_START:\n"); return Info(10003);
        case FFP_MSG_VIDEO_DECODED_START: ZLOGI("FFP_MSG_VIDEO_DECODED_START:\n"); return Info(10004);
        case FFP_MSG_OPEN_INPUT: ZLOGI("FFP_MSG_OPEN_INPUT:\n"); return Info(10005);
        case FFP_MSG_FIND_STREAM_INFO: ZLOGI("FFP_MSG_FIND_STREAM_INFO:\n"); return Info(10006);
        case FFP_MSG_COMPONENT_OPEN: ZLOGI("FFP_MSG_COMPONENT_OPEN:\n"); return Info(10007);
        case FFP_MSG_FRAMECHASING_START: ZLOGI("FFP_MSG_FRAMECHASING_START:\n"); return Info(10010);
        case FFP_MSG_FRAMECHASING_END: ZLOGI("FFP_MSG_FRAMECHASING_END:\n"); return Info(10011);
        case FFP_MSG_MEDIA_CHANGE_START: ZLOGI("FFP_MSG_MEDIA_CHANGE_START:\n"); return Info(10012);
        case FFP_MSG_MEDIA_CHANGE_END: ZLOGI("FFP_MSG_MEDIA_CHANGE_END:\n"); return Info(10013);
        case FFP_MSG_EXT_SEI_NALU:
            ZLOGI("FFP_MSG_EXT_SEI_NALU:\n");
            return Info(422, 0, zorb::CleanSeiText(static_cast<const unsigned char *>(msg.obj), a2));
        case FFP_MSG_VARIANT_CHANGED:
        case FFP_MSG_RESERVED_426:
        case FFP_MSG_RESERVED_427: return Forward(msg.what, a1, a2);
        case FFP_MSG_METADATA_TEXT: return Info(428, 0, PayloadText(msg));
        case FFP_MSG_AUDIO_INTERRUPT:
            ZLOGI("FFP_MSG_AUDIO_INTERRUPT:\n");
            return Forward(kJsAudioInterrupt, a1, a2);
        case FFP_MSG_BUFFERING_START: ZLOGI("FFP_MSG_BUFFERING_START:\n"); return Info(701, a1);
        case FFP_MSG_BUFFERING_END: ZLOGI("FFP_MSG_BUFFERING_END:\n"); return Info(702, a1);
        case FFP_MSG_BUFFERING_UPDATE: return Forward(kJsBufferingUpdate, a1, a2);
        case FFP_MSG_BUFFERING_BYTES_UPDATE:
        case FFP_MSG_BUFFERING_TIME_UPDATE:
        case FFP_MSG_PLAYBACK_STATE_CHANGED: return kConsumed;
        case FFP_MSG_SEEK_COMPLETE: ZLOGI("FFP_MSG_SEEK_COMPLETE:\n"); return Forward(kJsSeekComplete, 0, 0);
        case FFP_MSG_TIMED_TEXT: return Forward(kJsTimedText, 0, 0, PayloadText(msg));
        case FFP_MSG_ACCURATE_SEEK_COMPLETE:
            ZLOGI("FFP_MSG_ACCURATE_SEEK_COMPLETE:\n");
            return Info(10100, a1);
        default: ZLOGI("unknown FFP_MSG_xxx(%d)\n", msg.what); return kConsumed;
    }
}

void Dispatch(void *weakThiz, const ZorbMessage &msg)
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
    callback(weakThiz, js.what, js.arg1, js.arg2, js.text);
}

}  // namespace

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
    ZorbMessage msg = {};
    while (ijkmp_get_msg(mp, &msg, 1) > 0) {
        Dispatch(weakThiz, msg);
        if (msg.obj != nullptr) {
            msg.free_l(msg.obj);
        }
        msg.obj = nullptr;
    }
    const void *player = mp;
    ijkmp_dec_ref_p(&mp);
    // Last: an environment's teardown waits for this before the module may go.
    zorb::MessageLoopEnded(player);
    return 0;
}
