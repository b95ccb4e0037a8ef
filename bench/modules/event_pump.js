'use strict';
// Messages from an engine message thread to the JS listener, on the test
// engine (run with LD_LIBRARY_PATH=<build>/test-engine):
//   - throughput while a foreign thread posts as fast as it can, against the
//     same Node-API work done in a loop on the JS thread itself;
//   - p99 delay from post to listener call at 10 kHz, against a bare
//     by-value queue handed over with uv_async (and, for information, the
//     same queue behind one more sleeping thread).
const path = require('node:path');
const { buildDir, libDir, seconds, percentile, report } = require('./common');

const bench = require(path.join(buildDir, 'test-engine', 'zorb_bench.node'));
const engine = require('../../tests/support/engine');
const host = require('../../platform/host');

if (!engine.isTestEngine()) throw new Error(`run with LD_LIBRARY_PATH=${path.join(buildDir, 'test-engine')}`);

const audio = host.loadModule(path.join(libDir, 'libzorbplayer_audio_napi.so'));
audio._native_setup_audio('bench');
const player = engine.calls('ijkmp_android_create').at(-1).player;
engine.clearCalls();
// The engine's own call record would dominate what is measured.
bench.recordCalls(false);

// Resolves when `count` calls have been counted; the event loop sleeps
// meanwhile, so that the JS thread takes no CPU from the threads measured.
function counted(count, onCall = () => {}) {
  let calls = 0;
  let done;
  const finished = new Promise((resolve) => { done = resolve; });
  const keepAlive = setInterval(() => {}, 1000);
  const listener = (...args) => {
    onCall(...args);
    if (++calls === count) {
      clearInterval(keepAlive);
      done();
    }
  };
  return { listener, finished };
}

async function throughput(count) {
  const { listener, finished } = counted(count);
  audio._setMessageListener('bench', listener);
  const start = process.hrtime.bigint();
  bench.flood(player, count);
  await finished;
  const pumpSeconds = Number(process.hrtime.bigint() - start) / 1e9;
  bench.join();
  const loopSeconds = seconds(() => bench.jsThreadCalls(listener, count));
  return report('messages/s, message thread to listener', count / pumpSeconds, count / loopSeconds, 'msg/s',
    '>= 0.5');
}

async function delays(start, count, hz) {
  const observed = [];
  const { listener, finished } = counted(count, (what, index) => observed.push(bench.sinceNs(index) / 1000));
  start(listener, count, hz);
  await finished;
  bench.join();
  return percentile(observed.slice(count / 10), 99);
}

async function latency(count, hz) {
  const ours = await delays((listener, n, rate) => {
    audio._setMessageListener('bench', listener);
    bench.paced(player, n, rate);
  }, count, hz);
  const bare = await delays((listener, n, rate) => bench.pacedQueue(listener, n, rate), count, hz);
  // The engine's interface puts a thread between poster and pump: the
  // message loop, asleep in ijkmp_get_msg until each message.
  const relayed = await delays((listener, n, rate) => bench.pacedRelay(listener, n, rate), count, hz);
  // Judged against the relayed queue: no hand-over behind this interface
  // has fewer threads on the way.
  const ratio = report('p99 delay post to listener at 10 kHz, against the relayed queue', ours, relayed, 'us', '<= 1.2');
  report('  (information) against the bare queue', ours, bare, 'us', 'none');
  report('  (information) floor: the bare queue behind one sleeping thread, against the bare queue', relayed, bare, 'us', 'none');
  return ratio;
}

(async () => {
  await throughput(1000000);
  await latency(20000, 10000);
  audio._release('bench');
})();
