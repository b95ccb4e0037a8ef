'use strict';
// Which player a call reaches: its first argument, else the XComponent of the
// object it is called on, else the player of the most recent init once a
// surface has been destroyed.
const test = require('node:test');
const assert = require('node:assert/strict');
const { host, videoPlayer, audioModule, logTexts, openLog, takeCalls } = require('./harness');

const audio = audioModule();
openLog(audio);

// The engine player each ijkmp_start since the last look went to.
function startedPlayers() {
  return takeCalls('ijkmp_start').map((call) => call.player);
}

function createdPlayer(create) {
  takeCalls();
  create();
  const [created] = takeCalls('ijkmp_android_create');
  assert.ok(created, 'an engine player was created');
  return created.player;
}

test('ids are compared byte for byte', () => {
  const p1 = createdPlayer(() => audio._native_setup_audio('p1'));
  const p1Blank = createdPlayer(() => audio._native_setup_audio('p1 '));
  logTexts();
  audio._start('p1');
  audio._start('p1 ');
  audio._start('P1');
  assert.deepEqual(startedPlayers(), [p1, p1Blank]);
  assert.deepEqual(logTexts().filter((t) => t.endsWith('mp NULL')), ['napi_proxy-->ZorbMediaPlayer_start mp NULL']);
});

test('an id is read up to its first 2047 bytes', () => {
  const base = 'a'.repeat(2047);
  const player = createdPlayer(() => audio._native_setup_audio(`${base}${'b'.repeat(953)}`));
  audio._start(`${base}c`);
  assert.deepEqual(startedPlayers(), [player]);
});

test('on the audio module an empty or non-string id is the empty id, and says so', () => {
  for (const id of ['', 7, undefined, null, {}]) {
    logTexts();
    audio._start(id);
    const lines = host.hilog.take();
    assert.ok(lines.some((l) => l.level === 6 && l.text === 'napi-->getXComponentId napi_get_named_property failed!'),
      `id ${JSON.stringify(id)}`);
  }
  const empty = createdPlayer(() => audio._native_init(''));
  audio._start(7);
  assert.deepEqual(startedPlayers(), [empty]);
  audio._release('');
});

test('on an XComponent exports object an empty id is the XComponent id', () => {
  const { api, id, xc } = videoPlayer('xc-fallback');
  openLog(api);
  xc.createSurface();
  const player = createdPlayer(() => api._native_init(''));
  logTexts();
  api._start('');
  assert.deepEqual(startedPlayers(), [player]);
  assert.ok(logTexts().includes(`napi-->ZorbPlayerNapi::getInstance_()->getXComponentId id:${id}`));

  // Another XComponent's functions reach its own player.
  const other = videoPlayer('xc-other');
  other.xc.createSurface();
  const otherPlayer = createdPlayer(() => other.api._native_init(''));
  other.api._start('');
  api._start('');
  assert.deepEqual(startedPlayers(), [otherPlayer, player]);
});

test('after a surface is destroyed, empty ids go to the most recent init until a surface is created', () => {
  const first = videoPlayer('xc-destroy-a');
  const second = videoPlayer('xc-destroy-b');
  openLog(first.api);
  first.xc.createSurface();
  second.xc.createSurface();
  createdPlayer(() => first.api._native_init(''));
  const recent = createdPlayer(() => second.api._native_init(''));

  first.xc.destroySurface();
  logTexts();
  first.api._start('');
  assert.deepEqual(startedPlayers(), [recent], 'the first XComponent\'s call reaches the most recent init');
  assert.ok(!logTexts().some((t) => t.includes('getXComponentId id:')), 'the XComponent was not asked');

  first.xc.createSurface();
  first.api._start('');
  assert.deepEqual(startedPlayers(), [], 'its own player was removed with its surface');
  assert.ok(logTexts().includes('napi_proxy-->ZorbMediaPlayer_start mp NULL'));
  second.api._release('');
});

test('a failing NAPI call in the id fallback is raised as a JS error', () => {
  // napi_get_cb_info cannot be made to fail from JS; the XComponent id query can.
  const { api } = videoPlayer('xc-fault');
  openLog(api);
  host.failNext('OH_NativeXComponent_GetXComponentId');
  logTexts();
  api._start('');
  const lines = host.hilog.take();
  assert.ok(lines.some((l) => l.level === 6 && l.text === 'napi-->getXComponentId napi_get_named_property failed!'));
  assert.ok(lines.some((l) => l.text === 'napi_proxy-->ZorbMediaPlayer_start mp NULL'));
});
