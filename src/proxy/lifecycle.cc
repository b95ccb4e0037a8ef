/*
 * Creates the engine player kept in the registry under id_, and later sets it up, detaches its
 * surface or ends it. The creating methods share create_engine_player; the others look the player
 * up by id_ and log or skip when there is none. Each holds a PlayerRef during its engine calls, so
 * the player outlives them even if its registry entry goes meanwhile.
 */
#include "proxy/env_teardown.h"
#include "proxy/event_pump.h"
#include "proxy/player_ref.h"
#include "proxy/zorb_player_napi_proxy.h"
#include "util/log.h"

ZorbMediaPlayer *ZorbPlayerNapiProxy::create_engine_player(napi_env env, const char *method)
{
    if (!globalInited_) {
        ijkmp_global_init();
        globalInited_ = true;
    }
    ZorbMediaPlayer *mp = ijkmp_android_create(message_loop);
    if (mp == nullptr) {
        ZLOGE("napi_proxy-->%s create failed", method);
        return nullptr;
    }
    // Must precede the loop's end: a count added after MessageLoopEnded ran would never drop, and
    // env's teardown would wait forever.
    zorb::ExpectMessageLoop(mp, env);
    zorb::WatchEnvironment(env);
    zorb::NameMessageLoop(mp, id_);
    // Comes last because from here on a lookup by id can find the player and shut it down.
    set_media_player(id_, mp, env);
    return mp;
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_native_init(napi_env env, void *xcomponent, void *window)
{
    PlayerRef mp(create_engine_player(env, "ZorbMediaPlayer_native_init"));
    if (!mp) {
        return;
    }
    ijkmp_android_set_surface(mp.get(), window);
    ijkmp_set_weak_thiz(mp.get(), xcomponent);
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_native_init_audio(napi_env env, void *xcomponent)
{
    ZLOGI("napi_proxy-->ZorbMediaPlayer_native_init_audio");
    PlayerRef mp(create_engine_player(env, "ZorbMediaPlayer_native_init_audio"));
    if (!mp) {
        return;
    }
    ijkmp_set_weak_thiz(mp.get(), xcomponent);
}

// Creates nothing: the player and the pointer passed on here come from an earlier init call.
void ZorbPlayerNapiProxy::ZorbMediaPlayer_native_setup()
{
    ZLOGI("napi_proxy-->ZorbMediaPlayer_native_setup");
    PlayerRef mp(get_media_player(id_));
    if (!mp) {
        ZLOGE("napi_proxy-->ZorbMediaPlayer_native_setup mp NULL");
        return;
    }
    ijkmp_set_inject_opaque(mp.get(), ijkmp_get_weak_thiz(mp.get()));
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_native_setup_audio(napi_env env)
{
    PlayerRef mp(create_engine_player(env, "ZorbMediaPlayer_native_setup_audio"));
    if (!mp) {
        return;
    }
    ijkmp_set_inject_opaque(mp.get(), ijkmp_get_weak_thiz(mp.get()));
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_release()
{
    PlayerRef mp(get_media_player(id_));
    if (!mp) {
        ZLOGE("napi_proxy-->ZorbMediaPlayer_release mp NULL");
        return;
    }
    // The loop may still be running after this; its count stays until MessageLoopEnded, so
    // teardown waits for released players too.
    ijkmp_shutdown(mp.get());
    set_media_player(id_, nullptr);
    delete_media_player(id_);
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_reset()
{
    PlayerRef mp(get_media_player(id_));
    if (!mp) {
        ZLOGE("napi_proxy-->ZorbMediaPlayer_reset mp NULL");
        return;
    }
    ijkmp_android_set_surface(mp.get(), nullptr);
    ijkmp_set_weak_thiz(mp.get(), nullptr);
    // Leaves id_ without a player, so a new one must be created before further use.
    ZorbMediaPlayer_release();
    ZLOGI("napi_proxy-->ZorbMediaPlayer_reset");
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_surface_destroyed()
{
    {
        // The block drops this reference before the entry is deleted.
        PlayerRef mp(get_media_player(id_));
        if (mp) {
            ijkmp_android_set_surface(mp.get(), nullptr);
        }
    }
    delete_media_player(id_);
}
