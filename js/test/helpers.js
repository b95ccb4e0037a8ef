// What the suites share: the generated media, a player that is closed
// when its test ends, and an X server of their own (shared with the engine's
// suites).
import path from 'node:path';
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';
import { OptionCategory } from '../index.js';

export { startXvfb } from '../../tests/js/xvfb.js';

export const repoDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const mediaDir = process.env.ZORB_TEST_MEDIA ?? path.join(repoDir, 'build', 'test-media');

/** A clip made by scripts/make-test-media.sh. */
export function media(name) {
  const file = path.join(mediaDir, name);
  if (!fs.existsSync(file)) throw new Error(`${file} is missing: run scripts/make-test-media.sh ${mediaDir}`);
  return file;
}

// How long a wait may take before it is taken for a hang: the machine may be
// shared and slow, and sanitizer builds decode several times slower.
export const HANG_MS = 30_000;

/**
 * Resolves once `condition` holds, polling; rejects after `limit` ms, a hang
 * guard and never a speed expectation. `tick`, when given, runs before each look.
 */
export async function until(condition, what, { limit = HANG_MS, tick } = {}) {
  const deadline = Date.now() + limit;
  for (;;) {
    tick?.();
    if (condition()) return;
    if (Date.now() > deadline) throw new Error(`${what}: not so after ${limit} ms`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

/**
 * What scripts/make-test-media.sh made a clip to be: duration_ms, and where
 * it has them frame_rate, frames, key_frame_ms, sample_rate, audio_ms,
 * video_start_ms, second_sample_rate, samples.
 */
export function clip(name) {
  const facts = JSON.parse(fs.readFileSync(media('clips.json'), 'utf8'))[name];
  if (!facts) throw new Error(`clips.json has no facts of ${name}`);
  return facts;
}

/** Opens a player with `open` and closes it when test `t` ends. */
export function opened(t, open) {
  const player = open();
  t.after(() => player.close());
  return player;
}

/** Presents frames as fast as they decode, so a clip plays through in a moment. */
export function untimed(player) {
  player.setOption(OptionCategory.PLAYER, 'untimed', 1);
  return player;
}
