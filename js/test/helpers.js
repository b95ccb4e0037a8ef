// What the suites share: the generated media, a player that is closed
// when its test ends, and an X server of their own.
import path from 'node:path';
import fs from 'node:fs';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { OptionCategory } from '../index.js';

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

/** Starts an X server of the test's own (Xvfb, 800x600) and points $DISPLAY at it until `t` ends. */
export async function startXvfb(t) {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '800x600x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const before = process.env.DISPLAY;
  t.after(() => {
    server.kill();
    if (before === undefined) delete process.env.DISPLAY;
    else process.env.DISPLAY = before;
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  process.env.DISPLAY = `:${display}`;
}
