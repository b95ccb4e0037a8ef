/*
 * ZorbPlayerNapi: the binding object of one player id, and the class whose
 * static members are the JS entry points of both modules.
 *
 * One binding object per player id, created on first use by getInstance()
 * and never destroyed: the registry keeps it for the life of the process, and
 * releasing a player only ends its engine player. The registry is guarded by
 * a mutex because the worker of "_stopRecord" looks players up off the JS
 * thread; everything else here runs on the JS thread (which is also the UI
 * thread that calls the surface callbacks).
 */
#ifndef ZORB_NAPI_ZORB_PLAYER_NAPI_H
#define ZORB_NAPI_ZORB_PLAYER_NAPI_H

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "ace/xcomponent/native_interface_xcomponent.h"
#include "napi/native_api.h"

class ZorbPlayerNapiProxy;

class ZorbPlayerNapi {
public:
    explicit ZorbPlayerNapi(std::string &id);

    // The binding object of `id`, created when the id has none; never null.
    // Safe on any thread.
    static ZorbPlayerNapi *getInstance(std::string &id);

    // The player id an empty first argument stands for: the id remembered on
    // an XComponent's exports object when the functions were exported onto
    // it; for any other object, the id of the most recent init once a surface
    // has been destroyed, else the id of the XComponent the object carries,
    // else "".
    static std::string getXComponentId(napi_env env, napi_callback_info info);

    // The binding object whose functions were exported onto `object`, or null.
    // Safe on any thread that may use `env`.
    static ZorbPlayerNapi *exportedOnto(napi_env env, napi_value object);

    OH_NativeXComponent *getXComponent(std::string &id);
    void *getNativeWindow(std::string &id);

    // Surface binding (video module). Export publishes the functions on an
    // XComponent's exports object and wraps the object with this binding
    // object, which is how the object remembers its player id.
    napi_value Export(napi_env env, napi_value exports);
    void setNativeXComponent(OH_NativeXComponent *component);
    OH_NativeXComponent_Callback *getNXComponentCallback();
    void setXComponentAndNativeWindow(std::string &id, OH_NativeXComponent *component, void *window);
    void forgetNativeWindow(std::string &id);
    void onSurfaceCreated(OH_NativeXComponent *component, void *window);
    void onSurfaceChanged(OH_NativeXComponent *component, void *window);
    void onSurfaceDestroyed(OH_NativeXComponent *component, void *window);
    void dispatchTouchEvent(OH_NativeXComponent *component, void *window);

    // The constructor of the audio module's class "newZorbPlayerAudio".
    static napi_value JsConstructor(napi_env env, napi_callback_info info);

    // JS entry points, each published under its name with a leading "_".
    static napi_value setDataSource(napi_env env, napi_callback_info info);
    static napi_value setDataSourceFd(napi_env env, napi_callback_info info);
    static napi_value setDecryptTokenForHLS(napi_env env, napi_callback_info info);
    static napi_value setLocalDecryptKeyForHLS(napi_env env, napi_callback_info info);
    static napi_value setOption(napi_env env, napi_callback_info info);
    static napi_value setOptionLong(napi_env env, napi_callback_info info);
    static napi_value prepareAsync(napi_env env, napi_callback_info info);
    static napi_value start(napi_env env, napi_callback_info info);
    static napi_value stop(napi_env env, napi_callback_info info);
    static napi_value pause(napi_env env, napi_callback_info info);
    static napi_value reset(napi_env env, napi_callback_info info);
    static napi_value release(napi_env env, napi_callback_info info);
    static napi_value seekTo(napi_env env, napi_callback_info info);
    static napi_value isPlaying(napi_env env, napi_callback_info info);
    static napi_value setMessageListener(napi_env env, napi_callback_info info);
    static napi_value getDuration(napi_env env, napi_callback_info info);
    static napi_value getCurrentPosition(napi_env env, napi_callback_info info);
    static napi_value setPropertyFloat(napi_env env, napi_callback_info info);
    static napi_value getPropertyFloat(napi_env env, napi_callback_info info);
    static napi_value setPropertyLong(napi_env env, napi_callback_info info);
    static napi_value getPropertyLong(napi_env env, napi_callback_info info);
    static napi_value getAudioSessionId(napi_env env, napi_callback_info info);
    static napi_value setVolume(napi_env env, napi_callback_info info);
    static napi_value setLoopCount(napi_env env, napi_callback_info info);
    static napi_value getLoopCount(napi_env env, napi_callback_info info);
    static napi_value getVideoCodecInfo(napi_env env, napi_callback_info info);
    static napi_value getAudioCodecInfo(napi_env env, napi_callback_info info);
    static napi_value setStreamSelected(napi_env env, napi_callback_info info);
    static napi_value getMediaMeta(napi_env env, napi_callback_info info);
    static napi_value nativeOpenlog(napi_env env, napi_callback_info info);
    static napi_value native_init(napi_env env, napi_callback_info info);
    static napi_value native_init_audio(napi_env env, napi_callback_info info);
    static napi_value native_setup(napi_env env, napi_callback_info info);
    static napi_value native_setup_audio(napi_env env, napi_callback_info info);
    static napi_value startRecord(napi_env env, napi_callback_info info);
    static napi_value stopRecord(napi_env env, napi_callback_info info);
    static napi_value isRecord(napi_env env, napi_callback_info info);
    static napi_value addExtSubtitleUrl(napi_env env, napi_callback_info info);
    static napi_value startSrkit(napi_env env, napi_callback_info info);
    static napi_value stopSrkit(napi_env env, napi_callback_info info);
    static napi_value getMediaItems(napi_env env, napi_callback_info info);
    static napi_value getCurrentMediaIndex(napi_env env, napi_callback_info info);
    static napi_value setMediaItemIndex(napi_env env, napi_callback_info info);
    static napi_value getVariantInfo(napi_env env, napi_callback_info info);
    static napi_value getCurrentVariantIndex(napi_env env, napi_callback_info info);
    static napi_value selectVariantByIndex(napi_env env, napi_callback_info info);
    static napi_value setMediaItems(napi_env env, napi_callback_info info);

    ZorbPlayerNapiProxy *proxy_;
    std::unordered_map<std::string, OH_NativeXComponent *> xcomponents_;
    std::unordered_map<std::string, void *> nativeWindows_;
    OH_NativeXComponent *nativeXComponent_;
    std::string id_;
    uint64_t width_;
    uint64_t height_;
    OH_NativeXComponent_TouchEvent touchEvent_;

    static std::unordered_map<std::string, ZorbPlayerNapi *> zorbPlayerNapi_;
    static std::mutex zorbPlayerNapiMutex_;
    static bool gIsVideo;
    static OH_NativeXComponent_Callback callback_;
};

// The id given to the most recent "_native_init" or "_native_init_audio".
extern std::string xcomponentId_;
void setXComponentId(std::string &id);

// True from any surface's destruction until any surface is created.
extern bool destroyResource;

#endif
