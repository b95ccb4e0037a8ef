// The README's low-level example runs as written, and its events table lists
// every event the package emits.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Info, Message, ZorbMediaPlayer } from '../index.js';
import { media } from './helpers.js';

const packageDir = fileURLToPath(new URL('..', import.meta.url));
const readme = () => fs.readFileSync(path.join(packageDir, 'README.md'), 'utf8');

function example(heading) {
  const section = readme().slice(readme().indexOf(`## ${heading}`));
  return /```js\n([\s\S]*?)```/.exec(section)[1];
}

// The names in the first column of the README's events table.
function documentedEvents() {
  const section = readme().slice(readme().indexOf('### Events'));
  const table = section.slice(0, section.search(/\n\n(?!\|)/));
  const rows = table.split('\n').filter((line) => line.startsWith('| `'));
  return new Set(rows.flatMap((row) => [...row.split('|')[1].matchAll(/`(\w+)`/g)].map((m) => m[1])));
}

// Events emitted under a literal name anywhere in the package's code. Every
// other emit spreads a name from the message tables, which the test drives.
function literalEmits() {
  const names = new Set();
  const libDir = path.join(packageDir, 'lib');
  for (const file of fs.readdirSync(libDir).filter((name) => name.endsWith('.js'))) {
    const source = fs.readFileSync(path.join(libDir, file), 'utf8');
    for (const [call, name] of source.matchAll(/\bemit\(\s*(?:'(\w+)'|\.\.\.event\b)?/g)) {
      assert.ok(name || call.endsWith('...event'), `${file}: an emit whose name this test cannot read: ${call}`);
      if (name) names.add(name);
    }
  }
  return names;
}

// Every message and info code the package knows, given to a player on a
// stand-in module; what the player emits for them.
function tableEmits() {
  let listener = null;
  const api = new Proxy({}, {
    get: (_, name) => (name === '_setMessageListener' ? (_id, fn) => { listener = fn; } : () => 0),
  });
  const player = new ZorbMediaPlayer(api, 'readme-events');
  player.on('error', () => {});
  const names = new Set();
  const emit = player.emit.bind(player);
  player.emit = (name, ...args) => {
    // EventEmitter's own bookkeeping events are Node's, not the package's.
    if (name !== 'newListener' && name !== 'removeListener') names.add(name);
    return emit(name, ...args);
  };
  for (const what of Object.values(Message)) {
    const infos = what === Message.INFO ? Object.values(Info) : [0];
    for (const arg1 of infos) listener.call(player.id, what, arg1, 1, 'text');
  }
  player.close();
  return names;
}

test('the low-level example plays a clip to its end and exits by itself', { timeout: 60_000 }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorbplayer-readme-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.copyFileSync(media('av.mp4'), path.join(dir, 'clip.mp4'));
  const script = path.join(dir, 'example.mjs');
  fs.writeFileSync(script, example('The low-level modules').replace("from 'zorbplayer'", `from '${path.join(packageDir, 'index.js')}'`));
  const run = await new Promise((resolve) => {
    execFile(process.execPath, [script], { cwd: dir }, (error, stdout, stderr) => resolve({ status: error ? error.code : 0, stdout, stderr }));
  });
  assert.equal(run.status, 0, run.stderr);
  const lines = run.stdout.trim().split('\n').map((line) => line.trimEnd());
  assert.ok(lines.every((line) => line.startsWith('movie ')), run.stdout);
  assert.ok(lines.includes('movie 1 0 0'), 'prepared');
  assert.equal(lines.at(-1), 'movie 2 0 0', 'completed last');
});

test('the README lists every event the package emits, and no other', () => {
  const emitted = new Set([...literalEmits(), ...tableEmits()]);
  const documented = documentedEvents();
  assert.ok(emitted.has('prepared') && emitted.has('timedText') && emitted.has('log'), [...emitted].join(' '));
  assert.deepEqual([...emitted].filter((name) => !documented.has(name)), [], 'emitted but not in the README');
  assert.deepEqual([...documented].filter((name) => !emitted.has(name)), [], 'in the README but never emitted');
});
