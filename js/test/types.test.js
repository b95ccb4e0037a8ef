// The declarations compile against code that uses the package as documented.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const tsc = createRequire(import.meta.url).resolve('typescript/bin/tsc');
const usage = fileURLToPath(new URL('./fixtures/usage.ts', import.meta.url));
const packageDir = fileURLToPath(new URL('..', import.meta.url));
const { codesBlock, currentBlock } = await import(new URL('../../scripts/dts-codes.mjs', import.meta.url));

test('index.d.ts declares the codes of lib/message_codes.json (node scripts/dts-codes.mjs writes them)', () => {
  const codes = JSON.parse(fs.readFileSync(new URL('../lib/message_codes.json', import.meta.url), 'utf8'));
  assert.equal(currentBlock(fs.readFileSync(new URL('../index.d.ts', import.meta.url), 'utf8')), codesBlock(codes));
});

test('index.d.ts types the documented usage under strict TypeScript', { timeout: 120_000 }, async () => {
  const args = [tsc, '--noEmit', '--strict', '--module', 'nodenext', '--moduleResolution', 'nodenext', '--target', 'es2022',
    '--types', 'node', usage];
  const output = await new Promise((resolve) => {
    execFile(process.execPath, args, { cwd: packageDir }, (error, stdout, stderr) => resolve({ status: error ? error.code : 0, text: stdout + stderr }));
  });
  assert.equal(output.status, 0, output.text);
});
