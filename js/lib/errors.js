// Engine error codes in words. The engine reports FFmpeg's AVERROR values:
// negated errno numbers, or a negated four-character tag.
import { getSystemErrorMap } from 'node:util';

// FFmpeg's tags (the four bytes of a negated code, first character lowest):
// their text and the Node-style code a PlayerError carries for them.
const TAGS = {
  '\xf8BSF': ['bitstream filter not found', 'EUNSUPPORTED'],
  'BUG!': ['internal bug in the engine', 'EBUG'],
  'BUG ': ['internal bug in the engine', 'EBUG'],
  'BUFS': ['buffer too small', 'EBUFS'],
  '\xf8DEC': ['no decoder for this codec', 'EUNSUPPORTED'],
  '\xf8DEM': ['no demuxer for this format', 'EUNSUPPORTED'],
  '\xf8ENC': ['encoder not found', 'EUNSUPPORTED'],
  'EOF ': ['end of file', 'EEOF'],
  'EXIT': ['immediate exit requested', 'EEXIT'],
  'EXT ': ['error in an external library', 'EEXTERNAL'],
  '\xf8FIL': ['filter not found', 'EUNSUPPORTED'],
  'INDA': ['invalid data found when processing input', 'EINVALIDDATA'],
  '\xf8MUX': ['muxer not found', 'EUNSUPPORTED'],
  '\xf8OPT': ['option not found', 'EUNSUPPORTED'],
  'PAWE': ['not yet implemented in FFmpeg', 'EUNSUPPORTED'],
  '\xf8PRO': ['protocol not found', 'EUNSUPPORTED'],
  '\xf8STR': ['stream not found', 'ENOSTREAM'],
  'UNKN': ['unknown error', 'EUNKNOWN'],
  '\xf8400': ['server returned 400 Bad Request', 'EHTTP400'],
  '\xf8401': ['server returned 401 Unauthorized', 'EHTTP401'],
  '\xf8403': ['server returned 403 Forbidden', 'EHTTP403'],
  '\xf8404': ['server returned 404 Not Found', 'EHTTP404'],
  '\xf84XX': ['server returned a 4XX client error', 'EHTTP4XX'],
  '\xf85XX': ['server returned a 5XX server error', 'EHTTP5XX'],
};

let errnos;

// [Node-style code, text] of an engine error code.
function lookUp(code) {
  if (!Number.isInteger(code) || code >= 0) return ['EUNKNOWN', `error ${code}`];
  errnos ??= getSystemErrorMap();
  const errno = errnos.get(code);
  if (errno) return [errno[0], `${errno[0]}: ${errno[1]}`];
  const n = -code;
  const tag = String.fromCharCode(n & 0xff, (n >>> 8) & 0xff, (n >>> 16) & 0xff, (n >>> 24) & 0xff);
  const known = TAGS[tag];
  return known ? [known[1], known[0]] : ['EUNKNOWN', `error ${code}`];
}

/** A short text for an engine error code, e.g. -2 → "ENOENT: no such file or directory". */
export function describeEngineError(code) {
  return lookUp(code)[1];
}

/** The Node-style code of an engine error code, e.g. -2 → "ENOENT", invalid data → "EINVALIDDATA". */
export function engineErrorCode(code) {
  return lookUp(code)[0];
}

/**
 * A player's failure, as Node reports system errors: `code` is a string
 * (ENOENT, ECONNREFUSED, ETIMEDOUT, EUNSUPPORTED, EINVALIDDATA, ...),
 * `engineCode` the error message's arg1 and `extra` the engine's own code
 * (arg2, an FFmpeg error number).
 */
export class PlayerError extends Error {
  constructor(engineCode, extra, { source, message, code, ...options } = {}) {
    const [derived, text] = lookUp(extra);
    super(message ?? (source === undefined ? text : `${text}, playing '${source}'`), options);
    this.name = 'PlayerError';
    this.code = code ?? derived;
    this.engineCode = engineCode;
    this.extra = extra;
    if (source !== undefined) this.source = source;
  }
}

/** What a pending call rejects with when close() or an AbortSignal ends it, as Node's own AbortError. */
export class AbortError extends Error {
  constructor(message = 'The operation was aborted', options) {
    super(message, options);
    this.name = 'AbortError';
    this.code = 'ABORT_ERR';
  }
}
