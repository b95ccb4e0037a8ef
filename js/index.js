export { ZorbMediaPlayer } from './lib/player.js';
export { openVideo, openAudio } from './lib/open.js';
export { Message, Info, ErrorCode, OptionCategory, Property } from './lib/constants.js';
export { PlayerError, AbortError, describeEngineError, engineErrorCode } from './lib/errors.js';
export { tracksOf } from './lib/tracks.js';
export { parseMediaMeta, parseStreams } from './lib/meta.js';
export { frameToPng } from './lib/png.js';
export { loadHost } from './lib/host.js';
