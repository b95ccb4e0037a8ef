'use strict';
// HLS from a loopback server through the video module: playing to the end,
// variants, a server that stops mid-segment, playlists that try to lead
// the engine off the network, and a live playlist's properties.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { MSG, INFO, TEST_OPTIONS, media, clip, openVideo, tempDir } = require('./harness');
const { startMediaServer, filesUnder } = require('./fixtures/media_server');

const VARIANT_CHANGED = 425;
const BUFFERING_START = 701;
const BUFFERING_END = 702;
const BUFFERING_UPDATE = 3;
const LIVE_EDGE_DISTANCE = 20400;
const LIVE_WALL_CLOCK = 20401;

test('an HLS playlist plays every frame to one completion, each segment fetched once', TEST_OPTIONS, async (t) => {
  const server = await startMediaServer(t, filesUnder(media('hls-plain'), '/plain'));
  const player = openVideo(t).untimed();
  player.play(server.url('/plain/index.m3u8'));
  await player.completed();
  const names = player.names();
  assert.equal(names.filter((n) => n === 'completed').length, 1, player.log());
  assert.ok(names.includes(`info ${INFO.VIDEO_RENDERING_START}`), player.log());
  assert.ok(names.includes(`info ${INFO.AUDIO_RENDERING_START}`), player.log());
  // hls-plain is av.ts cut into segments: every frame shown when untimed.
  assert.equal(player.xc.window.frames, clip('av.ts').frames);
  const segments = fs.readFileSync(media('hls-plain/index.m3u8'), 'latin1').split('\n').filter((l) => l.endsWith('.ts'));
  assert.ok(segments.length >= 2);
  for (const segment of segments) assert.equal(server.count(`/plain/${segment}`), 1, segment);
  // A media playlist has no variants to offer.
  assert.deepEqual(player.call('_getVariantInfo'), []);
  assert.equal(player.call('_getCurrentVariantIndex'), -1);
});

// The variants of a master playlist, as the JSON the engine lists them in.
function variantsOf(file) {
  const lines = fs.readFileSync(file, 'latin1').split('\n');
  return lines.filter((l) => l.startsWith('#EXT-X-STREAM-INF:')).map((l) => {
    const [width, height] = /RESOLUTION=(\d+)x(\d+)/.exec(l).slice(1).map(Number);
    return { bandwidth: Number(/BANDWIDTH=(\d+)/.exec(l)[1]), width, height, codecs: /CODECS="([^"]*)"/.exec(l)[1] };
  });
}

test('variants are listed in playlist order; selecting one by index switches to it and posts 425', TEST_OPTIONS, async (t) => {
  const expected = variantsOf(media('hls-variants/master.m3u8'));
  assert.equal(expected.length, 2);
  const server = await startMediaServer(t, filesUnder(media('hls-variants'), '/var'));
  // Real time: the switch has to land while the clip still plays.
  const player = openVideo(t);
  player.play(server.url('/var/master.m3u8'));
  await player.prepared();
  const listed = player.call('_getVariantInfo');
  assert.ok(listed.every((text) => typeof text === 'string'), `${listed}`);
  assert.deepEqual(listed.map((text) => JSON.parse(text)), expected);
  assert.equal(player.call('_getCurrentVariantIndex'), 0);

  for (const bad of [-1, expected.length, 1000]) player.api._selectVariantByIndex(player.id, bad);
  assert.equal(player.call('_getCurrentVariantIndex'), 0, 'after bad indexes');

  const from = player.messages.length;
  player.api._selectVariantByIndex(player.id, 1);
  const [, index, kbits] = await player.next(([what]) => what === VARIANT_CHANGED, { from, what: '425' });
  assert.deepEqual([index, kbits], [1, Math.round(expected[1].bandwidth / 1000)]);
  assert.equal(player.call('_getCurrentVariantIndex'), 1);
  await player.next(([what, w, h]) => what === MSG.VIDEO_SIZE_CHANGED && w === expected[1].width && h === expected[1].height,
    { from, what: 'size of variant 1' });
  await player.completed({ from });
  const changes = player.messages.filter(([what]) => what === VARIANT_CHANGED);
  assert.equal(changes.length, 1, player.log());
  assert.ok(server.count('/var/v1_3.ts') >= 1, 'the last segment of variant 1 fetched');
});

test('a segment that stops halfway buffers (701), and playback goes on to the end once data comes back (702)', TEST_OPTIONS, async (t) => {
  const segment = fs.readFileSync(media('hls-plain/seg1.ts'));
  const server = await startMediaServer(t, filesUnder(media('hls-plain'), '/plain'), {
    stall: { path: '/plain/seg1.ts', after: segment.length >> 1 },
  });
  const player = openVideo(t).option('min-buffer-ms', 300);
  player.play(server.url('/plain/index.m3u8'));
  await server.stalled;
  // Buffering started and not ended: a start-up round of buffering may have
  // come and gone before the stall.
  const last = (kind) => player.messages.findLastIndex(([what, arg1]) => what === MSG.INFO && arg1 === kind);
  const buffering = () => last(BUFFERING_START) > last(BUFFERING_END);
  await player.until(buffering, 'buffering');
  const started = last(BUFFERING_START);
  await player.next(([what]) => what === BUFFERING_UPDATE, { from: started, what: 'buffering update' });
  assert.ok(buffering(), `buffering ended while stalled: ${player.log()}`);
  assert.ok(!player.names().includes('completed'));
  server.resume();
  await player.info(BUFFERING_END, { from: started });
  await player.completed({ from: started });
  assert.equal(player.position(), player.call('_getDuration'));
});

// Resolves with true as soon as something opens `fifo` for reading, false
// once `done` settles. A reader of a FIFO blocks in open until a writer comes,
// so a non-blocking writer can tell whether one is there.
async function opensFifo(fifo, done) {
  let settled = false;
  done.then(() => { settled = true; }, () => { settled = true; });
  for (;;) {
    try {
      fs.closeSync(fs.openSync(fifo, fs.constants.O_WRONLY | fs.constants.O_NONBLOCK));
      return true;
    } catch (error) {
      if (error.code !== 'ENXIO') throw error;
    }
    if (settled) return false;
    await new Promise((resolve) => setTimeout(resolve, 2));
  }
}

test('a playlist that names local files, data: URIs or itself ends in an error, and no local file is opened', TEST_OPTIONS, async (t) => {
  const fifo = path.join(tempDir(t), 'local.ts');
  execFileSync('mkfifo', [fifo]);
  const media = '#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n';
  const cases = [
    { name: 'file:// segment', body: `${media}file://${fifo}\n#EXT-X-ENDLIST\n` },
    { name: 'file: segment', body: `${media}file:${fifo}\n#EXT-X-ENDLIST\n` },
    { name: 'file:// variant', body: `#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\nfile://${fifo}\n` },
    { name: 'data: segment', body: `${media}data:video/mp2t;base64,R0AAEAAAsA==\n#EXT-X-ENDLIST\n` },
    { name: 'itself as a variant', body: '#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\n/list.m3u8\n' },
    { name: 'itself as a segment', body: `${media}/list.m3u8\n#EXT-X-ENDLIST\n` },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const server = await startMediaServer(t, { '/list.m3u8': c.body });
      const player = openVideo(t);
      player.play(server.url('/list.m3u8'));
      const error = player.error();
      assert.equal(await opensFifo(fifo, error), false, `the engine opened ${fifo}`);
      const [, arg1, code] = await error;
      assert.equal(arg1, -10000);
      assert.ok(code < 0, `error code ${code}`);
      assert.ok(!player.names().includes('prepared'), player.log());
      assert.ok(server.count('/list.m3u8') <= 2, `${server.count('/list.m3u8')} requests of the playlist`);
    });
  }
});

// hls-live's one-second segments as a sliding window of six that gains one
// a second, each dated when it was captured: the newest ends about now.
function liveBodies() {
  const bodies = filesUnder(media('hls-live'), '');
  const started = Date.now();
  const window = 6;
  Object.defineProperty(bodies, '/live.m3u8', {
    enumerable: true,
    get() {
      const end = window + Math.floor((Date.now() - started) / 1000);
      let text = `#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:${end - window}\n`;
      text += `#EXT-X-PROGRAM-DATE-TIME:${new Date(started - window * 1000 + (end - window) * 1000).toISOString()}\n`;
      for (let k = end - window; k < end; k++) text += `#EXTINF:1.0,\nseg${k}.ts\n`;
      return text;
    },
  });
  return bodies;
}

test('a live playlist gives its distance to the live edge and the date of the position through the module', TEST_OPTIONS, async (t) => {
  const server = await startMediaServer(t, liveBodies());
  const player = openVideo(t);
  player.play(server.url('/live.m3u8'));
  await player.info(INFO.VIDEO_RENDERING_START);
  const edge = Number(player.call('_getPropertyLong', LIVE_EDGE_DISTANCE, -1));
  const date = Number(player.call('_getPropertyLong', LIVE_WALL_CLOCK, -1));
  // Three segments from the end, as the demuxer starts by default; what
  // plays was captured that long before now.
  assert.ok(Math.abs(edge - 3000) < 1500, `${edge}`);
  assert.ok(Math.abs(Date.now() - edge - date) < 1000, `${Date.now() - edge - date}`);
});
