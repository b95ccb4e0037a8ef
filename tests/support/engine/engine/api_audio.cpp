// Audio of zorbplayer.h.

#include "call_log.h"
#include "player_call.h"

using namespace zorbtest;

extern "C" {

void ijkmp_android_set_volume(ZorbMediaPlayer *mp, float left, float right) {
    PlayerCall call("ijkmp_android_set_volume", mp, {arg_float("left", left), arg_float("right", right)});
}

int ijkmp_android_get_audio_session_id(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_android_get_audio_session_id", mp, {});
    if (!call.usable()) return call.error();
    // The player's number is positive and unique in the process, as a
    // session id must be.
    return call.result_or([&call] { return call.number(); });
}

}  // extern "C"
