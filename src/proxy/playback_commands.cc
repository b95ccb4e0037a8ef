/*
 * Carries playback commands, options and property reads from the proxy to the engine player
 * registered under id_. Most methods wrap a single engine call in a lambda and give it to Forward,
 * which hands the lambda the player; getters also give it a value of their result type. Where a
 * method looks the player up itself, a PlayerRef keeps the player alive during the engine call.
 * The position read goes through current_position_of instead, which works under the registry's
 * lock. Later results such as prepared or seek complete reach JS through message_loop, not through
 * return values.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "proxy/forward.h"

using zorb::Forward;

void ZorbPlayerNapiProxy::ZorbMediaPlayer_setDataSource(char *url)
{
    PlayerRef mp(get_media_player(id_));
    if (!mp) {
        ZLOGE("napi_proxy-->ZorbMediaPlayer_setDataSource mp NULL");
        return;
    }
    ZLOGE("napi_proxy-->ZorbMediaPlayer_setDataSource %d", 334);
    ijkmp_set_data_source(mp.get(), url);
    ZLOGE("napi_proxy-->ZorbMediaPlayer_setDataSource %d", 336);
    // Gives up the reference before the last log line, so that line shows the drop has returned.
    // The destructor then finds a null handle and does nothing.
    mp.drop();
    ZLOGE("napi_proxy-->ZorbMediaPlayer_setDataSource %d", 338);
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_setDataSourceFd(int fd)
{
    // The engine takes a duplicate of its own while it sets the source and
    // never closes the descriptor the URL names: this one is closed here,
    // and the caller's descriptor stays its own.
    Forward(*this, "setDataSourceFd", [fd](ZorbMediaPlayer *mp) {
        // From here on there are two descriptors for the same open file, and they share one file
        // offset, so reads through the duplicate also move the caller's position.
        int source = dup(fd);
        if (source < 0) {
            // "pipe:-1" would only fail later inside the engine, far from the cause.
            ZLOGE("napi_proxy-->ZorbMediaPlayer_setDataSourceFd dup(%d) failed: %s", fd, strerror(errno));
            return;
        }
        char url[128];
        // The URL carries the duplicate's number, not the caller's: if fd 42 is duplicated as 57,
        // the engine gets "pipe:57".
        snprintf(url, sizeof url, "pipe:%d", source);
        ijkmp_set_data_source(mp, url);
        // Must come after the engine call, since the number in the URL has to name an open
        // descriptor while the source is being set.
        close(source);
    });
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_setDecryptTokenForHLS(char *token)
{
    Forward(*this, "setDecryptTokenForHLS",
            [token](ZorbMediaPlayer *mp) { ijkmp_set_decrypt_token_for_hls(mp, token); });
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_setLocalDecryptKeyForHLS(char *key)
{
    Forward(*this, "setLocalDecryptKeyForHLS", [key](ZorbMediaPlayer *mp) {
        // Logged inside the lambda, so the line appears just before the engine call. It leaves the
        // key itself out of the log.
        ZLOGI("napi_proxy-->ZorbMediaPlayer_setLocalDecryptKeyForHLS");
        ijkmp_set_local_decrypt_key_for_hls(mp, key);
    });
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_setOption(int category, char *key, char *value)
{
    // The capture copies the pointers, not the texts, so key and value must stay valid until the
    // engine call has returned.
    Forward(*this, "setOption",
            [=](ZorbMediaPlayer *mp) { ijkmp_set_option(mp, category, key, value); });
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_setOptionLong(int category, char *key, long value)
{
    Forward(*this, "setOptionLong",
            [=](ZorbMediaPlayer *mp) { ijkmp_set_option_int(mp, category, key, value); });
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_prepareAsync()
{
    // Returns without telling whether preparation worked; JS learns that from Message::PREPARED or
    // Message::ERROR.
    Forward(*this, "prepareAsync", [](ZorbMediaPlayer *mp) { ijkmp_prepare_async(mp); });
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_start()
{
    Forward(*this, "start", [](ZorbMediaPlayer *mp) { ijkmp_start(mp); });
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_pause()
{
    Forward(*this, "pause", [](ZorbMediaPlayer *mp) { ijkmp_pause(mp); });
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_stop()
{
    Forward(*this, "stop", [](ZorbMediaPlayer *mp) { ijkmp_stop(mp); });
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_seekTo(long msec)
{
    // The end of the seek is reported separately, as Message::SEEK_COMPLETE.
    Forward(*this, "seekTo", [msec](ZorbMediaPlayer *mp) { ijkmp_seek_to(mp, msec); });
}

bool ZorbPlayerNapiProxy::ZorbMediaPlayer_isPlaying()
{
    PlayerRef mp(get_media_player(id_));
    // Logged before the null check, so a call without a player leaves two lines.
    ZLOGE("napi_proxy-->ZorbMediaPlayer_isPlaying");
    if (!mp) {
        ZLOGE("napi_proxy-->ZorbMediaPlayer_isPlaying mp NULL");
        return false;
    }
    return ijkmp_is_playing(mp.get()) != 0;
}

int ZorbPlayerNapiProxy::ZorbMediaPlayer_getCurrentPosition()
{
    // Stays 0 when no player is registered, because current_position_of writes it just on success.
    int position = 0;
    // Takes no reference of its own: the registry's lock is held across the engine read, which
    // keeps this frequently polled call cheap.
    if (!current_position_of(id_, &position)) {
        ZLOGE("napi_proxy-->ZorbMediaPlayer_getCurrentPosition mp NULL");
    }
    return position;
}

int ZorbPlayerNapiProxy::ZorbMediaPlayer_getDuration()
{
    return Forward(*this, "getDuration", 0, [](ZorbMediaPlayer *mp) {
        // Keeps the low 32 bits, as the position read does. Values up to 2147483647 come through
        // unchanged; 3000000000 would come out as -1294967296.
        return static_cast<int>(static_cast<uint32_t>(ijkmp_get_duration(mp)));
    });
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_setVolume(float left, float right)
{
    // Both channels go on as given, with no clamping here.
    Forward(*this, "setVolume", [=](ZorbMediaPlayer *mp) { ijkmp_android_set_volume(mp, left, right); });
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_setPropertyFloat(int id, float value)
{
    Forward(*this, "setPropertyFloat", [=](ZorbMediaPlayer *mp) { ijkmp_set_property_float(mp, id, value); });
}

float ZorbPlayerNapiProxy::ZorbMediaPlayer_getPropertyFloat(int id, float fallback)
{
    // Two defaults are in play: the caller's fallback goes to the engine's property read, while
    // the 0.0f goes to Forward.
    return Forward(*this, "getPropertyFloat", 0.0f,
                   [=](ZorbMediaPlayer *mp) { return ijkmp_get_property_float(mp, id, fallback); });
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_setPropertyLong(int id, long value)
{
    Forward(*this, "setPropertyLong", [=](ZorbMediaPlayer *mp) { ijkmp_set_property_int64(mp, id, value); });
}

long ZorbPlayerNapiProxy::ZorbMediaPlayer_getPropertyLong(int id, long fallback)
{
    // As in getPropertyFloat, the caller's fallback reaches the engine and 0L is Forward's value.
    return Forward(*this, "getPropertyLong", 0L, [=](ZorbMediaPlayer *mp) {
        return static_cast<long>(ijkmp_get_property_int64(mp, id, fallback));
    });
}

int ZorbPlayerNapiProxy::ZorbMediaPlayer_getAudioSessionId()
{
    return Forward(*this, "getAudioSessionId", 0,
                   [](ZorbMediaPlayer *mp) { return ijkmp_android_get_audio_session_id(mp); });
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_setLoopCount(int loop)
{
    Forward(*this, "setLoopCount", [loop](ZorbMediaPlayer *mp) { ijkmp_set_loop(mp, loop); });
}

int ZorbPlayerNapiProxy::ZorbMediaPlayer_getLoopCount()
{
    return Forward(*this, "getLoopCount", 0, [](ZorbMediaPlayer *mp) { return ijkmp_get_loop(mp); });
}

char *ZorbPlayerNapiProxy::ZorbMediaPlayer_getVideoCodecInfo()
{
    return Forward(*this, "getVideoCodecInfo", static_cast<char *>(nullptr), [](ZorbMediaPlayer *mp) {
        // Starts as null so that the result is defined even if the engine sets nothing; callers
        // must be ready for null.
        char *info = nullptr;
        ijkmp_get_video_codec_info(mp, &info);
        return info;
    });
}

char *ZorbPlayerNapiProxy::ZorbMediaPlayer_getAudioCodecInfo()
{
    // Stands outside the lambda, so it is logged before Forward is entered.
    ZLOGI("%s\n", "ZorbMediaPlayer_getAudioCodecInfo");
    return Forward(*this, "getAudioCodecInfo", static_cast<char *>(nullptr), [](ZorbMediaPlayer *mp) {
        char *info = nullptr;
        ijkmp_get_audio_codec_info(mp, &info);
        return info;
    });
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_setStreamSelected(int stream, bool selected)
{
    Forward(*this, "setStreamSelected", [=](ZorbMediaPlayer *mp) {
        // A negative result is a refusal by the engine. It is logged with the direction and the
        // stream index, but the caller is not told.
        if (ijkmp_set_stream_selected(mp, stream, selected ? 1 : 0) < 0) {
            ZLOGI("failed to %s %d", selected ? "select" : "deselect", stream);
        }
    });
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_addExtSubtitleUrl(char *url)
{
    Forward(*this, "addExtSubtitleUrl", [url](ZorbMediaPlayer *mp) { ijkmp_add_ext_subtitle_url(mp, url); });
}

int ZorbPlayerNapiProxy::ZorbMediaPlayer_startSrkit()
{
    // The engine's int is the lambda's result, and unlike the calls to Forward this one passes no
    // method name.
    return zorb::ForwardQuietly(*this, [](ZorbMediaPlayer *mp) { return ijkmp_start_srkit(mp); });
}

int ZorbPlayerNapiProxy::ZorbMediaPlayer_stopSrkit()
{
    return zorb::ForwardQuietly(*this, [](ZorbMediaPlayer *mp) { return ijkmp_stop_srkit(mp); });
}
