// zorbplay as a user runs it: a child process against the real engine.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFile } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { PNG } from 'pngjs';
import { media } from './helpers.js';

const ZORBPLAY = fileURLToPath(new URL('../bin/zorbplay.js', import.meta.url));
const options = { timeout: 60_000 };

function zorbplay(...args) {
  return new Promise((resolve) => {
    execFile(process.execPath, [ZORBPLAY, ...args], (error, stdout, stderr) => {
      resolve({ status: error ? error.code : 0, signal: error?.signal ?? null, stdout, stderr });
    });
  });
}

function scratch(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorbplay-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

function readPng(file) {
  return PNG.sync.read(fs.readFileSync(file));
}

function litPixels(png) {
  let lit = 0;
  for (let i = 0; i < png.data.length; i += 4) if (png.data[i] + png.data[i + 1] + png.data[i + 2] > 0) lit++;
  return lit;
}

test('--headless plays to the end and exits 0', options, async () => {
  const run = await zorbplay('--headless', '--untimed', media('av.mp4'));
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stderr, '');
  const lines = run.stdout.trim().split('\n');
  assert.match(lines.find((l) => l.includes('prepared')) ?? '', /prepared/);
  assert.match(lines.at(-1), /completed$/);
});

test('sources that cannot be played end with status 1 and one line saying why', options, async (t) => {
  const cases = [
    ['missing file', ['/nonexistent/clip.mp4'], 'zorbplay: /nonexistent/clip.mp4: no such file\n'],
    ['corrupt file', [media('corrupt-header.mp4')], /^zorbplay: cannot play .*corrupt-header\.mp4: invalid data found when processing input\n$/],
    ['unreachable server', ['http://127.0.0.1:9/clip.mp4'], /^zorbplay: cannot play http:\/\/127\.0\.0\.1:9\/clip\.mp4: ECONNREFUSED/],
    ['audio track that is video', ['--audio-track', '0', media('two-audio.mkv')], /--audio-track 0: not an audio stream \(audio streams: 1, 2\)/],
    ['--at without --snapshot', ['--at', '5', media('av.mp4')], /--at needs --snapshot/],
  ];
  for (const [name, args, stderr] of cases) {
    await t.test(name, async () => {
      const run = await zorbplay('--headless', '--untimed', ...args);
      assert.equal(run.status, 1);
      if (typeof stderr === 'string') assert.equal(run.stderr, stderr);
      else assert.match(run.stderr, stderr);
    });
  }
});

test('--snapshot writes the window as a PNG of the video size, at the end or at --at', options, async (t) => {
  const dir = scratch(t);
  for (const [name, args] of [['end.png', ['--untimed']], ['at.png', ['--at', '1000']]]) {
    const file = path.join(dir, name);
    const run = await zorbplay('--headless', '--snapshot', file, ...args, media('av.mp4'));
    assert.equal(run.status, 0, run.stderr);
    assert.match(run.stdout, new RegExp(`snapshot written to ${file}`));
    const png = readPng(file);
    assert.deepEqual([png.width, png.height], [320, 240]);
    assert.ok(litPixels(png) > (320 * 240) / 2, `${name} is mostly black`);
  }
  const audioOnly = await zorbplay('--headless', '--untimed', '--snapshot', path.join(dir, 'none.png'), media('audio.m4a'));
  assert.equal(audioOnly.status, 1);
  assert.match(audioOnly.stderr, /--snapshot: .* showed no video frame/);
});

test('--frames writes every nth frame drawn', options, async (t) => {
  const dir = scratch(t);
  const run = await zorbplay('--headless', '--frames', dir, '--every', '20', '--size', '160x120', media('video.mp4'));
  assert.equal(run.status, 0, run.stderr);
  const numbers = fs.readdirSync(dir).map((f) => Number(/^frame-(\d{6})\.png$/.exec(f)?.[1])).sort((a, b) => a - b);
  assert.ok(numbers.length >= 1 && numbers.every((n, i) => n >= 20 * (i + 1)), `frames ${numbers}`);
  const png = readPng(path.join(dir, `frame-${String(numbers[0]).padStart(6, '0')}.png`));
  assert.deepEqual([png.width, png.height], [160, 120]);
});

test('--meta prints the container and one row per stream', options, async () => {
  const run = await zorbplay('--headless', '--untimed', '--meta', media('two-audio.mkv'));
  assert.equal(run.status, 0, run.stderr);
  assert.match(run.stdout, /│ matroska,webm +│ 2\.4\d\d s/);
  const rows = run.stdout.split('\n').filter((l) => /^│ \d /.test(l)).map((l) => l.split('│').slice(1, 6).map((c) => c.trim()));
  assert.deepEqual(rows, [
    ['0', 'video', 'h264', 'High', '-'],
    ['1', 'audio', 'aac', 'LC', 'eng'],
    ['2', 'audio', 'aac', 'LC', 'fra'],
  ]);
});

test('--record and --sub either work or are refused with a clear message', options, async (t) => {
  const dir = scratch(t);
  const subtitles = path.join(dir, 'subs.srt');
  fs.writeFileSync(subtitles, '1\n00:00:00,200 --> 00:00:01,800\nHello\n');
  const recording = path.join(dir, 'out.mp4');
  const cases = [
    ['--record', [recording], () => fs.statSync(recording).size > 0, /^zorbplay: --record: the engine cannot record: \w+/],
    ['--sub', [subtitles], (run) => /subtitle: Hello/.test(run.stdout), /^zorbplay: --sub .*: the engine did not take the subtitles\n$/],
  ];
  for (const [flag, [value], worked, refusal] of cases) {
    await t.test(flag, async () => {
      const run = await zorbplay('--headless', flag, value, media('av.mp4'));
      assert.equal(run.signal, null);
      if (run.status === 0) assert.ok(worked(run), `${flag} exited 0 but did nothing`);
      else assert.match(run.stderr, refusal);
    });
  }
  assert.equal(fs.existsSync(recording) && fs.statSync(recording).size === 0, false, 'no empty recording left behind');
});

test('--help lists the flags and usage errors name the option', async () => {
  const help = await zorbplay('--help');
  assert.equal(help.status, 0);
  for (const flag of ['--headless', '--meta', '--seek', '--rate', '--loop', '--volume', '--audio-track', '--sub',
    '--snapshot', '--at', '--frames', '--every', '--record', '--log']) {
    assert.match(help.stdout, new RegExp(`${flag}\\b`));
  }
  const bad = await zorbplay('--rate', 'fast', 'x.mp4');
  assert.equal(bad.status, 1);
  assert.match(bad.stderr, /option '--rate <r>' argument 'fast' is invalid/);
});
