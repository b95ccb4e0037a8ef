'use strict';
// Text carried by the stream itself, as the listener receives it: SEI user
// data (200, 422) and the stream titles of an internet radio (200, 428).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { MSG, TEST_OPTIONS, media, openVideo, openAudio } = require('./harness');
const { startMediaServer, filesUnder } = require('./fixtures/media_server');

const SEI = 422;
const STREAM_TITLE = 428;

test('with option sei=1 SEI user data reaches the listener as (200, 422, 0, text); without it, none', TEST_OPTIONS, async (t) => {
  const server = await startMediaServer(t, { '/sei.mp4': fs.readFileSync(media('sei.mp4')), ...filesUnder(media('hls-plain'), '/plain') });
  // The encoder writes its own user data (its version and settings); sei.mp4
  // carries one more message inserted when it was made.
  const cases = [
    { name: 'MP4', path: '/sei.mp4', sei: '1', expected: [/^x264 - core \d+/, /^zorb-sei-payload$/] },
    { name: 'HLS', path: '/plain/index.m3u8', sei: '1', expected: [/^x264 - core \d+/] },
    { name: 'MP4, option off', path: '/sei.mp4', sei: '0', expected: [] },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const player = openVideo(t).untimed();
      player.call('_setOption', '4', 'sei', c.sei);
      player.play(server.url(c.path));
      await player.completed();
      const sei = player.messages.filter(([what, kind]) => what === MSG.INFO && kind === SEI);
      assert.equal(sei.length, c.expected.length, player.log());
      for (const [, , arg2, text] of sei) {
        assert.equal(arg2, 0);
        assert.equal(typeof text, 'string');
        assert.ok(text.length > 0);
      }
      for (const pattern of c.expected) assert.ok(sei.some(([, , , text]) => pattern.test(text)), `${pattern} among ${sei.map((m) => m[3].slice(0, 40))}`);
    });
  }
});

test('an internet radio\'s stream titles reach the listener as (200, 428, 0, title), each change once', TEST_OPTIONS, async (t) => {
  const titles = ['First Song', "Don't Stop; Go", 'Caf\u00e9 Latin-1'];
  const cases = [
    { name: 'audio module', open: openAudio, icy: { metaint: 1024, titles }, expected: titles },
    { name: 'video module', open: openVideo, icy: { metaint: 1024, titles }, expected: titles },
    { name: 'no metadata', open: openAudio, icy: null, expected: [] },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const server = await startMediaServer(t, { '/radio': fs.readFileSync(media('radio.aac')) }, { icy: c.icy });
      // Real time, as a radio arrives: the titles, a second apart in the
      // clip, are read one by one as the stream is, not all in one burst.
      const player = c.open(t);
      player.play(server.url('/radio'));
      // A stream without a length ends with the connection, which FFmpeg's
      // http protocol reports as an error: either end will do.
      await player.next(([what]) => what === MSG.COMPLETED || what === MSG.ERROR, { what: 'the end' });
      assert.ok(player.names().includes('prepared'), player.log());
      const posted = player.messages.filter(([what, kind]) => what === MSG.INFO && kind === STREAM_TITLE);
      assert.deepEqual(posted.map(([, , arg2, text]) => [arg2, text]), c.expected.map((title) => [0, title]));
      if (c.icy) assert.equal(server.requests.length, 1);
    });
  }
});
