'use strict';
// Creating, setting up, resetting and releasing engine players, and the
// references the modules hold on them along every path.
const test = require('node:test');
const assert = require('node:assert/strict');
const { host, engine, audioModule, logTexts, openLog, takeCalls } = require('./harness');

const audio = audioModule();
openLog(audio);

// The module's references: the engine's own loop holds one more while it runs.
function moduleRefs(player) {
  const info = engine.player(player);
  return info.refs - (info.loopEnded ? 0 : 1);
}

function create(method, id) {
  takeCalls();
  audio[method](id);
  const [created] = takeCalls('ijkmp_android_create');
  return created.player;
}

// The loop drops the last reference just before it returns, so the player
// is freed a moment before its loop counts as ended.
function expectEnded(player) {
  assert.ok(engine.waitFor(player, 'loopEnded'), `player ${player}'s loop ended`);
  assert.ok(engine.waitFor(player, 'freed'), `player ${player} was freed`);
  assert.ok(engine.player(player).shutdown, `player ${player} was shut down`);
}

test('creation leaves exactly the registry\'s reference; every call gives back what it takes', () => {
  takeCalls();
  audio._native_init('life-a');
  const calls = takeCalls();
  const player = calls.find((c) => c.fn === 'ijkmp_android_create').player;
  const onJsThread = calls.filter((c) => c.thread === engine.threadId()).map((c) => [c.fn, ...c.args]);
  assert.deepEqual(onJsThread.map(([fn]) => fn), [
    'ijkmp_global_init', 'ijkmp_android_create', 'ijkmp_inc_ref', 'ijkmp_android_set_surface',
    'ijkmp_set_weak_thiz', 'ijkmp_dec_ref_p',
  ]);
  assert.deepEqual(onJsThread[3].slice(1), ['0x0'], 'no window on the audio module');
  assert.equal(moduleRefs(player), 1);

  for (const call of [() => audio._start('life-a'), () => audio._native_setup('life-a'),
    () => audio._getDuration('life-a'), () => audio._isPlaying('life-a')]) {
    call();
    assert.equal(moduleRefs(player), 1);
  }
  const incs = takeCalls('ijkmp_inc_ref', 'ijkmp_dec_ref_p');
  assert.equal(incs.filter((c) => c.fn === 'ijkmp_inc_ref').length, 4);
  assert.equal(incs.filter((c) => c.fn === 'ijkmp_dec_ref_p').length, 4);

  audio._release('life-a');
  expectEnded(player);
});

test('"_native_setup" hands the engine the weak value as its inject value', () => {
  takeCalls();
  audio._native_setup('nobody-yet');
  assert.deepEqual(takeCalls(), []);
  const lines = host.hilog.take();
  assert.deepEqual(lines.slice(-2).map((l) => [l.level, l.text]), [
    [4, 'napi_proxy-->ZorbMediaPlayer_native_setup'], [6, 'napi_proxy-->ZorbMediaPlayer_native_setup mp NULL'],
  ]);

  const player = create('_native_setup_audio', 'setup-audio');
  audio._native_setup('setup-audio');
  const injected = takeCalls('ijkmp_set_inject_opaque');
  assert.deepEqual(injected.map((c) => [c.player, c.args[0]]), [[player, '0x0']]);
  audio._release('setup-audio');
  expectEnded(player);
});

test('release ends the player; a second release finds none', () => {
  const player = create('_native_init_audio', 'rel');
  logTexts();
  audio._release('rel');
  expectEnded(player);
  assert.deepEqual(takeCalls('ijkmp_shutdown').map((c) => c.player), [player]);
  assert.deepEqual(logTexts(), ['napi-->release', 'napi_proxy-->set_media_player']);

  audio._release('rel');
  audio._start('rel');
  assert.deepEqual(logTexts(), [
    'napi-->release', 'napi_proxy-->ZorbMediaPlayer_release mp NULL',
    'napi-->start', 'napi_proxy-->ZorbMediaPlayer_start mp NULL',
  ]);
  assert.deepEqual(takeCalls().filter((c) => c.player === player && c.fn !== 'ijkmp_get_msg'), []);
});

test('reset takes surface and weak value away before the shutdown, then logs', () => {
  const player = create('_native_init', 'rst');
  logTexts();
  audio._reset('rst');
  expectEnded(player);
  const calls = takeCalls('ijkmp_android_set_surface', 'ijkmp_set_weak_thiz', 'ijkmp_shutdown');
  assert.deepEqual(calls.map((c) => [c.fn, ...c.args]), [
    ['ijkmp_android_set_surface', '0x0'], ['ijkmp_set_weak_thiz', '0x0'], ['ijkmp_shutdown'],
  ]);
  assert.deepEqual(logTexts(), ['napi-->reset', 'napi_proxy-->set_media_player', 'napi_proxy-->ZorbMediaPlayer_reset']);

  audio._reset('rst');
  assert.deepEqual(logTexts(), ['napi-->reset', 'napi_proxy-->ZorbMediaPlayer_reset mp NULL']);
});

test('the engine is set up once per player id', () => {
  takeCalls();
  audio._native_init('once');
  audio._release('once');
  audio._native_init('once');
  audio._native_init_audio('twice');
  assert.equal(takeCalls('ijkmp_global_init').length, 2);
  audio._release('once');
  audio._release('twice');
});

test('players of different ids are independent', () => {
  const a = create('_native_init', 'ind-a');
  const b = create('_native_init', 'ind-b');
  audio._release('ind-a');
  expectEnded(a);
  audio._start('ind-b');
  assert.deepEqual(takeCalls('ijkmp_start').map((c) => c.player), [b]);
  assert.equal(moduleRefs(b), 1);
  audio._release('ind-b');
  expectEnded(b);
});

test('creating a player for an id that has one replaces it and ends the old one', () => {
  for (const [first, second] of [['_native_init', '_native_init'], ['_native_init_audio', '_native_setup_audio']]) {
    const old = create(first, 'again');
    const replacement = create(second, 'again');
    expectEnded(old);
    audio._start('again');
    assert.deepEqual(takeCalls('ijkmp_start').map((c) => c.player), [replacement]);
    assert.equal(moduleRefs(replacement), 1);
    audio._release('again');
    expectEnded(replacement);
  }
});
