'use strict';

const { describe, test, beforeEach, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const { host, probePath } = require('./fixture');

// Each test uses its own XComponent id: XComponents live as long as the
// process.
let serial = 0;
function freshXComponent(size = { width: 20, height: 10 }) {
  return host.xcomponent(`xc${++serial}`, size);
}

function pixel(frame, x, y) {
  const at = y * frame.stride + x * 4;
  return [...frame.data.subarray(at, at + 4)];
}

describe('XComponent', () => {
  beforeEach(() => {
    host.hilog.take();
  });

  afterEach(() => {
    host.clearFaults();
  });

  test('a module loaded for it gets its id and its callbacks in lifecycle order', () => {
    const xc = freshXComponent({ width: 64, height: 48 });
    const probe = xc.load(probePath);
    probe.events();
    assert.equal(probe.id, xc.id);
    assert.equal(xc.window, null);
    xc.createSurface();
    xc.touch({ x: 3, y: 4, type: 'down' });
    xc.touch({ x: 5, y: 6, type: 'up' });
    xc.changeSurface(32, 16);
    xc.destroySurface();
    assert.equal(xc.window, null);
    assert.deepEqual(probe.events(), [
      `${xc.id} created 64x48`,
      `${xc.id} touch down 3,4`,
      `${xc.id} touch up 5,6`,
      `${xc.id} changed 32x16`,
      `${xc.id} destroyed`,
    ]);
  });

  test('its window shows what the module drew, at the window stride, and outlives the surface', () => {
    const xc = freshXComponent({ width: 20, height: 10 });
    xc.load(probePath);
    xc.createSurface();
    const window = xc.window;
    assert.deepEqual([window.width, window.height, window.frames], [20, 10, 1]);
    const frame = window.lastFrame();
    assert.deepEqual([frame.width, frame.height, frame.stride, frame.data.length], [20, 10, 128, 1280]);
    assert.deepEqual(pixel(frame, 0, 0), [0, 0, 0x80, 0xff]);
    assert.deepEqual(pixel(frame, 19, 9), [19, 9, 0x80, 0xff]);

    xc.changeSurface(8, 4);
    xc.destroySurface();
    assert.deepEqual([window.width, window.height, window.frames], [8, 4, 2]);
    assert.deepEqual(pixel(window.lastFrame(), 7, 3), [7, 3, 0x80, 0xff]);
  });

  test('a window nothing was drawn to has no last frame', () => {
    const xc = freshXComponent();
    xc.createSurface();
    assert.equal(xc.window.frames, 0);
    assert.equal(xc.window.lastFrame(), null);
    xc.destroySurface();
  });

  test('surface calls out of turn throw', () => {
    const xc = freshXComponent();
    assert.throws(() => xc.changeSurface(4, 4), /no surface/);
    assert.throws(() => xc.destroySurface(), /no surface/);
    assert.throws(() => xc.touch({ x: 1, y: 1, type: 'down' }), /no surface/);
    xc.createSurface();
    assert.throws(() => xc.createSurface(), /already has a surface/);
    assert.throws(() => xc.touch({ x: 1, y: 1, type: 'press' }), TypeError);
    xc.destroySurface();
  });

  test('an XComponent needs a usable id and size', () => {
    assert.throws(() => host.xcomponent('', { width: 1, height: 1 }), /id of 1 to 128 bytes/);
    assert.throws(() => host.xcomponent('x'.repeat(129), { width: 1, height: 1 }), /id of 1 to 128 bytes/);
    assert.throws(() => host.xcomponent('zero', { width: 0, height: 1 }), /size/);
    assert.throws(() => host.xcomponent('negative', { width: -1, height: 1 }), RangeError);
  });

  const failures = [
    { fn: 'OH_NativeXComponent_GetXComponentId', logged: 'GetXComponentId failed' },
    { fn: 'OH_NativeWindow_NativeWindowRequestBuffer', logged: 'RequestBuffer failed' },
  ];
  for (const { fn, logged } of failures) {
    test(`failNext('${fn}') fails the module's next call of it`, () => {
      const xc = freshXComponent();
      host.failNext(fn);
      xc.load(probePath);
      xc.createSurface();
      assert.equal(xc.window.frames, 0);
      assert.deepEqual(host.hilog.take().map(({ level, text }) => [level, text]), [[6, logged]]);
      xc.destroySurface();
    });
  }

  test('failNext refuses a function that cannot be made to fail', () => {
    assert.throws(() => host.failNext('OH_LOG_Print'), /cannot be made to fail/);
  });
});
