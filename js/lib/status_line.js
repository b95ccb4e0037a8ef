// One line on a terminal rewritten in place (zorbplay's status), with lines
// written above it without tearing it.
import { Property } from './constants.js';

function seconds(ms) {
  return (ms / 1000).toFixed(3);
}

/**
 * What the status line says about `player` now: state, time and duration,
 * A/V drift (the video clock against the audio clock, when both play) and
 * the frames dropped for being late. `status` is the state as zorbplay
 * words it (buffering included).
 */
export function describeStatus(player, status, { hasAudio, hasVideo }) {
  const parts = [status.padEnd(9), `${seconds(player.position).padStart(8)} / ${seconds(player.duration)} s`];
  if (hasAudio && hasVideo) {
    const drift = player.getPropertyFloat(Property.AV_DIFF, 0);
    parts.push(`A-V ${drift >= 0 ? '+' : '-'}${Math.abs(drift).toFixed(3)}`);
  }
  if (hasVideo) parts.push(`dropped ${player.getPropertyLong(Property.DROPPED_VIDEO_FRAMES, 0)}`);
  return parts.join('  ');
}

/** The line on `stream` (a TTY); used on the JS thread. */
export class StatusLine {
  #stream;
  #text = '';

  constructor(stream) {
    this.#stream = stream;
  }

  show(text) {
    // Wider than the terminal it would wrap, and \r would rewrite only its last part.
    // A terminal that does not know its size (0 columns) is taken as 80 wide.
    const width = (this.#stream.columns || 80) - 1;
    this.#text = text.length > width ? text.slice(0, width) : text;
    this.#stream.write(`\r\x1b[K${this.#text}`);
  }

  /** Runs `write` (which prints whole lines elsewhere on the same terminal) above the line. */
  above(write) {
    this.#stream.write('\r\x1b[K');
    write();
    this.#stream.write(this.#text);
  }

  clear() {
    this.#stream.write('\r\x1b[K');
    this.#text = '';
  }
}
