'use strict';
// The figures of the outputs: the A/V offset on a device, and the CPU a YUV
// window saves. Each sample runs in a fresh process; ours and the baseline
// alternate within each run, so that both see the same load.
//
//   node output_figures.js MEDIA_DIR TOOLS_DIR BIN_DIR RUNS [avsync] [yuv]
//
// TOOLS_DIR holds rusage_run, BIN_DIR window_cpu (both built by bench/run.sh).
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const [mediaDir, toolsDir, binDir, runsText, ...selected] = process.argv.slice(2);
if (!mediaDir || !toolsDir || !binDir) {
  throw new Error('usage: output_figures.js MEDIA_DIR TOOLS_DIR BIN_DIR RUNS [avsync] [yuv]');
}
const runs = Math.max(1, Number(runsText) || 3);
const wanted = (name) => selected.length === 0 || selected.includes(name);

const CLIP_1080P = path.join(mediaDir, '1080p.mp4');
const SYNC_CLIP = path.join(mediaDir, 'flash-beep.mkv');
const SECONDS = 20;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function run(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 16 << 20 });
  if (result.status !== 0) {
    throw new Error(`${command} ${args.join(' ')} exited with ${result.status}:\n${result.stderr}`);
  }
  return result;
}

const lastJson = (text) => JSON.parse(text.trim().split('\n').at(-1));
const fmt = (v) => (Math.abs(v) >= 100 ? v.toFixed(0) : Math.abs(v) >= 10 ? v.toFixed(1) : v.toFixed(2));
const list = (values) => values.map(fmt).join(' ');
const progress = (text) => process.stderr.write(`  .. ${text}\n`);

// CPU seconds per media second of ffmpeg decoding the first SECONDS of the
// clip's video and handing every frame on unconverted; with `paced`, read at
// the clip's own speed (-re), as a player plays.
function decodeFloor(paced = false) {
  const { stderr } = run(path.join(toolsDir, 'rusage_run'),
    ['ffmpeg', '-nostdin', '-hide_banner', '-loglevel', 'error', ...(paced ? ['-re'] : []), '-i', CLIP_1080P,
      '-t', String(SECONDS), '-an', '-f', 'null', '-']);
  const line = stderr.trim().split('\n').filter((l) => l.startsWith('rusage ')).at(-1);
  const [, userS, sysS] = line.split(' ').slice(1).map(Number);
  return (userS + sysS) / SECONDS;
}

function windowCpu(format) {
  const played = lastJson(run(path.join(binDir, 'window_cpu'), [CLIP_1080P, '1920x1080', SECONDS, format]).stdout);
  return { perS: played.cpuS / played.mediaS, dropRate: played.dropRate };
}

if (wanted('avsync')) {
  const offsets = [];
  const perRun = [];
  for (let r = 0; r < runs; r++) {
    progress(`A/V offset, run ${r + 1}/${runs}`);
    const result = lastJson(run(process.execPath, [path.join(__dirname, 'av_offset.js'), SYNC_CLIP]).stdout);
    offsets.push(...result.offsetsMs);
    perRun.push(result);
  }
  const mean = offsets.reduce((a, b) => a + b, 0) / offsets.length;
  const worst = offsets.reduce((a, b) => (Math.abs(b) > Math.abs(a) ? b : a), 0);
  console.log(`A/V offset, beep played minus flash presented (SDL disk driver): mean ${fmt(mean)} ms, ` +
    `median ${fmt(median(offsets))} ms, largest ${fmt(worst)} ms, over ${offsets.length} flashes (target within ±40 ms)`);
  for (const result of perRun) {
    console.log(`    [${list(result.offsetsMs)}]  ${result.flashes} flashes, ${result.beeps} beeps, device at ` +
      `${result.deviceFramesPerS} frames/s, ${result.flushesSeenLate} flushes seen late`);
  }
}

if (wanted('yuv')) {
  const samples = { i420: [], nv12: [], rgba: [], floor: [], paced: [] };
  const drops = { i420: [], nv12: [], rgba: [] };
  // Each sample of ours over the floor sample taken next to it: the load of
  // a shared machine moves both alike, and swings between samples by more
  // than the few per cent the target is about. The order alternates, so
  // that neither side always runs first.
  const pairs = { i420: [], nv12: [], rgba: [] };
  for (let r = 0; r < runs; r++) {
    progress(`CPU per media second by window format, run ${r + 1}/${runs}`);
    for (const format of ['i420', 'nv12', 'rgba']) {
      const floorFirst = r % 2 === 1;
      const before = floorFirst ? decodeFloor() : null;
      const played = windowCpu(format);
      const floorSample = floorFirst ? before : decodeFloor();
      samples[format].push(played.perS);
      drops[format].push(played.dropRate);
      samples.floor.push(floorSample);
      pairs[format].push(played.perS / floorSample);
    }
    samples.paced.push(decodeFloor(true));
  }
  const floor = median(samples.floor);
  for (const [format, target] of [['i420', '<= 1.05'], ['nv12', '<= 1.05'], ['rgba', 'none']]) {
    const ours = median(samples[format]);
    console.log(`CPU s per media s, ${SECONDS} s of real-time 1080p into a ${format} window without audio vs ffmpeg ` +
      `-an -f null (decode floor): ${fmt(ours)} / ${fmt(floor)} = ${(ours / floor).toFixed(2)} (target ${target})`);
    console.log(`    ours [${list(samples[format])}]  drop rate [${list(drops[format])}]`);
    console.log(`    paired with the floor sample next to each: median ${median(pairs[format]).toFixed(2)} ` +
      `[${pairs[format].map((v) => v.toFixed(2)).join(' ')}]`);
  }
  console.log(`    decode floor [${list(samples.floor)}]`);
  const paced = median(samples.paced);
  console.log(`  (information) the floor read in real time (ffmpeg -re): ${fmt(paced)} = ${(paced / floor).toFixed(2)} ` +
    `x the floor  [${list(samples.paced)}]`);
}
