// Every promise of a player settles, in every state it can be in.
import test from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { openAudio, openVideo, AbortError, PlayerError } from '../index.js';
import { media, opened, untimed, clip } from './helpers.js';

const options = { timeout: 60_000 };

// Players in each state, made by a test context.
const STATES = {
  idle: () => {},
  'idle with a source': (p) => p.setDataSource(media('audio.m4a')),
  preparing: (p) => {
    p.setDataSource(media('audio.m4a'));
    p.prepare().catch(() => {});
  },
  prepared: async (p) => {
    p.setOption(4, 'start-on-prepared', 0);
    p.setDataSource(media('audio.m4a'));
    await p.prepare();
  },
  completed: async (p) => {
    untimed(p).setDataSource(media('audio.m4a'));
    await p.prepare({ autoplay: true });
    await p.ended();
  },
  error: async (p) => {
    p.setDataSource('/nonexistent/clip.mp4');
    await p.prepare().catch(() => {});
  },
  closed: (p) => p.close(),
};

// [state, call, outcome]: 'resolves', 'pending' (settles later, with close
// rejecting it with an AbortError) or the error it rejects with at once.
const CASES = [
  ['idle', 'prepare', { name: 'PlayerError', code: 'EINVALIDSTATE', message: /needs a source: call setDataSource\(\) or setMediaItems\(\)/ }],
  ['idle', 'seek', { name: 'PlayerError', code: 'EINVALIDSTATE', message: /await prepare\(\) first/ }],
  ['idle', 'ended', { name: 'PlayerError', code: 'EINVALIDSTATE' }],
  ['idle with a source', 'seek', { code: 'EINVALIDSTATE' }],
  ['idle with a source', 'ended', 'pending'],
  ['preparing', 'prepare', 'resolves'],
  ['preparing', 'seek', { code: 'EINVALIDSTATE', message: /it is preparing/ }],
  ['preparing', 'ended', 'pending'],
  ['prepared', 'prepare', 'resolves'],
  ['prepared', 'seek', 'resolves'],
  ['prepared', 'ended', 'pending'],
  ['completed', 'prepare', 'resolves'],
  ['completed', 'seek', 'resolves'],
  ['completed', 'ended', 'resolves'],
  // prepare() again tries the source again (and fails again here).
  ['error', 'prepare', { name: 'PlayerError', code: 'ENOENT' }],
  ['error', 'seek', { name: 'PlayerError', code: 'ENOENT' }],
  ['error', 'ended', { name: 'PlayerError', code: 'ENOENT' }],
  ['closed', 'prepare', { name: 'PlayerError', code: 'EINVALIDSTATE', message: /closed/ }],
  ['closed', 'seek', { code: 'EINVALIDSTATE', message: /closed/ }],
  ['closed', 'ended', { code: 'EINVALIDSTATE', message: /closed/ }],
];

const CALLS = { prepare: (p) => p.prepare(), seek: (p) => p.seek(500), ended: (p) => p.ended() };

test('prepare, seek and ended settle in every state', options, async (t) => {
  for (const [state, call, outcome] of CASES) {
    await t.test(`${call}() when ${state}`, async (t) => {
      const player = opened(t, () => openAudio());
      await STATES[state](player);
      const promise = CALLS[call](player);
      // A promise that must stay pending is watched for 300 ms; one that
      // must settle is waited for, up to a hang limit.
      const settled = await Promise.race([promise.then(() => 'resolves', (e) => e), sleep(outcome === 'pending' ? 300 : 20_000, 'pending')]);
      if (outcome === 'resolves' || outcome === 'pending') {
        assert.equal(settled, outcome);
      } else {
        assert.ok(settled instanceof Error, `${settled}`);
        for (const [key, value] of Object.entries(outcome)) {
          if (value instanceof RegExp) assert.match(settled[key], value);
          else assert.equal(settled[key], value);
        }
      }
      if (outcome === 'pending') {
        player.close();
        await assert.rejects(promise, (e) => e instanceof AbortError && e.name === 'AbortError' && e.code === 'ABORT_ERR');
      }
    });
  }
});

test('a signal aborts a pending call; a prepare that times out is stopped', options, async (t) => {
  const player = opened(t, () => openAudio());
  player.setOption(4, 'start-on-prepared', 0);
  player.setDataSource(media('audio.m4a'));
  await player.prepare();
  const controller = new AbortController();
  const ended = player.ended({ signal: controller.signal });
  controller.abort(new Error('enough'));
  await assert.rejects(ended, (e) => e.name === 'AbortError' && e.cause.message === 'enough');
  await assert.rejects(player.seek(100, { signal: AbortSignal.abort() }), { name: 'AbortError' });
  assert.equal(await player.seek(100), 100, 'the player still works');

  // Nothing answers on this socket: the connection opens and no data comes.
  const { createServer } = await import('node:net');
  const server = createServer(() => {});
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => server.close());
  const stalled = opened(t, () => openAudio());
  stalled.setDataSource(`http://127.0.0.1:${server.address().port}/clip.mp4`);
  const error = await stalled.prepare({ timeout: 200 }).catch((e) => e);
  assert.ok(error instanceof PlayerError, `${error}`);
  assert.equal(error.code, 'ETIMEDOUT');
  assert.equal(stalled.state, 'idle');
});

test('prepare() after setMediaItems() prepares the first item', options, async (t) => {
  const player = opened(t, () => openVideo({ width: 160, height: 120 }));
  player.setOption(4, 'start-on-prepared', 0);
  player.setMediaItems([media('video.mp4'), media('av.mp4')]);
  await player.prepare();
  assert.equal(player.state, 'prepared');
  assert.equal(player.getCurrentMediaIndex(), 0);
  assert.equal(player.duration, clip('video.mp4').duration_ms);
});
