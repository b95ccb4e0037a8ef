'use strict';
// Playing clips through the modules on the real engine: what preparing posts,
// completion, pause and resume, loops.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const host = require('../../../platform/host');
const { INFO, TEST_OPTIONS, media, clip, sleep, openVideo, openAudio, tempFile, readWav, referenceAudio, ffprobe } = require('./harness');

const { duration_ms: CLIP_MS, frames: CLIP_FRAMES } = clip('av.mp4');

const OPENING = ['info 10005', 'info 10006', 'info 10007'];

// The turn of the display matrix that ffprobe reads (counter-clockwise
// degrees), as the clockwise degrees that rotation messages carry.
function clockwise(clip) {
  const matrix = ffprobe(media(clip)).streams[0].side_data_list.find((d) => d.side_data_type === 'Display Matrix');
  return (360 - matrix.rotation) % 360;
}

test('preparing posts its messages in order, then playback runs to one completion', TEST_OPTIONS, async (t) => {
  const cases = [
    { clip: 'av.mp4', prepare: [...OPENING, 'size 320x240', 'sar 1:1', 'prepared'], video: true, audio: true },
    // Prepared, then started by the application.
    { clip: 'av.mp4', held: true, prepare: [...OPENING, 'size 320x240', 'sar 1:1', 'prepared'], video: true, audio: true },
    { clip: 'video.mp4', prepare: [...OPENING, 'size 320x240', 'sar 1:1', 'prepared'], video: true },
    { clip: 'rotated.mp4', prepare: [...OPENING, 'size 240x320', 'sar 1:1', `info ${INFO.VIDEO_ROTATION_CHANGED} ${clockwise('rotated.mp4')}`, 'prepared'], video: true },
    { clip: 'sar.mp4', prepare: [...OPENING, 'size 320x240', 'sar 4:3', 'prepared'], video: true },
    // Starts 1.4 s into its time line, as a cut-out HLS segment does.
    { clip: 'av.ts', prepare: [...OPENING, 'size 320x240', 'sar 1:1', 'prepared'], video: true, audio: true, duration: clip('av.ts').duration_ms },
    { clip: 'audio.m4a', prepare: [...OPENING, 'prepared'], audio: true },
  ];
  for (const c of cases) {
    await t.test(`${c.clip}${c.held ? ', started after prepared' : ''}`, async (t) => {
      const player = (c.video ? openVideo(t) : openAudio(t)).untimed();
      if (c.held) {
        player.option('start-on-prepared', 0).play(media(c.clip));
        await player.prepared();
        // The first picture is shown while the player waits, nothing after it.
        await player.info(INFO.VIDEO_RENDERING_START);
        assert.equal(player.isPlaying(), false);
        assert.equal(player.xc.window.frames, 1, 'frames drawn before start');
        player.call('_start');
        assert.equal(player.isPlaying(), true);
      } else {
        player.play(media(c.clip));
      }
      await player.completed();
      const names = player.names();
      const prepared = names.indexOf('prepared');
      assert.deepEqual(names.slice(0, prepared + 1), c.prepare);
      assert.equal(names.at(-1), 'completed', names.join(', '));
      assert.equal(names.filter((n) => n === 'completed').length, 1);
      const playing = names.slice(prepared + 1, -1);
      assert.equal(playing.includes(`info ${INFO.VIDEO_RENDERING_START}`), Boolean(c.video), `video rendering start: ${names}`);
      assert.equal(playing.includes(`info ${INFO.AUDIO_RENDERING_START}`), Boolean(c.audio), `audio rendering start: ${names}`);

      assert.equal(player.isPlaying(), false);
      const duration = c.duration ?? CLIP_MS;
      assert.equal(player.call('_getDuration'), duration);
      assert.equal(player.position(), duration);
      // Untimed playback shows every frame.
      if (c.video) assert.equal(player.xc.window.frames, CLIP_FRAMES);
    });
  }
});

test('a paused player holds its position and picture; resuming goes on from there', TEST_OPTIONS, async (t) => {
  // Audio and video on the audio clock, video alone on the wall clock, audio alone.
  for (const [clip, open] of [['av.mp4', openVideo], ['video.mp4', openVideo], ['audio.m4a', openAudio]]) {
    await t.test(clip, async (t) => {
      const player = open(t);
      player.play(media(clip));
      await player.until(() => player.position() >= 300, 'playing 300 ms');
      assert.equal(player.isPlaying(), true);

      player.call('_pause');
      assert.equal(player.isPlaying(), false);
      // A picture already on its way may still be drawn, none after it; sound
      // handed to the device may still set the clock until the device stops
      // taking any.
      const frames = player.xc?.window.frames;
      await player.until(() => host.audioRenderersRunning() === 0, 'the device taking no more sound');
      const paused = player.position();
      const still = () => player.position() === paused && !(player.xc?.window.frames > frames + 1);
      assert.ok(await player.holds(still, 300), `moved while paused: ${player.position()} ms from ${paused}, ${player.xc?.window.frames} frames from ${frames}`);

      player.call('_start');
      assert.equal(player.isPlaying(), true);
      const seen = [];
      await player.until(() => seen.push(player.position()) && seen.at(-1) >= paused + 300, 'playing on after resume');
      const back = seen.find((ms) => ms < paused);
      assert.equal(back, undefined, `position went back from ${paused} after resuming: ${seen}`);
      if (player.xc) assert.ok(player.xc.window.frames > frames, 'frames drawn after resume');
    });
  }
});

test('sound that ends before the picture: the picture plays on to the end', TEST_OPTIONS, async (t) => {
  const player = openVideo(t);
  player.play(media('short-audio.mp4'));
  await player.completed();
  assert.equal(player.position(), CLIP_MS);
  // The last frames may come late enough on a loaded machine to be dropped.
  assert.ok(player.xc.window.frames >= CLIP_FRAMES / 2, `${player.xc.window.frames} frames drawn`);
});

// How often each of the engine's threads has gone to sleep so far, by thread id.
function engineSleeps() {
  const sleeps = new Map();
  for (const tid of fs.readdirSync('/proc/self/task')) {
    try {
      const name = fs.readFileSync(`/proc/self/task/${tid}/comm`, 'utf8').trim();
      const status = fs.readFileSync(`/proc/self/task/${tid}/status`, 'utf8');
      if (name.startsWith('zorb-')) sleeps.set(tid, { name, count: Number(/^voluntary_ctxt_switches:\s+(\d+)/m.exec(status)[1]) });
    } catch {
      // The thread ended while it was being read.
    }
  }
  return sleeps;
}

test('an idle player sleeps until something happens: paused, or played to the end', TEST_OPTIONS, async (t) => {
  // Only the read loop looks again, once a second, to bring the frame rates up to date.
  for (const state of ['paused', 'completed']) {
    await t.test(state, async (t) => {
      const player = openVideo(t);
      if (state === 'paused') {
        player.play(media('av.mp4'));
        await player.until(() => player.position() >= 300, 'playing 300 ms');
        player.call('_pause');
        // Counted once the device takes no sound and the queues are full:
        // the read thread stops at a second of each stream queued, and the
        // decoders then wait on their full frame queues.
        await player.until(() => player.readAhead(1000), 'the queues filling');
      } else {
        player.untimed().play(media('av.mp4'));
        await player.completed();
      }
      await player.until(() => host.audioRenderersRunning() === 0, 'the device taking no more sound');
      const before = engineSleeps();
      await sleep(1000);
      for (const [tid, { name, count }] of engineSleeps()) {
        if (!before.has(tid)) continue;
        const sleeps = count - before.get(tid).count;
        assert.ok(sleeps <= (name === 'zorb-read' ? 2 : 1), `${name} (${tid}) went to sleep ${sleeps} times in a second`);
      }
    });
  }
});

test('a loop count of k plays picture and sound k times and completes once', TEST_OPTIONS, async (t) => {
  const cases = [
    { loops: 1, set: () => {} },
    { loops: 2, set: (player) => player.option('loop', 2) },
    { loops: 3, set: (player) => player.call('_setLoopCount', 3) },
  ];
  const oneSound = referenceAudio(media('av.mp4')).channels[0].length;
  for (const { loops, set } of cases) {
    await t.test(`${loops}`, async (t) => {
      const player = openVideo(t).untimed();
      const dump = tempFile(t, 'sound.wav');
      player.option('audio-dump', dump);
      set(player);
      player.play(media('av.mp4'));
      await player.completed();
      assert.equal(player.call('_getLoopCount'), loops);
      assert.equal(player.names().filter((n) => n === 'completed').length, 1);
      // Untimed, every round shows every frame.
      assert.equal(player.xc.window.frames, loops * CLIP_FRAMES);
      player.release();
      const sound = readWav(dump).channels[0].length;
      assert.ok(Math.abs(sound / oneSound - loops) < 0.02 * loops, `${sound} samples for ${loops} rounds, ${oneSound} in the clip`);
    });
  }
});
