'use strict';
// The ArkTS player over the audio module and the recording test engine: the
// package's code as the OpenHarmony compiler emits it, its promises and
// events driven by the engine's messages.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const ts = require('ohos-typescript');
const { engine, takeCalls, AUDIO_MODULE } = require('../js/modules/harness');

const SOURCES = path.join(__dirname, '../../ohos/src/main/ets/player');

// The player's files as CommonJS in a directory of their own, where
// 'libzorbplayer_audio_napi.so' is the module as built.
function loadPlayer() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorb-ets-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  for (const file of fs.readdirSync(SOURCES)) {
    const { outputText } = ts.transpileModule(fs.readFileSync(path.join(SOURCES, file), 'utf8'), {
      fileName: file,
      compilerOptions: { module: ts.ModuleKind.CommonJS, target: ts.ScriptTarget.ES2021, esModuleInterop: true },
    });
    fs.writeFileSync(path.join(dir, file.replace(/\.e?ts$/, '.js')), outputText);
  }
  const shim = path.join(dir, 'node_modules/libzorbplayer_audio_napi.so');
  fs.mkdirSync(shim, { recursive: true });
  fs.writeFileSync(path.join(shim, 'index.js'),
    `const m = { exports: {} }; process.dlopen(m, ${JSON.stringify(AUDIO_MODULE)}); module.exports = m.exports;`);
  return require(path.join(dir, 'ZorbPlayer.js'));
}

const { ZorbPlayer } = loadPlayer();
let count = 0;

// The modules deliver messages without holding the event loop open.
async function settled(promise) {
  const keep = setInterval(() => {}, 1000);
  try {
    return await promise;
  } finally {
    clearInterval(keep);
  }
}

// A fresh audio player and its engine player.
function open() {
  takeCalls();
  const player = ZorbPlayer.audio(`ets${++count}`);
  const [create] = takeCalls('ijkmp_android_create');
  return { player, handle: create.player };
}

test('prepare resolves on the engine\'s prepared message, with the events in order', async () => {
  const { player, handle } = open();
  const seen = [];
  player.on('prepared', (m) => seen.push(['prepared', m.what]));
  player.on('message', (m) => seen.push(['message', m.what]));
  const prepared = player.prepare('file:///clip.m4a');
  assert.equal(player.state, 'preparing');
  assert.deepEqual(takeCalls('ijkmp_set_data_source', 'ijkmp_prepare_async').map((c) => c.fn),
    ['ijkmp_set_data_source', 'ijkmp_prepare_async']);
  engine.post(handle, 200);
  await settled(prepared);
  assert.equal(player.state, 'playing');
  assert.deepEqual(seen, [['message', 1], ['prepared', 1]]);
  player.close();
});

test('an engine error rejects what is pending with its code, and reaches the error callbacks', async () => {
  const cases = [[-2, 'ENOENT'], [-1094995529, 'EINVALIDDATA'], [-875574520, 'EHTTP404'], [-123456, 'EUNKNOWN']];
  for (const [engineCode, code] of cases) {
    const { player, handle } = open();
    const reported = [];
    player.onError((e) => reported.push(e.code));
    const prepared = player.prepare('file:///missing.m4a');
    engine.post(handle, 100, engineCode);
    await assert.rejects(settled(prepared), (e) => e.name === 'ZorbPlayerError' && e.code === code && e.engineCode === engineCode);
    assert.deepEqual(reported, [code]);
    assert.equal(player.state, 'error');
    player.close();
  }
});

test('a seek resolves with the position the accurate seek reached; close rejects what is still pending', async () => {
  const { player, handle } = open();
  const prepared = player.prepare('file:///clip.m4a', false);
  engine.post(handle, 200);
  await settled(prepared);
  assert.equal(player.state, 'prepared');
  const seek = player.seek(1500);
  assert.equal(Number(takeCalls('ijkmp_seek_to')[0].args[0]), 1500);
  engine.post(handle, 900, 1480);
  assert.equal(await settled(seek), 1480);

  const ended = player.ended();
  player.close();
  await assert.rejects(settled(ended), (e) => e.code === 'ERR_PLAYER_CLOSED');
  assert.throws(() => player.start(), (e) => e.code === 'ERR_PLAYER_CLOSED');
});
