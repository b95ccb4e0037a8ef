// Recording of zorbplayer.h. The test engine writes nothing; it keeps the
// recording state so that "already recording" and "nothing to stop" fail as
// they would in the real engine.

#include "call_log.h"
#include "player_call.h"
#include "settings.h"

using namespace zorbtest;

extern "C" {

int ijkmp_start_record(ZorbMediaPlayer *mp, int fd) {
    PlayerCall call("ijkmp_start_record", mp, {arg_int("fd", fd)});
    if (!call.usable()) return call.error();
    int result = call.result_or([&call, fd] {
        if (fd < 0) return ZORBTEST_ERR_INVALID;
        return call.state().recording ? ZORBTEST_ERR_BUSY : 0;
    });
    if (result >= 0) call.state().recording = true;
    return result;
}

int ijkmp_stop_record(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_stop_record", mp, {});
    // Stands for the real engine's final write, which does not hold up the
    // player's other calls.
    call.pause_unlocked(settings().stop_record_delay_ms());
    if (!call.usable()) return call.error();
    int result = call.result_or([&call] { return call.state().recording ? 0 : ZORBTEST_ERR_INVALID; });
    if (result >= 0) call.state().recording = false;
    return result;
}

int ijkmp_is_record(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_is_record", mp, {});
    if (!call.usable()) return call.error();
    return call.result_or([&call] { return call.state().recording ? 1 : 0; });
}

}  // extern "C"
