// What zorbplay does around the player playing now, across the sources of a
// run: keys from the terminal and the video window, the status line, the
// subtitles drawn in the window and the window's fit.
import fs from 'node:fs';
import path from 'node:path';
import { Controls } from './controls.js';
import { loadHost } from './host.js';
import { frameToPng } from './png.js';
import { describeStatus, StatusLine } from './status_line.js';
import { readTerminalKeys } from './terminal.js';

// The window's keys that type nothing, by SDL's name; the rest come as text.
const WINDOW_KEYS = { Left: 'left', Right: 'right', Up: 'up', Down: 'down', Return: 'enter', 'Keypad Enter': 'enter' };
const STATUS_EVERY_MS = 100;

/** The keys in an event of the display (host.displayEvents()), in the controls' vocabulary. */
export function keysOfWindowEvent(event) {
  if (event.type === 'close') return ['close'];
  if (event.type === 'text') return [...event.text];
  if (event.type === 'key' && WINDOW_KEYS[event.key]) return [WINDOW_KEYS[event.key]];
  return [];
}

// `size` scaled to fit in `bounds`, aspect ratio kept.
function fitInto(size, bounds) {
  const scale = Math.min(bounds.width / size.width, bounds.height / size.height);
  return { width: Math.max(1, Math.round(size.width * scale)), height: Math.max(1, Math.round(size.height * scale)) };
}

/**
 * One run of zorbplay. `status` is the status line's stream (a TTY) or null,
 * `stdin` the terminal to read keys from (or null), `size` the window size
 * asked for (--size) or null for the video's. The run ends early when
 * `quitted` resolves, with the exit status. Used on the JS thread.
 */
export class Session {
  #out;
  #status;
  #size;
  #stopKeys = null;
  #player = null;
  #detach = () => {};
  #buffering = null;
  #kinds = null;
  #fitted = false;
  #lastStatus = 0;
  #quit;
  #jumped = () => {};
  #screenshotDir;
  #fullscreen;

  constructor({
    out, status = null, stdin = null, size = null, volume = 1, rate = 1, muted = false, screenshotDir = '.', fullscreen = false,
  }) {
    this.#out = out;
    this.#status = status ? new StatusLine(status) : null;
    this.#size = size;
    this.#screenshotDir = screenshotDir;
    this.#fullscreen = fullscreen;
    this.quitted = new Promise((resolve) => (this.#quit = resolve));
    this.quitStatus = null;
    // The playlist keys: resolved when the user asks for another file.
    this.jumped = new Promise(() => {});
    this.jump = null;
    this.controls = new Controls({
      player: () => this.#player,
      say: (line) => this.say(line),
      quit: (code) => {
        this.quitStatus ??= code;
        this.#quit(this.quitStatus);
      },
      fit: (player) => this.#toggleFit(player),
      subtitlesOff: () => this.#caption(null),
      volume,
      rate,
      muted,
      jump: (delta) => {
        this.jump = (this.jump ?? 0) + delta;
        this.#jumped();
      },
      screenshot: (player) => this.#screenshot(player),
    });
    if (stdin) this.#stopKeys = readTerminalKeys(stdin, (key) => this.controls.press(key));
  }

  /**
   * The files the playlist keys moved by since the last call (null for
   * none); `jumped` resolves again at the next press.
   */
  takeJump() {
    const jump = this.jump;
    this.jump = null;
    this.jumped = new Promise((resolve) => (this.#jumped = resolve));
    return jump;
  }

  /** Whether a status line is shown (event lines then leave out what it says). */
  get hasStatusLine() {
    return this.#status !== null;
  }

  /** Prints a line of what happens, above the status line. */
  say(line) {
    if (this.#status && process.stdout.isTTY) {
      this.#status.above(() => this.#out.log(line));
    } else {
      this.#out.log(line);
    }
  }

  /** Makes `player` the one the keys act on; its subtitles go to its window. */
  attach(player) {
    this.#detach();
    this.#player = player;
    this.jump = null;
    this.jumped = new Promise((resolve) => (this.#jumped = resolve));
    this.#buffering = null;
    this.#kinds = null;
    const onText = (text) => this.#caption(text);
    const onStart = () => (this.#buffering = 0);
    const onUpdate = (percent) => {
      if (this.#buffering !== null) this.#buffering = percent;
    };
    const onEnd = () => (this.#buffering = null);
    const onSize = (width, height) => {
      if (!this.#size && width > 0 && height > 0) this.#resize(player, { width, height });
      if (this.#fullscreen && !this.#fitted && player.xcomponent?.shown) this.#toggleFit(player);
    };
    player.on('timedText', onText);
    player.on('bufferingStart', onStart);
    player.on('bufferingUpdate', onUpdate);
    player.on('bufferingEnd', onEnd);
    player.on('videoSizeChanged', onSize);
    this.#detach = () => {
      player.off('timedText', onText);
      player.off('bufferingStart', onStart);
      player.off('bufferingUpdate', onUpdate);
      player.off('bufferingEnd', onEnd);
      player.off('videoSizeChanged', onSize);
      this.#player = null;
      this.#status?.clear();
      this.#detach = () => {};
    };
    return this.#detach;
  }

  /**
   * Shows the player's window (once it is known to have video), titled
   * `title`, or gives a window shown already the title of the source playing
   * now; --fs fits it to the screen.
   */
  showWindow(player, title) {
    if (!player.window) return;
    if (!player.xcomponent.shown) {
      player.xcomponent.shown = player.window.show();
      if (!player.xcomponent.shown) return;
      if (this.#fullscreen && !this.#fitted && (this.#size ?? player.videoSize)) this.#toggleFit(player);
    }
    if (title !== undefined) player.window.setTitle?.(title);
  }

  // The picture as shown, with the subtitle drawn over it when there is a
  // window; the frame alone without one. Into --screenshot-dir as
  // zorbplay-shotNNNN.png, the first number free.
  #screenshot(player) {
    const picture = player.xcomponent?.shown ? player.window.screenshot() : player.frame();
    if (!picture) return 'no picture to take';
    fs.mkdirSync(this.#screenshotDir, { recursive: true });
    let file;
    for (let n = 1; ; n++) {
      file = path.join(this.#screenshotDir, `zorbplay-shot${String(n).padStart(4, '0')}.png`);
      if (!fs.existsSync(file)) break;
    }
    fs.writeFileSync(file, frameToPng(picture));
    return `screenshot written to ${file}`;
  }

  /** Takes the window's input and redraws the status line; called often while playing. */
  tick() {
    const player = this.#player;
    if (!player || player.closed) return;
    if (player.xcomponent?.shown) {
      const pointer = player.window.pointer;
      for (const event of loadHost().displayEvents()) {
        if (event.window !== pointer) continue;
        for (const key of keysOfWindowEvent(event)) this.controls.press(key);
      }
    }
    const now = Date.now();
    if (this.#status && now - this.#lastStatus >= STATUS_EVERY_MS && this.#player) {
      this.#lastStatus = now;
      this.#status.show(describeStatus(player, this.#describeState(player), this.#trackKinds(player)));
    }
  }

  /** Gives the terminal back and clears the status line. */
  end() {
    this.#detach();
    this.#stopKeys?.();
    this.#stopKeys = null;
  }

  #describeState(player) {
    return this.#buffering === null ? player.state : `buffering ${this.#buffering}%`;
  }

  #trackKinds(player) {
    if (!this.#kinds && ['playing', 'paused', 'completed'].includes(player.state)) {
      const tracks = player.tracks;
      this.#kinds = { hasAudio: tracks.some((t) => t.kind === 'audio'), hasVideo: tracks.some((t) => t.kind === 'video') };
    }
    return this.#kinds ?? { hasAudio: false, hasVideo: false };
  }

  // Timed text goes to the window as the app's text over the video.
  #caption(text) {
    const player = this.#player;
    if (player?.xcomponent?.shown) player.window.setCaption(text);
  }

  #resize(player, videoSize) {
    const screen = this.#fitted ? player.window?.screenSize() : null;
    const size = screen ? fitInto(videoSize, screen) : videoSize;
    player.resizeSurface(size.width, size.height);
    return size;
  }

  // "Fit" toggles between the window fitted to the screen (the picture as
  // large as it goes, aspect kept) and the window at the video's own size
  // (or --size). The surface follows, so the engine draws at the size shown.
  #toggleFit(player) {
    if (!player.xcomponent?.shown) return 'no video window';
    const videoSize = this.#size ?? player.videoSize;
    if (!videoSize) return 'no video to fit';
    this.#fitted = !this.#fitted;
    const { width, height } = this.#resize(player, videoSize);
    return this.#fitted ? `window fitted to the screen: ${width}x${height}` : `window at the video's size: ${width}x${height}`;
  }
}
