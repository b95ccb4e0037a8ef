'use strict';
// One measurement on the real engine, driven the way an application drives it:
// the video module loaded for an XComponent with a surface, the player made
// with "_native_init"/"_native_setup", arguments as text, messages through the
// listener. Prints one JSON line; figures.js runs it in fresh processes, so
// that first loads are really first and peak RSS belongs to one playback.
//
//   node player_task.js untimed    CLIP WxH THREADS   (THREADS: default or a count)
//   node player_task.js realtime   CLIP WxH SECONDS av|video
//   node player_task.js firstframe CLIP WxH LOADS
//   node player_task.js seek       CLIP WxH accurate|key ROUNDS
const fs = require('node:fs');
const path = require('node:path');
const host = require('../../platform/host');
// The codes a listener receives, from the list the modules are built from.
const { Message, Info } = require('../../js/lib/message_codes.json');

const VIDEO_MODULE = path.join(host.libDir, 'libzorbplayer_napi.so');
// The positions avfloor seeks to, in its order.
const SEEK_POSITIONS_MS = [7300, 31700, 52900, 18100, 44500];

const [task, clip, size, ...rest] = process.argv.slice(2);
if (!task || !clip || !/^\d+x\d+$/.test(size || '')) {
  throw new Error('usage: player_task.js untimed|realtime|firstframe|seek CLIP WxH ...');
}
const [width, height] = size.split('x').map(Number);

const nowMs = () => Number(process.hrtime.bigint()) / 1e6;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function statusKb(field) {
  const match = fs.readFileSync('/proc/self/status', 'utf8').match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
  return match ? Number(match[1]) : NaN;
}

let playerCount = 0;

// A video player on a fresh XComponent of the clip's size, so that the
// engine converts to RGBA without scaling, as the ffmpeg baselines do.
function openVideo() {
  const id = `bench-${++playerCount}`;
  const xc = host.xcomponent(id, { width, height });
  const api = xc.load(VIDEO_MODULE);
  xc.createSurface();
  api._native_init(id);
  api._native_setup(id);
  const waiters = [];
  api._setMessageListener(id, (what, arg1, arg2) => {
    const at = nowMs();
    for (const waiter of [...waiters]) {
      if (what === Message.ERROR || waiter.match(what, arg1, arg2)) {
        waiters.splice(waiters.indexOf(waiter), 1);
        if (what === Message.ERROR) waiter.reject(new Error(`player ${id}: error ${arg1} ${arg2}`));
        else waiter.resolve(at);
      }
    }
  });
  // The listener's hand-over does not hold the event loop open.
  const keepAlive = setInterval(() => {}, 1000);
  return {
    id,
    xc,
    call: (name, ...args) => api[name](id, ...args.map(String)),
    // Resolves with the arrival time of the first matching message after now.
    next: (match) => new Promise((resolve, reject) => waiters.push({ match, resolve, reject })),
    release() {
      api._release(id);
      clearInterval(keepAlive);
    },
  };
}

const isCompleted = (what) => what === Message.COMPLETED;
const isRenderingStart = (what, arg1) => what === Message.INFO && arg1 === Info.VIDEO_RENDERING_START;
const isSeekComplete = (what) => what === Message.SEEK_COMPLETE;
const isAccurateSeekComplete = (what, arg1) => what === Message.INFO && arg1 === Info.ACCURATE_SEEK_COMPLETE;

const tasks = {
  // Wall and CPU time from "_setDataSource" to the completed message, every
  // frame presented as soon as it is decoded. Audio is off, as in the ffmpeg
  // command this is compared with.
  async untimed(threads) {
    const player = openVideo();
    player.call('_setOption', 4, 'untimed', 1);
    player.call('_setOption', 4, 'an', 1);
    if (threads !== 'default') player.call('_setOption', 2, 'threads', threads);
    const completed = player.next(isCompleted);
    const cpu = process.cpuUsage();
    const start = nowMs();
    player.call('_setDataSource', clip);
    player.call('_prepareAsync');
    const end = await completed;
    const used = process.cpuUsage(cpu);
    const frames = player.xc.window.frames;
    player.release();
    return { wallMs: end - start, cpuMs: (used.user + used.system) / 1000, frames };
  },

  // Real-time playback for SECONDS of media, with audio ("av") or without
  // ("video"): CPU seconds of the whole process, and its peak RSS over the
  // RSS it had before the player. The peak is the kernel's (VmHWM, reset to
  // the current RSS first, as ffmpeg's ru_maxrss is its own peak), and the
  // JS thread sleeps meanwhile: reading /proc from JS every 20 ms paged in
  // about 5 MiB of Node's own code over 20 s, which is not the player's.
  async realtime(seconds, tracks) {
    fs.writeFileSync('/proc/self/clear_refs', '5');
    const rssBeforeKb = statusKb('VmRSS');
    const player = openVideo();
    if (tracks === 'video') player.call('_setOption', 4, 'an', 1);
    const prepared = player.next((what) => what === Message.PREPARED);
    const cpu = process.cpuUsage();
    player.call('_setDataSource', clip);
    player.call('_prepareAsync');
    await prepared;
    const targetMs = seconds * 1000;
    let positionMs = 0;
    while (positionMs < targetMs) {
      await sleep(Math.max(20, targetMs - positionMs));
      positionMs = player.call('_getCurrentPosition');
    }
    const used = process.cpuUsage(cpu);
    const peakKb = statusKb('VmHWM');
    const dropped = player.call('_getPropertyFloat', 10007, 0);
    const frames = player.xc.window.frames;
    player.release();
    return { cpuS: (used.user + used.system) / 1e6, mediaS: positionMs / 1000, rssBeforeKb, peakKb, frames, dropped };
  },

  // "_setDataSource" to the first frame drawn, LOADS times in this process,
  // each on a new player and XComponent, as an app opening one video after
  // another.
  async firstframe(loads) {
    const loadsMs = [];
    // Where the time goes: to prepared, to the first decoded video frame.
    const preparedMs = [];
    const decodedMs = [];
    for (let i = 0; i < Number(loads); i++) {
      const player = openVideo();
      const prepared = player.next((what) => what === Message.PREPARED);
      const decoded = player.next((what, arg1) => what === Message.INFO && arg1 === Info.VIDEO_DECODED_START);
      const drawn = player.next(isRenderingStart);
      const start = nowMs();
      player.call('_setDataSource', clip);
      player.call('_prepareAsync');
      loadsMs.push((await drawn) - start);
      preparedMs.push((await prepared) - start);
      decodedMs.push((await decoded) - start);
      player.release();
      await sleep(200);
    }
    return { loadsMs, preparedMs, decodedMs };
  },

  // "_seekTo" to the message that ends the seek, on a paused player (the
  // baseline decodes nothing between seeks either), at avfloor's positions.
  async seek(mode, rounds) {
    const accurate = mode === 'accurate';
    const player = openVideo();
    if (accurate) player.call('_setOption', 4, 'enable-accurate-seek', 1);
    const drawn = player.next(isRenderingStart);
    player.call('_setDataSource', clip);
    player.call('_prepareAsync');
    await drawn;
    player.call('_pause');
    await sleep(300);
    const seeksMs = [];
    for (let round = 0; round < Number(rounds); round++) {
      for (const position of SEEK_POSITIONS_MS) {
        const done = player.next(accurate ? isAccurateSeekComplete : isSeekComplete);
        const start = nowMs();
        player.call('_seekTo', position);
        seeksMs.push((await done) - start);
        // Let the queues refill before the next seek, as after a user's seek.
        await sleep(300);
      }
    }
    player.release();
    return { seeksMs };
  },
};

if (!tasks[task]) throw new Error(`unknown task ${task}`);
const watchdog = setTimeout(() => {
  console.error(`player_task ${task}: no result after 300 s`);
  process.exit(1);
}, 300000);
tasks[task](...rest).then((result) => {
  clearTimeout(watchdog);
  console.log(JSON.stringify(result));
}, (error) => {
  console.error(error);
  process.exit(1);
});
