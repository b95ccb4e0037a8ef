// Every shell and JS snippet of the two READMEs runs as written: the root
// README's from a checkout (its js/ a fresh copy that the snippets install
// themselves), the package README's from an app that installed the package,
// with the files they name (clip.mp4, subs.srt, ...) beside them. A snippet
// that cannot run here says so in a comment just above it,
// `<!-- snippet: skip REASON -->`, and the reason is checked to be there.
import test from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { media, repoDir } from './helpers.js';

const packageDir = fileURLToPath(new URL('..', import.meta.url));

/** The fenced sh and js blocks of a markdown text: {lang, code, line, skip}. */
export function snippets(text) {
  const lines = text.split('\n');
  const blocks = [];
  for (let i = 0; i < lines.length; i++) {
    const open = /^```(\w*)\s*$/.exec(lines[i]);
    if (!open) continue;
    const end = lines.indexOf('```', i + 1);
    assert.ok(end > i, `an unclosed block at line ${i + 1}`);
    let before = i - 1;
    while (before >= 0 && lines[before].trim() === '') before--;
    const directive = /^<!-- snippet: skip (.*) -->$/.exec(lines[before] ?? '');
    if (open[1] === 'sh' || open[1] === 'js') {
      blocks.push({ lang: open[1], code: lines.slice(i + 1, end).join('\n') + '\n', line: i + 1, skip: directive ? directive[1].trim() : null });
    }
    i = end;
  }
  return blocks;
}

function run(command, args, { cwd, input, env }) {
  return new Promise((resolve) => {
    const child = spawn(command, args, { cwd, env, stdio: ['pipe', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (text) => (stdout += text));
    child.stderr.setEncoding('utf8').on('data', (text) => (stderr += text));
    child.on('close', (status, signal) => resolve({ status, signal, stdout, stderr }));
    child.stdin.end(input ?? '');
  });
}

function runSnippet(block, cwd, env) {
  if (block.lang === 'sh') return run('bash', ['-eo', 'pipefail', '-s'], { cwd, input: block.code, env });
  // As typed into `node` from that directory: require and import resolve from it.
  const type = /\brequire\(/.test(block.code) ? 'commonjs' : 'module';
  return run(process.execPath, [`--input-type=${type}`], { cwd, input: block.code, env });
}

function scratch(t, name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `zorbplayer-${name}-`));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// The environment of a user's shell: no display, no sound card, no config.
function userEnv(home) {
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), ZORB_AUDIO_DEVICE: 'none' };
  delete env.DISPLAY;
  return env;
}

// The files the package README's snippets name.
function appFiles(dir) {
  fs.copyFileSync(media('av.mp4'), path.join(dir, 'clip.mp4'));
  fs.copyFileSync(media('two-audio.mkv'), path.join(dir, 'other.mkv'));
  fs.copyFileSync(media('av.ts'), path.join(dir, 'clip.ts'));
  fs.copyFileSync(media('subs.srt'), path.join(dir, 'subs.srt'));
  fs.writeFileSync(path.join(dir, 'list.m3u'), 'clip.mp4\nother.mkv\n');
  // An album: a sweep cut into three tracks.
  fs.mkdirSync(path.join(dir, 'album'));
  for (const i of [0, 1, 2]) fs.copyFileSync(media(`sweep/3-${i}.flac`), path.join(dir, 'album', `0${i + 1}.flac`));
}

async function runAll(t, file, cwd, env) {
  const blocks = snippets(fs.readFileSync(file, 'utf8'));
  assert.ok(blocks.length > 0);
  for (const block of blocks) {
    const name = `${path.relative(repoDir, file)}:${block.line} (${block.lang})`;
    if (block.skip !== null) {
      assert.ok(block.skip.length > 10, `${name}: a skipped snippet says why`);
      continue;
    }
    await t.test(name, async () => {
      const result = await runSnippet(block, cwd, env);
      assert.equal(result.status, 0, `${name} failed:\n${block.code}\n--- stdout\n${result.stdout}\n--- stderr\n${result.stderr}`);
    });
  }
  return blocks;
}

test('the root README\'s snippets run in a checkout', { timeout: 300_000 }, async (t) => {
  // A checkout: the sources and the build by link, js/ copied without its
  // npm modules (the README installs them).
  const checkout = scratch(t, 'checkout');
  for (const part of ['platform', 'src', 'engine', 'cmake', 'CMakeLists.txt']) fs.symlinkSync(path.join(repoDir, part), path.join(checkout, part));
  fs.cpSync(packageDir, path.join(checkout, 'js'), { recursive: true, filter: (source) => !/(^|\/)node_modules$/.test(source) });
  fs.mkdirSync(path.join(checkout, 'build'));
  fs.symlinkSync(path.dirname(media('av.mp4')), path.join(checkout, 'build', 'test-media'));
  const home = scratch(t, 'home');
  const blocks = await runAll(t, path.join(repoDir, 'README.md'), checkout, userEnv(home));
  assert.ok(fs.existsSync(path.join(checkout, 'out.png')), 'the snapshot snippet wrote out.png');
  assert.ok(blocks.filter((b) => b.skip === null).length >= 4);
});

test('the package README\'s snippets run in an app that installed the package', { timeout: 300_000 }, async (t) => {
  const app = scratch(t, 'app');
  fs.mkdirSync(path.join(app, 'node_modules', '.bin'), { recursive: true });
  fs.symlinkSync(packageDir, path.join(app, 'node_modules', 'zorbplayer'));
  fs.symlinkSync(path.join('..', 'zorbplayer', 'bin', 'zorbplay.js'), path.join(app, 'node_modules', '.bin', 'zorbplay'));
  fs.writeFileSync(path.join(app, 'package.json'), '{ "name": "app", "private": true, "type": "module" }\n');
  appFiles(app);
  const home = scratch(t, 'home');
  const blocks = await runAll(t, path.join(packageDir, 'README.md'), app, userEnv(home));
  assert.ok(fs.existsSync(path.join(app, 'out.png')), 'the snapshot snippet wrote out.png');
  assert.ok(fs.readdirSync(path.join(app, 'frames')).length > 0, 'the frames snippet wrote frames');
  assert.ok(blocks.filter((b) => b.skip === null).length >= 5);
});

test('snippets are found, with their skip reasons', () => {
  const blocks = snippets('text\n\n<!-- snippet: skip needs root -->\n```sh\nsudo x\n```\n\n```js\nconsole.log(1);\n```\n\n```\ndiagram\n```\n');
  assert.deepEqual(blocks.map((b) => [b.lang, b.skip, b.code]), [['sh', 'needs root', 'sudo x\n'], ['js', null, 'console.log(1);\n']]);
});
