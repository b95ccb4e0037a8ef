'use strict';
// AES-128 HLS through the video module: the bearer token the key server
// demands, the local key that spares the key request, and neither one in
// the log with the log turned on.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const host = require('../../../platform/host');
const { TEST_OPTIONS, media, openVideo } = require('./harness');
const { startMediaServer, filesUnder } = require('./fixtures/media_server');

const KEY_PATH = '/aes/key.bin';
const PLAYLIST = '/aes/index.m3u8';
const KEY_HEX = fs.readFileSync(media('hls-aes/key.bin')).toString('hex');
const TOKEN = 'tok-5e1f.A9_z';

// The log lines written while `run` runs; a line lost because the log
// filled up could be the one that gives a secret away.
async function logOf(run) {
  host.hilog.take();
  const dropped = host.hilog.dropped();
  await run();
  const lines = host.hilog.take();
  assert.equal(host.hilog.dropped(), dropped, 'log lines lost');
  return lines;
}

// The encrypted playlist from a server whose key needs the token, played
// untimed by a player that `set` gave its token or key.
async function playEncrypted(t, set) {
  const server = await startMediaServer(t, filesUnder(media('hls-aes'), '/aes'), { bearer: TOKEN, bearerPath: KEY_PATH });
  const player = openVideo(t).untimed();
  set(player);
  player.play(server.url(PLAYLIST));
  return { server, player };
}

test('AES-128 segments play to the end with the token the key server demands, or with a local key and no key request', TEST_OPTIONS, async (t) => {
  const cases = [
    { name: 'token', set: (p) => p.call('_setDecryptTokenForHLS', TOKEN), keyRequests: 1 },
    { name: 'local key', set: (p) => p.call('_setLocalDecryptKeyForHLS', KEY_HEX), keyRequests: 0 },
    { name: 'local key in capitals', set: (p) => p.call('_setLocalDecryptKeyForHLS', KEY_HEX.toUpperCase()), keyRequests: 0 },
    // The last of two keys is the one used: a wrong one would not decrypt.
    { name: 'local key replaced', set: (p) => {
        p.call('_setLocalDecryptKeyForHLS', 'ff'.repeat(16));
        p.call('_setLocalDecryptKeyForHLS', KEY_HEX);
      },
      keyRequests: 0 },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const { server, player } = await playEncrypted(t, c.set);
      await player.completed();
      assert.equal(player.xc.window.frames, 60);
      assert.equal(server.count(KEY_PATH), c.keyRequests);
      for (const r of server.requests.filter((r) => r.path === KEY_PATH)) assert.equal(r.authorization, `Bearer ${TOKEN}`);
    });
  }
});

test('without the token the key server demands, playback ends in an error', TEST_OPTIONS, async (t) => {
  const cases = [
    { name: 'no token', set: () => {} },
    { name: 'another token', set: (p) => p.call('_setDecryptTokenForHLS', 'someone-else') },
    { name: 'token taken back', set: (p) => {
        p.call('_setDecryptTokenForHLS', TOKEN);
        p.call('_setDecryptTokenForHLS', '');
      } },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const { server, player } = await playEncrypted(t, c.set);
      const [, arg1, code] = await player.error();
      assert.equal(arg1, -10000);
      assert.ok(code < 0, `error code ${code}`);
      assert.ok(server.count(KEY_PATH) >= 1, 'the key was asked for');
      assert.equal(player.xc.window.frames, 0);
    });
  }
});

test('with the log on, neither the token nor the local key appears in any log line', TEST_OPTIONS, async (t) => {
  // Tokens as services hand them out: opaque, JWT, base64 with padding.
  const tokens = [TOKEN, 'eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ6b3JiIn0.c2lnbmF0dXJlX3g', 'QWxhZGRpbjpvcGVuIHNlc2FtZQ+/=='];
  for (const token of tokens) {
    await t.test(token, async (t) => {
      const server = await startMediaServer(t, filesUnder(media('hls-aes'), '/aes'), { bearer: token });
      const player = openVideo(t).untimed();
      player.call('_nativeOpenlog');
      const lines = await logOf(async () => {
        player.call('_setDecryptTokenForHLS', token);
        player.play(server.url(PLAYLIST));
        await player.completed();
      });
      // Every request, segments and playlist included, carried the token.
      assert.ok(server.requests.length >= 5);
      for (const r of server.requests) assert.equal(r.authorization, `Bearer ${token}`, r.path);
      // The log is on at the level that shows the requests with their headers.
      assert.ok(lines.some((l) => /authorization/i.test(l.text)), `no request logged among ${lines.length} lines`);
      for (const line of lines) assert.ok(!line.text.includes(token), `token in: ${line.text}`);
    });
  }

  await t.test('local key', async (t) => {
    const server = await startMediaServer(t, filesUnder(media('hls-aes'), '/aes'));
    const player = openVideo(t).untimed();
    player.call('_nativeOpenlog');
    const lines = await logOf(async () => {
      player.call('_setLocalDecryptKeyForHLS', KEY_HEX);
      player.play(server.url(PLAYLIST));
      await player.completed();
    });
    assert.ok(lines.some((l) => l.text.includes('seg0.ts')), `no segment logged among ${lines.length} lines`);
    const forms = [KEY_HEX, KEY_HEX.toUpperCase(), Buffer.from(KEY_HEX, 'hex').toString('base64').replace(/=+$/, '')];
    for (const line of lines) {
      for (const form of forms) assert.ok(!line.text.includes(form), `key in: ${line.text}`);
    }
  });
});

test('a malformed local key is refused without being logged, and leaves the key in use as it was', TEST_OPTIONS, async (t) => {
  const bad = [
    KEY_HEX.slice(0, 31),
    `${KEY_HEX}0`,
    `${KEY_HEX.slice(0, 31)}g`,
    `0x${KEY_HEX.slice(2)}`,
    `${KEY_HEX.slice(0, 30)} ${KEY_HEX.slice(30)}`,
  ];
  // Alone, a refused key leaves the key to be fetched; after a good key,
  // the good key stays.
  for (const before of [null, KEY_HEX]) {
    for (const key of bad) {
      await t.test(`${JSON.stringify(key)}${before ? ' after a good key' : ''}`, async (t) => {
        const server = await startMediaServer(t, filesUnder(media('hls-aes'), '/aes'));
        const player = openVideo(t).untimed();
        player.call('_nativeOpenlog');
        if (before) player.call('_setLocalDecryptKeyForHLS', before);
        const refusal = await logOf(async () => player.call('_setLocalDecryptKeyForHLS', key));
        // The engine says so in a line of its own.
        assert.ok(refusal.some((l) => l.text.includes('[zorbplayer @')), `no refusal among: ${refusal.map((l) => l.text)}`);
        const playing = await logOf(async () => {
          player.play(server.url(PLAYLIST));
          await player.completed();
        });
        assert.equal(server.count(KEY_PATH), before ? 0 : 1);
        const lines = [...refusal, ...playing];
        // The digits of the key, whatever surrounds them.
        const digits = key.replace(/^0x/, '').replace(/ /g, '').slice(2, 26);
        for (const line of lines) assert.ok(!line.text.includes(digits), `key in: ${line.text}`);
      });
    }
  }
});
