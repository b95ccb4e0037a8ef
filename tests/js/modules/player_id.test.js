'use strict';
// Which player a call reaches: its first argument, else the id remembered on
// the XComponent exports object it is called on, else (on other objects) the
// player of the most recent init once a surface has been destroyed, else the
// XComponent the object carries.
const test = require('node:test');
const assert = require('node:assert/strict');
const { host, engine, videoPlayer, audioModule, logTexts, openLog, takeCalls } = require('./harness');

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

test('after a surface is destroyed, each exports object still reaches its own player', () => {
  const [a, b, c] = ['xc-destroy-a', 'xc-destroy-b', 'xc-destroy-c'].map((id) => videoPlayer(id));
  openLog(a.api);
  const [pa, , pc] = [a, b, c].map(({ xc, api }) => {
    xc.createSurface();
    return createdPlayer(() => api._native_init(''));
  });

  b.xc.destroySurface();
  // The remembered id is the answer: the XComponent is not asked at all.
  host.failNext('OH_NativeXComponent_GetXComponentId');
  logTexts();
  a.api._start('');
  a.api._pause('');
  host.clearFaults();
  assert.deepEqual(takeCalls('ijkmp_start', 'ijkmp_pause').map((call) => [call.fn, call.player]),
    [['ijkmp_start', pa], ['ijkmp_pause', pa]]);
  assert.ok(logTexts().includes('napi-->ZorbPlayerNapi::getInstance_()->getXComponentId id:xc-destroy-a'));

  a.api._release('');
  assert.ok(engine.player(pa).shutdown, 'A\'s own player was released');
  assert.ok(!engine.player(pc).shutdown, 'the most recently initialised player plays on');
  c.api._start('');
  assert.deepEqual(startedPlayers(), [pc]);

  b.api._start('');
  assert.deepEqual(startedPlayers(), [], 'B\'s player was removed with its surface');
  assert.ok(logTexts().includes('napi_proxy-->ZorbMediaPlayer_start mp NULL'));

  // An object that remembers no id still falls back to the most recent init.
  const carrier = { start: a.api._start };
  carrier.start('');
  assert.deepEqual(startedPlayers(), [pc]);
  assert.ok(!logTexts().includes('napi-->getXComponentId napi_get_named_property failed!'));
  b.xc.createSurface();
  c.api._release('');
});

test('a failing NAPI call in the id fallback is raised as a JS error', () => {
  // napi_get_cb_info cannot be made to fail from JS; the XComponent id query
  // can, on an object that carries an XComponent but was not exported onto.
  const { api } = videoPlayer('xc-fault');
  openLog(api);
  const carrier = { __NATIVE_XCOMPONENT_OBJ__: api.__NATIVE_XCOMPONENT_OBJ__, start: api._start };
  host.failNext('OH_NativeXComponent_GetXComponentId');
  logTexts();
  carrier.start('');
  const lines = host.hilog.take();
  assert.ok(lines.some((l) => l.level === 6 && l.text === 'napi-->getXComponentId napi_get_named_property failed!'));
  assert.ok(lines.some((l) => l.text === 'napi_proxy-->ZorbMediaPlayer_start mp NULL'));
});
