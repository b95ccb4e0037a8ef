// zorbplay's video window on an X server of the test's own: the subtitles
// drawn over the bottom of the picture, and keys, fit and closing coming
// from the window to the player.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { setTimeout } from 'node:timers/promises';
import { openVideo } from '../index.js';
import { Session } from '../lib/session.js';
import { media, opened, startXvfb, until } from './helpers.js';

const options = { timeout: 60_000 };

// Runs xdotool without the sanitizer runtime a test process may be preloaded with.
function xdotool(...args) {
  const env = { ...process.env };
  delete env.LD_PRELOAD;
  return execFileSync('xdotool', args, { encoding: 'utf8', timeout: 10_000, env }).trim();
}

// Ticks the session (which takes the window's input) until `condition` holds.
function ticked(session, condition, what) {
  return until(condition, what, { tick: () => session.tick() });
}

// How the window's picture differs from the frame it shows: pixels changed
// above the bottom third, pixels changed in it, and pixels there that are
// white in the window and not in the frame (text).
function overlay(shot, frame) {
  assert.equal(shot.width, frame.width);
  assert.equal(shot.height, frame.height);
  const counts = { above: 0, bottom: 0, white: 0 };
  for (let y = 0; y < shot.height; y++) {
    for (let x = 0; x < shot.width; x++) {
      const s = shot.data.subarray((y * shot.width + x) * 4);
      const f = frame.data.subarray(y * frame.stride + x * 4);
      const changed = Math.max(...[0, 1, 2].map((c) => Math.abs(s[c] - f[c]))) > 60;
      if (!changed) continue;
      if (y < (shot.height * 2) / 3) {
        counts.above++;
      } else {
        counts.bottom++;
        if (s[0] > 220 && s[1] > 220 && s[2] > 220) counts.white++;
      }
    }
  }
  return counts;
}

// The window and the frame read back at one moment: a frame flushed between
// the two reads is missed by one of them, so the pair is read again.
function shotAndFrame(player) {
  for (;;) {
    const before = player.window.frames;
    const shot = player.window.screenshot();
    const frame = player.frame();
    if (player.window.frames === before) return { shot, frame };
  }
}

test('the video window shows subtitles and takes keys', options, async (t) => {
  await startXvfb(t);
  const session = new Session({ out: { log: () => {} } });
  t.after(() => session.end());
  const player = opened(t, () => openVideo({ width: 640, height: 360, show: true }));
  assert.equal(player.xcomponent.shown, true);
  session.attach(player);
  const texts = [];
  player.on('timedText', (text) => texts.push(text));
  player.setDataSource(media('subs.mkv'));
  await player.prepare({ autoplay: true });

  await t.test('a cue is drawn at the bottom while it lasts, nothing once it clears', async () => {
    await ticked(session, () => texts.length === 1, 'the first cue came');
    player.pause();
    const { shot, frame } = shotAndFrame(player);
    assert.equal(shot.width, 320, 'the window took the video size');
    const shown = overlay(shot, frame);
    assert.equal(shown.above, 0, 'the picture above the text is untouched');
    assert.ok(shown.white > 50, `white text at the bottom: ${JSON.stringify(shown)}`);

    player.start();
    await ticked(session, () => texts.length === 2, 'the cue cleared');
    player.pause();
    assert.equal(texts[1], null);
    const after = shotAndFrame(player);
    assert.deepEqual(overlay(after.shot, after.frame), { above: 0, bottom: 0, white: 0 });
  });

  await t.test("a key pressed in the window acts once, as the key and its text arrive", async () => {
    // SDL reports the key and the text it typed; the text is what counts.
    player.window.postInput('key', 'P');
    player.window.postInput('text', 'p');
    await ticked(session, () => player.state === 'playing', 'p resumed');
    await setTimeout(100);
    session.tick();
    assert.equal(player.state, 'playing');
  });

  await t.test('keys typed on the X server reach the player', async () => {
    // Real key events, through the X server's keymap and SDL's translation
    // of them into keys and text; the window must have the focus.
    const [windowId] = xdotool('search', '--sync', '--onlyvisible', '--pid', String(process.pid)).split('\n');
    xdotool('windowfocus', '--sync', windowId);
    xdotool('key', 'p');
    await ticked(session, () => player.state === 'paused', 'p paused');
    xdotool('key', 'bracketright');
    await ticked(session, () => player.rate === 1.1, '] made it faster');
    xdotool('key', 'space');
    await ticked(session, () => player.state === 'playing', 'space resumed');
  });

  await t.test('f fits the window to the screen and back', async () => {
    player.window.postInput('text', 'f');
    // 4:3 into the 800x600 screen.
    await ticked(session, () => player.window.screenshot()?.width === 800, 'fitted');
    assert.equal(player.window.screenshot().height, 600);
    player.window.postInput('text', 'f');
    await ticked(session, () => player.window.screenshot()?.width === 320, 'back to the video size');
  });

  await t.test('closing the window quits', async () => {
    player.window.postInput('close');
    await ticked(session, () => session.quitStatus !== null, 'quit');
    assert.equal(session.quitStatus, 0);
  });
  // The window goes before the X server does.
  player.close();
});
