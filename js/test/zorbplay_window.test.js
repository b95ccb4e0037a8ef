// zorbplay with its video window on an X server of the test's own: the
// window is titled with the file name, an audio-only file opens none, --fs
// fits it to the screen, and s writes what the window shows, subtitle
// included.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PNG } from 'pngjs';
import { media, startXvfb, until } from './helpers.js';

const ZORBPLAY = fileURLToPath(new URL('../bin/zorbplay.js', import.meta.url));
const options = { timeout: 60_000 };

function cleanEnv() {
  const env = { ...process.env, ZORB_AUDIO_DEVICE: 'none', XDG_CONFIG_HOME: path.join(os.tmpdir(), 'zorbplay-no-config') };
  delete env.LD_PRELOAD;
  return env;
}

function xdotool(...args) {
  try {
    return execFileSync('xdotool', args, { encoding: 'utf8', timeout: 10_000, env: cleanEnv() }).trim();
  } catch (error) {
    // search finds nothing: status 1, no output.
    if (error.status === 1) return '';
    throw error;
  }
}

// Runs zorbplay (not headless, keys from its window only); `act(stdout)`
// is called as output comes. Resolves with the status and output.
function zorbplay(args, act = () => {}) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [ZORBPLAY, ...args], { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ZORB_AUDIO_DEVICE: 'none', XDG_CONFIG_HOME: path.join(os.tmpdir(), 'zorbplay-no-config') } });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (text) => {
      stdout += text;
      act(stdout, child);
    });
    child.stderr.setEncoding('utf8').on('data', (text) => (stderr += text));
    child.on('close', (status) => resolve({ status, stdout, stderr }));
  });
}

// The first window whose name matches the pattern, once it is there.
async function windowNamed(name) {
  let ids = '';
  await until(() => (ids = xdotool('search', '--name', name)) !== '', `a window named ${name}`);
  return ids.split('\n')[0];
}

// The window's geometry once it matches `pattern`.
async function geometryOnceIt(id, pattern) {
  let geometry = '';
  await until(() => pattern.test((geometry = xdotool('getwindowgeometry', id))), `geometry ${pattern}`);
  return geometry;
}

test('zorbplay in a window', options, async (t) => {
  await startXvfb(t);

  await t.test('the window is titled with the file name; an audio-only file opens none', async () => {
    let titled = null;
    let checking = null;
    const video = await zorbplay([media('av.mp4')], (stdout) => {
      if (!checking && /video started/.test(stdout)) checking = windowNamed('^av\\.mp4$').then((id) => (titled = id));
    });
    await checking;
    assert.equal(video.status, 0, video.stderr);
    assert.ok(titled, 'a window titled av.mp4');

    let windows = null;
    const audio = await zorbplay([media('audio.m4a')], (stdout) => {
      if (windows === null && /audio started/.test(stdout)) windows = xdotool('search', '--onlyvisible', '--name', '.');
    });
    assert.equal(audio.status, 0, audio.stderr);
    assert.match(audio.stdout, /playing .*audio\.m4a/);
    assert.equal(windows, '', 'no window for an audio-only file');
  });

  await t.test('--fs fits the window to the screen, aspect kept', async () => {
    let geometry = null;
    let checking = null;
    const run = await zorbplay(['--fs', media('long.mp4')], (stdout, child) => {
      if (checking || !/video started/.test(stdout)) return;
      checking = (async () => {
        const id = await windowNamed('^long\\.mp4$');
        // 320x240 fitted to an 800x600 screen.
        geometry = await geometryOnceIt(id, /Geometry: 800x600/);
        xdotool('windowfocus', '--sync', id);
        xdotool('key', 'q');
      })();
      void child;
    });
    await checking;
    assert.equal(run.status, 0, run.stderr);
    // 320x240 on an 800x600 screen.
    assert.match(geometry, /Geometry: 800x600/);
  });

  await t.test('f fits a window moved near the corner and keeps it on the screen', async () => {
    const geometries = [];
    let checking = null;
    const run = await zorbplay([media('long.mp4')], (stdout) => {
      if (checking || !/video started/.test(stdout)) return;
      checking = (async () => {
        const id = await windowNamed('^long\\.mp4$');
        xdotool('windowmove', '--sync', id, '600', '500');
        geometries.push(await geometryOnceIt(id, /Position: 600,500/));
        xdotool('windowfocus', '--sync', id);
        xdotool('key', 'f');
        geometries.push(await geometryOnceIt(id, /Position: 0,0 .*\n.*Geometry: 800x600/));
        xdotool('key', 'q');
      })();
    });
    await checking;
    assert.equal(run.status, 0, run.stderr);
    assert.match(geometries[0], /Position: 600,500/, geometries[0]);
    assert.match(geometries[1], /Position: 0,0 .*\n.*Geometry: 800x600/, geometries[1]);
    assert.match(run.stdout, /window fitted to the screen: 800x600/);
  });

  await t.test('s writes what the window shows, the subtitle drawn over it', async (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorbplay-shots-'));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    let pressing = null;
    let output = '';
    const run = await zorbplay(['--sub', media('subs.srt'), '--screenshot-dir', dir, media('long.mp4')], (stdout, child) => {
      output = stdout;
      if (pressing || !/subtitle: Première/.test(stdout)) return;
      pressing = (async () => {
        const id = await windowNamed('^long\\.mp4$');
        xdotool('windowfocus', '--sync', id);
        xdotool('key', '--clearmodifiers', 'space');
        await until(() => /paused/.test(output), 'paused');
        xdotool('key', 's');
        // Said once the file is written whole.
        await until(() => /screenshot written to/.test(output), 'the screenshot written');
        xdotool('key', 'q');
      })();
      void child;
    });
    await pressing;
    assert.equal(run.status, 0, run.stderr);
    const shot = PNG.sync.read(fs.readFileSync(path.join(dir, 'zorbplay-shot0001.png')));
    // White text over the bottom third; the clip's picture has no white there.
    let white = 0;
    for (let y = Math.floor((shot.height * 2) / 3); y < shot.height; y++) {
      for (let x = 0; x < shot.width; x++) {
        const i = (y * shot.width + x) * 4;
        if (shot.data[i] > 230 && shot.data[i + 1] > 230 && shot.data[i + 2] > 230) white++;
      }
    }
    assert.ok(white > 50, `${white} white pixels at the bottom`);
  });
});
