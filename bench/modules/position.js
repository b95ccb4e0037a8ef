'use strict';
// "_getCurrentPosition" on a playing player, against a bare Node-API
// function, on the engine the modules load by default.
const path = require('node:path');
const { buildDir, libDir, percentile, report } = require('./common');
const host = require('../../platform/host');
// The codes a listener receives, from the list the modules are built from.
const { Message } = require('../../js/lib/message_codes.json');

const { noop, textInNumberOut, textInClockOut, threadCpuNs } = require(path.join(buildDir, 'bench', 'zorb_bench_noop.node'));
const clip = process.argv[2];
if (!clip) throw new Error('usage: position.js CLIP');

// Wall time and the JS thread's CPU time per call. On a loaded machine the
// wall time also counts the thread's preemptions; its CPU time does not.
function nsPerCall(fn, calls) {
  fn();
  const cpu = threadCpuNs();
  const start = process.hrtime.bigint();
  for (let i = 0; i < calls; i++) fn();
  const wall = Number(process.hrtime.bigint() - start) / calls;
  return { wall, cpu: (threadCpuNs() - cpu) / calls };
}

// Medians of rounds taken in turn, so that every call meets the same load.
function interleaved(fns, rounds, calls) {
  const samples = fns.map(() => []);
  for (let round = 0; round < rounds; round++) fns.forEach((fn, i) => samples[i].push(nsPerCall(fn, calls)));
  return samples.map((s) => ({
    wall: percentile(s.map((x) => x.wall), 50),
    cpu: percentile(s.map((x) => x.cpu), 50),
  }));
}

const audio = host.loadModule(path.join(libDir, 'libzorbplayer_audio_napi.so'));
// The modules' message hand-over does not keep the process alive by itself.
const keepAlive = setInterval(() => {}, 1000);
audio._setMessageListener('pos', (what) => {
  if (what === Message.ERROR) throw new Error('the clip did not play');
  if (what !== 1) return;
  setTimeout(() => {
    const [position, floor, clockless, bare] = interleaved([
      () => audio._getCurrentPosition('pos'),
      // What any function of this shape costs, whatever it does inside: the
      // figure is judged against it.
      () => textInClockOut('pos'),
      () => textInNumberOut('pos'),
      () => noop(),
    ], 7, 200000);
    report('_getCurrentPosition on a playing player, against the floor, CPU time', position.cpu, floor.cpu, 'ns/call', '<= 1.5');
    report('  the same, wall time', position.wall, floor.wall, 'ns/call', '<= 1.5');
    report('  (information) floor: one text argument in, a monotonic clock read, one number out',
      floor.cpu, bare.cpu, 'ns/call', 'none');
    report('  (information) the same without the clock read', clockless.cpu, bare.cpu, 'ns/call', 'none');
    report('  (information) _getCurrentPosition against the bare call', position.cpu, bare.cpu, 'ns/call', 'none');
    audio._release('pos');
    clearInterval(keepAlive);
  }, 200);
});
audio._native_setup_audio('pos');
audio._setDataSource('pos', clip);
audio._prepareAsync('pos');
