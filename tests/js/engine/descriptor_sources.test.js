'use strict';
// Descriptor sources through the modules and the host: "_setDataSourceFd"
// on a file and on a pipe, the good and the bad, each with the messages and
// results an application sees, and nothing left behind once the player is
// released: no descriptor on the source, no thread of the player.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn, execFileSync } = require('node:child_process');
const { TEST_OPTIONS, HANG_MS, media, clip, openVideo, tempDir, sleep, toolEnv } = require('./harness');

const fferror = (tag) => -Buffer.from(tag, 'latin1').readInt32LE(0);
const AVERROR_INVALIDDATA = fferror('INDA');

// The process's descriptors open on `file`.
function descriptorsOn(file) {
  const target = fs.realpathSync(file);
  return fs.readdirSync('/proc/self/fd').filter((fd) => {
    try {
      return fs.readlinkSync(`/proc/self/fd/${fd}`) === target;
    } catch {
      return false; // the descriptor readdir itself used
    }
  });
}

// The player's threads; the frame pool's belongs to the process.
function playerThreads() {
  return fs.readdirSync('/proc/self/task')
    .map((tid) => { try { return fs.readFileSync(`/proc/self/task/${tid}/comm`, 'utf8').trim(); } catch { return ''; } })
    .filter((name) => name.startsWith('zorb-') && name !== 'zorb-frame-pool');
}

async function nothingLeftBehind(file) {
  const deadline = Date.now() + HANG_MS;
  while (descriptorsOn(file).length > 0 || playerThreads().length > 0) {
    if (Date.now() > deadline) {
      assert.fail(`left behind: descriptors ${descriptorsOn(file)}, threads ${playerThreads()}`);
    }
    await sleep(10);
  }
}

// Hands the player a descriptor of `file` and closes the test's own.
function playDescriptor(player, file) {
  const fd = fs.openSync(file, 'r');
  player.call('_setDataSourceFd', fd);
  fs.closeSync(fd);
  player.call('_prepareAsync');
}

// A named pipe that a child process fills with `clip`.
function pipeOf(t, clip) {
  const fifo = path.join(tempDir(t), 'clip.fifo');
  execFileSync('mkfifo', [fifo]);
  const writer = spawn('sh', ['-c', 'cat "$0" > "$1"', clip, fifo], { stdio: 'ignore', env: toolEnv() });
  t.after(() => writer.kill());
  return fifo;
}

const cases = [
  {
    // A key-frame seek: the key frame before 1.5 s is at 1 s.
    name: 'file with its index at the end: plays and seeks',
    source: () => media('av.mp4'),
    expect: { durationMs: clip('av.mp4').duration_ms, seekTo: 1500, landsAt: 1000 },
  },
  {
    name: 'MP3 without a frame count: the duration of the whole file',
    source: () => media('audio.mp3'),
    expect: { durationMs: clip('audio.mp3').duration_ms, seekTo: 1200 },
  },
  {
    name: 'truncated file: an error',
    source: () => media('truncated.mp4'),
    expect: { error: AVERROR_INVALIDDATA },
  },
  {
    name: 'pipe of a file with its index at the end: an error, not an endless start',
    source: (t) => pipeOf(t, media('av.mp4')),
    expect: { error: AVERROR_INVALIDDATA },
  },
  {
    name: 'pipe of a stream: plays forward',
    source: (t) => pipeOf(t, media('av.ts')),
    expect: { durationMs: 0 },
  },
];

test('descriptor sources: the messages and results, and nothing left behind', TEST_OPTIONS, async (t) => {
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const file = c.source(t);
      const player = openVideo(t).untimed().option('start-on-prepared', 0);
      playDescriptor(player, file);
      if (c.expect.error !== undefined) {
        const [, arg1, code] = await player.error();
        assert.deepEqual([arg1, code], [-10000, c.expect.error]);
        assert.ok(!player.names().includes('completed'), player.log());
        assert.equal(player.isPlaying(), false);
      } else {
        await player.prepared();
        assert.ok(Math.abs(player.call('_getDuration') - c.expect.durationMs) <= 30,
          `duration ${player.call('_getDuration')} (${player.log()})`);
        if (c.expect.seekTo !== undefined) {
          player.call('_seekTo', c.expect.seekTo);
          await player.seekComplete();
          const position = player.position();
          const landing = c.expect.landsAt ?? c.expect.seekTo;
          assert.ok(Math.abs(position - landing) <= 100, `seek landed at ${position}`);
        }
        const from = player.messages.length;
        player.call('_start');
        await player.completed({ from });
      }
      player.release();
      await nothingLeftBehind(file);
    });
  }
});

// Runs `script` (the body of an async function with `harness`, `fs` and
// `sleep` at hand) in a Node process of its own, which prints what it
// found as JSON; killed after `limitMs`, when it says null. A player that
// blocks the JS thread would otherwise hang the test runner itself.
function inChild(script, limitMs) {
  const code = `
    const harness = require(${JSON.stringify(require.resolve('./harness'))});
    const fs = require('node:fs');
    const { sleep } = harness;
    (async () => { console.log(JSON.stringify(await (async () => { ${script} })())); process.exit(0); })();`;
  return new Promise((resolve) => {
    const child = spawn(process.execPath, ['-e', code], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (chunk) => { out += chunk; });
    const timer = setTimeout(() => child.kill('SIGKILL'), limitMs);
    child.on('exit', () => {
      clearTimeout(timer);
      resolve(out.trim() ? JSON.parse(out.trim().split('\n').pop()) : null);
    });
  });
}

test('a pipe source whose writer sends nothing never blocks release', TEST_OPTIONS, async (t) => {
  const fifo = path.join(tempDir(t), 'idle.fifo');
  execFileSync('mkfifo', [fifo]);
  // Opened for reading and writing: a writer is there, and never writes.
  const result = await inChild(`
    const fd = fs.openSync(${JSON.stringify(fifo)}, 'r+');
    const player = harness.createAudioPlayer();
    player.call('_setDataSource', 'pipe:' + fd);
    player.call('_prepareAsync');
    // Its read thread is up: it can only be waiting on the FIFO.
    await player.until(() => fs.readdirSync('/proc/self/task').some((tid) => {
      try { return fs.readFileSync('/proc/self/task/' + tid + '/comm', 'utf8').trim() === 'zorb-read'; } catch { return false; }
    }), 'the read thread');
    const start = Date.now();
    player.release();
    const ms = Date.now() - start;
    return { ms, open: fs.fstatSync(fd).isFIFO() };`, 20_000);
  assert.ok(result, 'release never returned');
  assert.ok(result.ms < 1000, `release took ${result.ms} ms`);
  assert.equal(result.open, true, 'the caller\'s descriptor was closed');
});

test('naming the runtime\'s own epoll descriptor is an error, and the descriptor stays open', TEST_OPTIONS, async () => {
  const result = await inChild(`
    const epoll = fs.readdirSync('/proc/self/fd').map(Number)
      .find((fd) => { try { return fs.readlinkSync('/proc/self/fd/' + fd) === 'anon_inode:[eventpoll]'; } catch { return false; } });
    const player = harness.createAudioPlayer();
    player.call('_setDataSource', 'pipe:' + epoll);
    player.call('_prepareAsync');
    const [, arg1, code] = await player.error();
    player.release();
    // The event loop still runs: timers fire.
    await sleep(50);
    return { epoll, arg1, code, open: fs.readlinkSync('/proc/self/fd/' + epoll) };`, 20_000);
  assert.ok(result, 'the process died or hung');
  assert.deepEqual([result.arg1, result.code], [-10000, -22]);
  assert.equal(result.open, 'anon_inode:[eventpoll]');
});
