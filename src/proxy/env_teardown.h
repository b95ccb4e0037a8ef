/*
 * Players end with the JS environment that created them.
 *
 * A worker thread's environment may be torn down (the worker ends or is
 * terminated) while its players play; Node may unload the module right
 * after. So a teardown hook of each environment that created a player shuts
 * every player it owns down, waits until their message loops have left the
 * module's code, and drops the registry's references.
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

// The creator of `mp`, before anything can shut it down: its loop runs.
void ExpectMessageLoop(ZorbMediaPlayer *mp);
// Message thread: the loop of `mp` has ended (mp may be freed already).
void MessageLoopEnded(const void *mp);
// Blocks until every loop counted for `mp` has ended; the caller holds a
// reference on it.
void AwaitMessageLoopEnd(ZorbMediaPlayer *mp);

}  // namespace zorb

#endif
