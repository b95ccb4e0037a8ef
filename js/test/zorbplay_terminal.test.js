// zorbplay in a terminal (a pseudo-terminal made by util-linux's script):
// keys typed end the run, the status line is drawn, and the terminal leaves
// raw mode however the run ends.
import test from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { EventEmitter } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PNG } from 'pngjs';
import { readTerminalKeys } from '../lib/terminal.js';
import { media } from './helpers.js';

const ZORBPLAY = fileURLToPath(new URL('../bin/zorbplay.js', import.meta.url));
const options = { timeout: 60_000 };

function quote(text) {
  return `'${text.replaceAll("'", "'\\''")}'`;
}

// Runs zorbplay on a terminal of its own, then `stty -a` on the same
// terminal. `act(output, child, pid)` is called with everything printed so
// far and types keys (child.stdin) or sends signals.
function inTerminal(args, act) {
  const command = `sh -c 'echo "pid $$"; exec "$0" "$@"' ${[process.execPath, ZORBPLAY, ...args].map(quote).join(' ')};` +
    ' echo "zorbplay exited $?"; stty -a';
  return new Promise((resolve) => {
    const child = spawn('script', ['-qec', command, '/dev/null'], {
      stdio: ['pipe', 'pipe', 'pipe'],
      env: { ...process.env, DISPLAY: '', TERM: 'xterm', ZORB_AUDIO_DEVICE: 'none', XDG_CONFIG_HOME: path.join(os.tmpdir(), 'zorbplay-no-config') },
    });
    let output = '';
    child.stdout.setEncoding('utf8').on('data', (text) => {
      output += text;
      const pid = Number(/pid (\d+)/.exec(output)?.[1]);
      act(output, child, pid);
    });
    child.on('close', () => {
      child.stdin.destroy();
      resolve(output);
    });
  });
}

function once(fn) {
  let done = false;
  return (...args) => {
    if (!done && fn(...args)) done = true;
  };
}

// [how the run ends, the source, what is done once playback has begun, exit status]
const ENDINGS = [
  ['q', 'long.mp4', (child) => child.stdin.write('q'), 0],
  ['Ctrl-C', 'long.mp4', (child) => child.stdin.write('\x03'), 130],
  ['SIGTERM', 'long.mp4', (child, pid) => process.kill(pid, 'SIGTERM'), 143],
];

for (const [ending, source, end, status] of ENDINGS) {
  test(`${ending} ends the run with ${status} and gives the terminal back`, options, async () => {
    const output = await inTerminal([media(source)], once((text, child, pid) => {
      if (!/A-V [+-]\d\.\d{3}/.test(text)) return false;
      end(child, pid);
      return true;
    }));
    assert.match(output, new RegExp(`zorbplay exited ${status}\\r?\\n`), output);
    // The status line: state, position / duration, drift and dropped frames.
    assert.match(output, /playing\s+\d+\.\d{3} \/ 6\.000 s {2}A-V [+-]\d\.\d{3} {2}dropped \d+/);
    const modes = output.slice(output.indexOf('zorbplay exited')).split(/\s+/);
    for (const mode of ['icanon', 'echo', 'isig', 'icrnl']) assert.ok(modes.includes(mode), `${mode} is back on: ${output}`);
  });
}

test('a failure before playback also gives the terminal back', options, async () => {
  const output = await inTerminal(['/nonexistent/clip.mp4'], () => false);
  assert.match(output, /zorbplay: \/nonexistent\/clip\.mp4: no such file/);
  assert.match(output, /zorbplay exited 1\r?\n/);
  const modes = output.slice(output.indexOf('zorbplay exited')).split(/\s+/);
  for (const mode of ['icanon', 'echo', 'isig']) assert.ok(modes.includes(mode), `${mode} is back on`);
});

test('keys typed at the terminal act on the player playing now', options, async () => {
  let sent = 0;
  const output = await inTerminal([media('long.mp4'), media('av.mp4')], (text, child) => {
    // Up seeks to the end of the first source; once the second is prepared,
    // its position is asked for and the run quit.
    if (sent === 0 && /A-V [+-]\d\.\d{3}/.test(text)) {
      child.stdin.write('0');
      child.stdin.write('\x1b[A');
      sent = 1;
    } else if (sent === 1 && text.match(/\] prepared/g)?.length === 2) {
      child.stdin.write('oq');
      sent = 2;
    }
  });
  assert.match(output, /volume 110%/);
  assert.match(output, /seek to 6\.000 s/);
  assert.match(output, /position \d\.\d{3} \/ 2\.400 s/);
  assert.match(output, /zorbplay exited 0\r?\n/);
});

// Types the keys of `steps` in turn: each step waits until the output (since
// the step before) matches its pattern, then types its keys.
function script(steps) {
  let step = 0;
  let from = 0;
  return (text, child) => {
    while (step < steps.length && steps[step][0].test(text.slice(from))) {
      from = text.length;
      child.stdin.write(steps[step][1]);
      step++;
    }
  };
}

const STATUS = /A-V [+-]\d\.\d{3}/;

test('--volume (percent), --mute and --speed set what the keys then change', options, async () => {
  const output = await inTerminal(['--volume', '50', '--mute', '--speed', '2', media('long.mp4')], script([
    [STATUS, 'm'], [/unmuted/, '0'], [/volume 60%/, ']'], [/rate 2\.10/, 'q'],
  ]));
  assert.match(output, /unmuted, volume 50%/);
  assert.match(output, /volume 60%/);
  assert.match(output, /rate 2\.10/);
  assert.match(output, /zorbplay exited 0\r?\n/, output);
});

test('> and Enter go to the next file of the playlist, < to the one before; "playing FILE" each time', options, async (t) => {
  const [first, second] = [media('long.mp4'), media('sparse-keys.mp4')];
  const playing = (file) => new RegExp(`playing ${file.replaceAll('.', '\\.')}[\\s\\S]*${STATUS.source}`);
  // Sources played one by one, and joined as one player's items.
  for (const flags of [[], ['--gapless']]) {
    await t.test(flags.join(' ') || 'one by one', async () => {
      const output = await inTerminal([...flags, first, second], script([
        [playing(first), '>'], [playing(second), '<'], [playing(first), '\r'], [playing(second), 'q'],
      ]));
      const order = [...output.matchAll(/playing (\S+)/g)].map((m) => m[1]);
      assert.deepEqual(order, [first, second, first, second], output);
      assert.match(output, /zorbplay exited 0\r?\n/, output);
    });
  }
});

test('a seek prints one line; . and , step a frame; s writes a screenshot into --screenshot-dir', options, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorbplay-shots-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const output = await inTerminal(['--screenshot-dir', dir, media('long.mp4')], script([
    [STATUS, '\x1b[C'], [/seek to/, ''], [STATUS, '.'], [/frame at/, '.'], [/frame at/, ','], [/frame at/, 's'], [/screenshot written/, 'q'],
  ]));
  assert.match(output, /zorbplay exited 0\r?\n/, output);
  const lines = output.split(/\r?\n|\r/).map((line) => line.replace(/\x1b\[[0-9;]*[A-Za-z]/g, '').trim());
  const seekLines = lines.filter((line) => /seek/.test(line) && !/A-V/.test(line));
  assert.equal(seekLines.length, 1, `one line for one seek: ${seekLines.join(' | ')}`);
  const steps = lines.map((line) => /frame at (\d+\.\d{3}) s/.exec(line)?.[1]).filter(Boolean).map(Number);
  assert.equal(steps.length, 3, output);
  assert.ok(Math.abs(steps[1] - steps[0] - 0.04) < 0.002 && Math.abs(steps[2] - steps[0]) < 0.002, `steps ${steps}`);
  const shot = path.join(dir, 'zorbplay-shot0001.png');
  assert.match(output, new RegExp(`screenshot written to ${shot.replaceAll('.', '\\.')}`));
  const png = PNG.sync.read(fs.readFileSync(shot));
  assert.ok(png.width > 0 && png.height > 0);
});

test('a run in the background leaves the terminal alone until it is brought to the foreground', options, async (t) => {
  // A job of an interactive shell: touching the terminal would stop it.
  const command = `set -m; ${[process.execPath, ZORBPLAY, media('video.mp4')].map(quote).join(' ')} & wait $!;` +
    ' echo "zorbplay exited $?"';
  const output = await new Promise((resolve) => {
    const child = spawn('script', ['-qec', `bash -c ${quote(command)}`, '/dev/null'], {
      stdio: ['pipe', 'pipe', 'pipe'],
      env: { ...process.env, DISPLAY: '', TERM: 'xterm', ZORB_AUDIO_DEVICE: 'none' },
    });
    let text = '';
    child.stdout.setEncoding('utf8').on('data', (chunk) => { text += chunk; });
    child.on('close', () => resolve(text));
  });
  assert.match(output, /completed/);
  assert.match(output, /zorbplay exited 0\r?\n/, output);

  await t.test('and reads keys once it is continued in the foreground', () => {
    let foreground = false;
    const modes = [];
    const stdin = new EventEmitter();
    Object.assign(stdin, {
      isTTY: true,
      setEncoding() {},
      setRawMode: (on) => modes.push(on),
      resume() {},
      pause() {},
    });
    const keys = [];
    const restore = readTerminalKeys(stdin, (key) => keys.push(key), () => foreground);
    stdin.emit('data', 'q');
    assert.deepEqual(modes, []);
    foreground = true;
    process.emit('SIGCONT');
    stdin.emit('data', 'q');
    restore();
    assert.deepEqual(modes, [true, false]);
    assert.deepEqual(keys, ['q']);
  });
});
