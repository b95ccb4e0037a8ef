// Set-up, references, shutdown and messages of zorbplayer.h.

#include "call_log.h"
#include "player.h"
#include "player_call.h"
#include "settings.h"

using namespace zorbtest;

extern "C" {

void ijkmp_global_init(void) { record_plain_call("ijkmp_global_init", 0, 0, {}); }

ZorbMediaPlayer *ijkmp_android_create(ZorbMessageLoop loop) {
    const void *loop_pointer = reinterpret_cast<const void *>(loop);
    std::optional<Value> chosen = settings().result("ijkmp_android_create", 0);
    if (!loop || (chosen && chosen->i < 0)) {
        record_plain_call("ijkmp_android_create", 0, 0, {arg_pointer("loop", loop_pointer)});
        return nullptr;
    }
    // Recorded once the player is listed, so that the record names the new
    // player and still comes before the first call of its message thread.
    return create_player(loop, [loop_pointer](ZorbMediaPlayer &mp) {
        record_plain_call("ijkmp_android_create", mp.record->number, reinterpret_cast<uintptr_t>(&mp),
                          {arg_pointer("loop", loop_pointer)});
    });
}

void ijkmp_inc_ref(ZorbMediaPlayer *mp) {
    record_plain_call("ijkmp_inc_ref", mp ? mp->record->number : 0, reinterpret_cast<uintptr_t>(mp), {});
    if (mp) add_ref(*mp);
}

void ijkmp_dec_ref_p(ZorbMediaPlayer **pmp) {
    ZorbMediaPlayer *mp = pmp ? *pmp : nullptr;
    record_plain_call("ijkmp_dec_ref_p", mp ? mp->record->number : 0, reinterpret_cast<uintptr_t>(mp),
                      {arg_pointer("pmp", pmp)});
    if (!mp) return;
    *pmp = nullptr;
    drop_ref(mp);
}

void ijkmp_shutdown(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_shutdown", mp, {});
    if (mp) shut_down_locked(*mp);
}

int ijkmp_get_msg(ZorbMediaPlayer *mp, ZorbMessage *msg, int block) {
    // Not a PlayerCall: a blocked taker must not keep the player's other
    // calls waiting.
    record_plain_call("ijkmp_get_msg", mp ? mp->record->number : 0, reinterpret_cast<uintptr_t>(mp),
                      {arg_pointer("msg", msg), arg_int("block", block)});
    if (!mp) return ZORBTEST_ERR_NO_PLAYER;
    if (!msg) return ZORBTEST_ERR_INVALID;
    return mp->queue.get(msg, block != 0);
}

}  // extern "C"
