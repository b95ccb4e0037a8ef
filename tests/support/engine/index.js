'use strict';
// The test engine as JS tests see it. Load this before the modules under
// test, or run with LD_LIBRARY_PATH=<build>/test-engine, so that the modules
// bind to the test engine rather than to the real one.

const path = require('node:path');

const buildDir = process.env.ZORB_BUILD_DIR || path.resolve(__dirname, '..', '..', '..', 'build');
const engineDir = path.join(buildDir, 'test-engine');
const addonPath = path.join(engineDir, 'zorb_test_engine.node');

function loadAddon() {
  try {
    return require(addonPath);
  } catch (error) {
    throw new Error(
      `cannot load the test engine's addon ${addonPath}: ${error.message}. ` +
        'Build the target zorb_test_engine_addon (or point ZORB_BUILD_DIR at the build). ' +
        'An undefined zorbtest_* symbol means another libzorbplayer.so was loaded first: ' +
        `run with LD_LIBRARY_PATH=${engineDir}.`,
    );
  }
}

const addon = loadAddon();

// Error results of the engine's int-returning functions.
const errors = Object.freeze({ NO_PLAYER: -14, BUSY: -16, INVALID: -22, SHUT_DOWN: -32 });

function matches(call, filter) {
  if (filter === undefined) return true;
  if (typeof filter === 'string') return call.fn === filter;
  if (typeof filter === 'function') return filter(call);
  return Object.entries(filter).every(([key, value]) => call[key] === value);
}

module.exports = {
  addonPath,
  engineDir,
  errors,

  // Recorded calls {fn, player, pointer, thread, args, argNames}, in order.
  // `filter`: a function name, a predicate, or fields to match
  // ({fn: 'ijkmp_start', player: 2}).
  calls(filter) {
    return addon.calls().filter((call) => matches(call, filter));
  },
  clearCalls: addon.clearCalls,

  // Every player of the process {player, pointer, refs, shutdown, loopEnded,
  // loopResult, freed, loopThread, freedThread}, by number.
  players: addon.players,
  player(number) {
    return addon.players().find((info) => info.player === number);
  },
  // Blocks until the player was shut down / its loop ended / it was freed
  // ('shutdown', 'loopEnded', 'freed'); false when that did not happen in
  // time.
  waitFor(player, event, timeoutMs = 10000) {
    return addon.waitFor(player, event, timeoutMs);
  },

  // Queues a message; payload: a string, a Buffer/Uint8Array, or undefined.
  // Returns a token (0 when the player is unknown, freed or shut down).
  post(player, what, arg1 = 0, arg2 = 0, payload = undefined) {
    return addon.post(player, what, arg1, arg2, payload);
  },
  // Posts [[what, arg1, arg2, text?], ...] in order from a thread of its
  // own, as fast as it can; returns at once.
  flood: addon.flood,
  // Waits until the last flood has posted everything; its tokens in order.
  joinFlood: addon.joinFlood,
  // 'outstanding', 'released', 'none' (posted without payload) or 'unknown'.
  payloadState: addon.payloadState,
  isReleased(token) {
    return addon.payloadState(token) === 'released';
  },
  // Tokens of released payloads, in the order of release.
  released: addon.released,
  // Releases of memory that was no outstanding payload (double releases).
  strayReleases: addon.strayReleases,

  // What an int/long-returning function returns (for one player, or for all).
  setResult(fn, value, player = 0) {
    addon.setResult(fn, value, player);
  },
  // A value for ijkmp_get_property_float/_int64.
  setProperty(id, value, player = 0) {
    addon.setProperty(id, value, player);
  },
  // kind 'video' or 'audio'; null: no such stream.
  setCodecInfo(kind, text, player = 0) {
    addon.setCodecInfo(kind, text, player);
  },
  // tree: {strings: {k: v}, ints: {k: number|bigint}, children: [tree|null]}, or null.
  setMeta: addon.setMeta,
  // array of strings/nulls, or null; count defaults to the array's length.
  setMediaItems(player, items, count) {
    addon.setMediaItems(player, items, count);
  },
  setVariants(player, items, count) {
    addon.setVariants(player, items, count);
  },
  // true: a pipe:N source owns N and the engine closes it.
  setClosePipes: addon.setClosePipes,
  setStopRecordDelay: addon.setStopRecordDelay,
  // Forgets calls, settings and released payloads; players stay.
  reset: addon.reset,

  // True when the modules' libzorbplayer.so is this test engine.
  isTestEngine: addon.isTestEngine,
  enginePath: addon.enginePath,
  // Whether the engine itself defines the symbol `name`.
  exportsSymbol: addon.exportsSymbol,
  // The kernel id of the calling JS thread, comparable with calls()[i].thread.
  threadId: addon.threadId,

  // Test-only: players driven without the modules (see addon/test_loop.cpp
  // and addon/driver.cpp).
  createPlayerForTest: addon.createPlayerForTest,
  releaseLoop: addon.releaseLoop,
  takenMessages: addon.takenMessages,
  waitForTaken(player, count, timeoutMs = 10000) {
    return addon.waitForTaken(player, count, timeoutMs);
  },
  drive: addon.drive,
  driveMeta: addon.driveMeta,
};
