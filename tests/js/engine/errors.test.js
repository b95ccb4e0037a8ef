'use strict';
// Sources that cannot be played, and ending a player while its source is
// still being opened.
const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { errno } = require('node:os').constants;
const { TEST_OPTIONS, media, openVideo, silentServer, withinHangLimit, HANG_MS } = require('./harness');

// FFmpeg's error codes made of four characters.
const fferror = (tag) => -Buffer.from(tag, 'latin1').readInt32LE(0);
const AVERROR_INVALIDDATA = fferror('INDA');
const AVERROR_STREAM_NOT_FOUND = fferror('\xf8STR');
const AVERROR_DECODER_NOT_FOUND = fferror('\xf8DEC');

// A loopback port with nothing listening on it.
async function closedPort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Plays av.mp4 to its end on a player that has been used before.
async function playsAfterwards(player) {
  const from = player.messages.length;
  const drawn = player.xc.window.frames;
  player.untimed().play(media('av.mp4'));
  await player.completed({ from });
  assert.ok(player.xc.window.frames > drawn, 'frames drawn');
}

test('a source that cannot be played ends in an error, and the player plays the next one', TEST_OPTIONS, async (t) => {
  const cases = [
    { name: 'missing file', source: () => '/nonexistent/clip.mp4', code: -errno.ENOENT },
    { name: 'refused connection', source: async () => `http://127.0.0.1:${await closedPort()}/clip.mp4`, code: -errno.ECONNREFUSED },
    { name: 'truncated file', source: () => media('truncated.mp4'), code: AVERROR_INVALIDDATA },
    { name: 'corrupt header', source: () => media('corrupt-header.mp4'), code: AVERROR_INVALIDDATA },
    { name: 'no playable stream', source: () => media('text-only.srt'), code: AVERROR_STREAM_NOT_FOUND },
    { name: 'unknown codec', source: () => media('unknown-codec.avi'), code: AVERROR_DECODER_NOT_FOUND },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const player = openVideo(t);
      player.play(await c.source());
      const [, arg1, code] = await player.error();
      assert.deepEqual([arg1, code], [-10000, c.code]);
      assert.ok(!player.names().includes('prepared'), player.log());
      assert.equal(player.isPlaying(), false);
      await playsAfterwards(player);
    });
  }
});

test('damaged packets in the middle of a clip are skipped and playback goes on to the end', TEST_OPTIONS, async (t) => {
  const player = openVideo(t).untimed();
  player.play(media('corrupt-middle.mp4'));
  await player.completed();
  assert.ok(player.xc.window.frames > 0);
  assert.equal(player.position(), player.call('_getDuration'));
});

test('a new source takes over from one whose server never answers', TEST_OPTIONS, async (t) => {
  const server = await silentServer(t);
  const player = openVideo(t);
  player.play(server.url);
  const socket = await withinHangLimit(server.request(), 'request');
  const closed = new Promise((resolve) => socket.once('close', resolve));
  await playsAfterwards(player);
  await withinHangLimit(closed, 'the engine closing its connection');
  assert.ok(!player.names().some((n) => n.startsWith('error')), player.log());
});

test('ending a player while its server never answers returns, and the process exits cleanly', TEST_OPTIONS, async (t) => {
  for (const call of ['_release', '_reset']) {
    await t.test(call, async (t) => {
      const server = await silentServer(t);
      const child = spawn(process.execPath, [path.join(__dirname, 'fixtures', 'shutdown_while_opening.js'), server.url, call], {
        stdio: ['pipe', 'pipe', 'pipe'],
      });
      const timer = setTimeout(() => child.kill('SIGKILL'), 2 * HANG_MS);
      t.after(() => clearTimeout(timer));
      let stdout = '';
      let stderr = '';
      child.stdout.on('data', (data) => { stdout += data; });
      child.stderr.on('data', (data) => { stderr += data; });
      const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));

      const socket = await withinHangLimit(server.request(), 'request');
      const closed = new Promise((resolve) => socket.once('close', resolve));
      child.stdin.end('now\n');
      assert.deepEqual(await exited, { code: 0, signal: null }, stderr);
      assert.equal(stdout, `${call} returned\n`);
      assert.doesNotMatch(stderr, /Sanitizer|runtime error/);
      await withinHangLimit(closed, 'the engine closing its connection');
    });
  }
});

// Runs quiet_player.js on `clips`: its exit, stdout, stderr and the system
// log's lines.
async function quietPlayer(mode, clips) {
  const child = spawn(process.execPath, [path.join(__dirname, 'fixtures', 'quiet_player.js'), mode, ...clips], {
    stdio: ['ignore', 'pipe', 'pipe', 'pipe'],
  });
  const timer = setTimeout(() => child.kill('SIGKILL'), 2 * HANG_MS);
  const output = { stdout: '', stderr: '', hilog: '' };
  child.stdout.on('data', (data) => { output.stdout += data; });
  child.stderr.on('data', (data) => { output.stderr += data; });
  child.stdio[3].on('data', (data) => { output.hilog += data; });
  const code = await new Promise((resolve) => child.on('close', resolve));
  clearTimeout(timer);
  return { code, stdout: output.stdout, stderr: output.stderr, hilog: output.hilog ? JSON.parse(output.hilog) : [] };
}

test('with the log off nothing is written to stdout or stderr; switched on, everything goes to the system log', TEST_OPTIONS, async () => {
  const clips = ['corrupt-middle.mp4', 'truncated.mp4', 'unknown-codec.avi'].map(media);
  const off = await quietPlayer('off', clips);
  assert.deepEqual(off, { code: 0, stdout: '', stderr: '', hilog: [] });

  const on = await quietPlayer('on', clips);
  assert.deepEqual([on.code, on.stdout, on.stderr], [0, '', '']);
  const engine = on.hilog.filter((line) => line.startsWith('[zorbplayer @ '));
  for (const warned of ["option 'playback-rate': '9'", "unknown player option 'no-such-option'", 'moov atom not found']) {
    assert.ok(on.hilog.some((line) => line.includes(warned)), `${warned} in the system log`);
  }
  assert.ok(engine.length > 0);
});
