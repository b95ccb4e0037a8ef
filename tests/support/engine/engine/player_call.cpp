/*
 * Brackets a call on a player: the constructor records it and then locks the player, so a call
 * still waiting for the mutex is already in the log. The lock does not keep the player alive; the
 * caller's reference must do that.
 */
#include "player_call.h"

#include <chrono>
#include <thread>

#include "settings.h"
#include "thread_id.h"

namespace zorbtest {

PlayerCall::PlayerCall(const char *fn, ZorbMediaPlayer *mp, std::initializer_list<RecordedArg> args)
    : fn_(fn), mp_(mp) {
    record_plain_call(fn, mp ? mp->record->number : 0, reinterpret_cast<uintptr_t>(mp), args);
    if (mp) lock_ = std::unique_lock<std::mutex>(mp->mutex);
}

bool PlayerCall::usable() const { return mp_ && !mp_->state.shut_down; }

int PlayerCall::error() const { return mp_ ? ZORBTEST_ERR_SHUT_DOWN : ZORBTEST_ERR_NO_PLAYER; }

// Another call may shut the player down during the sleep, so usable() has to be asked again
// afterwards. Without a player it only sleeps.
void PlayerCall::pause_unlocked(int ms) {
    if (lock_) lock_.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (mp_) lock_.lock();
}

// Needs a non-null player, unlike usable() and error().
std::optional<Value> PlayerCall::chosen() const { return settings().result(fn_, mp_->record->number); }

void record_plain_call(const char *fn, int player, uintptr_t player_pointer, std::initializer_list<RecordedArg> args) {
    if (!recording_enabled()) return;
    record_call(RecordedCall{fn, player, player_pointer, current_thread_id(), std::vector<RecordedArg>(args)});
}

}  // namespace zorbtest
