// The declarations compile against code that uses the package as documented.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const tsc = createRequire(import.meta.url).resolve('typescript/bin/tsc');
const usage = fileURLToPath(new URL('./fixtures/usage.ts', import.meta.url));
const packageDir = fileURLToPath(new URL('..', import.meta.url));

test('index.d.ts types the documented usage under strict TypeScript', { timeout: 120_000 }, async () => {
  const args = [tsc, '--noEmit', '--strict', '--module', 'nodenext', '--moduleResolution', 'nodenext', '--target', 'es2022',
    '--types', 'node', usage];
  const output = await new Promise((resolve) => {
    execFile(process.execPath, args, { cwd: packageDir }, (error, stdout, stderr) => resolve({ status: error ? error.code : 0, text: stdout + stderr }));
  });
  assert.equal(output.status, 0, output.text);
});
