'use strict';
// Media items joined without a gap, measured on the device: a sine sweep cut
// into 2, 3 and 10 files per codec is played through the items in real time
// to SDL's disk driver, and each join is cross-correlated with the uncut
// sweep. Prints, per codec and cut, the samples each join added (positive)
// or lost (negative): 0 is the target for every codec whose files carry
// their encoder's delay and padding, and for WAV and FLAC. Then the gap a
// change of sample rate between two items costs (the device reopened),
// as the extra wall time over a join of the same length without one; and
// the joins of video items on the window's flush times.
//
//   node gapless.js MEDIA_DIR RUNS   (MEDIA_DIR: where make-test-media.sh wrote)
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const deviceDir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorb-gapless-'));
const deviceFile = path.join(deviceDir, 'device.raw');
process.env.SDL_AUDIODRIVER = 'disk';
process.env.SDL_DISKAUDIOFILE = deviceFile;
delete process.env.ZORB_AUDIO_DEVICE;
process.on('exit', () => fs.rmSync(deviceDir, { recursive: true, force: true }));
const host = require('../../platform/host');

const [mediaDir, runsArg] = process.argv.slice(2);
if (!mediaDir) throw new Error('usage: gapless.js MEDIA_DIR RUNS');
const runs = Number(runsArg || 3);
const CODECS = ['mp3', 'm4a', 'aac', 'opus', 'ogg', 'flac', 'wav'];
const PARTS = [2, 3, 10];
const SWEEP_FRAMES = 96000;
const WINDOW = 4000;
const MAX_LAG = 2000;

const nowMs = () => Number(process.hrtime.bigint()) / 1e6;
let playerCount = 0;

// Plays the items through the video module, as an app does; resolves with
// the wall time from the selection of the first to the completed message,
// and every picture flushed to the window (as takeCaptured() gives them),
// none dropped for being late.
function playItems(urls) {
  const id = `gapless-${++playerCount}`;
  const xc = host.xcomponent(id, { width: 64, height: 64 });
  const api = xc.load(path.join(host.libDir, 'libzorbplayer_napi.so'));
  xc.createSurface();
  api._native_init(id);
  api._native_setup(id);
  api._setOption(id, '4', 'framedrop', '0');
  xc.window.capture(1, 100000);
  const keepAlive = setInterval(() => {}, 1000);
  return new Promise((resolve, reject) => {
    let start = 0;
    api._setMessageListener(id, (what, arg1) => {
      if (what !== 2 && what !== 100) return;
      const end = nowMs();
      const pictures = xc.window.takeCaptured();
      api._release(id);
      clearInterval(keepAlive);
      if (what === 100) reject(new Error(`error ${arg1} playing ${urls[0]}`));
      else resolve({ ms: end - start, pictures });
    });
    if (api._setMediaItems(id, urls) !== 0) reject(new Error(`items not set: ${urls[0]}`));
    start = nowMs();
    const selected = api._setMediaItemIndex(id, 0);
    if (selected !== 0) reject(new Error(`item 0 not selected: ${selected}`));
  });
}

function pcm16(buffer) {
  return new Int16Array(buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + (buffer.length & ~1)));
}

// out[at + i] is source[at + i - lag] for the lag this returns.
function bestLag(out, source, at) {
  let best = -2;
  let bestLagAt = 0;
  for (let lag = -MAX_LAG; lag <= MAX_LAG; lag++) {
    const from = at - lag;
    if (from < 0 || from + WINDOW > source.length || at < 0 || at + WINDOW > out.length) continue;
    let dot = 0;
    let a = 0;
    let b = 0;
    for (let i = 0; i < WINDOW; i++) {
      dot += out[at + i] * source[from + i];
      a += out[at + i] * out[at + i];
      b += source[from + i] * source[from + i];
    }
    const r = a > 0 && b > 0 ? dot / Math.sqrt(a * b) : -1;
    if (r > best) {
      best = r;
      bestLagAt = lag;
    }
  }
  return bestLagAt;
}

function joinOffsets(out, source, parts) {
  const onset = out.findIndex((s) => Math.abs(s) > 64);
  const played = out.subarray(Math.max(0, onset - MAX_LAG / 2));
  let lag = bestLag(played, source, 2000);
  const offsets = [];
  for (let k = 1; k < parts; k++) {
    const join = Math.floor((SWEEP_FRAMES * k) / parts) + lag;
    const before = bestLag(played, source, join - WINDOW - 100);
    const after = bestLag(played, source, join + 100);
    offsets.push(after - before);
    lag = after;
  }
  return offsets;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main() {
  const sweepFile = fs.readFileSync(path.join(mediaDir, 'sweep.wav'));
  const source = pcm16(sweepFile.subarray(sweepFile.indexOf('data') + 8));
  for (const codec of CODECS) {
    const figures = [];
    for (const parts of PARTS) {
      const urls = Array.from({ length: parts }, (_, i) => path.join(mediaDir, 'sweep', `${parts}-${i}.${codec}`));
      await playItems(urls);
      const offsets = joinOffsets(pcm16(fs.readFileSync(deviceFile)), source, parts);
      figures.push(`${parts} files [${offsets.join(' ')}]`);
    }
    console.log(`gapless ${codec}: samples added at each join: ${figures.join(', ')} (target 0)`);
  }
  // The second half at another rate, against the same at the first one.
  const resampled = path.join(deviceDir, 'second-half-44100.wav');
  execFileSync('ffmpeg', ['-nostdin', '-loglevel', 'error', '-y', '-i', path.join(mediaDir, 'sweep', '2-1.wav'),
    '-ar', '44100', resampled]);
  const first = path.join(mediaDir, 'sweep', '2-0.wav');
  const same = [];
  const changed = [];
  for (let i = 0; i < runs; i++) {
    same.push((await playItems([first, path.join(mediaDir, 'sweep', '2-1.wav')])).ms);
    changed.push((await playItems([first, resampled])).ms);
  }
  const gap = median(changed) - median(same);
  console.log(`gapless rate change: ${gap.toFixed(1)} ms more than a join at one rate` +
    ` (median of ${runs}: ${median(changed).toFixed(1)} ms against ${median(same).toFixed(1)} ms)`);
  await videoJoins();
}

// The item of a join clip a picture shows (0 red, 1 lime, 2 blue, by
// make-test-media.sh), or -1 for one of none.
function itemOfPicture(frame) {
  const at = (Math.floor(frame.height / 2) * frame.width + Math.floor(frame.width / 2)) * 4;
  const rgb = [...frame.data.subarray(at, at + 3)];
  const top = Math.max(...rgb);
  return top > 150 && rgb.filter((c) => c > 80).length === 1 ? rgb.indexOf(top) : -1;
}

// Video items joined in real time: per join, how far from its time on the
// joined clock the next item's first picture was flushed, in ms (positive:
// late). The clock is read off the item before's last five pictures, the
// least late of them (a loaded machine only delays a picture); the target is
// within one frame interval. Then the pictures of no item (black at a join).
async function videoJoins() {
  const facts = JSON.parse(fs.readFileSync(path.join(mediaDir, 'clips.json'), 'utf8'));
  const names = [0, 1, 2].map((i) => `join-${i}.mp4`);
  const interval = 1000 / facts[names[0]].frame_rate;
  const late = [[], []];
  let strays = 0;
  for (let i = 0; i < runs; i++) {
    const { pictures } = await playItems(names.map((name) => path.join(mediaDir, name)));
    const shown = pictures.map((p, k) => ({ at: p.flushedMs - k * interval, item: itemOfPicture(p) }));
    strays += shown.filter((p) => p.item < 0).length;
    for (const k of [1, 2]) {
      const start = Math.min(...shown.filter((p) => p.item === k - 1).slice(-5).map((p) => p.at));
      late[k - 1].push(shown.find((p) => p.item === k).at - start);
    }
  }
  const figure = (xs) => `median ${median(xs).toFixed(1)}, worst ${Math.max(...xs.map(Math.abs)).toFixed(1)}`;
  console.log(`gapless video: the next item's first picture from its time (ms, ${runs} runs): ` +
    `join 1 ${figure(late[0])}; join 2 ${figure(late[1])} (target within ${interval}); pictures of no item: ${strays}`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
