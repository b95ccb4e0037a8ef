// zorbplay as a user runs it: a child process against the real engine.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync, spawn } from 'node:child_process';
import http from 'node:http';
import { fileURLToPath } from 'node:url';
import { PNG } from 'pngjs';
import { media } from './helpers.js';

const ZORBPLAY = fileURLToPath(new URL('../bin/zorbplay.js', import.meta.url));
const options = { timeout: 60_000 };

// Runs zorbplay; the first argument may be options: `stdin` a file to read
// as standard input, `until(stdout)` ends the run once it holds.
function zorbplay(...args) {
  const { stdin, until, env } = typeof args[0] === 'object' ? args.shift() : {};
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [ZORBPLAY, ...args], {
      stdio: [stdin ? fs.openSync(stdin, 'r') : 'ignore', 'pipe', 'pipe'],
      // No config file of the user's unless a test gives one.
      env: { ...process.env, XDG_CONFIG_HOME: path.join(os.tmpdir(), 'zorbplay-no-config'), ...env },
    });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (text) => {
      stdout += text;
      if (until?.(stdout)) child.kill();
    });
    child.stderr.setEncoding('utf8').on('data', (text) => (stderr += text));
    child.on('close', (status, signal) => resolve({ status, signal, stdout, stderr }));
  });
}

function scratch(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorbplay-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

function readPng(file) {
  return PNG.sync.read(fs.readFileSync(file));
}

function litPixels(png) {
  let lit = 0;
  for (let i = 0; i < png.data.length; i += 4) if (png.data[i] + png.data[i + 1] + png.data[i + 2] > 0) lit++;
  return lit;
}

test('--headless plays to the end and exits 0', options, async () => {
  const run = await zorbplay('--headless', '--untimed', media('av.mp4'));
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stderr, '');
  const lines = run.stdout.trim().split('\n');
  // Prepared is told on a line of its own, before the end.
  const prepared = lines.findIndex((l) => / prepared$|^prepared$/.test(l));
  assert.ok(prepared >= 0 && prepared < lines.length - 1, run.stdout);
  assert.match(lines.at(-1), /completed$/);
});

// [name, arguments, exit status, stderr]
const FAILURES = [
  ['missing file', ['/nonexistent/clip.mp4'], 1, 'zorbplay: /nonexistent/clip.mp4: no such file\n'],
  ['corrupt file', [media('corrupt-header.mp4')], 1, /^zorbplay: cannot play .*corrupt-header\.mp4: invalid data found when processing input\n$/],
  ['unreachable server', ['http://127.0.0.1:9/clip.mp4'], 1, /^zorbplay: cannot play http:\/\/127\.0\.0\.1:9\/clip\.mp4: ECONNREFUSED/],
  ['no source', [], 2, "zorbplay: missing required argument 'sources' (see zorbplay --help)\n"],
  ['bad value', ['--rate', 'fast', 'x.mp4'], 2, /^zorbplay: option '--rate <r>' argument 'fast' is invalid\. needs a number from 0\.25 to 4\. \(see zorbplay --help\)\n$/],
  ['unknown flag', ['--bogus', '2', 'x.mp4'], 2, /^zorbplay: unknown option '--bogus'/],
  ['--at without --snapshot', ['--at', '5', media('av.mp4')], 2, 'zorbplay: --at needs --snapshot\n'],
  ['audio track beyond the last', ['--aid', '3', media('two-audio.mkv')], 2, 'zorbplay: --aid 3: the source has 2 audio tracks\n'],
  ['subtitle track of a source without', ['--sid', '1', media('av.mp4')], 2, 'zorbplay: --sid 1: the source has 0 subtitle tracks\n'],
  ['unknown format option', ['--option', 'format:bogus=1', media('av.mp4')], 2, "zorbplay: --option format:bogus=1: unknown format option 'bogus'\n"],
  ['unknown option category', ['--option', '9:k=v', media('av.mp4')], 2, /^zorbplay: --option 9:k=v: option category must be one of 1, 2, 3, 4/],
  ['missing subtitle file', ['--sub', '/nonexistent.srt', media('av.mp4')], 2, 'zorbplay: --sub /nonexistent.srt: no such file\n'],
  ['subtitle file that is a directory', ['--sub', os.tmpdir(), media('av.mp4')], 2, `zorbplay: --sub ${os.tmpdir()}: not a file\n`],
  ['snapshot into a missing folder', ['--snapshot', '/nonexistent/dir/x.png', media('av.mp4')], 2, 'zorbplay: --snapshot: /nonexistent/dir: no such directory\n'],
  ['frames under a missing folder', ['--frames', '/nonexistent/dir/frames', media('av.mp4')], 2, 'zorbplay: --frames: /nonexistent/dir/frames: no such directory\n'],
  ['snapshot of an audio-only source', ['--snapshot', path.join(os.tmpdir(), 'none.png'), media('audio.m4a')], 2, /^zorbplay: --snapshot: .*audio\.m4a has no video\n$/],
  ['standard input twice', ['-', '-'], 2, /^zorbplay: - \(standard input\) can be read once only/],
  ['snapshot of several sources', ['--snapshot', 'x.png', media('av.mp4'), media('video.mp4')], 2, 'zorbplay: --snapshot needs a single source\n'],
  ['--gapless with a start in each source', ['--gapless', '--start', '1', media('audio.mp3'), media('audio.flac')], 2,
    'zorbplay: --gapless plays whole sources: not with --start\n'],
];

test('failures end with one line on stderr and their exit status: 1 for playback, 2 for usage', options, async (t) => {
  for (const [name, args, status, stderr] of FAILURES) {
    await t.test(name, async () => {
      const run = await zorbplay('--headless', '--untimed', ...args);
      assert.equal(run.status, status, run.stderr);
      if (typeof stderr === 'string') assert.equal(run.stderr, stderr);
      else assert.match(run.stderr, stderr);
    });
  }
});

// The engine's own options are checked against its table before anything
// plays; FFmpeg's pass through to FFmpeg. [option, stderr or null when taken]
const ENGINE_OPTIONS = [
  ['bogus=1', "unknown player option 'bogus'"],
  ['player:loop=x', "option 'loop': 'x' is not a whole number from 0 to 2147483647"],
  ['loop=-1', "option 'loop': '-1' is not a whole number from 0 to 2147483647"],
  ['loop=2147483648', "option 'loop': '2147483648' is not a whole number from 0 to 2147483647"],
  ['min-buffer-ms=-5', "option 'min-buffer-ms': '-5' is not a whole number of 0 or more"],
  ['playback-rate=4.5', "option 'playback-rate': '4.5' is not a number from 0.25 to 4"],
  ['playback-rate=0.2', "option 'playback-rate': '0.2' is not a number from 0.25 to 4"],
  ['an=yes', "option 'an': 'yes' is not a whole number (0 is off)"],
  ['format:stall-timeout=-1', "option 'stall-timeout': '-1' is not a whole number of 0 or more"],
  ['start-on-prepared=0', null],
  ['loop=1', null],
  ['playback-rate=0.25', null],
  ['4:min-buffer-ms=500', null],
  ['format:stall-timeout=0', null],
  ['codec:threads=1', null],
];

test('--option: the engine\'s own options are checked against its table before playing', options, async (t) => {
  for (const [option, refusal] of ENGINE_OPTIONS) {
    await t.test(option, async () => {
      const run = await zorbplay('--headless', '--untimed', '--option', option, media('av.mp4'));
      if (refusal === null) {
        assert.equal(run.status, 0, run.stderr);
      } else {
        assert.equal(run.status, 2, run.stderr);
        assert.equal(run.stderr, `zorbplay: --option ${option}: ${refusal}\n`);
        assert.equal(run.stdout, '', 'played before the option was refused');
      }
    });
  }
});

// Serves the test media over HTTP on the loopback for the length of a test.
async function serveMedia(t) {
  const dir = path.dirname(media('av.mp4'));
  const server = http.createServer((request, response) => {
    const file = path.join(dir, path.basename(decodeURIComponent(new URL(request.url, 'http://x').pathname)));
    if (!fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-length': fs.statSync(file).size });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => {
    server.closeAllConnections();
    server.close();
  });
  return `http://127.0.0.1:${server.address().port}`;
}

function completions(stdout) {
  return stdout.split('\n').filter((line) => / completed$/.test(line)).length;
}

test('several sources play in turn: files, standard input and URLs; one that fails is reported and the rest play', options, async (t) => {
  const base = await serveMedia(t);
  const played = await zorbplay({ stdin: media('av.ts') }, '--headless', '--untimed', media('video.mp4'), '-', `${base}/two-audio.mkv`);
  assert.equal(played.status, 0, played.stderr);
  assert.deepEqual(played.stdout.split('\n').filter((l) => l.startsWith('playing ')),
    [`playing ${media('video.mp4')}`, 'playing -', `playing ${base}/two-audio.mkv`]);
  assert.equal(completions(played.stdout), 3);

  const partly = await zorbplay('--headless', '--untimed', media('audio.m4a'), `${base}/missing.mp4`, media('audio.m4a'));
  assert.equal(partly.status, 1);
  assert.match(partly.stderr, /^zorbplay: cannot play http:.*missing\.mp4: .*\n$/);
  assert.equal(completions(partly.stdout), 2);
});

test('--loop-playlist plays the list again; a pass in which everything fails ends it', options, async () => {
  const looping = await zorbplay({ until: (stdout) => completions(stdout) >= 3 }, '--headless', '--untimed', '--loop-playlist',
    media('audio.m4a'), media('video.mp4'));
  assert.deepEqual(looping.stdout.split('\n').filter((l) => l.startsWith('playing ')).slice(0, 3),
    [`playing ${media('audio.m4a')}`, `playing ${media('video.mp4')}`, `playing ${media('audio.m4a')}`]);
  const failing = await zorbplay('--headless', '--loop-playlist', '/nonexistent/a.mp4', '/nonexistent/b.mp4');
  assert.equal(failing.status, 1);
  assert.equal(failing.stderr, 'zorbplay: /nonexistent/a.mp4: no such file\nzorbplay: /nonexistent/b.mp4: no such file\n');
});

test('--start lands where asked; --sid picks a subtitle track and --no-sub turns them off', options, async () => {
  const started = await zorbplay('--headless', '--start', '0:01.5', media('av.mp4'));
  assert.equal(started.status, 0, started.stderr);
  assert.match(started.stdout, /^\[ +1\.500\] prepared$/m);
  const cases = [[['--sid', '1'], true], [['--no-sub'], false], [[], true]];
  for (const [args, shown] of cases) {
    const run = await zorbplay('--headless', ...args, media('subs.mkv'));
    assert.equal(run.status, 0, run.stderr);
    assert.equal(/subtitle: /.test(run.stdout), shown, `${args}: ${run.stdout}`);
  }
});

test('--snapshot writes the window as a PNG of the video size, at the end or at --at', options, async (t) => {
  const dir = scratch(t);
  for (const [name, args] of [['end.png', ['--untimed']], ['at.png', ['--at', '1000']]]) {
    const file = path.join(dir, name);
    const run = await zorbplay('--headless', '--snapshot', file, ...args, media('av.mp4'));
    assert.equal(run.status, 0, run.stderr);
    assert.match(run.stdout, new RegExp(`snapshot written to ${file}`));
    const png = readPng(file);
    assert.deepEqual([png.width, png.height], [320, 240]);
    assert.ok(litPixels(png) > (320 * 240) / 2, `${name} is mostly black`);
  }
});

test('--frames writes every nth frame drawn, none lost with --untimed', options, async (t) => {
  for (const args of [[], ['--untimed']]) {
    const dir = scratch(t);
    const run = await zorbplay('--headless', '--frames', dir, '--every', '7', '--size', '160x120', ...args, media('video.mp4'));
    assert.equal(run.status, 0, run.stderr);
    const numbers = fs.readdirSync(dir).map((f) => Number(/^frame-(\d{6})\.png$/.exec(f)?.[1])).sort((a, b) => a - b);
    // The clip has 60 frames (the first may be drawn twice: once when prepared).
    assert.ok(numbers.length >= 8 && numbers.length <= 9, `${args}: frames ${numbers}`);
    assert.deepEqual(numbers, numbers.map((_, i) => 7 * (i + 1)), `${args}: every 7th`);
    const png = readPng(path.join(dir, 'frame-000007.png'));
    assert.deepEqual([png.width, png.height], [160, 120]);
  }
});

test('--meta prints the container and one row per stream', options, async () => {
  const run = await zorbplay('--headless', '--untimed', '--meta', media('two-audio.mkv'));
  assert.equal(run.status, 0, run.stderr);
  assert.match(run.stdout, /│ matroska,webm +│ 2\.4\d\d s/);
  const rows = run.stdout.split('\n').filter((l) => /^│ \d /.test(l)).map((l) => l.split('│').slice(1, 6).map((c) => c.trim()));
  assert.deepEqual(rows, [
    ['0', 'video', 'h264', 'High', '-'],
    ['1', 'audio', 'aac', 'LC', 'eng'],
    ['2', 'audio', 'aac', 'LC', 'fra'],
  ]);
});

test('--sub and --sub-file show the cues of SRT, ASS and WebVTT files; a refusal fails the test', options, async (t) => {
  for (const [flag, format] of [['--sub', 'srt'], ['--sub', 'ass'], ['--sub', 'vtt'], ['--sub-file', 'srt']]) {
    await t.test(`${flag} ${format}`, async () => {
      const run = await zorbplay('--headless', flag, media(`subs.${format}`), media('av.mp4'));
      assert.equal(run.status, 0, run.stderr);
      assert.equal(run.stderr, '');
      assert.match(run.stdout, /subtitle: Première ligne \/ seconde ligne/);
      assert.match(run.stdout, /subtitle: deux/);
    });
  }
  const dir = scratch(t);
  const bogus = path.join(dir, 'bogus.srt');
  fs.copyFileSync(media('audio.m4a'), bogus);
  const refused = await zorbplay('--headless', '--sub', bogus, media('av.mp4'));
  assert.equal(refused.status, 1);
  assert.match(refused.stderr, /^zorbplay: --sub .*bogus\.srt: the engine did not take the subtitles: .*cannot use these subtitles/);
});

test('--record writes fragmented MP4, or refuses clearly; another extension is refused before playing', options, async (t) => {
  const dir = scratch(t);
  const recording = path.join(dir, 'out.mp4');
  const run = await zorbplay('--headless', '--record', recording, media('av.mp4'));
  assert.equal(run.signal, null);
  if (run.status === 0) assert.ok(fs.statSync(recording).size > 0, '--record exited 0 but wrote nothing');
  else assert.match(run.stderr, /^zorbplay: --record: the engine cannot record: \w+/);
  assert.equal(fs.existsSync(recording) && fs.statSync(recording).size === 0, false, 'no empty recording left behind');

  const mkv = path.join(dir, 'x.mkv');
  const refused = await zorbplay('--headless', '--record', mkv, media('av.mp4'));
  assert.equal(refused.status, 2);
  assert.equal(refused.stderr, `zorbplay: --record ${mkv}: the engine records fragmented MP4 only: name the file .mp4, .m4v, .mov\n`);
  assert.equal(refused.stdout, '');
  assert.equal(fs.existsSync(mkv), false);
});

function playingLines(stdout) {
  return stdout.split('\n').filter((line) => line.startsWith('playing ')).map((line) => line.slice('playing '.length));
}

test('playlists (.m3u, .m3u8, .pls) and directories play item by item; --shuffle mixes them', options, async (t) => {
  const dir = scratch(t);
  fs.copyFileSync(media('audio.m4a'), path.join(dir, 'b.m4a'));
  fs.copyFileSync(media('video.mp4'), path.join(dir, 'a.mp4'));
  fs.writeFileSync(path.join(dir, 'notes.txt'), 'not media');
  fs.writeFileSync(path.join(dir, 'list.m3u'), `#EXTM3U\n#EXTINF:2,Video\n${media('video.mp4')}\nb.m4a\n`);
  fs.writeFileSync(path.join(dir, 'list.m3u8'), 'a.mp4\n');
  fs.writeFileSync(path.join(dir, 'list.pls'), `[playlist]\nFile1=${media('audio.m4a')}\nTitle1=x\nFile2=a.mp4\nNumberOfEntries=2\nVersion=2\n`);
  const media2 = fs.mkdtempSync(path.join(dir, 'folder-'));
  for (const name of ['2.mp4', '10.m4a', '1.mp4']) fs.copyFileSync(media(name.endsWith('m4a') ? 'audio.m4a' : 'video.mp4'), path.join(media2, name));

  const run = await zorbplay('--headless', '--untimed', path.join(dir, 'list.m3u'), path.join(dir, 'list.m3u8'), path.join(dir, 'list.pls'), media2);
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(playingLines(run.stdout), [
    media('video.mp4'), path.join(dir, 'b.m4a'), path.join(dir, 'a.mp4'), media('audio.m4a'), path.join(dir, 'a.mp4'),
    path.join(media2, '1.mp4'), path.join(media2, '10.m4a'), path.join(media2, '2.mp4'),
  ]);
  assert.equal(completions(run.stdout), 8);

  // An HLS playlist is a stream, not a list.
  const hls = await zorbplay('--headless', '--untimed', path.join(path.dirname(media('av.mp4')), 'hls-plain', 'index.m3u8'));
  assert.equal(hls.status, 0, hls.stderr);
  assert.equal(completions(hls.stdout), 1);

  const orders = new Set();
  for (let i = 0; i < 4; i++) {
    const shuffled = await zorbplay('--headless', '--untimed', '--shuffle', media2);
    assert.equal(shuffled.status, 0, shuffled.stderr);
    const order = playingLines(shuffled.stdout);
    assert.deepEqual([...order].sort(), ['1.mp4', '10.m4a', '2.mp4'].map((name) => path.join(media2, name)));
    orders.add(order.join());
  }
  assert.ok(orders.size > 1, 'four shuffles gave one order');
});

// The sound samples of a WAV file (as the engine's audio dump writes them).
function wavData(file) {
  const bytes = fs.readFileSync(file);
  return bytes.subarray(bytes.indexOf('data') + 8);
}

test('a list of audio files plays as one stream, "playing FILE" as each begins; --no-gapless opens each anew', options, async (t) => {
  const dir = scratch(t);
  const pieces = [0, 1, 2].map((i) => media(`sweep/3-${i}.wav`));
  const sweep = wavData(media('sweep.wav'));
  const list = path.join(dir, 'list.m3u');
  fs.writeFileSync(list, `${pieces.join('\n')}\n`);
  // [arguments, joined]: joined, the dump holds the uncut sweep; each source a
  // player of its own, each sink starts the dump anew and the last piece is left.
  const RUNS = [[pieces, true], [['--gapless', ...pieces], true], [[list], true], [['--no-gapless', ...pieces], false]];
  for (const [i, [args, joined]] of RUNS.entries()) {
    const dump = path.join(dir, `${i}.wav`);
    const run = await zorbplay('--headless', '--untimed', '--option', `audio-dump=${dump}`, ...args);
    assert.equal(run.status, 0, run.stderr);
    assert.deepEqual(playingLines(run.stdout), pieces, run.stdout);
    assert.equal(completions(run.stdout), joined ? 1 : 3, run.stdout);
    const played = wavData(dump);
    const expected = joined ? sweep : wavData(pieces[2]);
    assert.equal(played.length, expected.length, `${args[0]}: ${played.length / 2} samples played`);
    assert.ok(played.equals(expected), `${args[0]}: the sound played is not the ${joined ? 'sweep' : 'last piece'}`);
  }

  const shuffled = await zorbplay('--headless', '--untimed', '--shuffle', '--option', `audio-dump=${path.join(dir, 'shuffled.wav')}`, ...pieces);
  assert.equal(shuffled.status, 0, shuffled.stderr);
  assert.deepEqual([...playingLines(shuffled.stdout)].sort(), pieces);
  assert.equal(wavData(path.join(dir, 'shuffled.wav')).length, sweep.length);
});

test('joined sources: one that fails is reported in its place and the next plays; --loop-playlist goes round', options, async () => {
  const pieces = [0, 1].map((i) => media(`sweep/3-${i}.wav`));
  const partly = await zorbplay('--headless', '--untimed', '--gapless', pieces[0], '/nonexistent/gone.wav', media('corrupt-header.mp4'), pieces[1]);
  assert.equal(partly.status, 1, `${partly.signal}: ${partly.stderr}`);
  assert.match(partly.stderr, /^zorbplay: \/nonexistent\/gone\.wav: no such file\nzorbplay: cannot play .*corrupt-header\.mp4: invalid data found when processing input\n$/);
  assert.deepEqual(playingLines(partly.stdout), [pieces[0], '/nonexistent/gone.wav', media('corrupt-header.mp4'), pieces[1]]);
  assert.equal(completions(partly.stdout), 1);

  const looping = await zorbplay({ until: (stdout) => playingLines(stdout).length >= 5 }, '--headless', '--untimed', '--loop-playlist', ...pieces);
  assert.deepEqual(playingLines(looping.stdout).slice(0, 5), [...pieces, ...pieces, pieces[0]]);
  const failing = await zorbplay('--headless', '--gapless', '--loop-playlist', '/nonexistent/a.wav', '/nonexistent/b.wav');
  assert.equal(failing.status, 1);
  assert.equal(failing.stderr, 'zorbplay: /nonexistent/a.wav: no such file\nzorbplay: /nonexistent/b.wav: no such file\n');
});

test('"playing FILE" comes for a single source too, and --start prints no seek line', options, async () => {
  const run = await zorbplay('--headless', '--start', '1', media('av.mp4'));
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stdout.split('\n')[0], `playing ${media('av.mp4')}`);
  assert.doesNotMatch(run.stdout, /seek/);
});

test('--end and --length stop playback there', options, async () => {
  for (const args of [['--end', '1'], ['--start', '0.5', '--length', '0.5']]) {
    const run = await zorbplay('--headless', ...args, media('av.mp4'));
    assert.equal(run.status, 0, run.stderr);
    const line = /^\[ *(\d+\.\d+)\] end reached at 1\.000 s$/m.exec(run.stdout);
    assert.ok(line, `${args}: ${run.stdout}`);
    assert.ok(Number(line[1]) >= 1 && Number(line[1]) < 1.3, `${args}: stopped at ${line[1]}`);
    assert.doesNotMatch(run.stdout, /completed/);
  }
  const both = await zorbplay('--headless', '--end', '1', '--length', '1', media('av.mp4'));
  assert.equal(both.status, 2);
});

test('--no-audio and --no-video leave that part out', options, async () => {
  const plain = await zorbplay('--headless', '--untimed', media('av.mp4'));
  assert.match(plain.stdout, /audio started/);
  assert.match(plain.stdout, /video started/);
  const noAudio = await zorbplay('--headless', '--untimed', '--no-audio', media('av.mp4'));
  assert.equal(noAudio.status, 0, noAudio.stderr);
  assert.doesNotMatch(noAudio.stdout, /audio started/);
  assert.match(noAudio.stdout, /video started/);
  const noVideo = await zorbplay('--headless', '--no-video', media('av.mp4'));
  assert.equal(noVideo.status, 0, noVideo.stderr);
  assert.doesNotMatch(noVideo.stdout, /video started|video size/);
  assert.match(noVideo.stdout, /audio started/);
});

// The picture of `file` at `seconds`, decoded by FFmpeg, as RGB rows.
function referenceFrame(file, seconds) {
  return execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-ss', String(seconds), '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
}

function meanDifference(png, rgb) {
  let sum = 0;
  for (let i = 0, j = 0; i < png.data.length; i += 4, j += 3) for (let c = 0; c < 3; c++) sum += Math.abs(png.data[i + c] - rgb[j + c]);
  return sum / (png.width * png.height * 3);
}

test('--snapshot --at T writes the frame at T, with --untimed too', options, async (t) => {
  const dir = scratch(t);
  for (const args of [['--untimed'], []]) {
    for (const at of [1300, 600]) {
      const file = path.join(dir, `at-${at}-${args.length}.png`);
      const run = await zorbplay('--headless', ...args, '--snapshot', file, '--at', String(at), media('av.mp4'));
      assert.equal(run.status, 0, run.stderr);
      const png = readPng(file);
      const exact = meanDifference(png, referenceFrame(media('av.mp4'), at / 1000));
      const first = meanDifference(png, referenceFrame(media('av.mp4'), 0));
      assert.ok(exact < 2, `${args} --at ${at}: ${exact} from FFmpeg's frame at that time`);
      assert.ok(first > 5, `${args} --at ${at}: not the first frame (${first})`);
    }
  }
});

test('options come from $XDG_CONFIG_HOME/zorbplay/config too; the command line overrides them', options, async (t) => {
  const dir = scratch(t);
  fs.mkdirSync(path.join(dir, 'zorbplay'));
  fs.writeFileSync(path.join(dir, 'zorbplay', 'config'), '# as mpv reads its own\nheadless\nend=1\nno-audio=yes\nvolume = 50\n');
  const run = await zorbplay({ env: { XDG_CONFIG_HOME: dir } }, media('av.mp4'));
  assert.equal(run.status, 0, run.stderr);
  assert.match(run.stdout, /end reached at 1\.000 s/);
  assert.doesNotMatch(run.stdout, /audio started/);
  const overridden = await zorbplay({ env: { XDG_CONFIG_HOME: dir } }, '--end', '0.5', media('av.mp4'));
  assert.match(overridden.stdout, /end reached at 0\.500 s/);
  fs.writeFileSync(path.join(dir, 'zorbplay', 'config'), 'volume=loud\n');
  const bad = await zorbplay({ env: { XDG_CONFIG_HOME: dir } }, media('av.mp4'));
  assert.equal(bad.status, 2);
  assert.match(bad.stderr, /--volume <percent>' argument 'loud' is invalid/);
});

test('--help lists the flags and --version the package version', async () => {
  const help = await zorbplay('--help');
  assert.equal(help.status, 0);
  for (const flag of ['--headless', '--meta', '--start', '--rate', '--loop', '--loop-playlist', '--volume', '--aid', '--sid',
    '--no-sub', '--sub', '--snapshot', '--at', '--frames', '--every', '--record', '--log', '--version', '--end', '--length',
    '--speed', '--shuffle', '--mute', '--no-audio', '--no-video', '--fs', '--sub-file', '--screenshot-dir', '--gapless', '--no-gapless']) {
    assert.match(help.stdout, new RegExp(`${flag}\\b`));
  }
  const version = await zorbplay('--version');
  assert.deepEqual([version.status, version.stdout], [0, `${JSON.parse(fs.readFileSync(new URL('../package.json', import.meta.url))).version}\n`]);
});
