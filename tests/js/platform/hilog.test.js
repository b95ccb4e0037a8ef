'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { host, probePath } = require('./fixture');

const probe = host.loadModule(probePath);

test('take gives the lines a module logged since the last take, in order, privacy applied', () => {
  host.hilog.take();
  assert.equal(probe.log(4, 'first', 'secret'), 'first/<private>'.length);
  probe.log(6, 'second', 'secret');
  assert.deepEqual(host.hilog.take(), [
    { level: 4, domain: 0xA11, tag: 'Probe', text: 'first/<private>' },
    { level: 6, domain: 0xA11, tag: 'Probe', text: 'second/<private>' },
  ]);
  assert.deepEqual(host.hilog.take(), []);
});

test('echo mirrors each line to stderr while it is on', () => {
  const script = `
    const host = require(${JSON.stringify(require.resolve('../../../platform/host'))});
    const probe = host.loadModule(${JSON.stringify(probePath)});
    host.hilog.echo(true);
    probe.log(5, 'shown', 'secret');
    host.hilog.echo(false);
    probe.log(4, 'quiet', 'secret');`;
  const child = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.equal(child.status, 0, child.stderr);
  // Only the log's own lines: a sanitizer may add reports of its own.
  const echoed = child.stderr.split('\n').filter((line) => /^[DIWEF] 0x/.test(line));
  assert.deepEqual(echoed, ['W 0x00A11/Probe: shown/<private>']);
});
