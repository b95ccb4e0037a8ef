'use strict';
// The stand-in's display: a surface shown in a desktop window on an X
// server of the test's own (Xvfb), read back through SDL.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');

process.env.ZORB_AUDIO_DEVICE = 'none';

const { INFO, TEST_OPTIONS, media, openVideo, referenceFrame } = require('./harness');
const { startXvfb } = require('../xvfb');

// SDL and the X connection belong to one thread; a second one polling the
// same connection crashes in Xlib.
function displayThreads() {
  return fs.readdirSync('/proc/self/task').filter((tid) => {
    try {
      return fs.readFileSync(`/proc/self/task/${tid}/comm`, 'utf8').trim() === 'zorb-display';
    } catch {
      return false;
    }
  }).length;
}

// Mean absolute difference per channel of two RGBA pictures of one size.
function meanDifference(a, b) {
  let sum = 0;
  let count = 0;
  for (let i = 0; i < a.length; i += 4) {
    for (let c = 0; c < 3; c++) sum += Math.abs(a[i + c] - b[i + c]);
    count += 3;
  }
  return sum / count;
}

test('a shown surface follows playback, its size and its end', TEST_OPTIONS, async (t) => {
  await startXvfb(t);
  const player = openVideo(t, { width: 320, height: 240, show: true });
  assert.equal(player.xc.shown, true, 'the surface is on the display');
  player.option('start-on-prepared', 0).option('enable-accurate-seek', 1);
  player.play(media('video.mp4'));
  await player.prepared();
  const from = player.messages.length;
  player.call('_seekTo', 1000);
  await player.info(INFO.ACCURATE_SEEK_COMPLETE, { from });

  await t.test('after a seek the window shows the frame at the target', () => {
    const shot = player.xc.window.screenshot();
    assert.equal(shot.width, 320);
    assert.equal(shot.height, 240);
    const reference = referenceFrame(media('video.mp4'), 1.0, 320, 240);
    const difference = meanDifference(shot.data, reference);
    assert.ok(difference < 4, `mean difference ${difference} from ffmpeg's frame at 1 s`);
    const elsewhere = meanDifference(shot.data, referenceFrame(media('video.mp4'), 2.0, 320, 240));
    assert.ok(elsewhere > difference * 2, `the frame at 2 s differs more (${elsewhere})`);
  });

  await t.test('the window takes the surface size and letterboxes the picture', () => {
    player.xc.changeSurface(480, 240);
    const shot = player.xc.window.screenshot();
    assert.equal(shot.width, 480);
    assert.equal(shot.height, 240);
    // 4:3 in 2:1: bars of 80 columns on each side.
    const pixel = (x, y) => shot.data.subarray((y * 480 + x) * 4, (y * 480 + x) * 4 + 3);
    assert.deepEqual([...pixel(10, 120)], [0, 0, 0]);
    assert.deepEqual([...pixel(470, 120)], [0, 0, 0]);
  });

  await t.test('destroying the surface closes the window', () => {
    const window = player.xc.window;
    player.xc.destroySurface();
    assert.equal(player.xc.shown, false);
    assert.equal(window.screenshot(), null);
  });

  await t.test('one display thread serves every window the process shows', () => {
    for (let i = 0; i < 3; i++) {
      const view = openVideo(t, { width: 64, height: 48, show: true });
      view.xc.destroySurface();
    }
    assert.equal(displayThreads(), 1);
  });
});
