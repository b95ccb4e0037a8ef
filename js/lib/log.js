// The modules' and the engine's log lines, taken from the log the platform
// keeps (HiLog) and handed to the players that listen for 'log'. The lines
// carry no player: every listening player gets every line of the process.
import { loadHost } from './host.js';

const LEVELS = { 3: 'debug', 4: 'info', 5: 'warn', 6: 'error', 7: 'fatal' };
const POLL_MS = 50;

const subscribers = new Set();
let timer = null;

function pump() {
  const lines = loadHost().hilog.take();
  for (const line of lines) {
    const level = LEVELS[line.level] ?? String(line.level);
    for (const deliver of subscribers) deliver(level, line.text);
  }
}

/** Hands over the lines logged so far, now. */
export function flushLog() {
  if (timer) pump();
}

/** Starts handing log lines to `deliver(level, text)`. */
export function subscribe(deliver) {
  subscribers.add(deliver);
  // Lines logged before anyone listened are not anyone's.
  if (!timer) {
    loadHost().hilog.take();
    timer = setInterval(pump, POLL_MS).unref();
  }
}

/** Stops handing lines to `deliver`, after the lines waiting now. */
export function unsubscribe(deliver) {
  if (!subscribers.has(deliver)) return;
  pump();
  subscribers.delete(deliver);
  if (subscribers.size === 0) {
    clearInterval(timer);
    timer = null;
  }
}

/** Mirrors the log to standard error as it is written (the system log of this platform stand-in). */
export function echoLog(on) {
  loadHost().hilog.echo(Boolean(on));
}
