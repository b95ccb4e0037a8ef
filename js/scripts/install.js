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
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const packageDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const nativeDir = path.join(packageDir, 'native');
const buildLink = path.join(nativeDir, 'build');
const NEEDED = ['libzorbplayer_napi.so', 'libzorbplayer_audio_napi.so', 'libzorbplayer.so', 'libohos_platform.so', 'zorb_host.node'];

// Progress goes to the terminal itself when there is one: npm keeps the
// output of install scripts to itself unless they fail (or it runs with
// --foreground-scripts), and a build of minutes in silence looks hung.
// ZORB_INSTALL_PROGRESS=stderr sends it to standard error instead.
let progressFd = null;
function progressOut() {
  if (progressFd !== null) return progressFd;
  progressFd = 2;
  if (process.env.ZORB_INSTALL_PROGRESS !== 'stderr' && !process.stderr.isTTY) {
    try {
      progressFd = fs.openSync('/dev/tty', 'w');
    } catch {
      // No controlling terminal (CI): standard error, which npm shows on failure.
    }
  }
  return progressFd;
}

function say(line) {
  fs.writeSync(progressOut(), `zorbplayer: ${line}\n`);
}

function fail(message) {
  process.stderr.write(`zorbplayer: ${message}\n`);
  if (progressOut() !== 2) say(message);
  process.exit(1);
}

function missingIn(buildDir) {
  return NEEDED.filter((file) => !fs.existsSync(path.join(buildDir, 'lib', file)));
}

// Runs a build command; each line it prints goes through `onLine`, and all
// of it is shown if it fails.
function run(command, args, onLine) {
  return new Promise((resolve) => {
    const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    const output = [];
    let pending = '';
    const take = (chunk) => {
      pending += chunk;
      const lines = pending.split('\n');
      pending = lines.pop();
      for (const line of lines) {
        output.push(line);
        onLine(line);
      }
    };
    child.stdout.setEncoding('utf8').on('data', take);
    child.stderr.setEncoding('utf8').on('data', take);
    child.on('error', (error) => fail(`${command}: ${error.message} (scripts/setup.sh of the repository installs what the build needs)`));
    child.on('close', (status) => {
      if (pending) output.push(pending);
      if (status !== 0) {
        process.stderr.write(`${output.join('\n')}\n`);
        fail(`${command} ${args.join(' ')} failed with status ${status}`);
      }
      resolve();
    });
  });
}

// "[ 42%] Building CXX object engine/CMakeFiles/zorbplayer.dir/core/api.cc.o"
// as "42% engine/core/api.cc", once per percentage; the libraries as they link.
function buildProgress() {
  let last = -1;
  return (line) => {
    const step = /^\[\s*(\d+)%\]\s+(.*)$/.exec(line);
    if (!step) return;
    const percent = Number(step[1]);
    const what = step[2].replace(/^Building \w+ object (\S+?)\/CMakeFiles\/[^/]+\.dir\/(\S+)\.o$/, '$1/$2')
      .replace(/^Linking \w+ (?:shared library|shared module|module library) (\S+)$/, 'linking $1');
    if (percent !== last || what.startsWith('linking')) {
      last = percent;
      say(`${String(percent).padStart(3)}% ${what}`);
    }
  };
}

function hasProgram(name) {
  return spawnSync(name, ['--version'], { stdio: 'ignore' }).status === 0;
}

function usePrebuilt(buildDir) {
  const missing = missingIn(buildDir);
  if (missing.length > 0) fail(`ZORB_BUILD_DIR=${buildDir} lacks ${missing.map((f) => `lib/${f}`).join(', ')}`);
  fs.rmSync(buildLink, { recursive: true, force: true });
  fs.symlinkSync(buildDir, buildLink, 'dir');
  say(`using the native build in ${buildDir} (ZORB_BUILD_DIR)`);
}

async function build() {
  const started = Date.now();
  // A link left by an install from a prebuilt directory must not send this
  // build into that directory.
  if (fs.lstatSync(buildLink, { throwIfNoEntry: false })?.isSymbolicLink()) fs.rmSync(buildLink);
  const ccache = hasProgram('ccache');
  const launcher = ccache ? ['-DCMAKE_C_COMPILER_LAUNCHER=ccache', '-DCMAKE_CXX_COMPILER_LAUNCHER=ccache'] : [];
  const jobs = os.availableParallelism();
  say('building the native parts (engine, modules, platform stand-ins) from source: a few minutes;');
  say('  ZORB_BUILD_DIR=<a ZorbPlayer build> npm install ... uses an existing build instead');
  say(`configuring with CMake into ${buildLink}`);
  await run('cmake', ['-S', nativeDir, '-B', buildLink, '-DCMAKE_BUILD_TYPE=Release', '-DZORB_BUILD_TESTS=OFF', ...launcher], (line) => {
    if (/^-- (Found|Configuring done|Generating done|Build files)/.test(line)) say(`  ${line.slice(3)}`);
  });
  say(`compiling with ${jobs} job${jobs === 1 ? '' : 's'}${ccache ? ', through ccache' : ''}`);
  await run('cmake', ['--build', buildLink, `-j${jobs}`], buildProgress());
  const missing = missingIn(buildLink);
  if (missing.length > 0) fail(`the build did not make ${missing.join(', ')}`);
  say(`native parts built in ${Math.round((Date.now() - started) / 1000)} s`);
}

if (fs.existsSync(nativeDir)) {
  const prebuilt = process.env.ZORB_BUILD_DIR;
  if (prebuilt) usePrebuilt(path.resolve(prebuilt));
  else await build();
}
