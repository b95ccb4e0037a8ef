// The README's low-level example runs as written.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { media } from './helpers.js';

const packageDir = fileURLToPath(new URL('..', import.meta.url));

function example(heading) {
  const readme = fs.readFileSync(path.join(packageDir, 'README.md'), 'utf8');
  const section = readme.slice(readme.indexOf(`## ${heading}`));
  return /```js\n([\s\S]*?)```/.exec(section)[1];
}

test('the low-level example plays a clip to its end and exits by itself', { timeout: 60_000 }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorbplayer-readme-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const script = path.join(dir, 'example.mjs');
  fs.writeFileSync(script, example('The low-level modules').replace("from 'zorbplayer'", `from '${path.join(packageDir, 'index.js')}'`));
  const run = await new Promise((resolve) => {
    execFile(process.execPath, [script, media('av.mp4')], (error, stdout, stderr) => resolve({ status: error ? error.code : 0, stdout, stderr }));
  });
  assert.equal(run.status, 0, run.stderr);
  const lines = run.stdout.trim().split('\n').map((line) => line.trimEnd());
  assert.ok(lines.every((line) => line.startsWith('movie ')), run.stdout);
  assert.ok(lines.includes('movie 1 0 0'), 'prepared');
  assert.equal(lines.at(-1), 'movie 2 0 0', 'completed last');
});
