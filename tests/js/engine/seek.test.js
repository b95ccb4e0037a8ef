'use strict';
// Seeking on the real engine: the messages, where playback lands, what
// plays after it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { INFO, TEST_OPTIONS, media, clip: clipFacts, openVideo, openAudio } = require('./harness');

const { duration_ms: CLIP_MS, frame_rate: FRAME_RATE, key_frame_ms: GOP_MS } = clipFacts('av.mp4');
const FRAME_MS = 1000 / FRAME_RATE;

// A prepared player that has not started, for seeks whose landing must not
// move on by itself.
async function preparedPlayer(t, open, clip, accurate) {
  const player = open(t).option('start-on-prepared', 0).option('enable-accurate-seek', accurate ? 1 : 0);
  player.play(media(clip));
  await player.prepared();
  return player;
}

test('a seek posts seek-complete; an accurate one lands within a frame of its target', TEST_OPTIONS, async (t) => {
  // Beyond the end clamps to the end.
  const targets = [1500, 2290, 300, 0, 9999];
  for (const [clip, open] of [['av.mp4', openVideo], ['video.mp4', openVideo], ['audio.m4a', openAudio]]) {
    for (const accurate of [true, false]) {
      await t.test(`${clip}, ${accurate ? 'accurate' : 'to the key frame'}`, async (t) => {
        const player = await preparedPlayer(t, open, clip, accurate);
        for (const target of targets) {
          const expected = Math.min(target, CLIP_MS);
          const from = player.messages.length;
          player.call('_seekTo', target);
          await player.seekComplete({ from, what: `seek-complete for ${target}` });
          if (accurate) {
            const [, , ms] = await player.info(INFO.ACCURATE_SEEK_COMPLETE, { from });
            assert.equal(ms, expected, 'accurate seek target');
            const position = player.position();
            assert.ok(Math.abs(position - expected) <= FRAME_MS, `position ${position} after seeking to ${target}`);
          } else {
            const position = player.position();
            assert.ok(position <= expected && position >= expected - GOP_MS, `position ${position} after seeking to ${target}`);
          }
        }
        const accurateMessages = player.names().filter((n) => n.startsWith(`info ${INFO.ACCURATE_SEEK_COMPLETE}`));
        assert.equal(accurateMessages.length, accurate ? targets.length : 0, player.log());
      });
    }
  }
});

test('of seeks in a row only the last is carried out', TEST_OPTIONS, async (t) => {
  const player = await preparedPlayer(t, openVideo, 'av.mp4', true);
  const from = player.messages.length;
  for (const target of [500, 1000, 2000]) player.call('_seekTo', target);
  await player.info(INFO.ACCURATE_SEEK_COMPLETE, { from });
  // Anything of the earlier seeks would have come before the last one's end.
  const seeks = player.names().slice(from).filter((n) => n === 'seek' || n.startsWith(`info ${INFO.ACCURATE_SEEK_COMPLETE}`));
  assert.deepEqual(seeks, ['seek', `info ${INFO.ACCURATE_SEEK_COMPLETE} 2000`]);
  assert.equal(player.position(), 2000);
});

test('after a seek, playback plays on from the target to the end', TEST_OPTIONS, async (t) => {
  const cases = [
    {
      name: 'seeking while playing',
      open: (t) => openVideo(t),
      playing: true,
      async before(player) {
        await player.until(() => player.position() >= 200, 'playing 200 ms');
      },
    },
    {
      // A completed player seeks and waits, paused, at the new position.
      name: 'seeking after completion',
      open: (t) => openVideo(t).untimed(),
      playing: false,
      async before(player) {
        await player.completed();
      },
    },
  ];
  const target = 1000;
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const player = c.open(t).option('enable-accurate-seek', 1);
      player.play(media('av.mp4'));
      await c.before(player);

      let from = player.messages.length;
      const drawnBefore = player.xc.window.frames;
      player.call('_seekTo', target);
      await player.info(INFO.ACCURATE_SEEK_COMPLETE, { from });
      assert.equal(player.isPlaying(), c.playing);
      assert.ok(player.position() >= target - FRAME_MS, `position ${player.position()} after the seek`);
      // Paused, the window shows the frame at the target.
      if (!c.playing) await player.until(() => player.xc.window.frames === drawnBefore + 1, 'the landing frame drawn');
      const drawn = player.xc.window.frames;
      if (!c.playing) {
        from = player.messages.length;
        player.call('_start');
      }
      await player.completed({ from });
      // At most the frames from the target to the end; all the others when
      // untimed.
      const after = player.xc.window.frames - drawn;
      const rest = (CLIP_MS - target) / FRAME_MS;
      if (c.playing) assert.ok(after <= rest, `${after} frames drawn after the seek`);
      else assert.equal(after, rest - 1);
      assert.equal(player.isPlaying(), false);
      assert.equal(player.position(), CLIP_MS);
    });
  }
});
