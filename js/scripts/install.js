// `npm install` of the package: makes the native parts the package loads.
//
// - In the repository (no native/ here) there is nothing to do: the
//   repository's own build is used.
// - With ZORB_BUILD_DIR naming a build that has them, native/build points
//   there.
// - Else they are built from native/ with CMake into native/build, through
//   ccache when it is installed. What the build needs is what the
//   repository's scripts/setup.sh installs (CMake, a C++ compiler,
//   pkg-config, FFmpeg's development packages, Node.js headers).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const packageDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const nativeDir = path.join(packageDir, 'native');
const buildLink = path.join(nativeDir, 'build');
const NEEDED = ['libzorbplayer_napi.so', 'libzorbplayer_audio_napi.so', 'libzorbplayer.so', 'libohos_platform.so', 'zorb_host.node'];

function fail(message) {
  process.stderr.write(`zorbplayer: ${message}\n`);
  process.exit(1);
}

function missingIn(buildDir) {
  return NEEDED.filter((file) => !fs.existsSync(path.join(buildDir, 'lib', file)));
}

function run(command, args) {
  const result = spawnSync(command, args, { stdio: 'inherit' });
  if (result.error) fail(`${command}: ${result.error.message} (scripts/setup.sh of the repository installs what the build needs)`);
  if (result.status !== 0) fail(`${command} ${args.join(' ')} failed with status ${result.status}`);
}

function hasProgram(name) {
  return spawnSync(name, ['--version'], { stdio: 'ignore' }).status === 0;
}

function usePrebuilt(buildDir) {
  const missing = missingIn(buildDir);
  if (missing.length > 0) fail(`ZORB_BUILD_DIR=${buildDir} lacks ${missing.map((f) => `lib/${f}`).join(', ')}`);
  fs.rmSync(buildLink, { recursive: true, force: true });
  fs.symlinkSync(buildDir, buildLink, 'dir');
}

function build() {
  // A link left by an install from a prebuilt directory must not send this
  // build into that directory.
  if (fs.lstatSync(buildLink, { throwIfNoEntry: false })?.isSymbolicLink()) fs.rmSync(buildLink);
  const launcher = hasProgram('ccache') ? ['-DCMAKE_C_COMPILER_LAUNCHER=ccache', '-DCMAKE_CXX_COMPILER_LAUNCHER=ccache'] : [];
  run('cmake', ['-S', nativeDir, '-B', buildLink, '-DCMAKE_BUILD_TYPE=Release', '-DZORB_BUILD_TESTS=OFF', ...launcher]);
  run('cmake', ['--build', buildLink, `-j${os.availableParallelism()}`]);
  const missing = missingIn(buildLink);
  if (missing.length > 0) fail(`the build did not make ${missing.join(', ')}`);
}

if (fs.existsSync(nativeDir)) {
  const prebuilt = process.env.ZORB_BUILD_DIR;
  if (prebuilt) usePrebuilt(path.resolve(prebuilt));
  else build();
}
