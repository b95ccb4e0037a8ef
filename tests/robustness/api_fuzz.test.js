'use strict';
// API fuzzing: a seeded random sequence of calls of both modules over
// several players, arguments of every kind (texts that are not numbers,
// huge numbers, values that are not texts, unknown ids), with surfaces
// created, resized and destroyed and players released in between. Nothing
// may crash the process or trip a sanitizer, and afterwards both modules
// still play a clip to its end.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const host = require('../../platform/host');
const { MSG, media, tempDir, createVideoPlayer, createAudioPlayer } = require('../js/engine/harness');
const { generator } = require('./random');

const SEEDS = [1, 2, 3, 4];
const STEPS = 5000;
const VIDEO_IDS = ['fuzz-v0', 'fuzz-v1', 'fuzz-v2'];
const AUDIO_IDS = ['fuzz-a0', 'fuzz-a1', 'fuzz-a2'];

const VALUES = [
  '', '0', '1', '-1', '2', '3', '100', '1500', '10003', '20002', '2147483647', '-2147483648', '4294967296',
  '9223372036854775807', '1e309', 'NaN', '0.5', '-0', 'true', 'false', 'abc', '%s%n%s', '\u00e9\u{1f600}',
  'x'.repeat(5000), undefined, null, 7, -1.5, 2 ** 53, {}, [], ['a', 1], () => 0,
];
const OPTION_KEYS = [
  'start-on-prepared', 'an', 'vn', 'sn', 'framedrop', 'untimed', 'enable-accurate-seek', 'sei', 'seek-at-start',
  'min-buffer-ms', 'max-buffer-size', 'loop', 'playback-rate', 'audio-dump', 'threads', 'no-such-option', '',
];
const CATEGORIES = ['1', '2', '4', '0', '9', 'x'];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Everything one run touches: the modules' exports per player id and the
// files that arguments name.
function fixture(t) {
  const dir = tempDir(t);
  const recording = fs.openSync(path.join(dir, 'record.mp4'), 'w');
  const clip = fs.openSync(media('seed-h264-aac.mp4'), 'r');
  t.after(() => {
    fs.closeSync(recording);
    fs.closeSync(clip);
  });
  const video = VIDEO_IDS.map((id) => {
    const xc = host.xcomponent(id, { width: 128, height: 96 });
    return { id, xc, api: xc.load(path.join(host.libDir, 'libzorbplayer_napi.so')), surface: false };
  });
  const audio = host.loadModule(path.join(host.libDir, 'libzorbplayer_audio_napi.so'));
  return {
    video,
    audio,
    sources: [
      media('seed-h264-aac.mp4'), media('seed-aac.m4a'), media('seed-subs.mkv'), media('subs.srt'),
      '/nonexistent/clip.mp4', 'data:,hello', 'http://127.0.0.1:1/clip.mp4', `file:${media('seed-aac.m4a')}`, '',
    ],
    dump: path.join(dir, 'dump.wav'),
    readFds: [String(clip), '-1', '99999'],
    writeFds: [String(recording), '-1', '99999'],
  };
}

// The argument a function takes after the player id, chosen for it.
function argumentsFor(name, f, random) {
  const value = () => random.pick(VALUES);
  switch (name) {
    case '_setDataSource':
    case '_addExtSubtitleUrl':
      return [random.pick(f.sources)];
    case '_setMediaItems':
      return [Array.from({ length: random.below(4) }, () => random.pick(f.sources))];
    case '_setDataSourceFd':
      return [random.pick(f.readFds)];
    case '_startRecord':
      return [random.pick(f.writeFds)];
    case '_setOption':
    case '_setOptionLong': {
      const key = random.pick(OPTION_KEYS);
      // The dump is a file the engine writes: only ever one of ours.
      return [random.pick(CATEGORIES), key, key === 'audio-dump' ? f.dump : value()];
    }
    case '_setMessageListener':
      return [random.chance(0.8) ? () => {} : value()];
    default:
      return Array.from({ length: random.below(4) }, value);
  }
}

function functionsOf(api) {
  return Object.getOwnPropertyNames(api).filter((name) => typeof api[name] === 'function' && name.startsWith('_'));
}

async function fuzz(seed, f, tally) {
  const random = generator(seed);
  const videoNames = functionsOf(f.video[0].api);
  const audioNames = functionsOf(f.audio);
  for (let step = 0; step < STEPS; step++) {
    const roll = random.below(20);
    if (roll === 0) {
      const player = random.pick(f.video);
      if (!player.surface) player.xc.createSurface();
      else if (random.chance(0.5)) player.xc.changeSurface(random.pick([1, 64, 128, 4096]), random.pick([1, 96, 2160]));
      else player.xc.destroySurface();
      player.surface = !player.surface || player.xc.window !== null;
      continue;
    }
    const video = roll < 11;
    const api = video ? random.pick(f.video).api : f.audio;
    const name = random.pick(video ? videoNames : audioNames);
    // Mostly the players' own ids; now and then another's, none or garbage.
    const id = random.pick(video ? ['', '', ...VIDEO_IDS, 'nobody'] : [...AUDIO_IDS, ...AUDIO_IDS, '', 'nobody']);
    try {
      const result = api[name](id, ...argumentsFor(name, f, random));
      if (result instanceof Promise) result.catch(() => {});
      tally.calls++;
    } catch {
      tally.thrown++;
    }
    // Let messages and surface callbacks run between calls now and then.
    if (step % 25 === 0) await sleep(random.below(3));
  }
  for (const player of f.video) player.api._release(player.id);
  for (const id of AUDIO_IDS) f.audio._release(id);
}

test('seeded random calls of both modules end with the modules still playing', { timeout: 600_000 }, async (t) => {
  const f = fixture(t);
  const tally = { calls: 0, thrown: 0 };
  for (const seed of SEEDS) await fuzz(seed, f, tally);
  t.diagnostic(`${SEEDS.length} seeds, ${tally.calls} calls returned, ${tally.thrown} threw`);
  assert.ok(tally.calls > tally.thrown, 'most calls reach the modules');
  for (const player of [createVideoPlayer({ width: 128, height: 96 }), createAudioPlayer()]) {
    player.untimed().play(media(player.xc ? 'seed-h264-aac.mp4' : 'seed-aac.m4a'));
    await player.completed();
    assert.ok(player.messages.some(([what]) => what === MSG.PREPARED));
    player.release();
  }
});
