/*
 * ZorbPlayerNapiProxy: the engine adapter of one player id.
 *
 * Engine players live in one registry per module, keyed by player id. The
 * registry holds one reference on each player; every adapter call takes its
 * own reference at the lookup and drops it after its single engine call, so
 * a player is never freed under a running call. The registry is guarded by
 * one lock, held across each lookup with its reference, each insertion and
 * each erasure, and across no engine call but the position read (which
 * never waits for long, and is polled too often to pay for a reference of
 * its own): the "_stopRecord" worker looks players up off the JS thread. Every other method runs on the JS thread.
 *
 * Each registered player is owned by the JS environment whose call created
 * it: when that environment is torn down (a worker ends), its players are
 * shut down and released (env_teardown.cc).
 *
 * Adapters are created by their binding object and never destroyed.
 */
#ifndef ZORB_PROXY_ZORB_PLAYER_NAPI_PROXY_H
#define ZORB_PROXY_ZORB_PLAYER_NAPI_PROXY_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/zorbplayer.h"
#include "napi/native_api.h"
#include "util/hashmap.h"

// The registry id of the player a message loop serves, shared by the loop and
// the messages it has queued; null while the loop does not know it.
using LoopPlayerId = std::shared_ptr<const std::string>;

// The process-wide message callback every message loop calls; see event_pump.h.
typedef void (*MessageLoopCallback)(void *weakThiz, const LoopPlayerId &playerId, int what, int arg1, int arg2,
                                    char *obj);

class ZorbPlayerNapiProxy {
public:
    explicit ZorbPlayerNapiProxy(std::string &id);

    // Registry operations; they do not depend on the adapter's own id.
    // get_media_player: the id's player with a reference taken for the caller, or null.
    static ZorbMediaPlayer *get_media_player(const std::string &id);
    // The id's player's position for JS (the low 32 bits of the engine's
    // milliseconds); false, logging nothing, when the id has no player.
    static bool current_position_of(std::string_view id, int *position);
    // A non-null handle is registered with a reference of the registry's own,
    // replacing (and shutting down) a player the id already had, and owned by
    // `owner`; null drops the registry's reference of the id's player but
    // keeps its entry.
    ZorbMediaPlayer *set_media_player(std::string id, ZorbMediaPlayer *mp, napi_env owner = nullptr);
    void delete_media_player(std::string id);
    // Removes every player that `owner` created from the registry; the
    // registry's references go to the caller.
    static std::vector<ZorbMediaPlayer *> take_players_of(napi_env owner);
    void message_loop_callback(MessageLoopCallback callback);

    // Lifecycle. The creations are given the environment of the JS call, the
    // new player's owner.
    void ZorbMediaPlayer_native_init(napi_env env, void *xcomponent, void *window);
    void ZorbMediaPlayer_native_init_audio(napi_env env, void *xcomponent);
    void ZorbMediaPlayer_native_setup();
    void ZorbMediaPlayer_native_setup_audio(napi_env env);
    void ZorbMediaPlayer_reset();
    void ZorbMediaPlayer_release();
    // Takes the window from the id's player, then removes the player from the
    // registry and shuts it down: its surface is gone.
    void ZorbMediaPlayer_surface_destroyed();

    // Playback commands.
    void ZorbMediaPlayer_setDataSource(char *url);
    void ZorbMediaPlayer_setDataSourceFd(int fd);
    void ZorbMediaPlayer_setDecryptTokenForHLS(char *token);
    void ZorbMediaPlayer_setLocalDecryptKeyForHLS(char *key);
    void ZorbMediaPlayer_setOption(int category, char *key, char *value);
    void ZorbMediaPlayer_setOptionLong(int category, char *key, long value);
    void ZorbMediaPlayer_prepareAsync();
    void ZorbMediaPlayer_start();
    void ZorbMediaPlayer_pause();
    void ZorbMediaPlayer_stop();
    void ZorbMediaPlayer_seekTo(long msec);
    bool ZorbMediaPlayer_isPlaying();
    int ZorbMediaPlayer_getCurrentPosition();
    int ZorbMediaPlayer_getDuration();
    void ZorbMediaPlayer_setVolume(float left, float right);
    void ZorbMediaPlayer_setPropertyFloat(int id, float value);
    float ZorbMediaPlayer_getPropertyFloat(int id, float fallback);
    void ZorbMediaPlayer_setPropertyLong(int id, long value);
    long ZorbMediaPlayer_getPropertyLong(int id, long fallback);
    int ZorbMediaPlayer_getAudioSessionId();
    void ZorbMediaPlayer_setLoopCount(int loop);
    int ZorbMediaPlayer_getLoopCount();
    // Heap texts (malloc) owned by the caller, or null.
    char *ZorbMediaPlayer_getVideoCodecInfo();
    char *ZorbMediaPlayer_getAudioCodecInfo();
    void ZorbMediaPlayer_setStreamSelected(int stream, bool selected);
    void ZorbMediaPlayer_addExtSubtitleUrl(char *url);
    int ZorbMediaPlayer_startSrkit();
    int ZorbMediaPlayer_stopSrkit();

    // Recording; stopRecord is called on a worker thread.
    int ZorbMediaPlayer_startRecord(int fd);
    int ZorbMediaPlayer_stopRecord();
    int ZorbMediaPlayer_isRecord();

    // Metadata snapshot: a new map owned by the caller (hashmap_delete) with
    // the eight fixed keys only. The source's tags (a JSON-object text) go to
    // `tags`, left empty when it has none: adding a ninth key would grow the
    // map and change the order in which callers see the fixed keys.
    HashMap *ZorbMediaPlayer_getMediaMeta(std::string &tags);

    // Playlist items and variants.
    std::vector<std::string> ZorbMediaPlayer_getMediaItems();
    int ZorbMediaPlayer_setMediaItems(std::vector<std::string> items);
    int ZorbMediaPlayer_getCurrentMediaIndex();
    int ZorbMediaPlayer_setMediaItemIndex(int index);
    std::vector<std::string> ZorbMediaPlayer_getVariantInfo();
    int ZorbMediaPlayer_getCurrentVariantIndex();
    void ZorbMediaPlayer_selectVariantByIndex(int index);

    // Logging.
    void ZorbMediaPlayer_native_openlog();

    std::string id_;
    bool globalInited_;

private:
    ZorbMediaPlayer *create_engine_player(napi_env env, const char *method);
};

#endif
