'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { host, probePath } = require('./fixture');

test('loadModule gives a module\'s exports as a plain import, without an XComponent', () => {
  const probe = host.loadModule(probePath);
  assert.equal(typeof probe.log, 'function');
  assert.equal(probe.id, undefined);
  assert.equal(host.NATIVE_XCOMPONENT_OBJ in probe, false);
});

test('one library loaded for two XComponents serves each with its own exports', () => {
  const left = host.xcomponent('left', { width: 6, height: 2 });
  const right = host.xcomponent('right', { width: 4, height: 3 });
  const leftExports = left.load(probePath);
  const rightExports = right.load(probePath);
  leftExports.events();
  assert.notEqual(leftExports, rightExports);
  assert.deepEqual([leftExports.id, rightExports.id], ['left', 'right']);

  right.createSurface();
  left.createSurface();
  assert.deepEqual(leftExports.events(), ['right created 4x3', 'left created 6x2']);
  assert.deepEqual([left.window.lastFrame().width, right.window.lastFrame().width], [6, 4]);
  left.destroySurface();
  right.destroySurface();
});

test('the build directory comes from ZORB_BUILD_DIR', () => {
  const elsewhere = path.join(path.sep, 'nonexistent', 'zorb-build');
  const child = spawnSync(process.execPath, ['-e', `require(${JSON.stringify(require.resolve('../../../platform/host'))})`],
                          { encoding: 'utf8', env: { ...process.env, ZORB_BUILD_DIR: elsewhere } });
  assert.notEqual(child.status, 0);
  assert.match(child.stderr, /\/nonexistent\/zorb-build\/lib\/zorb_host\.node does not exist/);
  assert.equal(host.libDir, path.join(host.buildDir, 'lib'));
});
