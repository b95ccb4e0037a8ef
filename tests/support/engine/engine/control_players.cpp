// Players and posting of test_engine_control.h.

#include "payload_ledger.h"
#include "player.h"
#include "registry.h"
#include "test_engine_control.h"

using namespace zorbtest;

extern "C" {

int zorbtest_player_count(void) { return registry().count(); }

int zorbtest_player_info(int player, ZorbTestPlayerInfo *info) {
    if (!info) return -1;
    return registry().info(player, info) ? 0 : -1;
}

int zorbtest_player_number(const void *mp) { return mp ? registry().number_of(mp) : 0; }

int zorbtest_wait_player(int player, ZorbTestPlayerEvent event, int timeout_ms) {
    return registry().wait(player, event, timeout_ms);
}

uint64_t zorbtest_post(int player, int what, int arg1, int arg2, ZorbTestPayloadKind kind, const void *data,
                       size_t size) {
    Payload payload = payload_ledger().make(kind, data, size);
    ZorbMessage message{what, arg1, arg2, payload.obj, payload.obj ? release_payload : nullptr, nullptr};
    bool queued = false;
    // Under the registry's lock the player cannot be deleted; a player that is
    // being freed is already shut down, so its queue refuses the message.
    registry().with_live_player(player, [&](ZorbMediaPlayer *mp) { queued = mp->queue.put(message); });
    if (queued) return payload.token;
    payload_ledger().withdraw(payload);
    return 0;
}

}  // extern "C"
