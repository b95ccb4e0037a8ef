'use strict';
// What the module suites share: the shipped modules loaded through the test
// host, the recording test engine behind them, and the log read back.

const path = require('node:path');
const host = require('../../../platform/host');
const engine = require('../../support/engine');

const VIDEO_MODULE = path.join(host.libDir, 'libzorbplayer_napi.so');
const AUDIO_MODULE = path.join(host.libDir, 'libzorbplayer_audio_napi.so');

let xcomponentCount = 0;

// A fresh XComponent with the video module loaded for it.
function videoPlayer(id = `xc${++xcomponentCount}`, size = { width: 320, height: 240 }) {
  const xc = host.xcomponent(id, size);
  const api = xc.load(VIDEO_MODULE);
  return { xc, api, id };
}

function audioModule() {
  return host.loadModule(AUDIO_MODULE);
}

// The texts of the lines logged since the last call, less the start lines of
// message loops, which come from engine threads at their own pace.
function logTexts() {
  return host.hilog.take().map((line) => line.text).filter((text) => !text.startsWith('napi_proxy-->message_loop'));
}

// Switches the module's log on and forgets what was logged so far.
function openLog(api) {
  api._nativeOpenlog('log');
  host.hilog.take();
}

// The engine calls recorded since the last call, optionally of some functions only.
function takeCalls(...names) {
  const calls = engine.calls();
  engine.clearCalls();
  return names.length ? calls.filter((call) => names.includes(call.fn)) : calls;
}

// Resolves once `predicate` holds, polling the event loop.
async function until(predicate, what = 'condition', tries = 2000) {
  for (let i = 0; i < tries; i++) {
    if (predicate()) return;
    await new Promise((resolve) => setImmediate(resolve));
  }
  throw new Error(`timed out waiting for ${what}`);
}

module.exports = {
  host, engine, VIDEO_MODULE, AUDIO_MODULE, videoPlayer, audioModule, logTexts, openLog, takeCalls, until,
};
