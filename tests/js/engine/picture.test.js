'use strict';
// The picture the engine draws into an XComponent's window, compared with
// the frame ffmpeg decodes from the same clip at the same time.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { INFO, MSG, TEST_OPTIONS, media, clip, openVideo, referenceFrame, tempFile, ffprobe } = require('./harness');

// The last frame of the clips made like av.mp4.
const { frames: FRAMES, frame_rate: FRAME_RATE } = clip('av.mp4');
const LAST_FRAME_S = (FRAMES - 1) / FRAME_RATE;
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
  // av.ts holds av.mp4's packets; its demuxer finds a time by searching
  // timestamps and lands on any packet, seldom a key frame. Its time line
  // starts with the audio, a little before the first picture.
  for (const clip of ['av.mp4', 'av.ts']) {
    const info = ffprobe(media(clip));
    const video = info.streams.find((s) => s.codec_type === 'video');
    const lead = Number(video.start_time) - Number(info.format.start_time);
    await t.test(clip, async (t) => {
      const window = { width: 320, height: 240 };
      const rect = { x: 0, y: 0, ...window };
      const player = openVideo(t, window).option('start-on-prepared', 0).option('enable-accurate-seek', 1);
      player.play(media(clip));
      await player.prepared();
      // The first picture is shown while the player waits to be started.
      await player.until(() => player.xc.window.frames === 1, 'the first picture drawn');
      for (const target of [1500, 600]) {
        const drawn = player.xc.window.frames;
        const from = player.messages.length;
        player.call('_seekTo', target);
        await player.info(INFO.ACCURATE_SEEK_COMPLETE, { from });
        await player.until(() => player.xc.window.frames > drawn, `the frame at ${target} ms drawn`);
        const reference = referenceFrame(media('av.mp4'), target / 1000 - lead, 320, 240);
        const { mean } = compare(player.xc.window.lastFrame(), rect, reference);
        assert.ok(mean <= TOLERANCE, `mean difference ${mean.toFixed(2)} from ffmpeg's frame at ${target} ms`);
        assert.ok(await player.holds(() => player.xc.window.frames === drawn + 1, 200), 'one frame drawn while paused');
      }
    });
  }
});

// The payload offset of the first box of `type` within buffer[start, end).
function findBox(buffer, type, start = 0, end = buffer.length) {
  for (let at = start; at + 8 <= end;) {
    const size = buffer.readUInt32BE(at);
    if (buffer.toString('latin1', at + 4, at + 8) === type) return { start: at + 8, end: at + size };
    if (size < 8) break;
    at += size;
  }
  return null;
}

// A copy of video.mp4 (one video track) whose track header carries the
// display matrix [a b; c d]: a stored point (x, y) is shown at
// (a x + c y, b x + d y).
function clipWithMatrix(t, [a, b, c, d]) {
  const bytes = Buffer.from(fs.readFileSync(media('video.mp4')));
  const moov = findBox(bytes, 'moov');
  const trak = findBox(bytes, 'trak', moov.start, moov.end);
  const tkhd = findBox(bytes, 'tkhd', trak.start, trak.end);
  // Version 1 headers have 64-bit times and duration.
  const matrix = tkhd.start + (bytes[tkhd.start] === 1 ? 52 : 40);
  for (const [index, value] of [[0, a], [1, b], [3, c], [4, d]]) bytes.writeInt32BE(value * 0x10000, matrix + index * 4);
  const file = tempFile(t, 'turned.mp4');
  fs.writeFileSync(file, bytes);
  return file;
}

test('a turned clip is drawn upright, with the turned size, unless auto-rotate is off', TEST_OPTIONS, async (t) => {
  // Without a filter the reference is ffmpeg's own turn of the clip.
  const cases = [
    { name: 'a quarter turn clockwise', matrix: [0, 1, -1, 0], degrees: 90, size: [240, 320] },
    { name: 'a half turn', matrix: [-1, 0, 0, -1], degrees: 180, size: [320, 240] },
    { name: 'a quarter turn counter-clockwise', matrix: [0, -1, 1, 0], degrees: 270, size: [240, 320] },
    { name: 'a mirror image', matrix: [-1, 0, 0, 1], degrees: 180, size: [320, 240], filter: 'hflip' },
    { name: 'a transposed picture', matrix: [0, 1, 1, 0], degrees: 90, size: [240, 320], filter: 'transpose=cclock_flip' },
    { name: 'auto-rotate off', matrix: [0, 1, -1, 0], degrees: 90, size: [320, 240], filter: 'null', autoRotate: 0 },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const [width, height] = c.size;
      const clip = clipWithMatrix(t, c.matrix);
      const player = openVideo(t, { width, height }).untimed();
      if (c.autoRotate !== undefined) player.option('auto-rotate', c.autoRotate);
      player.play(clip);
      await player.completed();
      const [, ...size] = player.messages.find(([what]) => what === MSG.VIDEO_SIZE_CHANGED);
      assert.deepEqual(size.slice(0, 2), c.size, 'the size changed message gives the size shown');
      const rotation = player.messages.find(([what, kind]) => what === MSG.INFO && kind === INFO.VIDEO_ROTATION_CHANGED);
      assert.equal(rotation?.[2], c.degrees, 'the turn is still reported');
      const rect = { x: 0, y: 0, width, height };
      const reference = referenceFrame(clip, LAST_FRAME_S, width, height, { filter: c.filter });
      const { mean } = compare(player.xc.window.lastFrame(), rect, reference);
      assert.ok(mean <= TOLERANCE, `mean difference ${mean.toFixed(2)} from ffmpeg's turned frame`);
    });
  }
});
