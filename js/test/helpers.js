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
