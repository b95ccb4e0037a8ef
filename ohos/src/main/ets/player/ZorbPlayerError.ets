// A player's failure with a code, as the Node package reports one: `code` a
// short name (ENOENT, ECONNREFUSED, EINVALIDDATA, ...), `engineCode` the
// engine's own number (a negated errno, or a negated FFmpeg tag).

// Negated errno numbers of Linux, which the device's kernel shares.
const ERRNO_NAMES: Map<number, string> = new Map<number, string>([
  [-1, 'EPERM'], [-2, 'ENOENT'], [-5, 'EIO'], [-9, 'EBADF'], [-11, 'EAGAIN'], [-12, 'ENOMEM'], [-13, 'EACCES'],
  [-16, 'EBUSY'], [-22, 'EINVAL'], [-28, 'ENOSPC'], [-32, 'EPIPE'], [-95, 'ENOTSUP'], [-101, 'ENETUNREACH'],
  [-104, 'ECONNRESET'], [-110, 'ETIMEDOUT'], [-111, 'ECONNREFUSED'], [-113, 'EHOSTUNREACH'],
]);

// FFmpeg's four-character tags (first character lowest) and their codes.
const TAG_NAMES: Map<string, string> = new Map<string, string>([
  ['INDA', 'EINVALIDDATA'], ['EOF ', 'EEOF'], ['EXIT', 'EEXIT'], ['\xf8DEC', 'EUNSUPPORTED'],
  ['\xf8DEM', 'EUNSUPPORTED'], ['\xf8PRO', 'EUNSUPPORTED'], ['\xf8STR', 'ENOSTREAM'], ['\xf8400', 'EHTTP400'],
  ['\xf8401', 'EHTTP401'], ['\xf8403', 'EHTTP403'], ['\xf8404', 'EHTTP404'], ['\xf84XX', 'EHTTP4XX'],
  ['\xf85XX', 'EHTTP5XX'],
]);

export class ZorbPlayerError extends Error {
  readonly code: string;
  readonly engineCode: number;

  constructor(code: string, engineCode: number, message: string) {
    super(message);
    this.name = 'ZorbPlayerError';
    this.code = code;
    this.engineCode = engineCode;
  }
}

/** The code of an engine error number: an errno name, an FFmpeg tag's, or EUNKNOWN. */
export function engineErrorCode(engineCode: number): string {
  const errno = ERRNO_NAMES.get(engineCode);
  if (errno !== undefined) {
    return errno;
  }
  const n = -engineCode;
  const tag = String.fromCharCode(n & 0xff, (n >>> 8) & 0xff, (n >>> 16) & 0xff, (n >>> 24) & 0xff);
  return TAG_NAMES.get(tag) ?? 'EUNKNOWN';
}

export function errorFromEngine(engineCode: number, what: string): ZorbPlayerError {
  const code = engineErrorCode(engineCode);
  return new ZorbPlayerError(code, engineCode, `${what} failed: ${code} (${engineCode})`);
}

/** What a pending call rejects with when its player is stopped or closed. */
export function playerClosed(id: string, how: string): ZorbPlayerError {
  return new ZorbPlayerError('ERR_PLAYER_CLOSED', 0, `player "${id}" was ${how}`);
}
