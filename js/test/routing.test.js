// Several players on one module at once: each gets its own messages only.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openAudio, openVideo, PlayerError } from '../index.js';
import { media, opened } from './helpers.js';

const options = { timeout: 120_000 };

function tally(player) {
  const seen = { prepared: 0, error: 0, seekComplete: [], videoSize: [] };
  player.on('prepared', () => seen.prepared++);
  player.on('error', () => seen.error++);
  player.on('seekComplete', (position) => seen.seekComplete.push(position));
  player.on('videoSizeChanged', (w, h) => seen.videoSize.push(`${w}x${h}`));
  return seen;
}

// Every third player has a source that fails: a message given to the wrong
// player shows as a 'prepared' on a failed one or an 'error' on a good one.
for (const [kind, count] of [['audio', 2], ['audio', 8], ['video', 8], ['audio', 30]]) {
  test(`${count} ${kind} players preparing and seeking at once see only their own messages`, options, async (t) => {
    const open = kind === 'audio' ? () => openAudio() : () => openVideo({ width: 160, height: 120 });
    const players = Array.from({ length: count }, () => opened(t, open));
    const good = (i) => i % 3 !== 2;
    const sources = [media('av.mp4'), media('two-video.mkv'), '/nonexistent/clip.mp4'];
    const seen = players.map((player, i) => {
      player.setOption(4, 'start-on-prepared', 0);
      player.setDataSource(sources[i % 3]);
      return tally(player);
    });

    const outcomes = await Promise.all(players.map((p) => p.prepare().then(() => 'prepared', (e) => e)));
    outcomes.forEach((outcome, i) => {
      if (good(i)) assert.equal(outcome, 'prepared', `player ${i}`);
      else assert.ok(outcome instanceof PlayerError && outcome.code === 'ENOENT', `player ${i}: ${outcome}`);
    });

    const targets = players.map((_, i) => 100 + 50 * i);
    const reached = await Promise.all(players.map((p, i) => (good(i) ? p.seek(targets[i]) : null)));
    players.forEach((player, i) => {
      const expected = good(i)
        ? { prepared: 1, error: 0, seekComplete: [targets[i]], videoSize: kind === 'video' ? ['320x240'] : seen[i].videoSize }
        : { prepared: 0, error: 1, seekComplete: [], videoSize: [] };
      assert.deepEqual(seen[i], expected, `player ${i}`);
      if (good(i)) assert.equal(reached[i], targets[i]);
      assert.equal(player.state, good(i) ? 'prepared' : 'error');
    });
  });
}

test('a closed player gets nothing while the others of its module go on', options, async (t) => {
  const [a, b] = [opened(t, () => openAudio()), opened(t, () => openAudio())];
  const seen = [tally(a), tally(b)];
  for (const player of [a, b]) player.setDataSource(media('audio.m4a'));
  const aborted = a.prepare();
  const prepared = b.prepare();
  a.close();
  await assert.rejects(aborted, { name: 'AbortError' });
  await prepared;
  assert.deepEqual(seen.map((s) => s.prepared), [0, 1]);
});
