'use strict';
// Sound through a device: the platform's audio renderer on SDL's disk
// driver, which writes what it plays to a file in real time. Each suite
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
const { TEST_OPTIONS, media, openAudio, tempFile, readWav } = require('./harness');

test('the device plays exactly what the sink was given, after the silence it started with', TEST_OPTIONS, async (t) => {
  const player = openAudio(t);
  const dumpFile = tempFile(t, 'sound.wav');
  player.option('audio-dump', dumpFile);
  const started = Date.now();
  player.play(media('audio.m4a'));
  await player.completed();
  const elapsed = Date.now() - started;
  player.release();
  // The dump and the disk driver's file are whole once the device is closed,
  // which the player does after release returns.
  await player.until(() => host.audioRenderersOpen() === 0, 'the device closed');

  const dump = readWav(dumpFile);
  const frames = dump.channels[0].length;
  // The dump's samples as the device got them: interleaved 16-bit.
  const file = fs.readFileSync(dumpFile);
  const expected = file.subarray(file.length - frames * 4);
  const played = fs.readFileSync(deviceFile);
  const at = played.indexOf(expected.subarray(0, 4096));
  assert.ok(at >= 0 && at % 4 === 0, `the sound's start is among the device's ${played.length} bytes`);
  assert.ok(played.subarray(0, at).every((b) => b === 0), 'only silence before the sound');
  assert.ok(played.subarray(at, at + expected.length).equals(expected), 'the sound, whole and in order');
  // The device, not a decoder running free, set the pace.
  assert.ok(elapsed >= (frames / dump.rate) * 1000 * 0.9, `${elapsed} ms to play ${frames} frames at ${dump.rate} Hz`);
});
