// Keys typed at the terminal, read in raw mode, and the terminal given back
// as it was however the run ends: return, exception, signal or exit.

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
    keys.push(char === '\x03' ? 'interrupt' : char);
    rest = rest.slice(char.length);
  }
  return keys;
}

const SIGNALS = { SIGTERM: 15, SIGHUP: 1, SIGQUIT: 3 };

/**
 * Reads keys from `stdin` when it is a terminal, handing each to `onKey`;
 * returns the function that stops reading and restores the terminal mode
 * (also run on exit and on SIGTERM, SIGHUP and SIGQUIT, which then end the
 * process as the signal would), or null when stdin is not a terminal.
 * Raw mode turns Ctrl-C into a key ('interrupt'), not a signal.
 */
export function readTerminalKeys(stdin, onKey) {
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
  let restored = false;
  function restore() {
    if (restored) return;
    restored = true;
    stdin.off('data', onData);
    stdin.setRawMode(false);
    stdin.pause();
    process.off('exit', restore);
    for (const [signal, handler] of signalHandlers) process.off(signal, handler);
  }
  process.on('exit', restore);
  stdin.setEncoding('utf8');
  stdin.setRawMode(true);
  stdin.on('data', onData);
  stdin.resume();
  return restore;
}
