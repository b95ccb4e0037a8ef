'use strict';
// XComponents and their surfaces: what the video module publishes on each
// XComponent, what its surface callbacks log and store, which window and
// XComponent reach the engine, and what destroying a surface does to the
// player drawing into it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { host, engine, VIDEO_MODULE, videoPlayer, audioModule, logTexts, openLog, takeCalls } = require('./harness');

// The module logs nothing until its log is switched on, and the load lines of
// an XComponent come before anything could switch it on for that XComponent.
openLog(videoPlayer('xc-log-switch').api);

const CREATED_LINES = [
  'napi-->OnSurfaceCreatedCB', 'napi-->OnSurfaceCreatedCB-->success', 'napi-->OnSurfaceCreated',
  'napi-->OnSurfaceCreated-->success', 'napi-->ZorbPlayerNapi::SetXComponentAndNativeWindow',
];
const DESTROYED_LINES = ['napi-->OnSurfaceDestroyedCB', 'napi-->OnSurfaceDestroyed'];
const TOUCH_LINES = ['napi-->DispatchTouchEventCB', 'napi-->DispatchTouchEvent', 'napi-->DispatchTouchEvent-->success'];

// Engine calls made on the JS thread since the last look, optionally of some
// functions only; message loops call the engine from their own threads at
// their own pace.
function jsThreadCalls(...names) {
  return takeCalls(...names).filter((c) => c.thread === engine.threadId());
}

// What "_native_init" handed the engine: [player, window, XComponent].
function nativeInit(api, id) {
  jsThreadCalls();
  api._native_init(id);
  const names = ['ijkmp_android_create', 'ijkmp_android_set_surface', 'ijkmp_set_weak_thiz'];
  const calls = jsThreadCalls(...names);
  assert.deepEqual(calls.map((c) => c.fn), names);
  assert.ok(calls.every((c) => c.player === calls[0].player), 'all on the new player');
  return [calls[0].player, calls[1].args[0], calls[2].args[0]];
}

function expectFreed(player) {
  assert.ok(engine.waitFor(player, 'freed'), `player ${player} was freed`);
  assert.equal(engine.player(player).shutdown, true, `player ${player} was shut down first`);
}

test('each XComponent gets its own exports object, bound to its own id', () => {
  logTexts();
  const a = videoPlayer('xc-own-a');
  const b = videoPlayer('xc-own-b');
  assert.notEqual(a.api, b.api);
  assert.equal(typeof a.api._native_init, 'function');
  assert.equal(typeof b.api._native_init, 'function');
  const loadLines = (id) => [
    'napi-->initXComponent', 'napi-->initXComponent napi_get_named_property', 'napi-->initXComponent napi_unwrap',
    `napi-->initXComponent OH_NativeXComponent_GetXComponentId:${id}`,
    'napi-->ZorbPlayerNapi::getInstance create object', 'ZorbPlayerNapi::getNXComponentCallback',
    'ZorbPlayerNapi::setNativeXComponent', 'ZorbPlayerNapi::Export', 'napi-->initXComponent-->end',
  ];
  assert.deepEqual(logTexts(), [...loadLines('xc-own-a'), ...loadLines('xc-own-b')]);

  // Loading the module again for an XComponent reuses its binding object.
  const again = a.xc.load(VIDEO_MODULE);
  assert.equal(typeof again._start, 'function');
  assert.ok(!logTexts().includes('napi-->ZorbPlayerNapi::getInstance create object'));

  // Each surface's window and XComponent reach the player of its own id.
  a.xc.createSurface();
  assert.deepEqual(logTexts(), CREATED_LINES);
  b.xc.createSurface();
  const [playerA, windowA, weakA] = nativeInit(a.api, '');
  const [playerB, windowB, weakB] = nativeInit(b.api, '');
  assert.notEqual(playerA, playerB);
  assert.deepEqual([windowA, weakA], [a.xc.window.pointer, a.xc.pointer]);
  assert.deepEqual([windowB, weakB], [b.xc.window.pointer, b.xc.pointer]);
  assert.ok(!logTexts().some((t) => t.endsWith(' null')), 'no lookup came back empty');
  a.api._release('');
  b.api._release('');
  expectFreed(playerA);
  expectFreed(playerB);
});

test('"_native_init" before the surface exists hands the engine nothing, and says so', () => {
  const { api, xc, id } = videoPlayer('xc-early');
  logTexts();
  const [player, window, weak] = nativeInit(api, id);
  assert.deepEqual([window, weak], ['0x0', '0x0']);
  const lines = logTexts();
  assert.ok(lines.includes('napi-->ZorbPlayerNapi::getNativeWindow null'));
  assert.ok(lines.includes('napi-->ZorbPlayerNapi::getXComponent null'));

  // A surface that comes later is stored, but the running player never gets it.
  xc.createSurface();
  assert.deepEqual(jsThreadCalls('ijkmp_android_set_surface', 'ijkmp_set_weak_thiz'), []);
  api._release(id);
  expectFreed(player);
});

test('resizing and touching log, read what they read, and reach no engine player', () => {
  const { api, xc, id } = videoPlayer('xc-touch');
  xc.createSurface();
  const [player] = nativeInit(api, id);
  logTexts();

  xc.changeSurface(640, 480);
  assert.deepEqual(logTexts(), ['napi-->OnSurfaceChangedCB', 'napi-->OnSurfaceChanged']);

  for (const [fault, lines] of [[null, TOUCH_LINES], ['OH_NativeXComponent_GetTouchEvent', TOUCH_LINES.slice(0, 2)]]) {
    if (fault) host.failNext(fault);
    xc.touch({ x: 3, y: 4, type: 'down' });
    assert.deepEqual(logTexts(), lines, `touch with ${fault ?? 'no fault'}`);
  }
  assert.deepEqual(jsThreadCalls(), []);
  api._release(id);
  expectFreed(player);
});

test('a destroyed surface takes its window back from the player first, then ends the player', () => {
  const { api, xc, id } = videoPlayer('xc-gone');
  xc.createSurface();
  const window = xc.window.pointer;
  const [player] = nativeInit(api, id);
  logTexts();

  xc.destroySurface();
  assert.deepEqual(logTexts(), DESTROYED_LINES);
  expectFreed(player);
  const calls = jsThreadCalls('ijkmp_android_set_surface', 'ijkmp_shutdown').map((c) => [c.fn, c.player, ...c.args]);
  assert.deepEqual(calls, [['ijkmp_android_set_surface', player, '0x0'], ['ijkmp_shutdown', player]]);

  // The id has no player any more, and the stored window is forgotten.
  api._start(id);
  api._release(id);
  assert.deepEqual(logTexts(), [
    'napi-->start', 'napi_proxy-->ZorbMediaPlayer_start mp NULL',
    'napi-->release', 'napi_proxy-->ZorbMediaPlayer_release mp NULL',
  ]);
  const [late, lateWindow, lateWeak] = nativeInit(api, id);
  assert.equal(lateWindow, '0x0', `not the destroyed window ${window}`);
  assert.equal(lateWeak, xc.pointer, 'the XComponent outlives its surface');
  assert.ok(logTexts().includes('napi-->ZorbPlayerNapi::getNativeWindow null'));
  api._release(id);
  expectFreed(late);
});

test('destroying a surface without a player only logs; its empty ids still name its own XComponent', () => {
  const quiet = videoPlayer('xc-quiet');
  const other = videoPlayer('xc-latest');
  quiet.xc.createSurface();
  other.xc.createSurface();
  const [player] = nativeInit(other.api, '');
  logTexts();
  quiet.xc.destroySurface();
  assert.deepEqual(logTexts(), DESTROYED_LINES);
  assert.deepEqual(jsThreadCalls(), []);

  quiet.api._start('');
  assert.deepEqual(jsThreadCalls('ijkmp_start'), [], 'the latest init\'s player was not started');
  assert.ok(logTexts().includes('napi_proxy-->ZorbMediaPlayer_start mp NULL'));
  other.api._release('');
  expectFreed(player);
  quiet.xc.createSurface();
});

test('a surface created again reaches only a player created after it', () => {
  const { api, xc, id } = videoPlayer('xc-again');
  xc.createSurface();
  const firstWindow = xc.window; // keeps the first window alive, so its address stays its own
  const [first] = nativeInit(api, id);
  xc.destroySurface();
  expectFreed(first);

  const [between, noWindow] = nativeInit(api, id);
  assert.equal(noWindow, '0x0');
  xc.createSurface();
  assert.notEqual(xc.window.pointer, firstWindow.pointer);
  assert.deepEqual(jsThreadCalls('ijkmp_android_set_surface'), [], 'the running player is not handed the new window');

  const [after, window, weak] = nativeInit(api, '');
  assert.deepEqual([window, weak], [xc.window.pointer, xc.pointer]);
  expectFreed(between); // replaced by the new player of the same id
  api._start('');
  assert.deepEqual(jsThreadCalls('ijkmp_start').map((c) => c.player), [after]);
  api._release('');
  expectFreed(after);
});

test('a failing load step leaves the XComponent without functions or without callbacks', () => {
  const bound = [
    'napi-->initXComponent', 'napi-->initXComponent napi_get_named_property', 'napi-->initXComponent napi_unwrap',
  ];
  const cases = [
    ['OH_NativeXComponent_GetXComponentId', bound, false],
    ['OH_NativeXComponent_RegisterCallback', [
      ...bound, 'napi-->initXComponent OH_NativeXComponent_GetXComponentId:xc-load-1',
      'napi-->ZorbPlayerNapi::getInstance create object', 'ZorbPlayerNapi::getNXComponentCallback',
      'ZorbPlayerNapi::setNativeXComponent', 'ZorbPlayerNapi::Export', 'napi-->initXComponent-->end',
    ], true],
  ];
  cases.forEach(([fault, lines, published], i) => {
    const xc = host.xcomponent(`xc-load-${i}`, { width: 8, height: 8 });
    logTexts();
    host.failNext(fault);
    const api = xc.load(VIDEO_MODULE);
    assert.equal(typeof api._native_init, published ? 'function' : 'undefined', fault);
    assert.deepEqual(logTexts(), lines, fault);
    xc.createSurface();
    assert.deepEqual(logTexts(), [], `${fault}: no callbacks were registered`);
  });
});

test('a surface whose size cannot be read is stored all the same', () => {
  const { api, xc, id } = videoPlayer('xc-no-size');
  logTexts();
  host.failNext('OH_NativeXComponent_GetXComponentSize');
  xc.createSurface();
  assert.deepEqual(logTexts(), CREATED_LINES.filter((line) => line !== 'napi-->OnSurfaceCreated-->success'));
  const [player, window] = nativeInit(api, id);
  assert.equal(window, xc.window.pointer);
  api._release(id);
  expectFreed(player);
});

test('a callback that cannot read the XComponent id logs its first line and does nothing more', () => {
  const { api, xc, id } = videoPlayer('xc-blind');
  const cases = [
    ['create', () => xc.createSurface(), 'napi-->OnSurfaceCreatedCB'],
    ['resize', () => xc.changeSurface(16, 16), 'napi-->OnSurfaceChangedCB'],
    ['touch', () => xc.touch({ x: 1, y: 1, type: 'up' }), 'napi-->DispatchTouchEventCB'],
    ['destroy', () => xc.destroySurface(), 'napi-->OnSurfaceDestroyedCB'],
  ];
  for (const [what, act, line] of cases) {
    logTexts();
    host.failNext('OH_NativeXComponent_GetXComponentId');
    act();
    assert.deepEqual(logTexts(), [line], what);
  }
  const [player, window] = nativeInit(api, id);
  assert.equal(window, '0x0', 'the failed creation stored no window');
  api._release(id);
  expectFreed(player);
});

test('a surface destroyed without a readable id still takes its window from the player drawing into it', () => {
  const { api, xc, id } = videoPlayer('xc-blind-destroy');
  xc.createSurface();
  const [player, window] = nativeInit(api, id);
  assert.equal(window, xc.window.pointer);
  logTexts();
  host.failNext('OH_NativeXComponent_GetXComponentId');
  xc.destroySurface();
  assert.deepEqual(logTexts(), ['napi-->OnSurfaceDestroyedCB']);
  expectFreed(player);
  const calls = jsThreadCalls('ijkmp_android_set_surface', 'ijkmp_shutdown').map((c) => [c.fn, c.player, ...c.args]);
  assert.deepEqual(calls, [['ijkmp_android_set_surface', player, '0x0'], ['ijkmp_shutdown', player]]);
  const [late, lateWindow] = nativeInit(api, id);
  assert.equal(lateWindow, '0x0');
  api._release(id);
  expectFreed(late);
});

test('the audio module never binds a surface: "_native_init" always logs both null lines', () => {
  const { xc } = videoPlayer('xc-shared-id');
  xc.createSurface();
  const audio = audioModule();
  openLog(audio);
  const [player, window, weak] = nativeInit(audio, 'xc-shared-id');
  assert.deepEqual([window, weak], ['0x0', '0x0']);
  assert.deepEqual(logTexts().filter((t) => t.endsWith(' null')), [
    'napi-->ZorbPlayerNapi::getXComponent null', 'napi-->ZorbPlayerNapi::getNativeWindow null',
  ]);
  audio._release('xc-shared-id');
  expectFreed(player);
});
