import { loadHost, modulePath } from './host.js';
import { ZorbMediaPlayer } from './player.js';
import { assertIdFree } from './routing.js';

let videoCount = 0;
let audioCount = 0;
let audioModule;

/**
 * A video player as an application gets one: an XComponent of the given id
 * and size with the video module loaded for it, its surface created, then the
 * engine player created on that surface. With `show`, the surface is also
 * shown in a desktop window when there is a display.
 */
export function openVideo({ id = `video-${++videoCount}`, width = 640, height = 360, show = false, autoplay = false, timeUpdateInterval = 0 } = {}) {
  assertIdFree('video', id);
  const host = loadHost();
  const xcomponent = host.xcomponent(id, { width, height, show });
  const api = xcomponent.load(modulePath('video'));
  xcomponent.createSurface();
  return new ZorbMediaPlayer(api, id, { xcomponent, autoplay, timeUpdateInterval });
}

/**
 * An audio player on the audio module, which is loaded once per process.
 * Takes an id, or options { id, autoplay, timeUpdateInterval }.
 */
export function openAudio(options = {}) {
  const { id = `audio-${++audioCount}`, autoplay = false, timeUpdateInterval = 0 } = typeof options === 'string' ? { id: options } : options;
  assertIdFree('audio', id);
  audioModule ??= loadHost().loadModule(modulePath('audio'));
  return new ZorbMediaPlayer(audioModule, id, { autoplay, timeUpdateInterval });
}
