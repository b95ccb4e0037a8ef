'use strict';
// Players and the lifetimes of what they run in: worker threads that load
// the modules, play and end; a process that ends while players play; players
// created and released over and over. Each must leave no thread, descriptor
// or crash behind.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { media, createVideoPlayer, createAudioPlayer } = require('../js/engine/harness');
const { settle } = require('./lifetime/process_state');

const CLIPS = [media('long.mp4'), media('audio.m4a')].join(',');
const CHILD_LIMIT_MS = 120_000;

// Runs a script of lifetime/ in a process of its own, so that a crash at
// its end is seen, and gives its output.
function runChild(script, ...args) {
  const run = spawnSync(process.execPath, [path.join(__dirname, 'lifetime', script), ...args], {
    encoding: 'utf8', timeout: CHILD_LIMIT_MS, env: process.env,
  });
  assert.equal(run.error, undefined, `${script} ${args.join(' ')}: ${run.error}`);
  assert.equal(run.signal, null, `${script} ${args.join(' ')} died of ${run.signal}: ${run.stderr}`);
  assert.equal(run.status, 0, `${script} ${args.join(' ')} failed: ${run.stderr}`);
  assert.doesNotMatch(run.stderr, /Sanitizer|runtime error/, run.stderr);
  return run.stdout;
}

test('workers that play and release, exit or are terminated leave nothing behind', { timeout: 300_000 }, () => {
  const { before, after } = JSON.parse(runChild('workers_main.js', CLIPS, '2', 'release', 'exit', 'terminate'));
  assert.deepEqual(after.playerThreads, [], 'no player thread survives its worker');
  assert.ok(after.threads <= before.threads, `threads: ${before.names} before, ${after.names} after`);
  assert.ok(after.fds <= before.fds, `descriptors: ${before.fds} before, ${after.fds} after`);
});

for (const how of ['exit', 'return']) {
  test(`a process that ends by ${how} while players play ends cleanly`, { timeout: 150_000 }, () => {
    runChild('exit_while_playing.js', CLIPS, how);
  });
}

test('FFmpeg logging after the module that switched the log on is gone does not crash', { timeout: 150_000 }, () => {
  const ended = Number(runChild('log_after_unload.js', media('audio.m4a')));
  assert.ok(ended === 2 || ended === 100, `ended with ${ended}`);
});

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];
}

test('players created, played and released over and over leave nothing behind', { timeout: 300_000 }, async (t) => {
  const cycles = 12;
  let before = null;
  const releaseMs = [];
  for (let i = 0; i <= cycles; i++) {
    // The first cycle starts what the process keeps (Node's thread pool,
    // the picture memory's thread); counted once its players' threads are gone.
    if (i === 1) {
      before = await settle({ threads: Infinity, fds: Infinity, playerThreads: [] });
      assert.deepEqual(before.playerThreads, [], 'the first players\' threads are gone');
    }
    const players = [createVideoPlayer({ width: 160, height: 120 }), createAudioPlayer()];
    for (const player of players) player.play(media(player.xc ? 'long.mp4' : 'audio.m4a'));
    for (const player of players) await player.prepared();
    // The picture memory's thread starts with the first picture, which a
    // loaded machine may not have decoded yet when the player is prepared.
    if (i === 0) await players[0].until(() => players[0].xc.window.frames > 0, 'the first picture');
    for (const player of players) {
      const started = process.hrtime.bigint();
      player.release();
      releaseMs.push(Number(process.hrtime.bigint() - started) / 1e6);
    }
    for (const player of players) player.xc?.destroySurface();
  }
  const after = await settle(before);
  releaseMs.sort((a, b) => a - b);
  t.diagnostic(`release p50 ${percentile(releaseMs, 50).toFixed(1)} ms, p99 ${percentile(releaseMs, 99).toFixed(1)} ms`);
  assert.deepEqual(after.playerThreads, before.playerThreads, 'no player thread survives its release');
  assert.ok(after.fds <= before.fds, `descriptors: ${before.fds} before, ${after.fds} after`);
  assert.ok(after.threads <= before.threads, `threads: ${before.names} before, ${after.names} after`);
});
