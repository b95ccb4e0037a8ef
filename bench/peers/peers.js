'use strict';
// zorbplay, mpv and ffplay playing the same clips in windows of one X
// server, in alternating order, each run reaped for its CPU time and peak
// memory. The first picture is found by watching the server's frame buffer;
// dropped frames and how far the picture got from the sound come from each
// player's own status line, read through a pseudo-terminal.
//
//   node bench/peers/peers.js CLIP_DIR RUSAGE_RUN ROUNDS [loaded]
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');

const [clipDir, rusageRun, roundsText, variant] = process.argv.slice(2);
const rounds = Number(roundsText) || 2;
const loaded = variant === 'loaded';
const repoDir = path.resolve(__dirname, '..', '..');
const SCREEN = { width: 1920, height: 1080 };

const CLIPS = [
  { file: '1080p30.mp4', video: true },
  { file: '1080p60.mp4', video: true },
  { file: '4k30.mp4', video: true },
  { file: '720p-vp9.webm', video: true },
  { file: '60s.flac', video: false },
  { file: '60s.mp3', video: false },
];

// Each player's command for a clip, and how to read its status line: the
// last frame-drop count and every A/V difference it printed.
const PLAYERS = {
  zorbplay: {
    command: (clip) => [process.execPath, path.join(repoDir, 'js', 'bin', 'zorbplay.js'), clip],
    env: { SDL_AUDIODRIVER: 'dummy' },
    dropped: /dropped (\d+)/g,
    avsync: /A-V ([+-]\d+\.\d+)/g,
  },
  mpv: {
    command: (clip) => ['mpv', '--no-config', '--vo=x11', '--ao=null', '--force-window=no',
      '--term-status-msg=A-V: ${avsync} Dropped: ${frame-drop-count} ${decoder-frame-drop-count}', clip],
    env: {},
    dropped: /Dropped: (\d+) (\d+)/g,
    avsync: /A-V:\s*(-?\d+\.\d+)/g,
  },
  ffplay: {
    command: (clip, video) => ['ffplay', '-autoexit', '-hide_banner', ...(video ? [] : ['-nodisp']), clip],
    env: { SDL_AUDIODRIVER: 'dummy', SDL_RENDER_DRIVER: 'software' },
    dropped: /fd=\s*(\d+)/g,
    avsync: /A-V:\s*(-?\d+\.\d+)/g,
  },
};

function startXvfb(fbdir) {
  return new Promise((resolve, reject) => {
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`,
      '-fbdir', fbdir, '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve({ server, display: `:${text.trim()}` });
    });
    server.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
}

// The share of the screen that is not black, from the XWD image Xvfb keeps
// in its frame buffer file (32 bits a pixel), sampled on a grid.
function litShare(fbFile) {
  const data = fs.readFileSync(fbFile);
  const headerSize = data.readUInt32BE(0);
  const width = data.readUInt32BE(16);
  const height = data.readUInt32BE(20);
  const bytesPerLine = data.readUInt32BE(48);
  const colors = data.readUInt32BE(76);
  const pixels = headerSize + colors * 12;
  let lit = 0;
  let samples = 0;
  for (let y = 0; y < height; y += 17) {
    for (let x = 0; x < width; x += 17) {
      const at = pixels + y * bytesPerLine + x * 4;
      samples++;
      if (data[at] > 40 || data[at + 1] > 40 || data[at + 2] > 40) lit++;
    }
  }
  return lit / samples;
}

async function runOnce(name, clip, display, fbFile) {
  const player = PLAYERS[name];
  const command = player.command(path.join(clipDir, clip.file), clip.video);
  const quoted = command.map((word) => `'${word.replace(/'/g, "'\\''")}'`).join(' ');
  const started = process.hrtime.bigint();
  const child = spawn(rusageRun, ['script', '-qefc', quoted, '/dev/null'], {
    env: { ...process.env, ...player.env, DISPLAY: display, TERM: 'xterm', COLUMNS: '200' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  let firstPictureMs = null;
  const watch = clip.video && setInterval(() => {
    if (firstPictureMs === null && litShare(fbFile) > 0.05) {
      firstPictureMs = Number(process.hrtime.bigint() - started) / 1e6;
    }
  }, 5);
  await new Promise((resolve) => child.on('exit', resolve));
  if (watch) clearInterval(watch);
  const usage = output.match(/rusage (\S+) (\S+) (\S+) (\S+) (\S+)\s*$/);
  if (!usage) throw new Error(`${name} ${clip.file}: no figures\n${output.slice(-2000)}`);
  const [wall, user, sys, maxrssKb, status] = usage.slice(1).map(Number);
  const drops = [...output.matchAll(player.dropped)].at(-1);
  const avsync = [...output.matchAll(player.avsync)].map((m) => Math.abs(Number(m[1])));
  return {
    wall, cpu: user + sys, rssMiB: maxrssKb / 1024, status, firstPictureMs,
    dropped: drops ? drops.slice(1).reduce((sum, n) => sum + Number(n), 0) : null,
    behindMs: avsync.length ? Math.max(...avsync) * 1000 : null,
  };
}

function clipSeconds(file) {
  const probe = require('node:child_process').execFileSync('ffprobe', ['-v', 'error', '-show_entries',
    'format=duration', '-of', 'csv=p=0', file], { encoding: 'utf8' });
  return Number(probe.trim());
}

// Two cores kept busy by a process of the bench's own, the same every time.
function startLoad() {
  const workers = [];
  for (let i = 0; i < os.cpus().length; i++) {
    workers.push(spawn(process.execPath, ['-e', 'for(;;){}'], { stdio: 'ignore' }));
  }
  return () => workers.forEach((w) => w.kill());
}

function median(values) {
  const sorted = values.filter((v) => v !== null).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : null;
}

function spread(values) {
  const kept = values.filter((v) => v !== null);
  return kept.length ? `${Math.min(...kept).toFixed(3)}..${Math.max(...kept).toFixed(3)}` : '-';
}

function figure(value, digits) {
  return value === null ? '-' : value.toFixed(digits);
}

async function main() {
  const fbdir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorb-peers-'));
  const { server, display } = await startXvfb(fbdir);
  const fbFile = path.join(fbdir, 'Xvfb_screen0');
  const stopLoad = loaded ? startLoad() : () => {};
  const names = Object.keys(PLAYERS);
  const empty = await new Promise((resolve) => {
    const child = spawn(rusageRun, [process.execPath, '-e', ''], { stdio: ['ignore', 'ignore', 'pipe'] });
    let text = '';
    child.stderr.on('data', (chunk) => { text += chunk; });
    child.on('exit', () => resolve(Number(text.match(/rusage \S+ \S+ \S+ (\S+)/)[1]) / 1024));
  });
  console.log(`an empty Node process: peak ${empty.toFixed(0)} MiB`);
  const clips = loaded ? CLIPS.filter((c) => c.file === '4k30.mp4') : CLIPS;
  try {
    for (const clip of clips) {
      const seconds = clipSeconds(path.join(clipDir, clip.file));
      const runs = Object.fromEntries(names.map((n) => [n, []]));
      for (let round = 0; round < rounds; round++) {
        const order = names.map((_, i) => names[(i + round) % names.length]);
        for (const name of order) runs[name].push(await runOnce(name, clip, display, fbFile));
      }
      console.log(`${clip.file} (${seconds.toFixed(1)} s${loaded ? ', loaded' : ''}):`);
      const rows = names.map((name) => {
        const r = runs[name];
        return {
          name,
          cpu: median(r.map((x) => x.cpu / seconds)),
          rss: median(r.map((x) => x.rssMiB)),
          first: median(r.map((x) => x.firstPictureMs)),
          dropped: median(r.map((x) => x.dropped)),
          behind: median(r.map((x) => x.behindMs)),
          overrun: median(r.map((x) => x.wall / seconds)),
          spread: spread(r.map((x) => x.cpu / seconds)),
          failed: r.filter((x) => x.status !== 0).length,
        };
      });
      const best = (key) => Math.min(...rows.filter((r) => r.name !== 'zorbplay' && r[key] !== null).map((r) => r[key]));
      for (const row of rows) {
        const ratio = (key) => (row.name === 'zorbplay' && row[key] !== null ? ` (${(row[key] / best(key)).toFixed(2)}x)` : '');
        console.log(`  ${row.name.padEnd(9)} cpu/media-s ${figure(row.cpu, 3)}${ratio('cpu')} [${row.spread}]` +
          `  peak ${figure(row.rss, 0)} MiB${ratio('rss')}` +
          `  first picture ${figure(row.first, 0)} ms${ratio('first')}` +
          `  dropped ${figure(row.dropped, 0)}  behind ${figure(row.behind, 0)} ms` +
          `  wall/media ${figure(row.overrun, 3)}${row.failed ? `  FAILED ${row.failed}` : ''}`);
      }
    }
  } finally {
    stopLoad();
    server.kill();
    fs.rmSync(fbdir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
