'use strict';
// Media items joined on the device: a sweep cut into three WAV files comes
// out of SDL's disk driver as the uncut sweep, every sample in its place,
// because the device keeps playing from one item into the next. Each suite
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
const { TEST_OPTIONS, media, openVideo } = require('./harness');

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
