'use strict';
// The engine's figures against their baselines. Every sample of ours runs in
// a fresh Node process (player_task.js); every baseline sample is a real
// ffmpeg or avfloor run, started right after ours, so that both see the same
// load on a machine shared with other work. Each figure is the median of the
// runs, ours divided by the baseline's.
//
//   node figures.js MEDIA_DIR TOOLS_DIR RUNS [untimed] [realtime] [startup]
//
// TOOLS_DIR holds avfloor and rusage_run (built by bench/run.sh).
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const [mediaDir, toolsDir, runsText, ...selected] = process.argv.slice(2);
if (!mediaDir || !toolsDir) throw new Error('usage: figures.js MEDIA_DIR TOOLS_DIR RUNS [untimed] [realtime] [startup]');
const runs = Math.max(1, Number(runsText) || 3);
const wanted = (name) => selected.length === 0 || selected.includes(name);

const CLIPS = {
  '720p': { file: path.join(mediaDir, '720p.mp4'), size: '1280x720' },
  '1080p': { file: path.join(mediaDir, '1080p.mp4'), size: '1920x1080' },
};
const TASK = path.join(__dirname, 'player_task.js');
const RUSAGE = path.join(toolsDir, 'rusage_run');
const AVFLOOR = path.join(toolsDir, 'avfloor');
const THREAD_FLOOR = path.join(toolsDir, 'thread_floor');
// avfloor's own runs per invocation (plus its cold one).
const AVFLOOR_RUNS = 5;
// Loads per process for the first-frame figure: the first is cold, the
// third and later are steady.
const LOADS = 6;
const SEEK_ROUNDS = 2;
const REALTIME_SECONDS = 20;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function run(command, args, env = process.env) {
  const result = spawnSync(command, args, { encoding: 'utf8', env, maxBuffer: 16 << 20 });
  if (result.status !== 0) {
    throw new Error(`${command} ${args.join(' ')} exited with ${result.status}:\n${result.stderr}`);
  }
  return result;
}

function ours(task, clip, ...args) {
  const { stdout } = run(process.execPath, [TASK, task, clip.file, clip.size, ...args.map(String)]);
  return JSON.parse(stdout.trim().split('\n').at(-1));
}

// An ffmpeg command run under rusage_run: wall, CPU seconds, peak RSS.
function ffmpeg(args) {
  const { stderr } = run(RUSAGE, ['ffmpeg', '-nostdin', '-hide_banner', '-loglevel', 'error', ...args]);
  const line = stderr.trim().split('\n').filter((l) => l.startsWith('rusage ')).at(-1);
  const [wallS, userS, sysS, maxRssKb] = line.split(' ').slice(1).map(Number);
  return { wallS, cpuS: userS + sysS, maxRssKb };
}

// avfloor's medians by name: ttff, cold, keySeek, exactSeek.
function avfloor(clip, threads) {
  const { stdout } = run(AVFLOOR, [clip.file, String(threads), String(AVFLOOR_RUNS)]);
  const value = (name) => {
    const line = stdout.split('\n').find((l) => l.startsWith(name));
    if (!line) throw new Error(`avfloor printed no "${name}":\n${stdout}`);
    return Number(line.split('|')[1].replace('median', ''));
  };
  return {
    ttff: value('TTFF open->first RGBA frame ms'),
    metadata: value('open+find_stream_info (metadata) ms'),
    decodePart: value('  first frame: decode part ms'),
    rgbaPart: value('  first frame: sws init+RGBA part ms'),
    cold: value('(cold first run in process) TTFF ms'),
    keySeek: value('seek keyframe -> RGBA ms'),
    exactSeek: value('seek exact, skip non-ref before target -> RGBA ms'),
  };
}

const fmt = (v) => (Math.abs(v) >= 100 ? v.toFixed(0) : Math.abs(v) >= 10 ? v.toFixed(1) : v.toFixed(2));
const list = (values) => values.map(fmt).join(' ');

// One line per figure, as the module benchmarks print theirs, then the
// samples the medians came from.
function figure(name, oursValues, baseValues, unit, target, note = '') {
  const a = median(oursValues);
  const b = median(baseValues);
  console.log(`${name}: ${fmt(a)} ${unit} / ${fmt(b)} ${unit} = ${(a / b).toFixed(2)} (target ${target})${note}`);
  console.log(`    ours [${list(oursValues)}]  baseline [${list(baseValues)}]`);
}

function progress(text) {
  process.stderr.write(`  .. ${text}\n`);
}

if (wanted('untimed')) {
  for (const [label, clip] of Object.entries(CLIPS)) {
    const base = { 1: [], default: [] };
    const mine = { 1: [], default: [] };
    // On a loaded machine wall time also measures how the scheduler shares
    // the cores (our threads against ffmpeg's); CPU time shows the work.
    const cpu = { ours: [], base: [] };
    for (let r = 0; r < runs; r++) {
      progress(`untimed ${label}, run ${r + 1}/${runs}`);
      for (const threads of ['1', 'default']) {
        const played = ours('untimed', clip, threads);
        mine[threads].push(played.wallMs / 1000);
        const flags = threads === 'default' ? [] : ['-threads', threads];
        const decoded = ffmpeg([...flags, '-i', clip.file, '-an', '-vf', 'format=rgba', '-f', 'null', '-']);
        base[threads].push(decoded.wallS);
        if (threads === '1') {
          cpu.ours.push(played.cpuMs / 1000);
          cpu.base.push(decoded.cpuS);
        }
      }
    }
    figure(`untimed playback ${label}, 1 decoder thread, wall time vs ffmpeg -threads 1`, mine[1], base[1], 's', '<= 1.05');
    figure(`untimed playback ${label}, default threads, wall time vs ffmpeg default`, mine.default, base.default, 's',
      '<= 1.05');
    figure(`  (information) untimed ${label}, 1 decoder thread, CPU time vs ffmpeg -threads 1`, cpu.ours, cpu.base,
      'CPU s', 'none');
  }
}

if (wanted('realtime')) {
  const clip = CLIPS['1080p'];
  // The CPU figure compares like with like: the ffmpeg command decodes no
  // audio, so neither does the player; with audio both sides are compared
  // for information, and for the peak RSS.
  const cpu = { ours: [], base: [] };
  const rss = { ours: [], base: [] };
  const re = { ours: [], base: [] };
  for (let r = 0; r < runs; r++) {
    progress(`real-time 1080p, run ${r + 1}/${runs}`);
    const video = ours('realtime', clip, REALTIME_SECONDS, 'video');
    cpu.ours.push(video.cpuS / video.mediaS);
    const played = ours('realtime', clip, REALTIME_SECONDS, 'av');
    re.ours.push(played.cpuS / played.mediaS);
    rss.ours.push((played.peakKb - played.rssBeforeKb) / 1024);
    const decoded = ffmpeg(['-i', clip.file, '-t', String(REALTIME_SECONDS), '-an', '-vf', 'format=rgba', '-f', 'null', '-']);
    cpu.base.push(decoded.cpuS / REALTIME_SECONDS);
    const paced = ffmpeg(['-re', '-i', clip.file, '-t', String(REALTIME_SECONDS), '-vf', 'format=rgba', '-f', 'null', '-']);
    rss.base.push(paced.maxRssKb / 1024);
    re.base.push(paced.cpuS / REALTIME_SECONDS);
  }
  figure(`CPU s per media s, ${REALTIME_SECONDS} s of real-time 1080p playback without audio vs ffmpeg -an on the ` +
    `same ${REALTIME_SECONDS} s`, cpu.ours, cpu.base, 'CPU s/s', '<= 1.15');
  figure('  (information) with audio vs ffmpeg -re with audio', re.ours, re.base, 'CPU s/s', 'none');
  figure('peak RSS playing 1080p, over the RSS before the player vs ffmpeg -re peak RSS', rss.ours, rss.base, 'MiB',
    '<= 1.0');
}

if (wanted('startup')) {
  const clip = CLIPS['1080p'];
  const cold = { ours: [], base: [] };
  const steady = { ours: [], base: [] };
  const key = { ours: [], base: [] };
  const exact = { ours: [], base: [] };
  const steadyParts = { prepared: [], decoded: [] };
  const single = { steady: [], cold: [], key: [], exact: [] };
  const floorParts = { metadata: [], decodePart: [], rgbaPart: [] };
  const backToBack = [];
  for (let r = 0; r < runs; r++) {
    progress(`first frame and seeks 1080p, run ${r + 1}/${runs}`);
    const { loadsMs, preparedMs, decodedMs } = ours('firstframe', clip, LOADS);
    cold.ours.push(loadsMs[0]);
    steady.ours.push(...loadsMs.slice(2));
    steadyParts.prepared.push(...preparedMs.slice(2));
    steadyParts.decoded.push(...decodedMs.slice(2));
    // The engine opens its decoders with threads=auto, as avfloor's 0 does;
    // one thread, which frame threading's start-up delay makes faster to the
    // first frame, is shown beside it.
    const floor = avfloor(clip, 0);
    const floorOne = avfloor(clip, 1);
    single.steady.push(floorOne.ttff);
    single.cold.push(floorOne.cold);
    single.key.push(floorOne.keySeek);
    single.exact.push(floorOne.exactSeek);
    cold.base.push(floor.cold);
    steady.base.push(floor.ttff);
    for (const part of ['metadata', 'decodePart', 'rgbaPart']) floorParts[part].push(floor[part]);
    // avfloor's steps with nothing decoded between loads, as in ours.
    const { stdout } = run(THREAD_FLOOR, [clip.file, String(LOADS)]);
    backToBack.push(Number(stdout.match(/^steady (\S+)/m)[1]));
    key.base.push(floor.keySeek);
    exact.base.push(floor.exactSeek);
    key.ours.push(...ours('seek', clip, 'key', SEEK_ROUNDS).seeksMs);
    exact.ours.push(...ours('seek', clip, 'accurate', SEEK_ROUNDS).seeksMs);
  }
  figure('"_setDataSource" to rendering start 1080p, 3rd+ load vs avfloor steady', steady.ours, steady.base, 'ms',
    '<= 1.0');
  console.log(`  (information) 3rd+ load, ours: prepared at ${fmt(median(steadyParts.prepared))} ms, first frame ` +
    `decoded at ${fmt(median(steadyParts.decoded))} ms, drawn at ${fmt(median(steady.ours))} ms; avfloor: ` +
    `metadata ${fmt(median(floorParts.metadata))} ms, decoding ${fmt(median(floorParts.decodePart))} ms, ` +
    `RGBA ${fmt(median(floorParts.rgbaPart))} ms`);
  figure('  (information) the same against avfloor\'s steps run back to back, each load on a new thread',
    steady.ours, backToBack, 'ms', 'none');
  figure('"_setDataSource" to rendering start 1080p, first load vs avfloor cold', cold.ours, cold.base, 'ms', '<= 1.2');
  figure('"_seekTo" to accurate-seek complete 1080p vs avfloor exact seek skipping non-ref', exact.ours, exact.base,
    'ms', '<= 1.05');
  figure('"_seekTo" to seek complete 1080p vs avfloor key-frame seek', key.ours, key.base, 'ms', '<= 1.2');
  console.log(`  (information) avfloor with 1 decoder thread: steady ${fmt(median(single.steady))} ms, cold ` +
    `${fmt(median(single.cold))} ms, exact seek skipping non-ref ${fmt(median(single.exact))} ms, key-frame seek ` +
    `${fmt(median(single.key))} ms`);
}
