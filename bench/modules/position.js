'use strict';
// "_getCurrentPosition" on a playing player, against a bare Node-API
// function, on the engine the modules load by default.
const path = require('node:path');
const { buildDir, libDir, report } = require('./common');
const host = require('../../platform/host');

const { noop, textInNumberOut, textInClockOut } = require(path.join(buildDir, 'bench', 'zorb_bench_noop.node'));
const clip = process.argv[2];
if (!clip) throw new Error('usage: position.js CLIP');

function nsPerCall(fn, calls) {
  fn();
  const start = process.hrtime.bigint();
  for (let i = 0; i < calls; i++) fn();
  return Number(process.hrtime.bigint() - start) / calls;
}

const audio = host.loadModule(path.join(libDir, 'libzorbplayer_audio_napi.so'));
// The modules' message hand-over does not keep the process alive by itself.
const keepAlive = setInterval(() => {}, 1000);
audio._setMessageListener('pos', (what) => {
  if (what === 100) throw new Error('the clip did not play');
  if (what !== 1) return;
  setTimeout(() => {
    const calls = 1000000;
    const position = nsPerCall(() => audio._getCurrentPosition('pos'), calls);
    const bare = nsPerCall(() => noop(), calls);
    // What any function of this shape costs, whatever it does inside: the
    // figure is judged against it.
    const floor = nsPerCall(() => textInClockOut('pos'), calls);
    report('_getCurrentPosition on a playing player, against the floor', position, floor, 'ns/call', '<= 1.5');
    report('  (information) floor: one text argument in, a monotonic clock read, one number out',
      floor, bare, 'ns/call', 'none');
    report('  (information) the same without the clock read',
      nsPerCall(() => textInNumberOut('pos'), calls), bare, 'ns/call', 'none');
    report('  (information) _getCurrentPosition against the bare call', position, bare, 'ns/call', 'none');
    audio._release('pos');
    clearInterval(keepAlive);
  }, 200);
});
audio._native_setup_audio('pos');
audio._setDataSource('pos', clip);
audio._prepareAsync('pos');
