/*
 * Players end with the JS environment that created them.
 *
 * A worker thread's environment may be torn down (the worker ends or is
 * terminated) while its players play; Node may unload the module right
 * after. So a teardown hook of each environment that created a player shuts
 * every player it owns down, waits until the message loops of all players it
 * created (released ones included) have ended and their threads are gone
 * (the loop is the module's code, run on an engine thread), and drops the
 * registry's references.
 *
 * Message loops are counted per player from the creation call (on the JS
 * thread) to the loop's end (on the message thread), under one mutex.
 */
#ifndef ZORB_PROXY_ENV_TEARDOWN_H
#define ZORB_PROXY_ENV_TEARDOWN_H

#include "engine/zorbplayer.h"
#include "napi/native_api.h"

namespace zorb {

// JS thread: makes sure env's teardown ends the players it created.
void WatchEnvironment(napi_env env);

// The creator of `mp`, before anything can shut it down: its loop runs,
// and env's teardown waits for its end.
void ExpectMessageLoop(ZorbMediaPlayer *mp, napi_env owner);
// Message thread: the loop of `mp` has ended (mp may be freed already).
void MessageLoopEnded(const void *mp);

}  // namespace zorb

#endif
