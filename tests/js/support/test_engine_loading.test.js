'use strict';
// Which engine the process is bound to, and that it provides the whole
// engine interface.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const te = require('../../support/engine');

const header = path.resolve(__dirname, '../../../src/engine/zorbplayer.h');

function declaredFunctions() {
  const text = fs.readFileSync(header, 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
  return [...text.matchAll(/\b((?:ijkmp|ijkmeta)_\w+)\s*\(/g)].map((match) => match[1]);
}

test('the engine bound to the process is the test engine in the build\'s test-engine directory', () => {
  assert.equal(te.isTestEngine(), true);
  assert.equal(fs.realpathSync(path.dirname(te.enginePath())), fs.realpathSync(te.engineDir));
});

test('the test engine defines every function of the engine interface', () => {
  const functions = declaredFunctions();
  assert.ok(functions.length > 50, `only ${functions.length} functions found in ${header}`);
  assert.deepEqual(functions.filter((name) => !te.exportsSymbol(name)), []);
});

test('the test engine exports nothing of its own implementation', () => {
  assert.equal(te.exportsSymbol('zorbtest_post'), true);
  for (const name of ['_ZN8zorbtest8registryEv', '_ZN8zorbtest15release_payloadEPv']) {
    assert.equal(te.exportsSymbol(name), false, name);
  }
});

// The modules are bound through LD_LIBRARY_PATH or, without it, through
// whichever libzorbplayer.so the process loaded first: the addon's own
// RUNPATH must find the test engine in both cases.
for (const libraryPath of [undefined, te.engineDir]) {
  test(`a fresh process binds the test engine with LD_LIBRARY_PATH ${libraryPath ?? 'unset'}`, () => {
    const env = { ...process.env };
    delete env.LD_LIBRARY_PATH;
    if (libraryPath) env.LD_LIBRARY_PATH = libraryPath;
    const script = `const te = require(${JSON.stringify(path.resolve(__dirname, '../../support/engine'))});
      process.stdout.write(JSON.stringify([te.isTestEngine(), te.enginePath()]));`;
    const [bound, enginePath] = JSON.parse(execFileSync(process.execPath, ['-e', script], { env }).toString());
    assert.equal(bound, true);
    assert.equal(path.dirname(enginePath), fs.realpathSync(te.engineDir));
  });
}
