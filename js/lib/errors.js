// Engine error codes in words. The engine reports FFmpeg's AVERROR values:
// negated errno numbers, or a negated four-character tag.
import { getSystemErrorMap } from 'node:util';

const TAGS = {
  '\xf8BSF': 'bitstream filter not found',
  'BUG!': 'internal bug in the engine',
  'BUG ': 'internal bug in the engine',
  'BUFS': 'buffer too small',
  '\xf8DEC': 'no decoder for this codec',
  '\xf8DEM': 'no demuxer for this format',
  '\xf8ENC': 'encoder not found',
  'EOF ': 'end of file',
  'EXIT': 'immediate exit requested',
  'EXT ': 'error in an external library',
  '\xf8FIL': 'filter not found',
  'INDA': 'invalid data found when processing input',
  '\xf8MUX': 'muxer not found',
  '\xf8OPT': 'option not found',
  'PAWE': 'not yet implemented in FFmpeg',
  '\xf8PRO': 'protocol not found',
  '\xf8STR': 'stream not found',
  'UNKN': 'unknown error',
  '\xf8400': 'server returned 400 Bad Request',
  '\xf8401': 'server returned 401 Unauthorized',
  '\xf8403': 'server returned 403 Forbidden',
  '\xf8404': 'server returned 404 Not Found',
  '\xf84XX': 'server returned a 4XX client error',
  '\xf85XX': 'server returned a 5XX server error',
};

let errnos;

/** A short text for an engine error code, e.g. -2 → "ENOENT: no such file or directory". */
export function describeEngineError(code) {
  if (!Number.isInteger(code) || code >= 0) return `error ${code}`;
  errnos ??= getSystemErrorMap();
  const errno = errnos.get(code);
  if (errno) return `${errno[0]}: ${errno[1]}`;
  const n = -code;
  // FFmpeg's tags are the four bytes of the code, first character lowest.
  const tag = String.fromCharCode(n & 0xff, (n >>> 8) & 0xff, (n >>> 16) & 0xff, (n >>> 24) & 0xff);
  return TAGS[tag] ?? `error ${code}`;
}

/** The error a player reports (Message.ERROR): `code` is the message's arg1, `extra` the engine's code. */
export class PlayerError extends Error {
  constructor(code, extra, options) {
    super(`playback failed: ${describeEngineError(extra)}`, options);
    this.name = 'PlayerError';
    this.code = code;
    this.extra = extra;
  }
}
