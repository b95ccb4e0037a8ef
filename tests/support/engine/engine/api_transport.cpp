// Transport of zorbplayer.h. The test engine plays nothing: results are the
// test's choice (0 by default) and messages come only from zorbtest_post().

#include "call_log.h"
#include "player_call.h"

using namespace zorbtest;

namespace {

// Asks the test for a result without touching the player's state, so the calls built on it do not
// affect each other and may come in any order.
int chosen_or_zero(PlayerCall &call) {
    if (!call.usable()) return call.error();
    return call.result_or([] { return 0; });
}

}  // namespace

extern "C" {

int ijkmp_prepare_async(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_prepare_async", mp, {});
    return chosen_or_zero(call);
}

int ijkmp_start(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_start", mp, {});
    return chosen_or_zero(call);
}

int ijkmp_pause(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_pause", mp, {});
    return chosen_or_zero(call);
}

int ijkmp_stop(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_stop", mp, {});
    return chosen_or_zero(call);
}

int ijkmp_seek_to(ZorbMediaPlayer *mp, long msec) {
    // Only recorded: a later ijkmp_get_current_position() does not move to this value. It is
    // recorded as a 64-bit integer since long can be that wide.
    PlayerCall call("ijkmp_seek_to", mp, {arg_int64("msec", msec)});
    return chosen_or_zero(call);
}

int ijkmp_is_playing(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_is_playing", mp, {});
    // Does not follow ijkmp_start() or ijkmp_pause(). After a start the answer is still 0 until
    // the test chooses another.
    return chosen_or_zero(call);
}

long ijkmp_get_current_position(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_get_current_position", mp, {});
    if (!call.usable()) return call.error();
    // The chosen value is read directly and converted with as_long() to fit this function's long
    // result. Errors come back through the same return value as positions.
    std::optional<Value> chosen = call.chosen();
    return chosen ? chosen->as_long() : 0;
}

long ijkmp_get_duration(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_get_duration", mp, {});
    if (!call.usable()) return call.error();
    std::optional<Value> chosen = call.chosen();
    // Without a choice the duration is 0, even after a source was set and prepared.
    return chosen ? chosen->as_long() : 0;
}

void ijkmp_set_loop(ZorbMediaPlayer *mp, int loop) {
    PlayerCall call("ijkmp_set_loop", mp, {arg_int("loop", loop)});
    // Kept exactly as passed, with no range check, so setting 3 makes ijkmp_get_loop() return 3
    // unless the test chose that call's result.
    if (call.usable()) call.state().loop = loop;
}

int ijkmp_get_loop(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_get_loop", mp, {});
    if (!call.usable()) return call.error();
    return call.result_or([&call] { return call.state().loop; });
}

}  // extern "C"
