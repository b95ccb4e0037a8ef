'use strict';
// Sources: who owns a pipe:N descriptor, and decryption keys.

const { describe, test, beforeEach, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const te = require('../../support/engine');

let player;
const opened = [];
beforeEach(() => {
  te.reset();
  player = te.createPlayerForTest();
});
afterEach(() => {
  if (!te.player(player).freed) {
    te.drive(player, 'ijkmp_shutdown');
    te.drive(player, 'ijkmp_dec_ref_p');
  }
  for (const { fd, identity } of opened.splice(0)) {
    if (isOpenAs(fd, identity)) fs.closeSync(fd);
  }
});

// A descriptor of our own, with what identifies the file behind it, since
// the number may be reused once it is closed.
function openDescriptor() {
  const fd = fs.openSync('/dev/null', 'r');
  const { dev, ino, rdev } = fs.fstatSync(fd);
  const entry = { fd, identity: { dev, ino, rdev } };
  opened.push(entry);
  return entry;
}

function isOpenAs(fd, identity) {
  try {
    const { dev, ino, rdev } = fs.fstatSync(fd);
    return dev === identity.dev && ino === identity.ino && rdev === identity.rdev;
  } catch (error) {
    if (error.code === 'EBADF') return false;
    throw error;
  }
}

function freePlayer() {
  te.drive(player, 'ijkmp_shutdown');
  te.drive(player, 'ijkmp_dec_ref_p');
  assert.ok(te.waitFor(player, 'freed'));
}

describe('a pipe:N source', () => {
  test('by default leaves the caller\'s descriptor open through replacement, shutdown and free', () => {
    const { fd, identity } = openDescriptor();
    assert.equal(te.drive(player, 'ijkmp_set_data_source', `pipe:${fd}`), 0);
    te.drive(player, 'ijkmp_set_data_source', 'file:///other.mp4');
    freePlayer();
    assert.ok(isOpenAs(fd, identity));
    assert.deepEqual(te.calls('ijkmp_set_data_source').map((call) => call.args), [[`pipe:${fd}`], ['file:///other.mp4']]);
  });

  const owningCases = [
    ['another source is set', () => te.drive(player, 'ijkmp_set_data_source', 'file:///other.mp4')],
    ['the player is shut down', () => te.drive(player, 'ijkmp_shutdown')],
    ['the player is freed', freePlayer],
  ];
  for (const [when, act] of owningCases) {
    test(`when the engine owns pipes, the descriptor is closed once ${when}`, () => {
      te.setClosePipes(true);
      const { fd, identity } = openDescriptor();
      te.drive(player, 'ijkmp_set_data_source', `pipe:${fd}`);
      assert.ok(isOpenAs(fd, identity), 'still open while it is the source');
      act();
      assert.equal(isOpenAs(fd, identity), false);
    });
  }

  test('a source that only looks like a pipe owns nothing', () => {
    te.setClosePipes(true);
    const { fd, identity } = openDescriptor();
    for (const url of [`pipe:${fd}x`, `pipe:-${fd}`, `pipe: ${fd}`, `file:pipe:${fd}`]) {
      te.drive(player, 'ijkmp_set_data_source', url);
    }
    freePlayer();
    assert.ok(isOpenAs(fd, identity));
  });
});

describe('decryption', () => {
  const keys = [
    ['00112233445566778899aabbccddeeff', 0],
    ['00112233445566778899AABBCCDDEEFF', 0],
    ['00112233445566778899aabbccddeef', te.errors.INVALID],
    ['00112233445566778899aabbccddeeff0', te.errors.INVALID],
    ['00112233445566778899aabbccddeefg', te.errors.INVALID],
    ['', te.errors.INVALID],
    [null, te.errors.INVALID],
  ];
  for (const [key, result] of keys) {
    test(`local key ${JSON.stringify(key)} gives ${result}`, () => {
      assert.equal(te.drive(player, 'ijkmp_set_local_decrypt_key_for_hls', key), result);
    });
  }

  test('the bearer token is accepted and recorded as given', () => {
    assert.equal(te.drive(player, 'ijkmp_set_decrypt_token_for_hls', 'eyJhbGciOi.J9'), 0);
    assert.deepEqual(te.calls('ijkmp_set_decrypt_token_for_hls')[0].args, ['eyJhbGciOi.J9']);
  });
});
