// The player's state machine: which call a state takes, and where it leads.
#pragma once

namespace zorb {

enum class PlayerState { Idle, Initialized, Preparing, Prepared, Started, Paused, Completed, Stopped, Error, End };

// The calls whose acceptance depends on the state.
enum class PlayerCall {
    Prepare,
    Start,
    Pause,
    Stop,
    Seek,
    SelectStream,
    SelectVariant,
    AddSubtitle,
    StartRecord,
    Srkit,  // switching it on; off is taken in any state
};

// What a call does in a state.
struct PlayerStep {
    int refusal;  // 0 when the call is taken, else its negative AVERROR
    bool already;  // taken, with nothing to do: the player is already there
    PlayerState to;
};

PlayerStep player_step(PlayerState from, PlayerCall call);

}  // namespace zorb
