// zorbplay's keys, as desktop players have them, and what each does to the
// player playing now. The terminal and the video window feed one dispatcher
// in one vocabulary: the character typed, 'left', 'right', 'up' or 'down' for
// the arrows, 'interrupt' for Ctrl-C and 'close' for the window closed.
import { RATE, VOLUME } from './args.js';

const SMALL_SEEK_MS = 5000;
const LARGE_SEEK_MS = 60000;
const VOLUME_STEP = 0.1;
const RATE_STEP = 0.1;

/** The keys as --help lists them. */
export const KEY_HELP = `Keys (in the terminal and in the video window):
  space, p     pause / resume
  q            quit, as closing the window does (Ctrl-C: with status 130)
  left, right  seek back / forward 5 s
  up, down     seek forward / back 60 s
  9, 0         volume down / up
  m            mute / unmute
  [, ]         slower / faster
  o            show the position
  j            next subtitle track, then none
  #            next audio track
  f            fit the window to the screen / back to the video's size
  s            screenshot (with the subtitle shown) into --screenshot-dir
  ., ,         step one frame forward / back (pauses)
  >, Enter     next file of the playlist
  <            previous file of the playlist`;

const ACTIONS = {
  ' ': (c, p) => c.togglePause(p),
  p: (c, p) => c.togglePause(p),
  q: (c) => c.quit(0),
  interrupt: (c) => c.quit(130),
  close: (c) => c.quit(0),
  left: (c, p) => c.seekBy(p, -SMALL_SEEK_MS),
  right: (c, p) => c.seekBy(p, SMALL_SEEK_MS),
  up: (c, p) => c.seekBy(p, LARGE_SEEK_MS),
  down: (c, p) => c.seekBy(p, -LARGE_SEEK_MS),
  9: (c, p) => c.changeVolume(p, -VOLUME_STEP),
  0: (c, p) => c.changeVolume(p, VOLUME_STEP),
  m: (c, p) => c.toggleMute(p),
  '[': (c, p) => c.changeRate(p, -RATE_STEP),
  ']': (c, p) => c.changeRate(p, RATE_STEP),
  o: (c, p) => c.showPosition(p),
  j: (c, p) => c.nextSubtitles(p),
  '#': (c, p) => c.nextAudio(p),
  f: (c, p) => c.fit(p),
  s: (c, p) => c.screenshot(p),
  '.': (c, p) => c.frameStep(p, 1),
  ',': (c, p) => c.frameStep(p, -1),
  '>': (c) => c.jump(1),
  enter: (c) => c.jump(1),
  '<': (c) => c.jump(-1),
};

// Keys that act without a player, between two sources as well.
const WITHOUT_PLAYER = new Set(['q', 'interrupt', 'close', '>', '<', 'enter']);

function clamp(value, [min, max]) {
  return Math.min(max, Math.max(min, value));
}

// In hundredths, away from binary fractions: 0.7 + 0.1 is 0.8.
function step(value, delta) {
  return Math.round((value + delta) * 100) / 100;
}

function seconds(ms) {
  return (ms / 1000).toFixed(3);
}

function describeTrack(track, count) {
  const about = [track.codec, track.language, track.title].filter(Boolean).join(', ');
  return `track ${track.number + 1} of ${count}${about ? ` (${about})` : ''}`;
}

/**
 * The dispatcher. `player()` is the player playing now (or null), `say(line)`
 * reports what a key did, `quit(status)` ends the run, `fit(player)` toggles
 * the window's fit and says how, `subtitlesOff()` clears shown text. Volume,
 * mute and rate outlive a player: `apply(player)` gives them to the next.
 * Runs on the JS thread.
 */
export class Controls {
  #player;
  #say;
  #quit;
  #fit;
  #subtitlesOff;
  #volume;
  #muted = false;
  #rate;
  #seeking = null;
  #jump;
  #screenshot;

  constructor({
    player, say, quit, fit = () => 'no video window', subtitlesOff = () => {}, volume = 1, rate = 1, muted = false,
    jump = () => {}, screenshot = () => 'no screenshots here',
  }) {
    this.#player = player;
    this.#say = say;
    this.#quit = quit;
    this.#fit = fit;
    this.#subtitlesOff = subtitlesOff;
    this.#volume = volume;
    this.#rate = rate;
    this.#muted = muted;
    this.#jump = jump;
    this.#screenshot = screenshot;
  }

  /** Acts on `key`; false for a key that means nothing here. */
  press(key) {
    const action = ACTIONS[key];
    if (!action) return false;
    const player = this.#player();
    if (WITHOUT_PLAYER.has(key)) {
      action(this, player);
    } else if (player && !player.closed && player.state !== 'idle' && player.state !== 'preparing') {
      action(this, player);
    }
    return true;
  }

  /** Gives a new player the volume, mute and rate the keys left. */
  apply(player) {
    player.setVolume(this.#muted ? 0 : this.#volume);
    player.rate = this.#rate;
  }

  quit(status) {
    this.#quit(status);
  }

  togglePause(player) {
    if (player.state === 'playing') {
      player.pause();
      this.#say('paused');
    } else if (player.state === 'paused' || player.state === 'prepared') {
      player.start();
      this.#say('playing');
    }
  }

  // Quick presses add up: each goes from where the one before is going, not
  // from where the player is before that seek has landed.
  seekBy(player, delta) {
    const from = this.#seeking?.player === player ? this.#seeking.target : player.position;
    const duration = player.duration;
    const target = clamp(from + delta, [0, duration > 0 ? duration : Infinity]);
    const seeking = { player, target };
    this.#seeking = seeking;
    // A seek overtaken by the next key, or a player closed meanwhile, is no failure.
    player.seek(target).catch(() => {}).finally(() => {
      if (this.#seeking === seeking) this.#seeking = null;
    });
    this.#say(`seek to ${seconds(target)} s`);
  }

  changeVolume(player, delta) {
    this.#volume = clamp(step(this.#volume, delta), VOLUME);
    this.#muted = false;
    player.setVolume(this.#volume);
    this.#say(`volume ${Math.round(this.#volume * 100)}%`);
  }

  toggleMute(player) {
    this.#muted = !this.#muted;
    player.setVolume(this.#muted ? 0 : this.#volume);
    this.#say(this.#muted ? 'muted' : `unmuted, volume ${Math.round(this.#volume * 100)}%`);
  }

  changeRate(player, delta) {
    this.#rate = clamp(step(this.#rate, delta), RATE);
    player.rate = this.#rate;
    this.#say(`rate ${this.#rate.toFixed(2)}`);
  }

  showPosition(player) {
    this.#say(`position ${seconds(player.position)} / ${seconds(player.duration)} s`);
  }

  // Through the subtitle tracks in order, then none, then the first again.
  nextSubtitles(player) {
    const tracks = player.tracks.filter((t) => t.kind === 'subtitle');
    if (tracks.length === 0) {
      this.#say('no subtitle tracks');
      return;
    }
    const next = tracks.findIndex((t) => t.selected) + 1;
    if (next === tracks.length) {
      player.selectTrack('subtitle', null);
      this.#subtitlesOff();
      this.#say('subtitles off');
    } else {
      player.selectTrack('subtitle', next);
      this.#say(`subtitles: ${describeTrack(tracks[next], tracks.length)}`);
    }
  }

  nextAudio(player) {
    const tracks = player.tracks.filter((t) => t.kind === 'audio');
    if (tracks.length < 2) {
      this.#say(tracks.length === 0 ? 'no audio track' : 'one audio track only');
      return;
    }
    const next = (tracks.findIndex((t) => t.selected) + 1) % tracks.length;
    player.selectTrack('audio', next);
    this.#say(`audio: ${describeTrack(tracks[next], tracks.length)}`);
  }

  fit(player) {
    this.#say(this.#fit(player));
  }

  jump(delta) {
    this.#jump(delta);
  }

  screenshot(player) {
    try {
      this.#say(this.#screenshot(player));
    } catch (error) {
      this.#say(`screenshot failed: ${error.message}`);
    }
  }

  // One frame on or back, paused, as desktop players step.
  frameStep(player, direction) {
    const video = player.tracks.find((t) => t.kind === 'video' && t.selected);
    if (!video) {
      this.#say('no video to step through');
      return;
    }
    if (player.state === 'playing') player.pause();
    const frameMs = 1000 / (video.fps || 25);
    const from = this.#seeking?.player === player ? this.#seeking.target : player.position;
    const duration = player.duration;
    const target = clamp(Math.round(from + direction * frameMs), [0, duration > 0 ? duration : Infinity]);
    const seeking = { player, target };
    this.#seeking = seeking;
    player.seek(target).catch(() => {}).finally(() => {
      if (this.#seeking === seeking) this.#seeking = null;
    });
    this.#say(`frame at ${seconds(target)} s`);
  }
}
