'use strict';
// A worker thread that loads a module, plays a clip with a listener set and
// then ends as workerData.end says: 'release' (releases, then exits),
// 'exit' (exits while playing) or 'wait' (plays until terminated).

const path = require('node:path');
const { parentPort, workerData } = require('node:worker_threads');
const host = require('../../../platform/host');

const { kind, end, media, index } = workerData;
const id = `worker-${process.pid}-${index}`;
let api;
if (kind === 'video') {
  const xc = host.xcomponent(id, { width: 160, height: 120 });
  api = xc.load(path.join(host.libDir, 'libzorbplayer_napi.so'));
  xc.createSurface();
  api._native_init('');
  api._native_setup('');
} else {
  api = host.loadModule(path.join(host.libDir, 'libzorbplayer_audio_napi.so'));
  api._native_setup_audio(id);
}
// The last listener registered in the process gets every player's
// messages, so playback is watched through the position instead: at 300 ms
// every thread of the player is up.
api._setMessageListener(id, () => {});
api._setOption(id, '4', 'loop', '0');
api._setDataSource(id, media);
api._prepareAsync(id);
const watch = setInterval(() => {
  if (Number(api._getCurrentPosition(id)) >= 300) {
    clearInterval(watch);
    parentPort.postMessage('playing');
  }
}, 10);

parentPort.on('message', () => {
  if (end === 'release') api._release(id);
  process.exit(0);
});
