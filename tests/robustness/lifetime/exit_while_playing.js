'use strict';
// Plays a video and an audio player on the main thread and ends the process
// while they play, as argv[3] says: 'exit' (process.exit) or 'return' (the
// script runs out; the modules hold nothing that keeps Node running).

const path = require('node:path');
const host = require('../../../platform/host');

const [, , media, how] = process.argv;
const [videoClip, audioClip] = media.split(',');

const xc = host.xcomponent('exit-video', { width: 160, height: 120 });
const video = xc.load(path.join(host.libDir, 'libzorbplayer_napi.so'));
xc.createSurface();
video._native_init('');
video._native_setup('');
const audio = host.loadModule(path.join(host.libDir, 'libzorbplayer_audio_napi.so'));
audio._native_setup_audio('exit-audio');

// Keeps the script alive until both have played for a while.
const keepAlive = setInterval(() => {}, 1000);
let prepared = 0;
function onMessage(what) {
  if (what !== 1 || ++prepared < 2) return;
  setTimeout(() => (how === 'exit' ? process.exit(0) : clearInterval(keepAlive)), 300);
}
video._setMessageListener('', onMessage);
audio._setMessageListener('exit-audio', onMessage);
for (const [api, id, clip] of [[video, '', videoClip], [audio, 'exit-audio', audioClip]]) {
  api._setOption(id, '4', 'loop', '0');
  api._setDataSource(id, clip);
  api._prepareAsync(id);
}
