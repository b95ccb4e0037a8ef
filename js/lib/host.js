// The test host that stands in for the application framework on Linux. It
// is loaded on first use, so that importing the package (and `zorbplay
// --help`) works before anything is built.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const packageDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
// An installed package carries the sources in native/ and its build in
// native/build; in the repository the host is beside the package.
const installedHost = path.join(packageDir, 'native', 'platform', 'host');
const HOST_DIR = fs.existsSync(installedHost) ? installedHost : path.join(packageDir, '..', 'platform', 'host');

let host;

/** The host API of platform/host (its build: $ZORB_BUILD_DIR, else the package's native/build or the repository's build/). */
export function loadHost() {
  host ??= require(HOST_DIR);
  return host;
}

export function modulePath(kind) {
  const file = kind === 'video' ? 'libzorbplayer_napi.so' : 'libzorbplayer_audio_napi.so';
  return path.join(loadHost().libDir, file);
}
