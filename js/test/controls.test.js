// zorbplay's keys acting on a real player, through the dispatcher that the
// terminal and the video window both feed.
import test from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { openVideo, OptionCategory, Property } from '../index.js';
import { Controls } from '../lib/controls.js';
import { keysOf } from '../lib/terminal.js';
import { keysOfWindowEvent } from '../lib/session.js';
import { clip, media, opened, until } from './helpers.js';

const options = { timeout: 60_000 };

// A prepared, paused player of `file` with the dispatcher on it.
async function controlled(t, file) {
  const player = opened(t, () => openVideo({ width: 160, height: 120 }));
  player.setOption(OptionCategory.PLAYER, 'start-on-prepared', 0);
  player.setDataSource(media(file));
  await player.prepare();
  const said = [];
  const quits = [];
  const controls = new Controls({ player: () => player, say: (line) => said.push(line), quit: (status) => quits.push(status) });
  return { player, controls, said, quits };
}


// How a paused engine holds its position is the engine suite's to test; here
// the keys must reach it.
test('space and p pause and resume playback', options, async (t) => {
  const { player, controls } = await controlled(t, 'long.mp4');
  controls.press(' ');
  assert.deepEqual([player.state, player.isPlaying()], ['playing', true]);
  await until(() => player.position >= 300, 'played 300 ms');
  controls.press('p');
  assert.deepEqual([player.state, player.isPlaying()], ['paused', false]);
  const pausedAt = player.position;
  controls.press(' ');
  assert.deepEqual([player.state, player.isPlaying()], ['playing', true]);
  await until(() => player.position > pausedAt + 150, `moves on from ${pausedAt}`);
});

const LONG_MS = clip('long.mp4').duration_ms;
// [keys, from ms, where they land]: right and left step 5 s, down and up 60 s.
const SEEKS = [
  [['right'], 500, 5500],
  [['left'], 5500, 500],
  [['down'], 3000, 0],
  [['up'], 500, LONG_MS],
  // Presses before the first seek lands add up from where it goes.
  [['right', 'right', 'left'], 300, 1000],
  [['left', 'left', 'right'], 5800, 5000],
];

for (const [keys, from, expected] of SEEKS) {
  test(`${keys.join(', ')} from ${from} ms lands at ${expected} ms`, options, async (t) => {
    const { player, controls } = await controlled(t, 'long.mp4');
    await player.seek(from);
    // The seeks the keys ask for; an earlier one can land before a later one
    // is asked, so the test waits for all of them.
    const seeks = [];
    const seek = player.seek.bind(player);
    player.seek = (ms) => {
      const landing = seek(ms);
      seeks.push(landing);
      return landing;
    };
    for (const key of keys) controls.press(key);
    assert.equal(seeks.length, keys.length);
    await Promise.allSettled(seeks);
    assert.ok(Math.abs(player.position - expected) <= 40, `at ${player.position}`);
  });
}

test('9 and 0 step the volume within 0 to 2, m mutes and unmutes, [ and ] step the rate', options, async (t) => {
  const { player, controls, said } = await controlled(t, 'long.mp4');
  controls.press('0');
  assert.equal(player.volume, 1.1);
  for (let i = 0; i < 30; i++) controls.press('0');
  assert.equal(player.volume, 2);
  controls.press('m');
  assert.equal(player.volume, 0);
  controls.press('m');
  assert.equal(player.volume, 2);
  for (let i = 0; i < 25; i++) controls.press('9');
  assert.equal(player.volume, 0);
  controls.press('m');
  controls.press('0');
  assert.equal(player.volume, 0.1, 'a volume key ends the mute');

  controls.press(']');
  controls.press(']');
  assert.equal(player.getPropertyFloat(Property.PLAYBACK_RATE, 0), 1.2);
  for (let i = 0; i < 12; i++) controls.press('[');
  assert.equal(player.getPropertyFloat(Property.PLAYBACK_RATE, 0), 0.25);
  controls.press(']');
  assert.equal(player.rate, 0.35);
  assert.deepEqual(said.slice(-2), ['rate 0.25', 'rate 0.35']);
});

test('the volume, mute and rate the keys set carry over to the next player', options, async (t) => {
  const first = await controlled(t, 'long.mp4');
  first.controls.press(']');
  first.controls.press('9');
  const next = opened(t, () => openVideo({ width: 160, height: 120 }));
  first.controls.apply(next);
  assert.equal(next.volume, 0.9);
  assert.equal(next.rate, 1.1);
});

const selected = (player, kind) => player.tracks.filter((t) => t.kind === kind).findIndex((t) => t.selected);

test('j goes through the subtitle tracks, then none, then the first again', options, async (t) => {
  const { player, controls, said } = await controlled(t, 'subs.mkv');
  assert.equal(selected(player, 'subtitle'), 0);
  for (const expected of [1, -1, 0]) {
    controls.press('j');
    await until(() => selected(player, 'subtitle') === expected, `subtitle track ${expected}: ${said.at(-1)}`);
  }
  assert.deepEqual(said, ['subtitles: track 2 of 2 (ass)', 'subtitles off', 'subtitles: track 1 of 2 (subrip)']);
});

test('# goes round the audio tracks', options, async (t) => {
  const { player, controls } = await controlled(t, 'two-audio.mkv');
  assert.equal(selected(player, 'audio'), 0);
  for (const expected of [1, 0]) {
    controls.press('#');
    await until(() => selected(player, 'audio') === expected, `audio track ${expected}`);
  }
});

test('o tells the position, q, Ctrl-C and a closed window quit, other keys do nothing', options, async (t) => {
  const { player, controls, said, quits } = await controlled(t, 'long.mp4');
  await player.seek(1500);
  const state = player.state;
  controls.press('o');
  assert.equal(said.at(-1), 'position 1.500 / 6.000 s');
  for (const key of ['q', 'interrupt', 'close']) assert.equal(controls.press(key), true);
  assert.deepEqual(quits, [0, 130, 0]);
  assert.equal(controls.press('x'), false);
  assert.equal(player.state, state);
});

test('terminal input and window events come to the same keys', () => {
  assert.deepEqual(keysOf(' pq\x1b[D\x1b[C\x1b[A\x1b[B\x1bOD90m[]oj#f\x03\x1b[15~'),
    [' ', 'p', 'q', 'left', 'right', 'up', 'down', 'left', '9', '0', 'm', '[', ']', 'o', 'j', '#', 'f', 'interrupt']);
  const events = [
    { type: 'key', key: 'Left' }, { type: 'key', key: 'Space' }, { type: 'text', text: ' ' },
    { type: 'key', key: '3' }, { type: 'text', text: '#' }, { type: 'key', key: 'Down' }, { type: 'close' },
  ];
  assert.deepEqual(events.flatMap(keysOfWindowEvent), ['left', ' ', '#', 'down', 'close']);
});
