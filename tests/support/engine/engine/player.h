#ifndef ZORB_TEST_ENGINE_PLAYER_H
#define ZORB_TEST_ENGINE_PLAYER_H

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/zorbplayer.h"
#include "media_meta.h"
#include "message_queue.h"
#include "registry.h"
#include "string_array.h"
#include "value.h"

namespace zorbtest {

// What a player remembers between calls. Guarded by ZorbMediaPlayer::mutex.
struct PlayerState {
    bool shut_down = false;
    void *weak_thiz = nullptr;
    void *inject_opaque = nullptr;
    int loop = 1;
    bool recording = false;
    int owned_fd = -1;  // a pipe:N descriptor the player must close; -1 for none
    std::map<int, Value> properties;
    std::vector<std::string> added_items;
    int current_item = -1;
    int current_variant = -1;
    // What was last handed out, kept alive until the next hand-out of the
    // same kind or until the player is freed.
    std::unique_ptr<ZorbMediaMeta> handed_meta;
    std::unique_ptr<StringArray> handed_items;
    std::unique_ptr<StringArray> handed_variants;
};

}  // namespace zorbtest

// A player of the test engine. Created by ijkmp_android_create() and deleted
// by whichever thread drops the last reference. `refs` and `queue` are
// thread-safe on their own; `mutex` serialises the calls on the player and
// guards `state`. `record` is set before the player is shared and never
// changes.
struct ZorbMediaPlayer {
    std::atomic<int> refs{1};
    std::shared_ptr<zorbtest::PlayerRecord> record;
    zorbtest::MessageQueue queue;
    std::mutex mutex;
    zorbtest::PlayerState state;
};

namespace zorbtest {

// A new player with one reference, listed in the registry; null when the
// message thread cannot be started (the player is then freed again).
// `listed(mp)` runs once the player has its number and before its thread
// starts, so that whatever it records comes before anything the loop does.
ZorbMediaPlayer *create_player(ZorbMessageLoop loop, const std::function<void(ZorbMediaPlayer &)> &listed);

void add_ref(ZorbMediaPlayer &mp);
// Drops one reference; the last one shuts the player down and deletes it.
void drop_ref(ZorbMediaPlayer *mp);
int player_refs(const ZorbMediaPlayer &mp);

// Shuts the player down unless it already is; the caller holds mp.mutex.
void shut_down_locked(ZorbMediaPlayer &mp);

}  // namespace zorbtest

#endif
