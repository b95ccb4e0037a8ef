#ifndef ZORB_TEST_ENGINE_REGISTRY_H
#define ZORB_TEST_ENGINE_REGISTRY_H

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "test_engine_control.h"

namespace zorbtest {

// What the test engine remembers of one player. It outlives the player: the
// player, its message thread and the registry each hold it through a
// shared_ptr, so a freed player can still be inspected.
struct PlayerRecord {
    PlayerRecord(int number, uintptr_t pointer) : number(number), pointer(pointer) {}

    const int number;
    const uintptr_t pointer;

    // Guarded by the registry's mutex.
    ZorbMediaPlayer *live = nullptr;  // null once the player is being freed
    bool shut_down = false;
    bool loop_ended = false;
    int loop_result = 0;
    bool freed = false;
    int64_t loop_thread = 0;
    int64_t freed_thread = 0;
};

// Every player created in the process, numbered from 1 in creation order.
// Thread-safe; one mutex guards all records. While the mutex is held and a
// record's `live` is set, the player is not deleted (see mark_freed()), which
// is what with_live_player() relies on.
class Registry {
public:
    std::shared_ptr<PlayerRecord> add(ZorbMediaPlayer *mp);

    void set_loop_thread(PlayerRecord &record, int64_t thread);
    void mark_shut_down(PlayerRecord &record);
    void mark_loop_ended(PlayerRecord &record, int result);
    // Unlinks the player; the caller deletes it after this returns.
    void mark_freed(PlayerRecord &record, int64_t thread);

    int count();
    bool info(int number, ZorbTestPlayerInfo *out);
    int number_of(const void *mp);
    int wait(int number, ZorbTestPlayerEvent event, int timeout_ms);

    // Runs f(mp) with the registry locked while the player is still linked;
    // returns false without running it otherwise.
    template <class F>
    bool with_live_player(int number, F &&f) {
        std::lock_guard<std::mutex> lock(mutex_);
        PlayerRecord *record = find(number);
        if (!record || !record->live) return false;
        f(record->live);
        return true;
    }

private:
    PlayerRecord *find(int number);
    static bool has_happened(const PlayerRecord &record, ZorbTestPlayerEvent event);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<PlayerRecord>> records_;
};

// The one registry of the process; never destroyed, since detached message
// threads may still report to it while the process exits.
Registry &registry();

}  // namespace zorbtest

#endif
