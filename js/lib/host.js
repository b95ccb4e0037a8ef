// The test host that stands in for the application framework on Linux. It
// is loaded on first use, so that importing the package (and `zorbplay
// --help`) works before anything is built.
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const HOST_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'platform', 'host');

let host;

/** The host API of platform/host (its build: $ZORB_BUILD_DIR or build/ of the repository). */
export function loadHost() {
  host ??= require(HOST_DIR);
  return host;
}

export function modulePath(kind) {
  const file = kind === 'video' ? 'libzorbplayer_napi.so' : 'libzorbplayer_audio_napi.so';
  return path.join(loadHost().libDir, file);
}
