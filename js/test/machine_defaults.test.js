// A desktop as users have it: a display, SDL left to pick its own drivers
// (no SDL_AUDIODRIVER, no ZORB_AUDIO_DEVICE), and, on this machine as on
// many servers and containers, no sound card. The picture plays on the
// renderer's real-time clock and the renderer says once that it found no
// device.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { openVideo } from '../index.js';
import { loadHost } from '../lib/host.js';
import { media, opened, repoDir, startXvfb } from './helpers.js';

for (const key of Object.keys(process.env)) {
  if (key.startsWith('SDL_')) delete process.env[key];
}
delete process.env.ZORB_AUDIO_DEVICE;

const options = { timeout: 60_000 };
const NO_DEVICE = /^no audio output device could be opened/;
// Where a machine has no sound card, the renderer has to say so.
const noSoundCard = !fs.existsSync('/dev/snd');

test('a window plays a clip with sound on the machine\'s defaults', options, async (t) => {
  await startXvfb(t);
  const host = loadHost();
  host.hilog.take();
  const player = opened(t, () => openVideo({ width: 320, height: 240, show: true }));
  assert.equal(player.xcomponent.shown, true, 'the window opened');
  player.setDataSource(media('av.mp4'));
  await player.prepare();
  if (player.state !== 'playing') player.start();
  await player.ended();
  const shown = player.window.frames;
  // Before the test's X server goes away.
  player.close();
  assert.ok(shown >= 10, `${shown} pictures shown`);
  const reports = host.hilog.take().filter((line) => NO_DEVICE.test(line.text));
  assert.ok(reports.length <= 1, 'said at most once');
  if (noSoundCard) assert.equal(reports.length, 1, 'the renderer said it found no device');
});

test('zorbplay in a window on the machine\'s defaults ends with status 0, launching no session bus', options, async (t) => {
  await startXvfb(t);
  // Where no session bus runs, D-Bus would fork the player to run
  // dbus-launch: one that leaves a mark stands in for it.
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'zorbplay-bus-'));
  t.after(() => fs.rmSync(bin, { recursive: true, force: true }));
  const mark = path.join(bin, 'launched');
  fs.writeFileSync(path.join(bin, 'dbus-launch'), `#!/bin/sh\ntouch '${mark}'\nexit 1\n`, { mode: 0o755 });
  const env = { ...process.env, PATH: `${bin}:${process.env.PATH}` };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  delete env.XDG_RUNTIME_DIR;
  const child = spawn(process.execPath, [path.join(repoDir, 'js', 'bin', 'zorbplay.js'), media('av.mp4')], {
    stdio: ['ignore', 'pipe', 'pipe'], env, signal: t.signal, killSignal: 'SIGKILL',
  });
  child.on('error', () => {});
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  const [code, signal] = await new Promise((resolve) => child.on('exit', (c, s) => resolve([c, s])));
  assert.equal(signal, null, `ended by ${signal}:\n${output}`);
  assert.equal(code, 0, output);
  assert.equal(fs.existsSync(mark), false, 'dbus-launch was run');
});
