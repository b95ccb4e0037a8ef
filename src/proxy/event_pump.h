/*
 * The event pump: engine messages to the one JS listener.
 *
 * Each engine player's message thread runs message_loop(), which maps every
 * message to its JS code and hands it to the installed callback (post_event
 * once a listener is registered). post_event queues the message, by value, on
 * the delivery channel of the JS environment that registered the listener;
 * the channel wakes its JS thread only when its queue was empty, and the JS
 * thread drains the whole queue in one swap, then what arrived meanwhile, up
 * to a budget per wake-up, calling listener(what, arg1, arg2[, text]) once
 * per message, in queue order.
 *
 * One listener per module: the last registration wins for every player, and
 * a registration of anything but a function leaves none (what is posted
 * after it reaches nobody, even when drained together with messages queued
 * before it). The listener is called with the registry id of the player
 * whose loop posted the message as its receiver (`this`, a string), so that
 * one listener can tell the players apart; a message whose loop has no id
 * yet is delivered with an undefined receiver.
 *
 * Threads: message_loop, post_event and messageCallBack run on message
 * threads; setMessageListener and the listener calls on the JS thread. The
 * registration is published as one immutable record through an atomic
 * pointer, so a message thread always sees a matching env and listener.
 * A channel whose environment is torn down drops (and frees) what it still
 * holds and every message posted to it later.
 */
#ifndef ZORB_PROXY_EVENT_PUMP_H
#define ZORB_PROXY_EVENT_PUMP_H

#include "napi/native_api.h"
#include "proxy/zorb_player_napi_proxy.h"

// The environment and listener of the last registration (for callers that
// want to read them; the pump itself reads the registration record).
extern napi_env envMessage_;
extern napi_ref callBackRefMessage_;
void setEnvMessage(const napi_env &env);
void setCallBackRefMessage(const napi_ref &ref);

// The loop function given to ijkmp_android_create; returns 0 when the
// player's queue is aborted.
int message_loop(void *mp);

// Forwards one message (the posting player's id, JS code and arguments; `obj`
// is an owned heap text or null) to the JS listener.
void post_event(void *weakThiz, const LoopPlayerId &playerId, int what, int arg1, int arg2, char *obj);
void messageCallBack(const LoopPlayerId &playerId, int what, int arg1, int arg2, char *obj);

namespace zorb {

// Tells the loop of a just created engine player the registry id it serves.
// JS thread; the loop reads it on its own thread.
void NameMessageLoop(const ZorbMediaPlayer *mp, const std::string &id);

// Makes `listener` the listener of every player, delivered on env's JS
// thread. JS thread only.
void RegisterMessageListener(napi_env env, napi_value listener);

}  // namespace zorb

#endif
