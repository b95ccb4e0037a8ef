'use strict';
// Corrupted media: every mutant of corrupt/mutants.js plays untimed and must
// end, in completion or an error message, within its limit. The suite runs
// under the sanitizers, where a memory error ends the process.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { MSG, media, createVideoPlayer, createAudioPlayer } = require('../js/engine/harness');
const { makeMutants } = require('./corrupt/mutants');

// A clip of a second decodes in well under this even under the sanitizers;
// a mutant that takes longer is taken to hang.
const LIMIT_MS = 20_000;
const MEDIA_DIR = path.dirname(media('subs.srt'));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Resolves with 'completed' or 'error', or 'hung' after LIMIT_MS.
async function outcome(player) {
  const deadline = Date.now() + LIMIT_MS;
  while (Date.now() < deadline) {
    for (const [what] of player.messages) {
      if (what === MSG.COMPLETED) return 'completed';
      if (what === MSG.ERROR) return 'error';
    }
    await sleep(5);
  }
  return 'hung';
}

async function play(mutant) {
  const player = mutant.play === 'audio' ? createAudioPlayer() : createVideoPlayer({ width: 128, height: 96 });
  try {
    player.untimed();
    if (mutant.play !== 'subtitle') {
      player.play(mutant.file);
      return await outcome(player);
    }
    // A subtitle file is read while a sound clip plays.
    player.play(media('seed-h264-aac.mp4'));
    await player.prepared();
    player.call('_addExtSubtitleUrl', mutant.file);
    return await outcome(player);
  } finally {
    player.release();
    player.xc?.destroySurface();
  }
}

test('every corrupted clip ends in completion or an error', { timeout: 1_800_000 }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorb-mutants-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const mutants = makeMutants(MEDIA_DIR, dir);
  assert.ok(mutants.length >= 40, `only ${mutants.length} mutants: are the seed clips made?`);
  const tally = { completed: 0, error: 0, hung: 0 };
  const hung = [];
  for (const mutant of mutants) {
    const result = await play(mutant);
    tally[result]++;
    if (result === 'hung') hung.push(`${mutant.name} (${mutant.note})`);
  }
  t.diagnostic(`${mutants.length} mutants: ${tally.completed} completed, ${tally.error} errors, ${tally.hung} hung`);
  assert.deepEqual(hung, [], 'mutants that neither completed nor failed');
});
