#include "core/player_states.h"

#include "base/ffmpeg.h"

namespace zorb {
namespace {

using S = PlayerState;
using C = PlayerCall;

struct Transition {
    S from;
    C call;
    S to;
};

// Every call a state takes; any other is refused. A call that leaves the
// state where it is does its work there (a seek, a stream switch), except
// start, pause and stop, which then have nothing to do.
constexpr Transition kTransitions[] = {
    {S::Initialized, C::Prepare, S::Preparing},
    {S::Stopped, C::Prepare, S::Preparing},

    {S::Prepared, C::Start, S::Started},
    {S::Started, C::Start, S::Started},
    {S::Paused, C::Start, S::Started},
    {S::Completed, C::Start, S::Started},  // from the start again

    {S::Prepared, C::Pause, S::Paused},
    {S::Started, C::Pause, S::Paused},
    {S::Paused, C::Pause, S::Paused},

    {S::Preparing, C::Stop, S::Stopped},
    {S::Prepared, C::Stop, S::Stopped},
    {S::Started, C::Stop, S::Stopped},
    {S::Paused, C::Stop, S::Stopped},
    {S::Completed, C::Stop, S::Stopped},
    {S::Error, C::Stop, S::Stopped},
    {S::Stopped, C::Stop, S::Stopped},

    {S::Prepared, C::Seek, S::Prepared},
    {S::Started, C::Seek, S::Started},
    {S::Paused, C::Seek, S::Paused},
    {S::Completed, C::Seek, S::Paused},  // shows the new position without playing on

    {S::Prepared, C::SelectStream, S::Prepared},
    {S::Started, C::SelectStream, S::Started},
    {S::Paused, C::SelectStream, S::Paused},
    {S::Completed, C::SelectStream, S::Completed},

    {S::Prepared, C::SelectVariant, S::Prepared},
    {S::Started, C::SelectVariant, S::Started},
    {S::Paused, C::SelectVariant, S::Paused},
    {S::Completed, C::SelectVariant, S::Completed},

    {S::Prepared, C::AddSubtitle, S::Prepared},
    {S::Started, C::AddSubtitle, S::Started},
    {S::Paused, C::AddSubtitle, S::Paused},
    {S::Completed, C::AddSubtitle, S::Completed},

    {S::Started, C::StartRecord, S::Started},

    {S::Prepared, C::Srkit, S::Prepared},
    {S::Started, C::Srkit, S::Started},
    {S::Paused, C::Srkit, S::Paused},
    {S::Completed, C::Srkit, S::Completed},
};

bool settles(C call) { return call == C::Start || call == C::Pause || call == C::Stop; }

}  // namespace

PlayerStep player_step(PlayerState from, PlayerCall call) {
    for (const Transition &t : kTransitions) {
        if (t.from == from && t.call == call)
            return {0, t.to == from && settles(call), t.to};
    }
    return {from == S::End ? AVERROR(ESHUTDOWN) : AVERROR(EPERM), false, from};
}

}  // namespace zorb
