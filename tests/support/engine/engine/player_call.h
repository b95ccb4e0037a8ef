#ifndef ZORB_TEST_ENGINE_PLAYER_CALL_H
#define ZORB_TEST_ENGINE_PLAYER_CALL_H

#include <initializer_list>
#include <mutex>
#include <optional>

#include "call_log.h"
#include "player.h"
#include "value.h"

namespace zorbtest {

// One call of zorbplayer.h on a player, for its whole duration: records the
// call when constructed and holds the player's mutex until destroyed, which
// serialises it with the player's other calls. Lives on the caller's stack.
class PlayerCall {
public:
    PlayerCall(const char *fn, ZorbMediaPlayer *mp, std::initializer_list<RecordedArg> args);
    PlayerCall(const PlayerCall &) = delete;
    PlayerCall &operator=(const PlayerCall &) = delete;

    // False for a null player and for one that is shut down; such a call does
    // nothing and returns error().
    bool usable() const;
    int error() const;

    PlayerState &state() { return mp_->state; }
    int number() const { return mp_->record->number; }

    // Lets the player's other calls run for `ms` milliseconds, then takes the
    // player back; the state may have changed meanwhile.
    void pause_unlocked(int ms);

    // The result a test chose for this function on this player, if any.
    std::optional<Value> chosen() const;
    // The chosen result, else what `natural` returns.
    template <class F>
    int result_or(F &&natural) const {
        std::optional<Value> value = chosen();
        return value ? value->as_int() : natural();
    }

private:
    const char *fn_;
    ZorbMediaPlayer *mp_;
    std::unique_lock<std::mutex> lock_;
};

// Records a call that has no player to serialise with.
void record_plain_call(const char *fn, int player, uintptr_t player_pointer, std::initializer_list<RecordedArg> args);

}  // namespace zorbtest

#endif
