// Keys typed at the terminal, read in raw mode, and the terminal given back
// as it was however the run ends: return, exception, signal or exit.
import fs from 'node:fs';

// Escape sequences of the arrow keys, in normal and in application cursor mode.
const SEQUENCES = {
  '\x1b[A': 'up', '\x1b[B': 'down', '\x1b[C': 'right', '\x1b[D': 'left',
  '\x1bOA': 'up', '\x1bOB': 'down', '\x1bOC': 'right', '\x1bOD': 'left',
};
const ESCAPE_SEQUENCE = /^\x1b(?:\[[0-9;]*[A-Za-z~]|O[A-Za-z])/;

/** The keys in a chunk read from the terminal, in the controls' vocabulary. */
export function keysOf(chunk) {
  const keys = [];
  let rest = chunk;
  while (rest.length > 0) {
    const sequence = ESCAPE_SEQUENCE.exec(rest);
    if (sequence) {
      // Other sequences (function keys, Home, ...) mean nothing here.
      if (SEQUENCES[sequence[0]]) keys.push(SEQUENCES[sequence[0]]);
      rest = rest.slice(sequence[0].length);
      continue;
    }
    const [char] = rest;
    keys.push(char === '\x03' ? 'interrupt' : char === '\r' || char === '\n' ? 'enter' : char);
    rest = rest.slice(char.length);
  }
  return keys;
}

const SIGNALS = { SIGTERM: 15, SIGHUP: 1, SIGQUIT: 3 };

/**
 * Whether this process is in the terminal's foreground process group. A
 * background job that switches the terminal to raw mode or reads from it is
 * stopped by the terminal (SIGTTOU, SIGTTIN), so it must leave it alone.
 */
export function inForeground() {
  // /proc/self/stat: after the command name in parentheses come the state,
  // the parent, the process group, the session, the terminal and the
  // terminal's foreground process group.
  const stat = fs.readFileSync('/proc/self/stat', 'utf8');
  const [, , group, , , foreground] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return group === foreground;
}

/**
 * Reads keys from `stdin` when it is a terminal, handing each to `onKey`;
 * returns the function that stops reading and restores the terminal mode
 * (also run on exit and on SIGTERM, SIGHUP and SIGQUIT, which then end the
 * process as the signal would), or null when stdin is not a terminal.
 * Raw mode turns Ctrl-C into a key ('interrupt'), not a signal. A run
 * started in the background (`zorbplay clip &`) reads nothing until it is
 * brought to the foreground (`fg`, which continues it with SIGCONT);
 * `foreground` says where it is.
 */
export function readTerminalKeys(stdin, onKey, foreground = inForeground) {
  if (!stdin.isTTY) return null;
  const onData = (chunk) => {
    for (const key of keysOf(chunk)) onKey(key);
  };
  const signalHandlers = Object.entries(SIGNALS).map(([signal, number]) => {
    const handler = () => {
      restore();
      process.exit(128 + number);
    };
    process.once(signal, handler);
    return [signal, handler];
  });
  let reading = false;
  let restored = false;
  function begin() {
    if (reading || restored || !foreground()) return;
    reading = true;
    stdin.setEncoding('utf8');
    stdin.setRawMode(true);
    stdin.on('data', onData);
    stdin.resume();
  }
  function restore() {
    if (restored) return;
    restored = true;
    process.off('exit', restore);
    process.off('SIGCONT', begin);
    for (const [signal, handler] of signalHandlers) process.off(signal, handler);
    if (!reading) return;
    stdin.off('data', onData);
    stdin.setRawMode(false);
    stdin.pause();
  }
  process.on('exit', restore);
  process.on('SIGCONT', begin);
  begin();
  return restore;
}
