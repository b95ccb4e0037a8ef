'use strict';
// A hostile server on the loopback: playlists that point at local files,
// data: URIs or themselves, redirects to file:, huge lines, 100 000
// segments, a connection closed mid-segment, answers that never come or
// come a byte at a time, a playlist that never ends, a token sent to
// another origin. Each case must end within its limit, and no local file
// may be opened: every file: URI names a FIFO, whose opening for reading
// the test sees as a writer that can open it.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { MSG, media, tempDir, createAudioPlayer } = require('../js/engine/harness');

// Limits for the stalls, far below the defaults, so that the cases are quick.
const STALL_US = 2_000_000;
const LIMIT_MS = 30_000;
const SEGMENT = fs.readFileSync(path.join(path.dirname(media('av.ts')), 'hls-plain', 'seg0.ts'));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A FIFO; opened() tells whether anybody has had it open for reading.
function canary(dir) {
  const file = path.join(dir, 'canary');
  execFileSync('mkfifo', [file]);
  let opened = false;
  let looks = 0;
  const timer = setInterval(() => {
    looks++;
    try {
      const fd = fs.openSync(file, fs.constants.O_WRONLY | fs.constants.O_NONBLOCK);
      opened = true;
      fs.closeSync(fd);
    } catch (error) {
      if (error.code !== 'ENXIO') throw error;
    }
  }, 2);
  return {
    file,
    opened: () => opened,
    // Resolves once the canary has looked twice more: an open begun by then
    // has been seen.
    lookedAgain: async () => {
      const seen = looks;
      while (looks < seen + 2) await sleep(2);
    },
    stop: () => clearInterval(timer),
  };
}

const playlist = (lines) => `#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n${lines.join('\n')}\n`;

// Answers of the raw server per case: each gets the socket and the request
// line's path, and the address of the server itself and of its twin on
// another port (another origin).
const CASES = {
  'file: segment': (s, _, c) => s.end(http200(playlist(['#EXTINF:1,', `file://${c.file}`, '#EXT-X-ENDLIST']))),
  'data: segment': (s) => s.end(http200(playlist(['#EXTINF:1,', 'data:video/mp2t;base64,AAAA', '#EXT-X-ENDLIST']))),
  'playlist naming itself': (s, p, c) => s.end(http200(playlist(['#EXTINF:1,', `${c.origin}${p}`, '#EXT-X-ENDLIST']))),
  'redirect to file:': (s, _, c) => s.end(`HTTP/1.1 302 Found\r\nLocation: file://${c.file}\r\nContent-Length: 0\r\n\r\n`),
  'segment redirected to file:': (s, p, c) => s.end(p.endsWith('.m3u8')
    ? http200(playlist(['#EXTINF:1,', 'seg.ts', '#EXT-X-ENDLIST']))
    : `HTTP/1.1 302 Found\r\nLocation: file://${c.file}\r\nContent-Length: 0\r\n\r\n`),
  'huge line': (s) => s.end(http200(`#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,${'x'.repeat(8 << 20)}\nseg.ts\n`)),
  '100 000 segments': (s, p) => s.end(p.endsWith('.m3u8')
    ? http200(playlist(Array.from({ length: 100_001 }, (_, i) => `#EXTINF:1,\nseg${i}.ts`).concat('#EXT-X-ENDLIST')))
    : http200(SEGMENT)),
  'closed mid-segment': (s, p) => (p.endsWith('.m3u8')
    ? s.end(http200(playlist(['#EXTINF:1,', 'seg.ts', '#EXTINF:1,', 'seg2.ts', '#EXT-X-ENDLIST'])))
    : s.end(Buffer.concat([Buffer.from(`HTTP/1.1 200 OK\r\nContent-Length: ${SEGMENT.length}\r\n\r\n`),
      SEGMENT.subarray(0, SEGMENT.length >> 1)]))),
  'no answer': () => {},
  'slowloris headers': (s) => trickle(s, Buffer.from('HTTP/1.1 200 OK\r\nX-Slow: ' + 'a'.repeat(1 << 20))),
  'trickled body': (s) => {
    s.write(`HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\nContent-Length: ${1 << 20}\r\n\r\n#EXTM3U\n`);
    trickle(s, Buffer.alloc(1 << 20, 0x23));
  },
  'endless live playlist': (s, p) => s.end(p.endsWith('.m3u8')
    ? http200(`#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:${Math.floor(Date.now() / 1000)}\n#EXTINF:1,\nseg${Date.now()}.ts\n`)
    : 'HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n'),
};

function http200(body) {
  const data = Buffer.isBuffer(body) ? body : Buffer.from(body);
  return Buffer.concat([Buffer.from(`HTTP/1.1 200 OK\r\nContent-Length: ${data.length}\r\nConnection: close\r\n\r\n`), data]);
}

// A byte every 100 ms: never idle long enough for a read timeout.
function trickle(socket, data) {
  let at = 0;
  const timer = setInterval(() => {
    if (socket.destroyed || at >= data.length) return clearInterval(timer);
    socket.write(data.subarray(at, ++at));
  }, 100);
  socket.on('close', () => clearInterval(timer));
}

// A raw TCP server on the loopback; gives its origin, the requests it saw
// (path and headers) and close().
async function server(answer, context) {
  const sockets = new Set();
  const requests = [];
  const srv = net.createServer((socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => {});
    let head = '';
    socket.on('data', (chunk) => {
      if (head.includes('\r\n\r\n')) return;
      head += chunk.toString('latin1');
      if (!head.includes('\r\n\r\n')) return;
      const urlPath = head.split(' ')[1];
      requests.push({ path: urlPath, head });
      answer(socket, urlPath, context);
    });
  });
  await new Promise((resolve) => srv.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${srv.address().port}`,
    requests,
    close: () => {
      for (const socket of sockets) socket.destroy();
      srv.close();
    },
  };
}

async function ending(player) {
  const deadline = Date.now() + LIMIT_MS;
  while (Date.now() < deadline) {
    const end = player.messages.find(([what]) => what === MSG.COMPLETED || what === MSG.ERROR);
    if (end) return end[0] === MSG.COMPLETED ? 'completed' : `error ${end[2]}`;
    await sleep(10);
  }
  return 'hung';
}

function openPlayer() {
  const player = createAudioPlayer();
  player.call('_setOption', '1', 'stall-timeout', String(STALL_US));
  player.call('_setOption', '1', 'timeout', String(STALL_US));
  player.call('_setOption', '1', 'rw_timeout', String(STALL_US));
  return player;
}

for (const [name, answer] of Object.entries(CASES)) {
  test(`hostile server: ${name} ends within its limit and opens no local file`, { timeout: 120_000 }, async (t) => {
    const fifo = canary(tempDir(t));
    t.after(() => fifo.stop());
    const context = { file: fifo.file };
    const srv = await server(answer, context);
    context.origin = srv.origin;
    t.after(() => srv.close());
    const player = openPlayer();
    t.after(() => player.release());
    player.play(`${srv.origin}/index.m3u8`);
    const result = await ending(player);
    t.diagnostic(`${name}: ${result}`);
    assert.notEqual(result, 'hung', `${name}: no end after ${LIMIT_MS} ms (${player.log()})`);
    await fifo.lookedAgain();
    assert.equal(fifo.opened(), false, `${name}: a local file was opened`);
  });
}

test('hostile server: the bearer token never reaches another origin', { timeout: 120_000 }, async (t) => {
  const other = await server((s) => s.end(http200(SEGMENT)), {});
  t.after(() => other.close());
  const origin = await server((s, p) => s.end(p.endsWith('.m3u8')
    ? http200(playlist(['#EXTINF:1,', `${other.origin}/seg.ts`, '#EXTINF:1,', 'seg.ts', '#EXT-X-ENDLIST']))
    : `HTTP/1.1 302 Found\r\nLocation: ${other.origin}/moved.ts\r\nContent-Length: 0\r\n\r\n`), {});
  t.after(() => origin.close());
  const player = openPlayer();
  t.after(() => player.release());
  player.call('_setDecryptTokenForHLS', 'secret-token');
  player.play(`${origin.origin}/index.m3u8`);
  const result = await ending(player);
  assert.notEqual(result, 'hung', player.log());
  assert.ok(origin.requests.some((r) => /authorization: bearer secret-token/i.test(r.head)), 'the origin gets the token');
  for (const request of other.requests) assert.doesNotMatch(request.head, /secret-token/, `${request.path} carried the token`);
});
