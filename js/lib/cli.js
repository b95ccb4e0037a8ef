// zorbplay: plays files and URLs in turn with the video module on a host
// XComponent and reports what happens. Exit status 0 when every source
// played to its end or the user quit, 1 when playback failed, 2 for a bad
// command line, each failure with one line on stderr saying why; 130 for
// Ctrl-C.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Command, CommanderError, InvalidArgumentError } from 'commander';
import { Info, Message, OptionCategory } from './constants.js';
import { KEY_HELP } from './controls.js';
import { engineOptionProblem } from './engine_options.js';
import { describeEngineError } from './errors.js';
import { loadHost } from './host.js';
import { echoLog, flushLog } from './log.js';
import { openVideo } from './open.js';
import { frameToPng } from './png.js';
import { Session } from './session.js';

/** A playback failure: exit status 1. */
class Failure extends Error {}
/** A command line that cannot be carried out: exit status 2. */
class UsageError extends Error {}

// Loaded only by the runs that print tables.
const require = createRequire(import.meta.url);
const PACKAGE = JSON.parse(fs.readFileSync(new URL('../package.json', import.meta.url), 'utf8'));

const CATEGORIES = { format: OptionCategory.FORMAT, codec: OptionCategory.CODEC, sws: OptionCategory.SWS, player: OptionCategory.PLAYER };

function integerArg(min) {
  return (text) => {
    const n = Number(text);
    if (!Number.isInteger(n) || n < min) throw new InvalidArgumentError(`needs a whole number of at least ${min}.`);
    return n;
  };
}

function rangeArg(min, max) {
  return (text) => {
    const n = Number(text);
    if (!Number.isFinite(n) || n < min || n > max) throw new InvalidArgumentError(`needs a number from ${min} to ${max}.`);
    return n;
  };
}

function sizeArg(text) {
  const match = /^(\d+)x(\d+)$/.exec(text);
  if (!match || +match[1] === 0 || +match[2] === 0) throw new InvalidArgumentError('needs WIDTHxHEIGHT, e.g. 640x360.');
  return { width: +match[1], height: +match[2] };
}

function optionArg(text, list) {
  const match = /^(?:([a-z]+|\d+):)?([^=]+)=(.*)$/.exec(text);
  const category = match && (match[1] === undefined ? OptionCategory.PLAYER : CATEGORIES[match[1]] ?? Number(match[1]));
  if (!match || !Number.isInteger(category)) {
    throw new InvalidArgumentError('needs [CATEGORY:]KEY=VALUE, CATEGORY one of format, codec, sws, player or a number.');
  }
  return [...list, { category, key: match[2], value: match[3], text }];
}

// A position as desktop players take it: seconds ("90", "1.5") or
// [[hh:]mm:]ss[.fff]; in ms.
function timeArg(text) {
  const match = /^(?:(?:(\d+):)?(\d+):)?(\d+(?:\.\d+)?)$/.exec(text);
  if (!match) throw new InvalidArgumentError('needs seconds or [[hh:]mm:]ss[.fff], e.g. 90, 1.5 or 1:30.');
  const [, hours = 0, minutes = 0, secs] = match;
  return Math.round(((Number(hours) * 60 + Number(minutes)) * 60 + Number(secs)) * 1000);
}

function program() {
  return new Command('zorbplay')
    .description('Plays media files and URLs in turn with the ZorbPlayer engine, showing progress and events.')
    .version(PACKAGE.version, '--version', 'print the version and exit')
    .argument('<sources...>', 'file paths or URLs (anything FFmpeg opens: file:, http(s):, HLS), playlists (.m3u, .m3u8, .pls), directories, - for standard input')
    .option('--headless', 'no status line, one line per event, no video window (for scripts and CI)')
    .option('--no-keys', 'do not read keys from the terminal')
    .option('--no-video-window', 'do not show the video in a window (shown by default when $DISPLAY is set)')
    .option('--meta', 'print the metadata as a table once prepared')
    .option('--start <time>', 'start at this position (seconds or [[hh:]mm:]ss), landing on it exactly', timeArg)
    .option('--end <time>', 'stop at this position (seconds or [[hh:]mm:]ss)', timeArg)
    .option('--length <time>', 'play this long from the start', timeArg)
    .option('--rate <r>', 'playback rate, 0.25 to 4', rangeArg(0.25, 4))
    .option('--speed <r>', 'the same as --rate', rangeArg(0.25, 4))
    .option('--loop <n>', 'play each source n times (0: forever)', integerArg(0))
    .option('--loop-playlist', 'play the sources again from the first after the last, forever')
    .option('--shuffle', 'play the files in random order')
    .option('--gapless', 'play the sources as one stream, each following the one before without a gap (default for a list of audio files alone)')
    .option('--no-gapless', 'open each source anew, as a source of its own')
    .option('--volume <percent>', 'volume in percent, 0 to 200 (100: as recorded)', rangeArg(0, 200))
    .option('--mute', 'start muted (m unmutes)')
    .option('--no-audio', 'play no audio')
    .option('--no-video', 'play no video')
    .option('--fs', 'fit the video window to the screen')
    .option('--aid <n>', 'play audio track n (counted from 1, as --meta lists them)', integerArg(1))
    .option('--sid <n>', 'show subtitle track n (counted from 1)', integerArg(1))
    .option('--no-sub', 'show no subtitles')
    .option('--sub <file>', 'show subtitles from this file (SRT, WebVTT, ASS)')
    .option('--sub-file <file>', 'the same as --sub')
    .option('--screenshot-dir <dir>', 'where the s key writes screenshots (default: the current directory)')
    .option('--snapshot <out.png>', 'write the frame in the window at the end (or at --at) as PNG')
    .option('--at <ms>', 'with --snapshot: the frame at this position (ms)', integerArg(0))
    .option('--frames <dir>', 'write frames of the window into this directory as PNG')
    .option('--every <n>', 'with --frames: every nth frame', integerArg(1), 1)
    .option('--record <out.mp4>', 'record what plays into this file (fragmented MP4: .mp4, .m4v or .mov)')
    .option('--size <WxH>', 'window size (default: the size of the video)', sizeArg)
    .option('--untimed', 'present frames as fast as they decode, without the clock')
    .option('--option <[category:]key=value>', 'engine option, repeatable (category: format, codec, sws, player; default player)', optionArg, [])
    .option('--log', "print the modules' and the engine's log (HiLog) on stderr")
    .addHelpText('after', `
The status line (on standard error when it is a terminal, not with
--headless) shows the state, the position and duration, the drift of the
video against the audio and the frames dropped for being late. Subtitles are
drawn at the bottom of the video window.

${KEY_HELP}

Options can also be set in $XDG_CONFIG_HOME/zorbplay/config (default
~/.config/zorbplay/config), one option=value per line (or the option alone
for a flag; # starts a comment), as mpv's config file; the command line
overrides it.

Exit status: 0 when every source played to its end or you quit, 1 when
playback failed, 2 for a bad command line, 130 for Ctrl-C.

Examples:
  zorbplay clip.mp4 other.mkv https://example.com/live.m3u8
  zorbplay album/          (audio files alone: joined without a gap)
  curl -s https://example.com/clip.ts | zorbplay -
  zorbplay --headless --meta --snapshot out.png --at 1000 clip.mp4
  zorbplay --frames frames/ --every 25 --untimed clip.mp4`);
}

function isUrl(source) {
  return /^[a-z][a-z0-9+.-]*:/i.test(source) && !source.startsWith('file:');
}

function seconds(ms) {
  return (ms / 1000).toFixed(3);
}

// What a message means to someone watching, or null for what the status
// line already shows.
function describe(m, withoutStatusLine) {
  if (m.what === Message.INFO) {
    switch (m.arg1) {
      case Info.OPEN_INPUT: return 'input opened';
      case Info.FIND_STREAM_INFO: return 'stream information found';
      case Info.COMPONENT_OPEN: return 'decoders opened';
      case Info.AUDIO_DECODED_START: return 'first audio decoded';
      case Info.VIDEO_DECODED_START: return 'first video frame decoded';
      case Info.AUDIO_RENDERING_START: return 'audio started';
      case Info.VIDEO_RENDERING_START: return 'video started';
      case Info.BUFFERING_START: return 'buffering';
      case Info.BUFFERING_END: return 'buffering done';
      case Info.VIDEO_ROTATION_CHANGED: return `rotation ${m.arg2} degrees`;
      // A seek is one line: the key's, or none for --start.
      case Info.ACCURATE_SEEK_COMPLETE: return null;
      case Info.SEI: return `SEI: ${m.text ?? ''}`;
      case Info.STREAM_METADATA: return `stream metadata: ${m.text ?? ''}`;
      case Info.MEDIA_CHANGE_START: return 'next item';
      case Info.MEDIA_CHANGE_END: return 'next item started';
      default: return `info ${m.arg1} ${m.arg2}`;
    }
  }
  switch (m.what) {
    case Message.FLUSH: return null;
    case Message.PREPARED: return 'prepared';
    case Message.COMPLETED: return 'completed';
    case Message.BUFFERING_UPDATE: return withoutStatusLine ? `buffered ${m.arg1}% (${m.arg2} ms)` : null;
    case Message.SEEK_COMPLETE: return null;
    case Message.VIDEO_SIZE_CHANGED: return `video size ${m.arg1}x${m.arg2}`;
    case Message.VIDEO_SAR_CHANGED: return `sample aspect ratio ${m.arg1}:${m.arg2}`;
    case Message.TIMED_TEXT: return m.text === null ? 'subtitle cleared' : `subtitle: ${m.text.replaceAll('\n', ' / ')}`;
    case Message.ERROR: return null;
    case Message.AUDIO_INTERRUPT: return `audio interrupted (${m.arg1}, ${m.arg2})`;
    case Message.VARIANT_CHANGED: return `variant ${m.arg1} (${m.arg2} kbit/s)`;
    default: return `message ${m.what} ${m.arg1} ${m.arg2}${m.text === null ? '' : ` ${m.text}`}`;
  }
}

function metaTables(meta, color) {
  const Table = require('cli-table3');
  const none = (v) => (v === null || v === undefined || v === -1 || v === 'unknown' ? '-' : String(v));
  const style = color ? {} : { head: [], border: [] };
  const media = new Table({ head: ['format', 'duration', 'start', 'bit rate', 'video', 'audio', 'subtitles'], style });
  media.push([
    none(meta.format),
    meta.duration_us === null ? '-' : `${(meta.duration_us / 1e6).toFixed(3)} s`,
    meta.start_us === null ? '-' : `${(meta.start_us / 1e6).toFixed(3)} s`,
    meta.bitrate === null ? '-' : `${Math.round(meta.bitrate / 1000)} kbit/s`,
    none(meta.video), none(meta.audio), none(meta.timedtext),
  ]);
  const streams = new Table({ head: ['#', 'type', 'codec', 'profile', 'language', 'title', 'details', 'bit rate'], style });
  meta.streams.forEach((s, index) => {
    let details = '';
    if (s.type === 'video') {
      details = [s.width && s.height ? `${s.width}x${s.height}` : '', s.fps_num ? `${s.fps_num} fps` : '', s.codec_pixel_format ?? '']
        .filter(Boolean).join(', ');
    } else if (s.type === 'audio') {
      details = [s.sample_rate ? `${s.sample_rate} Hz` : '', s.channel_layout ?? ''].filter(Boolean).join(', ');
    }
    streams.push([index, s.type, none(s.codec_name), none(s.codec_profile), none(s.language), none(s.title), details,
      s.bitrate ? `${Math.round(s.bitrate / 1000)} kbit/s` : '-']);
  });
  return `${media.toString()}\n${streams.toString()}`;
}

// A file the user named that cannot be made is the user's to fix, not a crash.
function writeFile(what, fn) {
  try {
    return fn();
  } catch (error) {
    if (!error.syscall) throw error;
    throw new Failure(`${what}: ${error.message}`);
  }
}

function writePng(file, frame) {
  writeFile(file, () => fs.writeFileSync(file, frameToPng(frame)));
}

const STDIN = '-';
const RECORD_EXTENSIONS = ['.mp4', '.m4v', '.mov'];

// The files a directory is played for, by extension; a list of audio files
// alone plays gaplessly by default.
const AUDIO_EXTENSIONS = new Set([
  '.aac', '.ac3', '.aiff', '.amr', '.ape', '.flac', '.m4a', '.mka', '.mp2', '.mp3', '.oga', '.ogg', '.opus', '.wav', '.wma',
]);
const VIDEO_EXTENSIONS = new Set([
  '.3gp', '.avi', '.flv', '.m2ts', '.m4v', '.mkv', '.mov', '.mp4', '.mpeg', '.mpg', '.mts', '.ogv', '.ts', '.vob', '.webm', '.wmv',
]);
const MEDIA_EXTENSIONS = new Set([...AUDIO_EXTENSIONS, ...VIDEO_EXTENSIONS]);

// An .m3u8 with these tags is an HLS playlist, which the engine plays itself.
const HLS_TAG = /^#EXT-X-(?:TARGETDURATION|STREAM-INF|MEDIA-SEQUENCE|VERSION|PLAYLIST-TYPE|KEY|MAP|ENDLIST|I-FRAME-STREAM-INF|MEDIA):?/m;

// The entries of a local playlist file, relative ones resolved against its
// folder; null when the file is not a playlist of entries (HLS).
function playlistEntries(file) {
  const ext = path.extname(file).toLowerCase();
  if (ext !== '.m3u' && ext !== '.m3u8' && ext !== '.pls') return null;
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    throw new Failure(`${file}: ${error.code === 'ENOENT' ? 'no such file' : describeEngineError(-error.errno)}`);
  }
  if (ext !== '.pls' && HLS_TAG.test(text)) return null;
  const lines = text.replace(/^\uFEFF/, '').split(/\r?\n/).map((line) => line.trim());
  const entries = ext === '.pls'
    ? lines.map((line) => /^File\d+=(.*)$/i.exec(line)?.[1]).filter(Boolean)
    : lines.filter((line) => line !== '' && !line.startsWith('#'));
  return entries.map((entry) => (isUrl(entry) || path.isAbsolute(entry) || entry.startsWith('file:') ? entry : path.join(path.dirname(file), entry)));
}

// The sources as played: playlists and directories replaced by what they list.
function expandSources(sources, depth = 0) {
  const out = [];
  for (const source of sources) {
    if (source === STDIN || isUrl(source) || depth > 8) {
      out.push(source);
      continue;
    }
    const stat = fs.statSync(source, { throwIfNoEntry: false });
    if (stat?.isDirectory()) {
      const names = fs.readdirSync(source).filter((name) => MEDIA_EXTENSIONS.has(path.extname(name).toLowerCase()))
        .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
      if (names.length === 0) throw new Failure(`${source}: no media files in this directory`);
      out.push(...names.map((name) => path.join(source, name)));
      continue;
    }
    const entries = stat?.isFile() ? playlistEntries(source) : null;
    if (entries) {
      if (entries.length === 0) throw new Failure(`${source}: the playlist lists nothing`);
      out.push(...expandSources(entries, depth + 1));
    } else {
      out.push(source);
    }
  }
  return out;
}

function shuffled(list) {
  const copy = [...list];
  for (let i = copy.length - 1; i > 0; i--) {
    const j = Math.floor(Math.random() * (i + 1));
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy;
}

// The options of zorbplay's config file as command-line arguments:
// "option=value" or "option" lines, "#" comments, mpv's "yes"/"no" for flags.
export function configArguments(env = process.env) {
  const base = env.XDG_CONFIG_HOME || path.join(env.HOME ?? '', '.config');
  const file = path.join(base, 'zorbplay', 'config');
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch {
    return [];
  }
  const args = [];
  text.split(/\r?\n/).forEach((raw, index) => {
    const line = raw.replace(/(^|\s)#.*$/, '').trim();
    if (line === '') return;
    const match = /^(?:--)?([a-z][a-z0-9-]*)\s*(?:=\s*(.*))?$/.exec(line);
    if (!match) throw new UsageError(`${file}, line ${index + 1}: needs option=value, not ${raw.trim()}`);
    const [, name, value] = match;
    if (value === undefined || value === 'yes') args.push(`--${name}`);
    else if (value === 'no') args.push(name.startsWith('no-') ? `--${name.slice(3)}` : `--no-${name}`);
    else args.push(`--${name}`, value.replace(/^"(.*)"$/, '$1').replace(/^~(?=\/|$)/, env.HOME ?? '~'));
  });
  return args;
}

// The engine's name of a source on the command line.
function engineSource(source) {
  return source === STDIN ? 'pipe:0' : source;
}

// A directory the run will write into: it must be there (or be made here)
// and take files, before anything plays.
function checkWritableDir(flag, dir, { create = false } = {}) {
  try {
    if (create && !fs.existsSync(dir)) fs.mkdirSync(dir);
    if (!fs.statSync(dir).isDirectory()) throw new UsageError(`${flag}: ${dir} is not a directory`);
    fs.accessSync(dir, fs.constants.W_OK);
  } catch (error) {
    if (error instanceof UsageError) throw error;
    throw new UsageError(`${flag}: ${dir}: ${error.code === 'ENOENT' ? 'no such directory' : describeEngineError(-error.errno)}`);
  }
}

// What can be known wrong about the command line before playing: each
// check fails at once, never after minutes of playback.
function preflight(sources, opts) {
  if (opts.at !== undefined && !opts.snapshot) throw new UsageError('--at needs --snapshot');
  for (const { category, key, value, text } of opts.option) {
    const problem = engineOptionProblem(category, key, value);
    if (problem) throw new UsageError(`--option ${text}: ${problem}`);
  }
  if (opts.end !== undefined && opts.length !== undefined) throw new UsageError('--end and --length: give one of them');
  if (opts.record && !RECORD_EXTENSIONS.includes(path.extname(opts.record).toLowerCase())) {
    throw new UsageError(`--record ${opts.record}: the engine records fragmented MP4 only: name the file ${RECORD_EXTENSIONS.join(', ')}`);
  }
  if (opts.screenshotDir) checkWritableDir('--screenshot-dir', opts.screenshotDir, { create: true });
  if (sources.filter((s) => s === STDIN).length > (opts.loopPlaylist ? 0 : 1)) {
    throw new UsageError('- (standard input) can be read once only: give it once, without --loop-playlist');
  }
  if (sources.length > 1) {
    for (const flag of ['snapshot', 'frames', 'record']) {
      if (opts[flag]) throw new UsageError(`--${flag} needs a single source`);
    }
  }
  if (opts.snapshot) checkWritableDir('--snapshot', path.dirname(path.resolve(opts.snapshot)));
  if (opts.record) checkWritableDir('--record', path.dirname(path.resolve(opts.record)));
  if (opts.frames) checkWritableDir('--frames', opts.frames, { create: true });
  if (typeof opts.sub === 'string') {
    try {
      if (!fs.statSync(opts.sub).isFile()) throw new UsageError(`--sub ${opts.sub}: not a file`);
      fs.accessSync(opts.sub, fs.constants.R_OK);
    } catch (error) {
      if (error instanceof UsageError) throw error;
      throw new UsageError(`--sub ${opts.sub}: ${error.code === 'ENOENT' ? 'no such file' : describeEngineError(-error.errno)}`);
    }
  }
}

// A local source that is not there fails before a player is made.
function checkLocalSource(source) {
  if (source === STDIN || isUrl(source)) return;
  const file = source.startsWith('file:') ? source.slice(5) : source;
  let stat;
  try {
    stat = fs.statSync(file);
  } catch (error) {
    throw new Failure(`${file}: ${error.code === 'ENOENT' ? 'no such file' : describeEngineError(-error.errno)}`);
  }
  if (!stat.isFile()) throw new Failure(`${file}: not a file`);
}

// FFmpeg's options are named by FFmpeg when the source opens: the engine
// warns in its log about those FFmpeg did not know, a mistake on the
// command line. The engine's own options were checked before playing.
const OPTION_WARNING = /unknown (?:format|codec) option '([^']*)' ignored/;

function watchOptions(player, given) {
  const refused = [];
  player.on('log', (level, text) => {
    const match = level === 'warn' || level === 'info' ? OPTION_WARNING.exec(text) : null;
    if (match) refused.push({ key: match[1], text: text.replace(/^\[[^\]]*\] /, '').trim().replace(/,? ignored$/, '') });
  });
  return () => {
    flushLog();
    const first = refused.shift();
    if (!first) return;
    const option = given.find((o) => o.key === first.key);
    const label = option ? `--option ${option.text}` : `option ${first.key}`;
    throw new UsageError(`${label}: ${first.text}`);
  };
}

// How long a picture asked for may take: a loaded machine, or a build under
// a sanitizer, takes seconds; only a picture that never comes ends the wait.
const PICTURE_LIMIT_MS = 30_000;

// Waits until the window has drawn more than `count` pictures; false when
// none came within the limit or the player was closed meanwhile.
async function drawnBeyond(player, count) {
  const limit = Date.now() + PICTURE_LIMIT_MS;
  while (player.window.frames <= count) {
    if (player.closed || Date.now() > limit) return false;
    await sleep(10);
  }
  return true;
}

// The nth (from 1) track of a kind, as --aid and --sid count them.
function selectTrackFlag(player, flag, kind, n) {
  const count = player.tracks.filter((t) => t.kind === kind).length;
  if (n > count) throw new UsageError(`${flag} ${n}: the source has ${count} ${kind} track${count === 1 ? '' : 's'}`);
  player.selectTrack(kind, n - 1);
}

// The player of a run; its window opens once a source is known to have video.
function openPlayer(opts) {
  try {
    loadHost();
  } catch (error) {
    throw new Failure(`the player modules are not available: ${error.message}`);
  }
  echoLog(Boolean(opts.log));
  return openVideo({ id: 'zorbplay', show: false, ...(opts.size ?? { width: 640, height: 360 }) });
}

// The flags every source plays with, as engine options (--option last, so
// that it overrides them); returns the check of what the engine refused.
function applyFlags(player, opts) {
  const checkOptions = watchOptions(player, opts.option);
  if (opts.untimed) player.setOption(OptionCategory.PLAYER, 'untimed', 1);
  if (opts.sub === false) player.setOption(OptionCategory.PLAYER, 'sn', 1);
  if (!opts.audio) player.setOption(OptionCategory.PLAYER, 'an', 1);
  if (!opts.video) player.setOption(OptionCategory.PLAYER, 'vn', 1);
  for (const { category, key, value, text } of opts.option) {
    try {
      player.setOption(category, key, value);
    } catch (error) {
      throw new UsageError(`--option ${text}: ${error.message}`);
    }
  }
  checkOptions();
  return checkOptions;
}

// As a source begins to play: its metadata (--meta), its window when it has
// video, the audio track asked for. Returns whether it has video.
function sourceBegins(player, source, opts, out, session) {
  const meta = player.getMediaMeta();
  if (opts.meta) out.log(meta ? metaTables(meta, process.stdout.isTTY) : 'no metadata');
  const hasVideo = player.tracks.some((t) => t.kind === 'video');
  const show = !opts.headless && opts.videoWindow && opts.video && Boolean(process.env.DISPLAY);
  if (show && hasVideo) session.showWindow(player, source === STDIN ? 'zorbplay: standard input' : path.basename(source));
  if (opts.aid !== undefined) selectTrackFlag(player, '--aid', 'audio', opts.aid);
  return hasVideo;
}

// Makes `player` the one the keys act on until release(), which closes it,
// as Ctrl-C does before exiting with 130; `stop` runs first either way.
function holdPlayer(player, session, stop) {
  const detach = session.attach(player);
  const close = () => {
    stop();
    detach();
    if (!player.closed) player.close();
  };
  const interrupted = () => {
    close();
    process.exit(130);
  };
  process.once('SIGINT', interrupted);
  return {
    detach,
    release() {
      process.off('SIGINT', interrupted);
      close();
    },
  };
}

// Plays one source to its end (or until the user quits) with the flags'
// settings; a Failure or a UsageError says what went wrong.
async function play(source, opts, out, session) {
  checkLocalSource(source);
  const player = openPlayer(opts);
  let ticker = null;
  let recordFd = null;
  const { detach, release } = holdPlayer(player, session, () => clearInterval(ticker));

  try {
    const say = (line) => session.say(`[${seconds(player.position).padStart(8)}] ${line}`);
    player.on('message', (m) => {
      const line = describe(m, !session.hasStatusLine);
      if (line) say(line);
    });

    player.setOption(OptionCategory.PLAYER, 'start-on-prepared', 0);
    if (opts.loop !== undefined) player.setLoopCount(opts.loop);
    // The player seeks accurately: the start lands on the frame asked for.
    if (opts.start !== undefined) player.setOption(OptionCategory.PLAYER, 'seek-at-start', opts.start);
    const checkOptions = applyFlags(player, opts);
    // The window keeps every nth frame until taken, holding the engine back
    // rather than losing one, however fast frames come (--untimed).
    if (opts.frames) player.window.capture(opts.every);
    player.setDataSource(engineSource(source));
    const prepared = player.prepare();
    // Rejected by close() when the user quits before it is prepared.
    prepared.catch(() => {});
    try {
      await Promise.race([prepared, session.quitted, session.jumped]);
    } catch (error) {
      throw new Failure(`cannot play ${source}: ${error.extra === undefined ? error.message : describeEngineError(error.extra)}`);
    }
    if (session.quitStatus !== null || session.jump !== null) return;
    // Format and codec options are taken when the source opens.
    checkOptions();

    const hasVideo = sourceBegins(player, source, opts, out, session);
    if ((opts.snapshot || opts.frames) && !hasVideo) {
      throw new UsageError(`--${opts.snapshot ? 'snapshot' : 'frames'}: ${source} has no video`);
    }
    // --volume and --rate, or what the keys made of them during the sources before.
    session.controls.apply(player);
    if (typeof opts.sub === 'string') {
      // The engine loads the file on its own thread; the track comes when it has.
      try {
        await player.addSubtitle(path.resolve(opts.sub));
      } catch (error) {
        throw new Failure(`--sub ${opts.sub}: the engine did not take the subtitles: ${error.message}`);
      }
    }
    if (opts.sid !== undefined) selectTrackFlag(player, '--sid', 'subtitle', opts.sid);

    let snapshotTaken = false;
    if (opts.at !== undefined) {
      // The frame at --at: seek there paused, take what is drawn, then play from the start.
      if (player.duration > 0 && opts.at > player.duration) throw new Failure(`--at ${opts.at}: the source ends at ${player.duration} ms`);
      // The first picture (drawn once prepared) first, so that the next one
      // drawn is the seek's: frames before the target are not drawn.
      const noFrame = new Failure(`--snapshot: ${source} showed no video frame at ${opts.at} ms`);
      if (!(await drawnBeyond(player, 0))) throw noFrame;
      const drawn = player.window.frames;
      await player.seek(opts.at);
      if (!(await drawnBeyond(player, drawn))) throw noFrame;
      const frame = player.frame();
      if (!frame) throw noFrame;
      writePng(opts.snapshot, frame);
      snapshotTaken = true;
      say(`snapshot written to ${opts.snapshot}`);
      await player.seek(opts.start ?? 0);
    }

    const completed = player.ended();
    // Settled by close() when a failure below ends the run first.
    completed.catch(() => {});
    const end = opts.end ?? (opts.length !== undefined ? (opts.start ?? 0) + opts.length : undefined);
    let reachedEnd;
    const endReached = new Promise((resolve) => (reachedEnd = resolve));
    player.start();
    if (opts.record) {
      recordFd = writeFile(opts.record, () => fs.openSync(opts.record, 'w'));
      try {
        player.startRecord(recordFd);
      } catch (error) {
        fs.closeSync(recordFd);
        recordFd = null;
        fs.rmSync(opts.record, { force: true });
        throw new Failure(`--record: the engine cannot record: ${error.extra ? describeEngineError(error.extra) : error.message}`);
      }
      say(`recording to ${opts.record}`);
    }

    const writeFrames = () => {
      for (const frame of player.window.takeCaptured()) {
        writePng(path.join(opts.frames, `frame-${String(frame.number).padStart(6, '0')}.png`), frame);
      }
    };
    let tickFailed;
    const tickFailure = new Promise((resolve, reject) => (tickFailed = reject));
    tickFailure.catch(() => {});
    const tick = () => {
      session.tick();
      if (end !== undefined && player.position >= end) reachedEnd();
      if (opts.frames) writeFrames();
    };
    // Nothing runs on the JS thread while playing unless something asks for
    // it: frames to write, a window's keys, an end to stop at, a status line
    // (which changes a few times a second).
    const tickMs = opts.frames ? 2 : player.xcomponent?.shown || end !== undefined ? 20 : session.hasStatusLine ? 100 : 0;
    if (tickMs) {
      ticker = setInterval(() => {
        try {
          tick();
        } catch (error) {
          clearInterval(ticker);
          tickFailed(error);
        }
      }, tickMs);
    }

    try {
      await Promise.race([completed, tickFailure, session.quitted, session.jumped, endReached]);
    } catch (error) {
      if (error instanceof Failure) throw error;
      throw new Failure(`${source}: ${error.extra === undefined ? error.message : describeEngineError(error.extra)}`);
    }
    clearInterval(ticker);
    if (end !== undefined && player.state === 'playing' && player.position >= end) {
      player.pause();
      say(`end reached at ${seconds(end)} s`);
    }
    detach();
    if (opts.frames) {
      writeFrames();
      player.window.capture(0);
    }

    if (recordFd !== null) {
      const result = await player.stopRecord().catch((error) => error);
      fs.closeSync(recordFd);
      recordFd = null;
      if (result instanceof Error) throw new Failure(`--record: closing the recording failed: ${result.message}`);
      say(`recording written to ${opts.record}`);
    }
    if (opts.snapshot && !snapshotTaken) {
      if (opts.at !== undefined) throw new Failure(`--at ${opts.at}: playback ended before that position`);
      const frame = player.frame();
      if (!frame) throw new Failure(`--snapshot: ${source} showed no video frame`);
      writePng(opts.snapshot, frame);
      out.log(`snapshot written to ${opts.snapshot}`);
    }
  } finally {
    if (recordFd !== null) fs.closeSync(recordFd);
    release();
  }
}

// The flags that act on each source alone: a start, an end or a repeat
// within it, or subtitles loaded into it, which no join between sources keeps.
const PER_SOURCE_FLAGS = {
  start: (opts) => opts.start !== undefined,
  end: (opts) => opts.end !== undefined,
  length: (opts) => opts.length !== undefined,
  loop: (opts) => opts.loop !== undefined && opts.loop !== 1,
  sub: (opts) => typeof opts.sub === 'string',
};

function isAudioFile(source) {
  return source !== STDIN && !isUrl(source) && AUDIO_EXTENSIONS.has(path.extname(source).toLowerCase());
}

// Whether the sources play as one player's media items, each joined to the
// one before without a gap: with --gapless, or by default when every source
// is a local audio file (by its extension), as mpv's --gapless-audio.
function joinsSources(sources, opts) {
  if (sources.length < 2 || opts.gapless === false) return false;
  const perSource = Object.keys(PER_SOURCE_FLAGS).find((flag) => PER_SOURCE_FLAGS[flag](opts));
  if (perSource && opts.gapless) throw new UsageError(`--gapless plays whole sources: not with --${perSource}`);
  return !perSource && (opts.gapless === true || sources.every(isAudioFile));
}

/** Runs zorbplay with the given arguments (without node and script); resolves with the exit status. */
export async function main(argv, out = console) {
  const cli = program()
    .exitOverride()
    .configureOutput({ writeErr: () => {}, outputError: () => {} });
  try {
    cli.parse([...configArguments(), ...argv], { from: 'user' });
  } catch (error) {
    if (error instanceof UsageError) {
      process.stderr.write(`zorbplay: ${error.message}\n`);
      return 2;
    }
    if (!(error instanceof CommanderError)) throw error;
    if (error.exitCode === 0) {
      // --help and --version have printed what they print.
      return 0;
    }
    process.stderr.write(`zorbplay: ${error.message.replace(/^error: /, '')} (see zorbplay --help)\n`);
    return 2;
  }
  const opts = cli.opts();
  if (opts.speed !== undefined) opts.rate = opts.speed;
  if (opts.subFile !== undefined && opts.sub !== false) opts.sub = opts.subFile;
  try {
    preflight(cli.args, opts);
    let sources = expandSources(cli.args);
    if (opts.shuffle) sources = shuffled(sources);
    if (sources.length > 1) {
      for (const flag of ['snapshot', 'frames', 'record']) {
        if (opts[flag]) throw new UsageError(`--${flag} needs a single source`);
      }
    }
    return await playAll(sources, opts, out, joinsSources(sources, opts));
  } catch (error) {
    if (error instanceof UsageError) {
      process.stderr.write(`zorbplay: ${error.message}\n`);
      return 2;
    }
    if (!(error instanceof Failure)) throw error;
    process.stderr.write(`zorbplay: ${error.message}\n`);
    return 1;
  }
}

// Plays the sources in turn (again and again with --loop-playlist) until
// the user quits, as one player's media items when `joined`. A source that
// fails is reported and the next one plays; the status says whether any
// failed. A pass in which every source failed ends the loop.
async function playAll(sources, opts, out, joined) {
  // Keys come from the terminal unless it is the media's source.
  const keys = opts.keys && !sources.includes(STDIN) && process.stdin.isTTY;
  const session = new Session({
    out,
    status: !opts.headless && process.stderr.isTTY ? process.stderr : null,
    stdin: keys ? process.stdin : null,
    size: opts.size ?? null,
    volume: (opts.volume ?? 100) / 100,
    rate: opts.rate ?? 1,
    muted: Boolean(opts.mute),
    screenshotDir: opts.screenshotDir ?? '.',
    fullscreen: Boolean(opts.fs),
  });
  let failed = false;
  try {
    if (joined) return await playJoined(sources, opts, out, session);
    // Through the list in order; < and > (and Enter) move in it. A pass in
    // which every source failed ends --loop-playlist.
    let index = 0;
    let played = 0;
    for (;;) {
      if (index >= sources.length) {
        if (!opts.loopPlaylist || played === 0) break;
        index = 0;
        played = 0;
      }
      const source = sources[index];
      try {
        session.say(`playing ${source}`);
        await play(source, opts, out, session);
        played++;
      } catch (error) {
        if (!(error instanceof Failure) || sources.length === 1) throw error;
        process.stderr.write(`zorbplay: ${error.message}\n`);
        failed = true;
      }
      if (session.quitStatus !== null) return session.quitStatus;
      index = Math.max(0, index + (session.takeJump() ?? 1));
    }
  } finally {
    session.end();
  }
  return failed ? 1 : 0;
}

// Plays the sources as the engine's media items on one player, each opened
// ahead and joined to the one before without a gap; what the user sees is
// playAll's, told from the item messages. Resolves with the exit status.
async function playJoined(sources, opts, out, session) {
  const player = openPlayer(opts);
  let ticker = null;
  const { release } = holdPlayer(player, session, () => clearInterval(ticker));

  // The item messages carry no index: each names the item after the one
  // before, or one selected here (`selected`, in the order asked).
  const selected = [];
  let current = -1;
  let begun = false;
  // What the run acts on, in order: 'begun', 'completed' or an error, each
  // with the number of selections made before it; one from before the last
  // selection is left alone.
  const events = [];
  let selections = 0;
  let wake = () => {};
  let pending = null;
  const post = (event) => {
    events.push({ event, selections });
    wake();
  };
  const nextEvent = () => (pending ??= new Promise((resolve) => {
    wake = () => {
      if (events.length === 0) return;
      wake = () => {};
      resolve(events.shift());
    };
    wake();
  }));
  const select = (index) => {
    // Joins the engine made that are not told yet come before this one.
    const told = selected.at(-1) ?? current;
    for (let i = told + 1; i <= player.getCurrentMediaIndex(); i++) selected.push(i);
    selected.push(index);
    selections++;
    player.setMediaItemIndex(index);
  };
  let played = 0;
  // The index to go to, or null at the end of the run: past the last item,
  // the first again with --loop-playlist, unless nothing in the pass played.
  const moveTo = (index, playedInPass) => {
    if (index < sources.length) return Math.max(0, index);
    if (!opts.loopPlaylist || playedInPass === 0) return null;
    played = 0;
    return 0;
  };
  const say = (line) => session.say(`[${seconds(player.position).padStart(8)}] ${line}`);
  let failed = false;
  try {
    const checkOptions = applyFlags(player, opts);
    player.on('message', (m) => {
      if (m.what === Message.INFO && m.arg1 === Info.MEDIA_CHANGE_START) {
        current = selected.shift() ?? current + 1;
        begun = false;
        session.say(`playing ${sources[current]}`);
      } else if (m.what === Message.INFO && m.arg1 === Info.MEDIA_CHANGE_END) {
        begun = true;
        post('begun');
      } else {
        const line = describe(m, !session.hasStatusLine);
        if (line) say(line);
        if (m.what === Message.COMPLETED) post('completed');
      }
    });
    player.on('error', (error) => post(error));
    session.controls.apply(player);
    player.setMediaItems(sources.map(engineSource));
    // Rejected by a failure of the first item, reported as any item's.
    player.prepare({ autoplay: true }).catch(() => {});

    for (;;) {
      const stopped = Promise.race([session.quitted, session.jumped]);
      const { event, selections: madeBefore } = await Promise.race([nextEvent(), stopped.then(() => ({}))]);
      if (session.quitStatus !== null) return session.quitStatus;
      let next;
      if (session.jump !== null) {
        // The user moved on: the item left counts as played.
        next = moveTo(current + session.takeJump(), 1);
      } else {
        pending = null;
        if (madeBefore !== selections) continue;
        if (event === 'begun') {
          played++;
          checkOptions();
          sourceBegins(player, sources[current], opts, out, session);
          if (opts.sid !== undefined) selectTrackFlag(player, '--sid', 'subtitle', opts.sid);
          clearInterval(ticker);
          // The window's keys and the status line are looked at while playing.
          const tickMs = player.xcomponent?.shown ? 20 : session.hasStatusLine ? 100 : 0;
          if (tickMs) ticker = setInterval(() => session.tick(), tickMs);
          continue;
        }
        if (event !== 'completed') {
          const source = sources[current];
          let message = `${begun ? '' : 'cannot play '}${source}: ${event.extra === undefined ? event.message : describeEngineError(event.extra)}`;
          try {
            checkLocalSource(source);
          } catch (error) {
            if (!(error instanceof Failure)) throw error;
            message = error.message;
          }
          process.stderr.write(`zorbplay: ${message}\n`);
          failed = true;
        }
        next = moveTo(event === 'completed' ? sources.length : current + 1, played);
      }
      if (next === null) break;
      select(next);
    }
  } finally {
    release();
  }
  return failed ? 1 : 0;
}
