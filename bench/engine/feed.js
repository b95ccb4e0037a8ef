'use strict';
// The feed figures: players prepared ahead of a swipe, what they cost at
// rest, and a feed of eight players swiped every 2 s. Each task runs in a
// fresh process (feed_task.js); ZORB_BENCH_RUNS runs per figure.
//
//   node bench/engine/feed.js MEDIA_DIR TOOLS_DIR
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { percentile, report } = require('../modules/common');

const [mediaDir, toolsDir] = process.argv.slice(2);
if (!mediaDir || !toolsDir) throw new Error('usage: feed.js MEDIA_DIR TOOLS_DIR');
const runs = Number(process.env.ZORB_BENCH_RUNS || 3);
// The bench clips' frame interval (scripts/make-bench-media.sh: 30 fps).
const FRAME_MS = 1000 / 30;
const CLIPS = { '720p': { file: '720p.mp4', size: '1280x720' }, '1080p': { file: '1080p.mp4', size: '1920x1080' } };

function task(name, clip, arg, ...more) {
  const out = execFileSync(process.execPath, [path.join(__dirname, 'feed_task.js'), name, path.join(mediaDir, clip.file), clip.size, String(arg), ...more], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  return JSON.parse(out.trim().split('\n').at(-1));
}

// threads: as the engine's decoder is opened ('1' while a player waits to be started, 'auto' playing).
function pictureFloor(clip, threads) {
  return JSON.parse(execFileSync(path.join(toolsDir, 'picture_floor'), [path.join(mediaDir, clip.file), threads],
    { encoding: 'utf8' }));
}

const median = (values) => percentile(values, 50);
const mib = (kb) => kb / 1024;
const list = (values, digits = 1) => `[${values.map((v) => v.toFixed(digits)).join(', ')}]`;

// Memory: what a prepared player adds against what it must hold. A prepared
// player decodes on one thread until started, so it must hold what one
// decoder thread holds; what frame threads would hold is printed beside it.
for (const name of ['720p', '1080p']) {
  const clip = CLIPS[name];
  const floor = pictureFloor(clip, '1');
  const threadedFloor = pictureFloor(clip, 'auto');
  const [w, h] = clip.size.split('x').map(Number);
  // The stand-in window keeps the picture shown and the one before it.
  const windowBytes = 2 * w * h * 4;
  const needsMiB = (floor.bytes + windowBytes) / 1048576;
  const samples = [];
  for (let run = 0; run < runs; run++) samples.push(task('prepared', clip, 5));
  const perPrepared = median(samples.map((s) => mib(s.perPreparedKb)));
  report(`${name} prepared player, RSS added with its window (4 prepared after a first)`, perPrepared, needsMiB, 'MiB',
    name === '720p' ? '<= 1.5' : 'none');
  console.log(`    ours ${list(samples.map((s) => mib(s.perPreparedKb)))} MiB; needs: ${floor.pictures} pictures ` +
    `(${(floor.bytes / 1048576).toFixed(1)} MiB, ${floor.threads} decoder thread) + 2 window buffers ` +
    `(${(windowBytes / 1048576).toFixed(1)} MiB)`);
  console.log(`    (information) with the ${threadedFloor.threads} frame threads a playing player decodes on, the ` +
    `decoder would hold ${threadedFloor.pictures} pictures (${(threadedFloor.bytes / 1048576).toFixed(1)} MiB): ` +
    `ratio ${(perPrepared / ((threadedFloor.bytes + windowBytes) / 1048576)).toFixed(2)} against that`);
  console.log(`    (information) the first player with its window, and what the process loads once: ` +
    `${list(samples.map((s) => mib(s.firstKb)))} MiB`);
  console.log(`    (information) one of them playing adds ${list(samples.map((s) => mib(s.playingAddsKb)))} MiB; ` +
    `5 prepared players at rest used ${list(samples.map((s) => s.restCpuMs), 0)} ms CPU in 10 s`);
}

// CPU at rest, and drops beside prepared players.
{
  const clip = CLIPS['720p'];
  const rest = [];
  for (let run = 0; run < runs; run++) rest.push(task('prepared', clip, 8).restCpuMs);
  console.log(`8 prepared 720p players at rest: ${median(rest).toFixed(0)} ms CPU in 10 s ${list(rest, 0)} (target: none used)`);
}
{
  const clip = CLIPS['1080p'];
  const besides = [];
  const alone = [];
  for (let run = 0; run < runs; run++) {
    besides.push(task('besides', clip, 20).dropped);
    alone.push(task('alone', clip, 20).dropped);
  }
  console.log(`1080p frames dropped in 20 s beside 7 prepared players: ${median(besides)} ${list(besides, 0)} / ` +
    `alone ${median(alone)} ${list(alone, 0)} (target: no more than alone)`);
}

// The feed.
{
  const clip = CLIPS['720p'];
  const feeds = [];
  const alone = [];
  for (let run = 0; run < runs; run++) {
    feeds.push(task('feed', clip, 20));
    alone.push(task('alone', clip, 20));
  }
  // With a cover on screen, the started playback's first picture is the
  // cover: the clocks start at its time (the sound before it is not
  // played), and the next picture is due one frame interval after them. The
  // start latency is the wait for the next picture less that interval: when
  // the cover's time began on the started clock, plus any lateness of the
  // next picture; never negative unless a picture came before its time.
  const latency = (ms) => ms - FRAME_MS;
  const starts = feeds.flatMap((f) => f.startsMs);
  const aloneStarts = alone.map((a) => a.startMs);
  report('feed: start latency from the cover, p50', percentile(starts.map(latency), 50), median(aloneStarts.map(latency)),
    'ms', 'none');
  report('feed: start latency from the cover, p99', percentile(starts.map(latency), 99), 16.7, 'ms', '<= 1.0 (16.7 ms)');
  console.log(`    ${starts.length} starts; one player alone: ${list(aloneStarts.map(latency))} ms; the next picture ` +
    `itself came after p50 ${percentile(starts, 50).toFixed(2)} ms, p99 ${percentile(starts, 99).toFixed(2)} ms ` +
    `(min ${Math.min(...starts).toFixed(2)} ms)`);
  const silent = task('feed', clip, 20, 'an').startsMs;
  console.log(`    (information) the same without audio, one run: start latency p50 ` +
    `${percentile(silent.map(latency), 50).toFixed(2)} ms, p99 ${percentile(silent.map(latency), 99).toFixed(2)} ms`);
  console.log(`feed: frames dropped by the playing player over ${feeds[0].mediaS} s: ${list(feeds.map((f) => f.dropped), 0)}` +
    ` (alone over 20 s: ${list(alone.map((a) => a.dropped), 0)})`);
  const feedCpu = median(feeds.map((f) => f.cpuMs / f.mediaS));
  const aloneCpu = median(alone.map((a) => a.cpuMs / a.mediaS));
  report('feed: CPU per media second', feedCpu, aloneCpu, 'ms', 'none');
  console.log(`    feed ${list(feeds.map((f) => f.cpuMs / f.mediaS), 0)} alone ${list(alone.map((a) => a.cpuMs / a.mediaS), 0)}`);
  const peaks = feeds.map((f) => mib(f.peakKb - f.rssBeforeKb));
  console.log(`feed: peak RSS over the process before it: ${median(peaks).toFixed(1)} MiB ${list(peaks)}`);
}
