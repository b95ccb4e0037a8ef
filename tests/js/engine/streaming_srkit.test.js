'use strict';
// srkit through the video module: a small video in a large window is drawn
// differently while it is on, and as before once it is turned off again.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { TEST_OPTIONS, media, openVideo } = require('./harness');
const { startMediaServer } = require('./fixtures/media_server');

// The last frame the window shows after playing the 320x240 clip into
// 640x480, with `set` applied once prepared. Playback starts at the key
// frame at 2 s: sharpening is slow in a sanitizer build, and only the last
// frames matter.
async function lastFrame(t, url, set) {
  const player = openVideo(t, { width: 640, height: 480 }).untimed().option('start-on-prepared', 0);
  player.play(url);
  await player.prepared();
  const from = player.messages.length;
  player.call('_seekTo', 2000);
  await player.seekComplete({ from });
  set(player);
  player.call('_start');
  await player.completed();
  const frame = player.xc.window.lastFrame();
  assert.ok(frame, 'a frame was drawn');
  player.release();
  return frame;
}

// Mean difference of the colour components of two frames, out of 255.
function meanDifference(a, b) {
  assert.deepEqual([a.width, a.height, a.stride], [b.width, b.height, b.stride]);
  let sum = 0;
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      for (let c = 0; c < 3; c++) sum += Math.abs(a.data[y * a.stride + x * 4 + c] - b.data[y * b.stride + x * 4 + c]);
    }
  }
  return sum / (a.width * a.height * 3);
}

test('the window\'s last frame differs with srkit on, and is the plain one with srkit turned off again', TEST_OPTIONS, async (t) => {
  const server = await startMediaServer(t, { '/video.mp4': fs.readFileSync(media('video.mp4')) });
  const url = server.url('/video.mp4');
  const plain = await lastFrame(t, url, () => {});
  const sharp = await lastFrame(t, url, (p) => p.call('_startSrkit'));
  const off = await lastFrame(t, url, (p) => {
    p.call('_startSrkit');
    p.call('_stopSrkit');
  });
  // Neighbouring frames of the clip differ by more than this; scaling
  // filters alone by about as much.
  assert.ok(meanDifference(plain, sharp) > 0.5, `srkit on: ${meanDifference(plain, sharp).toFixed(3)}`);
  assert.ok(meanDifference(plain, off) < 0.05, `srkit off again: ${meanDifference(plain, off).toFixed(3)}`);
});
