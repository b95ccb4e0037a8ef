'use strict';
// Posting messages to a player and what becomes of their payloads.

const { describe, test, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const te = require('../../support/engine');

beforeEach(() => te.reset());

function finish(player) {
  te.releaseLoop(player);
  te.drive(player, 'ijkmp_shutdown');
  te.drive(player, 'ijkmp_dec_ref_p');
  assert.ok(te.waitFor(player, 'freed'), `player ${player} was never freed`);
}

describe('the message loop', () => {
  test('takes messages in the order they were posted, with their fields and payloads', () => {
    const player = te.createPlayerForTest();
    const posts = [
      { what: 200, arg1: 0, arg2: 0, payload: undefined, expected: null },
      { what: 400, arg1: 1920, arg2: 1080, payload: undefined, expected: null },
      { what: 428, arg1: 0, arg2: 0, payload: 'Live: news', expected: Buffer.from('Live: news\0') },
      { what: 422, arg1: 0, arg2: 3, payload: Buffer.from([0, 255, 7]), expected: Buffer.from([0, 255, 7]) },
      { what: 422, arg1: 0, arg2: 2, payload: new Uint8Array([9, 8]), expected: Buffer.from([9, 8]) },
      { what: 422, arg1: 0, arg2: 0, payload: Buffer.alloc(0), expected: Buffer.alloc(0) },
      { what: 800, arg1: 0, arg2: 0, payload: '', expected: Buffer.from('\0') },
    ];
    const tokens = posts.map(({ what, arg1, arg2, payload }) => te.post(player, what, arg1, arg2, payload));
    assert.equal(new Set(tokens).size, posts.length, 'every post has a token of its own');
    assert.ok(te.waitForTaken(player, posts.length));
    const taken = te.takenMessages(player);
    assert.deepEqual(
      taken.map(({ what, arg1, arg2, payload }) => ({ what, arg1, arg2, payload })),
      posts.map(({ what, arg1, arg2, expected }) => ({ what, arg1, arg2, payload: expected })),
    );
    const withPayload = posts.map((post, k) => [post, tokens[k]]).filter(([post]) => post.expected !== null);
    assert.deepEqual(
      taken.filter((message) => message.payload !== null).map((message) => message.token),
      withPayload.map(([, token]) => token),
    );
    assert.ok(taken.every((message) => message.thread === te.player(player).loopThread));
    finish(player);
  });

  test('each payload is released once the taker is done, and the release is reported by token', () => {
    const player = te.createPlayerForTest();
    const text = te.post(player, 428, 0, 0, 'title');
    const bytes = te.post(player, 422, 0, 4, Buffer.from('sei!'));
    const none = te.post(player, 300);
    assert.ok(te.waitForTaken(player, 3));
    assert.deepEqual(te.released(), [text, bytes]);
    assert.equal(te.isReleased(text), true);
    assert.equal(te.payloadState(none), 'none');
    assert.equal(te.isReleased(none), false);
    assert.equal(te.strayReleases(), 0);
    finish(player);
  });

  test('keeps order when posts race with taking', () => {
    const player = te.createPlayerForTest();
    const count = 2000;
    for (let k = 0; k < count; k++) te.post(player, 502, k, 0, k % 2 ? `msg ${k}` : undefined);
    assert.ok(te.waitForTaken(player, count));
    const taken = te.takenMessages(player);
    assert.deepEqual(
      taken.map((message) => message.arg1),
      Array.from({ length: count }, (_, k) => k),
    );
    assert.equal(te.released().length, count / 2);
    finish(player);
  });
});

describe('taking by hand', () => {
  test('a non-blocking take reports an empty queue, then a message', () => {
    const player = te.createPlayerForTest({ holdBeforeTaking: true });
    assert.deepEqual(te.drive(player, 'ijkmp_get_msg', 0), { result: 0 });
    const token = te.post(player, 600, 12000, 0, 'x');
    assert.deepEqual(te.drive(player, 'ijkmp_get_msg', 0), {
      result: 1,
      what: 600,
      arg1: 12000,
      arg2: 0,
      payload: Buffer.from('x\0'),
    });
    assert.equal(te.isReleased(token), true);
    finish(player);
  });

  test('a payload its taker never releases stays outstanding', () => {
    const player = te.createPlayerForTest({ holdBeforeTaking: true });
    const token = te.post(player, 428, 0, 0, 'kept');
    assert.equal(te.drive(player, 'ijkmp_get_msg', 0, 0).result, 1);
    assert.equal(te.payloadState(token), 'outstanding');
    assert.deepEqual(te.released(), []);
    finish(player);
  });

  test('a second release of the same payload frees nothing and is counted', () => {
    const player = te.createPlayerForTest({ holdBeforeTaking: true });
    const token = te.post(player, 428, 0, 0, 'twice');
    te.drive(player, 'ijkmp_get_msg', 0, 2);
    assert.deepEqual(te.released(), [token]);
    assert.equal(te.strayReleases(), 1);
    te.reset();
    assert.equal(te.strayReleases(), 0);
    finish(player);
  });
});

describe('shutdown and posting', () => {
  test('messages still queued at shutdown are dropped and their payloads released by the engine', () => {
    const player = te.createPlayerForTest({ holdBeforeTaking: true });
    const tokens = [te.post(player, 428, 0, 0, 'one'), te.post(player, 428, 0, 0, 'two')];
    te.drive(player, 'ijkmp_shutdown');
    assert.deepEqual(te.released(), tokens);
    te.releaseLoop(player);
    assert.ok(te.waitFor(player, 'loopEnded'));
    assert.deepEqual(te.takenMessages(player), []);
    te.drive(player, 'ijkmp_dec_ref_p');
    assert.ok(te.waitFor(player, 'freed'));
  });

  const refusedPosts = [
    ['a shut-down player', (player) => te.drive(player, 'ijkmp_shutdown')],
    [
      'a freed player',
      (player) => {
        te.drive(player, 'ijkmp_shutdown');
        te.releaseLoop(player);
        te.drive(player, 'ijkmp_dec_ref_p');
        assert.ok(te.waitFor(player, 'freed'));
      },
    ],
  ];
  for (const [name, prepare] of refusedPosts) {
    test(`posting to ${name} queues nothing`, () => {
      const player = te.createPlayerForTest({ holdBeforeTaking: true });
      prepare(player);
      assert.equal(te.post(player, 428, 0, 0, 'late'), 0);
      assert.deepEqual(te.released(), []);
      if (!te.player(player).freed) finish(player);
    });
  }

  test('posting to a player that never existed queues nothing', () => {
    assert.equal(te.post(te.players().length + 1, 200), 0);
  });
});

test('reset forgets released payloads but not outstanding ones', () => {
  const player = te.createPlayerForTest({ holdBeforeTaking: true });
  const early = te.post(player, 428, 0, 0, 'early');
  const late = te.post(player, 428, 0, 0, 'late');
  te.drive(player, 'ijkmp_get_msg', 0);
  te.reset();
  assert.equal(te.payloadState(early), 'unknown');
  assert.equal(te.payloadState(late), 'outstanding');
  te.drive(player, 'ijkmp_get_msg', 0);
  assert.deepEqual(te.released(), [late]);
  finish(player);
});
