'use strict';
// What the end-to-end suites share: the shipped modules on the real engine,
// driven through the test host as an application drives them, the generated
// clips, and readers for what playback leaves behind (messages, window
// frames, dumped audio).
//
// The modules have one message listener per library and the listener is not
// told which player a message is from, so a suite plays one player per
// module at a time: each new player takes the listener over.

const path = require('node:path');
const fs = require('node:fs');
const os = require('node:os');
const http = require('node:http');
const { execFileSync } = require('node:child_process');
const host = require('../../../platform/host');

const VIDEO_MODULE = path.join(host.libDir, 'libzorbplayer_napi.so');
const AUDIO_MODULE = path.join(host.libDir, 'libzorbplayer_audio_napi.so');
const MEDIA_DIR = process.env.ZORB_TEST_MEDIA ?? path.join(__dirname, '..', '..', '..', 'build', 'test-media');

// Generous: only there so that a lost message fails the test instead of
// hanging the run. Sanitizer builds decode several times slower.
const HANG_MS = 30_000;
const TEST_OPTIONS = { timeout: 120_000 };

// JS message codes (what) and the kinds carried in arg1 of INFO: the list
// the modules and the package are built from.
const { Message: MSG, Info: INFO } = require('../../../js/lib/message_codes.json');
const OPT_PLAYER = 4;
const PROP = {
  PLAYBACK_RATE: 10003, VOLUME: 10006, SELECTED_AUDIO: 20002, VIDEO_CACHED_MS: 20005, AUDIO_CACHED_MS: 20006,
  SELECTED_TIMED_TEXT: 20011,
};

function media(name) {
  const file = path.join(MEDIA_DIR, name);
  if (!fs.existsSync(file)) throw new Error(`${file} is missing: run scripts/make-test-media.sh ${MEDIA_DIR}`);
  return file;
}

// What scripts/make-test-media.sh made a clip to be: duration_ms, and where
// it has them frame_rate, frames, key_frame_ms, sample_rate, audio_ms,
// video_start_ms, second_sample_rate, samples.
function clip(name) {
  const facts = JSON.parse(fs.readFileSync(media('clips.json'), 'utf8'))[name];
  if (!facts) throw new Error(`clips.json has no facts of ${name}`);
  return facts;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A short name for a message, for assertions on sequences and for failure
// output: 'info 10005', 'size 320x240', 'error -2', ...
function messageName([what, arg1, arg2]) {
  switch (what) {
    case MSG.PREPARED: return 'prepared';
    case MSG.COMPLETED: return 'completed';
    case MSG.SEEK_COMPLETE: return 'seek';
    case MSG.VIDEO_SIZE_CHANGED: return `size ${arg1}x${arg2}`;
    case MSG.VIDEO_SAR_CHANGED: return `sar ${arg1}:${arg2}`;
    case MSG.ERROR: return `error ${arg2}`;
    case MSG.INFO: return arg2 ? `info ${arg1} ${arg2}` : `info ${arg1}`;
    default: return `${what} ${arg1} ${arg2}`;
  }
}

let playerCount = 0;
let audioApi = null;

// One player on the real engine. Every argument after the player id goes to
// the module as text, as the application's ArkTS layer passes it.
class Player {
  constructor(api, id, xc = null) {
    this.api = api;
    this.id = id;
    this.xc = xc;
    this.messages = [];
    this.released = false;
    api._setMessageListener(id, (what, arg1, arg2, text) => {
      if (!this.released) this.messages.push([what, arg1, arg2, text]);
    });
  }

  call(name, ...args) {
    return this.api[name](this.id, ...args.map(String));
  }

  option(key, value) {
    this.call('_setOption', OPT_PLAYER, key, value);
    return this;
  }

  // Frames shown and sound played as fast as they decode, for tests that
  // count what was played rather than when.
  untimed() {
    return this.option('untimed', 1);
  }

  play(file) {
    this.call('_setDataSource', file);
    this.call('_prepareAsync');
    return this;
  }

  // Resolves with the first message from index `from` on that `match`es;
  // rejects when an error that does not match comes first, or when nothing
  // comes before HANG_MS.
  async next(match, { from = 0, what = 'message' } = {}) {
    const deadline = Date.now() + HANG_MS;
    for (;;) {
      for (let i = from; i < this.messages.length; i++) {
        const message = this.messages[i];
        if (match(message)) return message;
        if (message[0] === MSG.ERROR) {
          throw new Error(`${what}: got ${messageName(message)} (${this.log()})`);
        }
      }
      if (Date.now() > deadline) throw new Error(`no ${what} after ${HANG_MS} ms (${this.log()})`);
      await sleep(5);
    }
  }

  prepared(opts) {
    return this.next(([what]) => what === MSG.PREPARED, { what: 'prepared', ...opts });
  }

  completed(opts) {
    return this.next(([what]) => what === MSG.COMPLETED, { what: 'completed', ...opts });
  }

  seekComplete(opts) {
    return this.next(([what]) => what === MSG.SEEK_COMPLETE, { what: 'seek-complete', ...opts });
  }

  info(kind, opts) {
    return this.next(([what, arg1]) => what === MSG.INFO && arg1 === kind, { what: `info ${kind}`, ...opts });
  }

  error(opts) {
    return this.next(([what]) => what === MSG.ERROR, { what: 'error', ...opts });
  }

  names() {
    return this.messages.map(messageName);
  }

  log() {
    return this.names().join(', ');
  }

  position() {
    return this.call('_getCurrentPosition');
  }

  isPlaying() {
    return this.call('_isPlaying');
  }

  // Polls `predicate` until it holds; for state the engine changes without
  // posting a message.
  async until(predicate, what) {
    const deadline = Date.now() + HANG_MS;
    while (!predicate()) {
      if (Date.now() > deadline) throw new Error(`${what} did not happen after ${HANG_MS} ms (${this.log()})`);
      await sleep(5);
    }
  }

  // True when `predicate` holds throughout `ms`, checked as often as until()
  // checks: for what must not happen once the state that would make it
  // happen has been reached. A slow machine can make it miss a fault, never
  // report one that is not there.
  async holds(predicate, ms) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      if (!predicate()) return false;
      await sleep(5);
    }
    return predicate();
  }

  // Whether the queues hold `ms` of both streams read ahead.
  readAhead(ms) {
    return Number(this.call('_getPropertyLong', PROP.VIDEO_CACHED_MS, 0)) >= ms &&
      Number(this.call('_getPropertyLong', PROP.AUDIO_CACHED_MS, 0)) >= ms;
  }

  release() {
    if (this.released) return;
    this.released = true;
    this.call('_release');
  }
}

// A video player on a fresh XComponent with a window of the given size.
function createVideoPlayer(size = { width: 320, height: 240 }) {
  const id = `e2e-video-${process.pid}-${++playerCount}`;
  const xc = host.xcomponent(id, size);
  const api = xc.load(VIDEO_MODULE);
  xc.createSurface();
  api._native_init('');
  api._native_setup('');
  return new Player(api, id, xc);
}

// An audio-only player of the audio module.
function createAudioPlayer() {
  audioApi ??= host.loadModule(AUDIO_MODULE);
  const id = `e2e-audio-${process.pid}-${++playerCount}`;
  audioApi._native_setup_audio(id);
  return new Player(audioApi, id);
}

// The same, released when test `t` ends.
function openVideo(t, size) {
  const player = createVideoPlayer(size);
  t.after(() => player.release());
  return player;
}

function openAudio(t) {
  const player = createAudioPlayer();
  t.after(() => player.release());
  return player;
}

// A directory removed when test `t` ends.
function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorb-e2e-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

function tempFile(t, name) {
  return path.join(tempDir(t), name);
}

// Interleaved 16-bit samples as one array per channel, from -1 to 1.
function deinterleave(data, offset, bytes, count) {
  const frames = Math.floor(bytes / (2 * count));
  const channels = Array.from({ length: count }, () => new Float64Array(frames));
  for (let i = 0; i < frames; i++) {
    for (let c = 0; c < count; c++) channels[c][i] = data.readInt16LE(offset + (i * count + c) * 2) / 32768;
  }
  return channels;
}

// A 16-bit PCM WAV file: {rate, channels} with one array of samples per channel.
function readWav(file) {
  const data = fs.readFileSync(file);
  if (data.toString('latin1', 0, 4) !== 'RIFF' || data.toString('latin1', 8, 12) !== 'WAVE') {
    throw new Error(`${file} is not a WAV file`);
  }
  let format = null;
  for (let at = 12; at + 8 <= data.length;) {
    const id = data.toString('latin1', at, at + 4);
    const size = data.readUInt32LE(at + 4);
    const body = at + 8;
    if (id === 'fmt ') {
      format = { code: data.readUInt16LE(body), count: data.readUInt16LE(body + 2), rate: data.readUInt32LE(body + 4), bits: data.readUInt16LE(body + 14) };
    } else if (id === 'data') {
      if (!format || format.code !== 1 || format.bits !== 16) throw new Error(`${file}: not 16-bit PCM: ${JSON.stringify(format)}`);
      const bytes = Math.min(data.length, body + size) - body;
      return { rate: format.rate, channels: deinterleave(data, body, bytes, format.count) };
    }
    at = body + size + (size & 1);
  }
  throw new Error(`${file} has no data chunk`);
}

// The audio of `file` as ffmpeg decodes it, in the form readWav returns.
function referenceAudio(file, rate = 44100) {
  const data = execFileSync('ffmpeg', [
    '-nostdin', '-hide_banner', '-loglevel', 'error', '-i', file, '-vn', '-ac', '2', '-ar', String(rate), '-f', 's16le', '-',
  ], { maxBuffer: 64 << 20 });
  return { rate, channels: deinterleave(data, 0, data.length, 2) };
}

function rms(samples) {
  let sum = 0;
  for (const s of samples) sum += s * s;
  return Math.sqrt(sum / samples.length);
}

// The frequency of a pure tone from its zero crossings.
function toneFrequency(samples, rate) {
  let crossings = 0;
  for (let i = 1; i < samples.length; i++) {
    if ((samples[i - 1] < 0) !== (samples[i] < 0)) crossings++;
  }
  return crossings / 2 / (samples.length / rate);
}

// The samples with the first and last tenth cut off: fades at the ends of a
// clip and of a track switch say nothing about the steady tone.
function middle(samples) {
  const cut = Math.floor(samples.length / 10);
  return samples.subarray(cut, samples.length - cut);
}

// A frame of `file` at `seconds` as ffmpeg decodes it, scaled to
// width x height, as tightly packed RGBA.
// With `filter`, the picture is taken as stored (no turn by its display
// matrix) and put through that filter chain before it is scaled.
function referenceFrame(file, seconds, width, height, { filter } = {}) {
  return execFileSync('ffmpeg', [
    '-nostdin', '-hide_banner', '-loglevel', 'error', '-ss', String(seconds), ...(filter ? ['-noautorotate'] : []),
    '-i', file, '-frames:v', '1', '-vf', `${filter ? `${filter},` : ''}scale=${width}:${height}`,
    '-f', 'rawvideo', '-pix_fmt', 'rgba', '-',
  ], { maxBuffer: 64 << 20 });
}

function ffprobe(file) {
  return JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_streams', '-show_format', '-of', 'json', file]));
}

// An HTTP server on the loopback that takes requests and never answers
// them, closed when test `t` ends. `request()` resolves with the socket of
// the next request that arrives.
async function silentServer(t) {
  const sockets = new Set();
  const waiting = [];
  const arrived = [];
  const server = http.createServer((req) => {
    const waiter = waiting.shift();
    if (waiter) waiter(req.socket);
    else arrived.push(req.socket);
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => {
    for (const socket of sockets) socket.destroy();
    server.close();
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/clip.mp4`,
    request: () => (arrived.length ? Promise.resolve(arrived.shift()) : new Promise((resolve) => waiting.push(resolve))),
  };
}

// Resolves with what `promise` resolves with, or rejects after HANG_MS.
function withinHangLimit(promise, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: nothing after ${HANG_MS} ms`)), HANG_MS);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// The environment for programs the tests start that are not ours (a shell,
// the X server): a sanitizer runtime preloaded into the test processes is
// not meant for them, and the thread sanitizer's crashes the shells.
function toolEnv() {
  const env = { ...process.env };
  delete env.LD_PRELOAD;
  return env;
}

module.exports = {
  toolEnv, MSG, INFO, PROP, TEST_OPTIONS, HANG_MS, media, clip, sleep, createVideoPlayer, createAudioPlayer, openVideo, openAudio, tempDir, tempFile,
  readWav, referenceAudio, rms, toneFrequency, middle, referenceFrame, ffprobe, silentServer, withinHangLimit,
};
