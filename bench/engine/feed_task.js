'use strict';
// A feed of clips, as apps that keep the next players prepared run it, and
// the players around it at rest. Each task runs in a fresh Node process
// (feed.js starts them) and prints one JSON line.
//
//   node feed_task.js feed     CLIP WxH SWIPES   8 players, a swipe every 2 s
//   node feed_task.js alone    CLIP WxH SECONDS  one player prepared, then played
//   node feed_task.js prepared CLIP WxH COUNT    COUNT players prepared, not started
//   node feed_task.js besides  CLIP WxH SECONDS  one player played while 7 others are prepared
// A fifth argument `an` plays without audio.
const fs = require('node:fs');
const path = require('node:path');
const host = require('../../platform/host');
// The codes a listener receives, from the list the modules are built from.
const { Message } = require('../../js/lib/message_codes.json');

const VIDEO_MODULE = path.join(host.libDir, 'libzorbplayer_napi.so');
const SWIPE_MS = 2000;
const FEED_PLAYERS = 8;
// A 60 s clip; the feed starts each player at the next 6 s of it, as the
// next clip of a feed starts somewhere else than the last.
const CLIP_OFFSET_MS = 6000;

const [task, clip, size, count, audioOff] = process.argv.slice(2);
if (!task || !clip || !/^\d+x\d+$/.test(size || '') || !count) {
  throw new Error('usage: feed_task.js feed|alone|prepared|besides CLIP WxH N');
}
const [width, height] = size.split('x').map(Number);

const nowMs = () => Number(process.hrtime.bigint()) / 1e6;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Blocks the JS thread without using the CPU, for polling a window closely.
const pause = new Int32Array(new SharedArrayBuffer(4));
const nap = (ms) => Atomics.wait(pause, 0, 0, ms);

function statusKb(field) {
  const match = fs.readFileSync('/proc/self/status', 'utf8').match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
  return match ? Number(match[1]) : NaN;
}

function cpuMs(since) {
  const used = process.cpuUsage(since);
  return (used.user + used.system) / 1000;
}

// One XComponent with its surface and module exports, for as long as the
// process runs; players come and go on it.
function makeSlot(index) {
  const id = `feed-${index}`;
  const xc = host.xcomponent(id, { width, height });
  const api = xc.load(VIDEO_MODULE);
  xc.createSurface();
  return { id, xc, api, player: null };
}

// The modules hand every player's messages to the listener set last, with
// no player id, so players are followed through their windows instead; the
// listener only stops the run on an error.
function listen(slot) {
  slot.api._setMessageListener(slot.id, (what, arg1) => {
    if (what === Message.ERROR) {
      console.error(`error ${arg1}`);
      process.exit(1);
    }
  });
}

// Makes and prepares a player on the slot, not started; resolves once its
// cover picture is drawn.
function prepare(slot, startMs) {
  const { id, api } = slot;
  api._native_init(id);
  api._native_setup(id);
  listen(slot);
  const call = (name, ...args) => api[name](id, ...args.map(String));
  call('_setOption', 4, 'start-on-prepared', 0);
  if (audioOff === 'an') call('_setOption', 4, 'an', 1);
  if (startMs > 0) call('_setOption', 4, 'seek-at-start', startMs);
  const framesBefore = slot.xc.window.frames;
  call('_setDataSource', clip);
  call('_prepareAsync');
  slot.player = { call, framesBefore };
  return (async () => {
    while (slot.xc.window.frames === framesBefore) await sleep(5);
  })();
}

// `_start` to the first picture after the cover: the window's next flush,
// polled every 0.2 ms with the JS thread asleep in between.
function startAndTime(slot) {
  const window = slot.xc.window;
  const before = window.frames;
  const start = nowMs();
  slot.player.call('_start');
  while (window.frames === before && nowMs() - start < 500) nap(0.2);
  return nowMs() - start;
}

// Frames the player dropped, from its drop ratio and the pictures it drew
// (the window's flushes since the player came).
function dropped(slot) {
  const ratio = Number(slot.player.call('_getPropertyFloat', 10007, 0));
  const shown = slot.xc.window.frames - slot.player.framesBefore;
  return ratio > 0 && ratio < 1 ? Math.round((ratio * shown) / (1 - ratio)) : 0;
}

function release(slot) {
  slot.player.call('_release');
  slot.player = null;
}

// Plays the slot's prepared player for `seconds`; CPU and media time.
async function play(slot, seconds) {
  const cpu = process.cpuUsage();
  const startPos = Number(slot.player.call('_getCurrentPosition'));
  slot.player.call('_start');
  await sleep(seconds * 1000);
  const mediaS = (Number(slot.player.call('_getCurrentPosition')) - startPos) / 1000;
  return { cpuMs: cpuMs(cpu), mediaS, dropped: dropped(slot) };
}

const keepAlive = setInterval(() => {}, 1000);

const tasks = {
  async feed(swipes) {
    fs.writeFileSync('/proc/self/clear_refs', '5');
    const rssBeforeKb = statusKb('VmRSS');
    const slots = Array.from({ length: FEED_PLAYERS }, (_, i) => makeSlot(i));
    let next = 0;
    // The first clip and the five after it are prepared; the two slots
    // behind hold paused players once the feed runs.
    await Promise.all(slots.slice(0, 6).map((slot) => prepare(slot, CLIP_OFFSET_MS * next++)));
    // The feed shows once its first clips are ready.
    await sleep(1500);
    const startsMs = [];
    let droppedFrames = 0;
    let mediaS = 0;
    const cpu = process.cpuUsage();
    for (let swipe = 0; swipe <= Number(swipes); swipe++) {
      const current = slots[swipe % FEED_PLAYERS];
      if (swipe > 0) {
        const previous = slots[(swipe - 1) % FEED_PLAYERS];
        previous.player.call('_pause');
        droppedFrames += dropped(previous);
        mediaS += SWIPE_MS / 1000;
      }
      startsMs.push(startAndTime(current));
      // Three back from the new current: released, and its slot takes the
      // clip five ahead of it.
      const back = slots[(swipe + FEED_PLAYERS - 3) % FEED_PLAYERS];
      if (back.player) release(back);
      const ahead = slots[(swipe + 5) % FEED_PLAYERS];
      if (!ahead.player) prepare(ahead, (CLIP_OFFSET_MS * next++) % 54000);
      await sleep(SWIPE_MS);
    }
    const last = slots[Number(swipes) % FEED_PLAYERS];
    droppedFrames += dropped(last);
    mediaS += SWIPE_MS / 1000;
    const used = cpuMs(cpu);
    const peakKb = statusKb('VmHWM');
    for (const slot of slots) if (slot.player) release(slot);
    return { startsMs, dropped: droppedFrames, cpuMs: used, mediaS, peakKb, rssBeforeKb };
  },

  async alone(seconds) {
    const slot = makeSlot(0);
    await prepare(slot, 0);
    const startMs = startAndTime(slot);
    const cpu = process.cpuUsage();
    await sleep(Number(seconds) * 1000);
    const result = { startMs, cpuMs: cpuMs(cpu), mediaS: Number(slot.player.call('_getCurrentPosition')) / 1000, dropped: dropped(slot) };
    release(slot);
    return result;
  },

  // RSS each prepared player adds with its window, then the CPU they use at
  // rest over 10 s, then what one of them adds by playing. The first player
  // loads what a process loads once (FFmpeg's libraries and the codecs' code
  // and tables, some megabytes of pages): what the others add is a player's.
  async prepared(players) {
    const n = Number(players);
    const rssBeforeKb = statusKb('VmRSS');
    const slots = Array.from({ length: n }, (_, i) => makeSlot(i));
    await prepare(slots[0], 0);
    await sleep(1500);
    const firstKb = statusKb('VmRSS');
    await Promise.all(slots.slice(1).map((slot, i) => prepare(slot, CLIP_OFFSET_MS * (i + 1))));
    // The read threads stop at min-buffer-ms; the decoders once their queues are full.
    await sleep(1500);
    const preparedKb = statusKb('VmRSS');
    const cpu = process.cpuUsage();
    await sleep(10000);
    const restCpuMs = cpuMs(cpu);
    const played = await play(slots[0], 5);
    const playingKb = statusKb('VmRSS');
    for (const slot of slots) release(slot);
    return {
      perPreparedKb: (preparedKb - firstKb) / (n - 1),
      firstKb: firstKb - rssBeforeKb,
      restCpuMs,
      playingAddsKb: playingKb - preparedKb,
      played,
    };
  },

  async besides(seconds) {
    const slots = Array.from({ length: FEED_PLAYERS }, (_, i) => makeSlot(i));
    await Promise.all(slots.map((slot, i) => prepare(slot, CLIP_OFFSET_MS * i)));
    await sleep(1500);
    const played = await play(slots[0], Number(seconds));
    for (const slot of slots) release(slot);
    return played;
  },
};

if (!tasks[task]) throw new Error(`unknown task ${task}`);
const watchdog = setTimeout(() => {
  console.error(`feed_task ${task}: no result after 300 s`);
  process.exit(1);
}, 300000);
tasks[task](count).then((result) => {
  clearTimeout(watchdog);
  clearInterval(keepAlive);
  console.log(JSON.stringify(result));
}, (error) => {
  console.error(error);
  process.exit(1);
});
