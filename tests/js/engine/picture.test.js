'use strict';
// The picture the engine draws into an XComponent's window, compared with
// the frame ffmpeg decodes from the same clip at the same time.
const test = require('node:test');
const assert = require('node:assert/strict');
const { INFO, TEST_OPTIONS, media, sleep, openVideo, referenceFrame } = require('./harness');

// The last frame of the 25 frames per second, 2.4 s clips.
const LAST_FRAME_S = 2.36;
// Mean difference per colour component, out of 255, that scaling filters
// may leave between two decodings of one frame; neighbouring frames of
// testsrc2 differ by more than that.
const TOLERANCE = 3;

// The mean difference of the colour components of the window's frame inside
// `rect` from `reference` (tightly packed RGBA of rect's size), and the
// largest component and smallest alpha outside `rect`.
function compare(frame, rect, reference) {
  let diff = 0;
  let outside = 0;
  let alpha = 255;
  for (let y = 0; y < frame.height; y++) {
    for (let x = 0; x < frame.width; x++) {
      const at = y * frame.stride + x * 4;
      alpha = Math.min(alpha, frame.data[at + 3]);
      const inside = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
      for (let c = 0; c < 3; c++) {
        if (inside) diff += Math.abs(frame.data[at + c] - reference[((y - rect.y) * rect.width + (x - rect.x)) * 4 + c]);
        else outside = Math.max(outside, frame.data[at + c]);
      }
    }
  }
  return { mean: diff / (rect.width * rect.height * 3), outside, alpha };
}

test('the last frame drawn is the clip\'s last frame, scaled into the window with its aspect ratio', TEST_OPTIONS, async (t) => {
  const cases = [
    // Narrower than 4:3: bars left and right, rows padded beyond width * 4.
    { clip: 'av.mp4', window: { width: 250, height: 150 }, rect: { x: 25, y: 0, width: 200, height: 150 } },
    // Square pixels stretched to 4:3 make 16:9: bars above and below.
    { clip: 'sar.mp4', window: { width: 320, height: 240 }, rect: { x: 0, y: 30, width: 320, height: 180 } },
    { clip: 'video.mp4', window: { width: 640, height: 480 }, rect: { x: 0, y: 0, width: 640, height: 480 } },
  ];
  for (const { clip, window, rect } of cases) {
    await t.test(`${clip} in ${window.width}x${window.height}`, async (t) => {
      const player = openVideo(t, window).untimed();
      player.play(media(clip));
      await player.completed();
      const frame = player.xc.window.lastFrame();
      assert.ok(frame, 'a frame was drawn');
      assert.deepEqual([frame.width, frame.height], [window.width, window.height]);
      const { mean, outside, alpha } = compare(frame, rect, referenceFrame(media(clip), LAST_FRAME_S, rect.width, rect.height));
      assert.ok(mean <= TOLERANCE, `mean difference ${mean.toFixed(2)} from ffmpeg's frame`);
      assert.equal(outside, 0, 'black around the picture');
      assert.equal(alpha, 255, 'opaque');
    });
  }
});

test('a seek while paused shows the frame where it lands, and nothing more until playback resumes', TEST_OPTIONS, async (t) => {
  const window = { width: 320, height: 240 };
  const rect = { x: 0, y: 0, ...window };
  const player = openVideo(t, window).option('start-on-prepared', 0).option('enable-accurate-seek', 1);
  player.play(media('av.mp4'));
  await player.prepared();
  // The first picture is shown while the player waits to be started.
  await player.until(() => player.xc.window.frames === 1, 'the first picture drawn');
  for (const target of [1500, 600]) {
    const drawn = player.xc.window.frames;
    const from = player.messages.length;
    player.call('_seekTo', target);
    await player.info(INFO.ACCURATE_SEEK_COMPLETE, { from });
    await player.until(() => player.xc.window.frames > drawn, `the frame at ${target} ms drawn`);
    const { mean } = compare(player.xc.window.lastFrame(), rect, referenceFrame(media('av.mp4'), target / 1000, 320, 240));
    assert.ok(mean <= TOLERANCE, `mean difference ${mean.toFixed(2)} from ffmpeg's frame at ${target} ms`);
    await sleep(200);
    assert.equal(player.xc.window.frames, drawn + 1, 'one frame drawn while paused');
  }
});
