'use strict';
// The A/V offset as a viewer would meet it: a clip with a white frame and a
// beep at each whole second plays in real time through the video module, its
// sound on SDL's disk audio driver, which writes what it plays to a file and
// paces itself in real time. For each flash, the time its frame was flushed to
// the window is compared with the time the device played its beep's first
// sample. Nothing is compensated here: the point is whether the engine keeps
// the two together.
//
//   node av_offset.js CLIP
//
// Prints one JSON line: the offsets in ms (sound after picture is positive),
// and how many flashes and beeps were seen.
//
// When the device played a sample: the disk driver hands each buffer to the
// file as it fills it and then sleeps for the buffer's duration, so the first
// sample of a buffer plays when the buffer is written. The file is written
// through stdio, whose buffer the kernel sees only when it overflows: the file
// grows to S bytes at the moment the next buffer, starting at byte S, is
// written. Polling the file's size therefore gives, for each size S seen, the
// time byte S started to play; a sample in between is placed from the nearest
// such point before it at the nominal rate.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const [clip] = process.argv.slice(2);
if (!clip) throw new Error('usage: av_offset.js CLIP');

const deviceDir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorb-av-offset-'));
const deviceFile = path.join(deviceDir, 'device.raw');
process.env.SDL_AUDIODRIVER = 'disk';
process.env.SDL_DISKAUDIOFILE = deviceFile;
delete process.env.ZORB_AUDIO_DEVICE;
process.on('exit', () => fs.rmSync(deviceDir, { recursive: true, force: true }));

const host = require('../../platform/host');
// The codes a listener receives, from the list the modules are built from.
const { Message } = require('../../js/lib/message_codes.json');

// The clip's sound as the device gets it (the renderer opens at the source's
// format: 48 kHz, stereo, 16-bit), in buffers of 512 frames (2048 bytes, the
// stand-in's choice for about 10 ms), two to a 4096-byte stdio buffer.
const RATE = 48000;
const FRAME_BYTES = 4;
// A beep starts where a sample rises above this after at least SILENCE_MS of
// silence; a flash is a frame whose centre is brighter than this.
const BEEP_LEVEL = 2000;
const SILENCE_MS = 300;
const WHITE = 128;
const POLL_MS = 0.25;

const nowMs = () => Number(process.hrtime.bigint()) / 1e6;
const pause = new Int32Array(new SharedArrayBuffer(4));

const id = 'av-offset';
const xc = host.xcomponent(id, { width: 320, height: 240 });
const api = xc.load(path.join(host.libDir, 'libzorbplayer_napi.so'));
xc.createSurface();
const { window } = xc;
api._native_init(id);
api._native_setup(id);
let ended = null;
api._setMessageListener(id, (what, arg1, arg2) => {
  if (what === Message.COMPLETED) ended = 'completed';
  if (what === Message.ERROR) ended = `error ${arg1} ${arg2}`;
});

// What the poll sees: each flush (time, whether the frame was a flash, how
// many flushes it covers) and each size of the device file with its time.
const flushes = [];
const sizes = [];
let lastCount = 0;
let lastSize = 0;

function centreIsWhite() {
  const frame = window.lastFrame();
  const at = (frame.height >> 1) * frame.stride + (frame.width >> 1) * 4;
  return frame.data[at] > WHITE;
}

function poll() {
  const at = nowMs();
  const count = window.frames;
  if (count !== lastCount) {
    flushes.push({ at, flash: centreIsWhite(), covers: count - lastCount });
    lastCount = count;
  }
  let size = 0;
  try {
    size = fs.statSync(deviceFile).size;
  } catch {
    size = 0;
  }
  if (size !== lastSize) {
    sizes.push({ at, size });
    lastSize = size;
  }
}

// Polls without pause for `ms`, sleeping POLL_MS between looks; the JS thread
// then yields so the module's messages come in.
function pollFor(ms) {
  const end = nowMs() + ms;
  while (nowMs() < end) {
    poll();
    Atomics.wait(pause, 0, 0, POLL_MS);
  }
}

// Each beep's first sample, as a byte offset in the device file.
function beepStarts(samples) {
  const starts = [];
  const silence = (SILENCE_MS / 1000) * RATE;
  let quiet = silence;
  for (let i = 0; i < samples.length / 2; i++) {
    const loud = Math.abs(samples[2 * i]) > BEEP_LEVEL;
    if (loud && quiet >= silence) starts.push(i * FRAME_BYTES);
    quiet = loud ? 0 : quiet + 1;
  }
  return starts;
}

// When the device started playing byte `offset` of its file.
function playedAt(offset) {
  let before = null;
  for (const point of sizes) {
    if (point.size > offset) break;
    before = point;
  }
  if (!before) return null;
  return before.at + ((offset - before.size) / FRAME_BYTES / RATE) * 1000;
}

async function main() {
  api._setDataSource(id, clip);
  api._prepareAsync(id);
  while (!ended) {
    pollFor(100);
    await new Promise((resolve) => setImmediate(resolve));
  }
  // The device plays out what it was given.
  pollFor(300);
  api._release(id);
  if (ended !== 'completed') throw new Error(`playback ended with ${ended}`);

  const raw = fs.readFileSync(deviceFile);
  const samples = new Int16Array(raw.buffer, raw.byteOffset, raw.length >> 1);
  const beeps = beepStarts(samples).map(playedAt).filter((at) => at !== null);
  const flashes = flushes.filter((f, i) => f.flash && !(i > 0 && flushes[i - 1].flash)).map((f) => f.at);
  // Each beep with the flash nearest to it; a flash whose frame was dropped
  // leaves its beep unpaired.
  const offsets = [];
  for (const beep of beeps) {
    const nearest = flashes.reduce((best, at) => (Math.abs(at - beep) < Math.abs(best - beep) ? at : best), Infinity);
    if (Math.abs(nearest - beep) < 400) offsets.push(beep - nearest);
  }
  const coveredMany = flushes.filter((f) => f.covers > 1).length;
  const [first, last] = [sizes[0], sizes.at(-1)];
  console.log(JSON.stringify({
    offsetsMs: offsets.map((v) => Number(v.toFixed(2))),
    // How fast the disk driver really played: it sleeps whole milliseconds.
    deviceFramesPerS: Math.round(((last.size - first.size) / FRAME_BYTES / (last.at - first.at)) * 1000),
    flashes: flashes.length,
    beeps: beeps.length,
    flushes: flushes.length,
    // Flushes the poll saw only together with the one after: their time is late.
    flushesSeenLate: coveredMany,
    deviceSteps: sizes.length,
  }));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
