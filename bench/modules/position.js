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
    report('_getCurrentPosition on a playing player', position, bare, 'ns/call', '<= 2.5');
    // What any function of this shape costs, whatever it does inside.
    report('  (information) floor: one text argument in, one number out',
      nsPerCall(() => textInNumberOut('pos'), calls), bare, 'ns/call', 'none');
    report('  (information) floor: the same with a monotonic clock read',
      nsPerCall(() => textInClockOut('pos'), calls), bare, 'ns/call', 'none');
    audio._release('pos');
    clearInterval(keepAlive);
  }, 200);
});
audio._native_setup_audio('pos');
audio._setDataSource('pos', clip);
audio._prepareAsync('pos');
