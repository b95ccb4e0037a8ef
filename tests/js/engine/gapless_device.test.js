'use strict';
// Media items joined on the device: a sweep cut into WAV files comes out of
// SDL's disk driver as the uncut sweep, every sample in its place, because
// the device keeps playing from one item into the next; video items' pictures
// come on the joined clock, read off the window's flush times. Each suite
// file runs in a process of its own, so the driver chosen here is the one
// SDL starts with.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const deviceDir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorb-device-'));
const deviceFile = path.join(deviceDir, 'device.raw');
process.env.SDL_AUDIODRIVER = 'disk';
process.env.SDL_DISKAUDIOFILE = deviceFile;
delete process.env.ZORB_AUDIO_DEVICE;
process.on('exit', () => fs.rmSync(deviceDir, { recursive: true, force: true }));

const host = require('../../../platform/host');
const { TEST_OPTIONS, clip, media, openVideo, sleep } = require('./harness');

// The sweep's samples as the device gets them: 16-bit mono.
function sweepPcm() {
  const file = fs.readFileSync(media('sweep.wav'));
  return file.subarray(file.indexOf('data') + 8);
}

test('the device plays the items of a cut sweep as the whole sweep, with no sample between them', TEST_OPTIONS, async (t) => {
  const player = openVideo(t);
  const urls = [0, 1, 2].map((i) => media(`sweep/3-${i}.wav`));
  assert.equal(player.api._setMediaItems(player.id, urls), 0);
  assert.equal(player.api._setMediaItemIndex(player.id, 0), 0);
  await player.completed();
  player.release();
  // The disk driver's file is whole once the device is closed, which the
  // player does after release returns.
  await player.until(() => host.audioRenderersOpen() === 0, 'the device closed');

  const sweep = sweepPcm();
  const played = fs.readFileSync(deviceFile);
  const at = played.indexOf(sweep.subarray(0, 4096));
  assert.ok(at >= 0 && at % 2 === 0, `the sweep's start is among the device's ${played.length} bytes`);
  const got = played.subarray(at, at + sweep.length);
  let first = 0;
  while (first < sweep.length && got[first] === sweep[first]) first++;
  assert.equal(first, sweep.length, `the device's sound parts from the sweep at frame ${first / 2} of ${sweep.length / 2}`);
});

// The colour a picture of the join clips is (0 red, 1 lime, 2 blue, by
// make-test-media.sh), or -1 for one of none (black, a blend).
function itemOfPicture(frame) {
  const at = (Math.floor(frame.height / 2) * frame.width + Math.floor(frame.width / 2)) * 4;
  const rgb = [...frame.data.subarray(at, at + 3)];
  const top = Math.max(...rgb);
  return top > 150 && rgb.filter((c) => c > 80).length === 1 ? rgb.indexOf(top) : -1;
}

test('video items join on the joined clock: the next picture never early, none between, the item told at once', TEST_OPTIONS, async (t) => {
  const names = [0, 1, 2].map((i) => `join-${i}.mp4`);
  const durations = names.map((name) => clip(name).duration_ms);
  const interval = 1000 / clip(names[0]).frame_rate;
  const player = openVideo(t, { width: 64, height: 48 });
  // A late picture is shown, not dropped; room for every picture, so that
  // the presenter never waits for the test.
  player.option('framedrop', 0);
  const { window } = player.xc;
  window.capture(1, 1000);
  assert.equal(player.api._setMediaItems(player.id, names.map(media)), 0);
  assert.equal(player.api._setMediaItemIndex(player.id, 0), 0);
  // What the app reads once pictures are shown: the picture shown, then the
  // item, duration and position (the item read twice, to see a join between).
  const reads = [];
  let done = false;
  player.completed().finally(() => (done = true));
  while (!done) {
    const shown = window.frames;
    const index = player.call('_getCurrentMediaIndex');
    const duration = player.call('_getDuration');
    const position = player.position();
    if (shown > 0 && player.call('_getCurrentMediaIndex') === index) reads.push({ shown, index, duration, position });
    await sleep(2);
  }
  await player.completed();
  const pictures = window.takeCaptured().map((frame) => ({ number: frame.number, at: frame.flushedMs, item: itemOfPicture(frame) }));

  assert.deepEqual(pictures.filter((p) => p.item < 0).map((p) => p.number), [], 'pictures of no item');
  const items = pictures.map((p) => p.item);
  assert.deepEqual(items, durations.flatMap((ms, k) => Array(ms / interval).fill(k)), `the items' pictures: ${items.join('')}`);
  // Each picture against the joined clock, its time being the items before's
  // lengths and its own frames: the wall time it came at, less that. A
  // loaded machine only delays pictures (and the sound the clock follows),
  // so the least of the pictures before is the clock's start at its
  // earliest; the next item's first picture never comes before its time on
  // it. How late it may come is the benchmark's to measure (bench/run.sh
  // gapless), not a test's.
  let due = 0;
  for (const p of pictures) {
    p.offset = p.at - due;
    due += interval;
  }
  for (const k of [1, 2]) {
    const at = pictures.findIndex((p) => p.item === k);
    const start = Math.min(...pictures.slice(0, at).map((p) => p.offset));
    assert.ok(pictures[at].offset >= start - interval / 2,
      `item ${k}'s first picture ${(pictures[at].offset - start).toFixed(1)} ms from its time`);
  }

  // The item, its duration and position are the picture's from its first on.
  const itemOfShown = (shown) => pictures.findLast((p) => p.number <= shown)?.item ?? 0;
  for (const read of reads) {
    assert.ok(read.index >= itemOfShown(read.shown), `item ${read.index} read with a picture of item ${itemOfShown(read.shown)} shown`);
    assert.equal(read.duration, durations[read.index], `duration of item ${read.index}`);
    assert.ok(read.position <= durations[read.index], `position ${read.position} in item ${read.index}`);
  }
  assert.deepEqual([...new Set(reads.map((r) => r.index))], [0, 1, 2]);
});
