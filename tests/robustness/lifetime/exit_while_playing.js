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

const players = [[video, '', videoClip], [audio, 'exit-audio', audioClip]];
// Once both have played 300 ms, every thread of each player is up: the
// process ends then, with the listeners still set.
const playing = setInterval(() => {
  if (!players.every(([api, id]) => Number(api._getCurrentPosition(id)) >= 300)) return;
  if (how === 'exit') process.exit(0);
  clearInterval(playing);
}, 10);
for (const [api, id, clip] of players) {
  api._setMessageListener(id, () => {});
  api._setOption(id, '4', 'loop', '0');
  api._setDataSource(id, clip);
  api._prepareAsync(id);
}
