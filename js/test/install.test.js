// The package as a user gets it: `npm pack`, installed into an empty project,
// then imported and run with npx. Installing builds the native parts from
// the sources in the tarball, or takes them from ZORB_BUILD_DIR.
//
// The build on install takes minutes: it runs when ZORB_TEST_BUILD_ON_INSTALL
// is 1 (scripts/test.sh sets it in its first pass).
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { media, repoDir } from './helpers.js';

const REPO_PARTS = ['CMakeLists.txt', 'cmake', 'engine', 'platform', 'src', 'js'];

function run(command, args, options) {
  return new Promise((resolve) => {
    execFile(command, args, { maxBuffer: 64 << 20, ...options }, (error, stdout, stderr) => {
      resolve({ status: error ? error.code : 0, stdout, stderr });
    });
  });
}

function scratch(t, name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `zorbplayer-${name}-`));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Packs from a copy of the repository, so that the sources copied into the
// package while packing never appear under the suites running meanwhile.
async function pack(t) {
  const copy = scratch(t, 'repo');
  for (const part of REPO_PARTS) {
    fs.cpSync(path.join(repoDir, part), path.join(copy, part), {
      recursive: true,
      filter: (source) => !/(^|\/)(node_modules|build[^/]*)$/.test(source),
    });
  }
  const packed = await run('npm', ['pack', '--json', '--pack-destination', copy], { cwd: path.join(copy, 'js') });
  assert.equal(packed.status, 0, packed.stderr);
  const [{ filename, files }] = JSON.parse(packed.stdout);
  return { tarball: path.join(copy, filename), files: files.map((f) => f.path) };
}

// The environment of an npm run in the project: the variables of this run
// less the build directory, plus `extra`.
function projectEnv(extra) {
  const env = { ...process.env, ...extra };
  if (!('ZORB_BUILD_DIR' in extra)) delete env.ZORB_BUILD_DIR;
  return env;
}

const SCRIPT = `
import { openVideo } from 'zorbplayer';
const player = openVideo({ width: 320, height: 240 });
player.setOption(4, 'untimed', 1);
player.setDataSource(process.argv[2]);
await player.prepare({ autoplay: true });
const size = player.videoSize;
await player.ended();
console.log(JSON.stringify({ state: player.state, size, frames: player.window.frames > 0 }));
player.close();
`;

const VARIANTS = [
  ['prebuilt', () => ({ ZORB_BUILD_DIR: process.env.ZORB_BUILD_DIR ?? path.join(repoDir, 'build') })],
  // ccache is honoured when installed; its base directory makes the paths in
  // its keys relative, so repeated runs in new directories still hit.
  ['built on install', (project) => ({ CCACHE_BASEDIR: project })],
];

test('the packed tarball carries the sources, the license and no tests', { timeout: 120_000 }, async (t) => {
  const { files } = await pack(t);
  for (const file of ['package.json', 'README.md', 'LICENSE', 'index.js', 'bin/zorbplay.js', 'scripts/install.js',
    'native/CMakeLists.txt', 'native/engine/core/api.cc', 'native/src/proxy/event_delivery.cc', 'native/platform/host/index.js']) {
    assert.ok(files.includes(file), `${file} is in the tarball`);
  }
  assert.deepEqual(files.filter((f) => /(^|\/)(tests?|node_modules)\//.test(f)), []);
});

for (const [variant, env] of VARIANTS) {
  const skip = variant === 'built on install' && process.env.ZORB_TEST_BUILD_ON_INSTALL !== '1'
    ? 'set ZORB_TEST_BUILD_ON_INSTALL=1 to build on install' : false;
  test(`installed into an empty project (${variant}), it imports and plays, and npx zorbplay runs`, { timeout: 1_800_000, skip }, async (t) => {
    const { tarball } = await pack(t);
    const project = scratch(t, 'project');
    fs.writeFileSync(path.join(project, 'package.json'), JSON.stringify({ name: 'someproject', private: true, type: 'module' }));
    const installEnv = projectEnv(env(project));
    const installed = await run('npm', ['install', '--no-audit', '--no-fund', '--prefer-offline', tarball], { cwd: project, env: installEnv });
    assert.equal(installed.status, 0, installed.stderr);

    // At run time the package finds its native parts by itself.
    const runEnv = projectEnv({});
    fs.writeFileSync(path.join(project, 'play.js'), SCRIPT);
    const played = await run(process.execPath, ['play.js', media('av.mp4')], { cwd: project, env: runEnv });
    assert.equal(played.status, 0, played.stderr);
    assert.deepEqual(JSON.parse(played.stdout), { state: 'completed', size: { width: 320, height: 240 }, frames: true });
    assert.equal(played.stderr, '', 'nothing printed unasked');

    const npx = await run('npx', ['--no-install', 'zorbplay', '--headless', '--untimed', media('audio.m4a')], { cwd: project, env: runEnv });
    assert.equal(npx.status, 0, npx.stderr);
    assert.match(npx.stdout, /completed$/m);
  });
}

// A stand-in for CMake that prints what a real build prints and makes the
// libraries the install checks for, in a moment.
function fakeCmake(dir) {
  const bin = path.join(dir, 'bin');
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, 'cmake'), `#!/bin/sh
if [ "$1" = "--build" ]; then
  echo "[  3%] Building CXX object engine/CMakeFiles/zorbplayer.dir/core/api.cc.o"
  echo "[  3%] Building CXX object engine/CMakeFiles/zorbplayer.dir/core/player.cc.o"
  echo "[ 48%] Linking CXX shared library ../lib/libzorbplayer.so"
  echo "[100%] Built target zorb_host"
  mkdir -p "$2/lib"
  for f in libzorbplayer_napi.so libzorbplayer_audio_napi.so libzorbplayer.so libohos_platform.so zorb_host.node; do : > "$2/lib/$f"; done
else
  echo "-- The CXX compiler identification is GNU"
  echo "-- Configuring done"
  echo "-- Generating done"
fi
`, { mode: 0o755 });
  return bin;
}

test('building on install says what it is doing, on the terminal even under npm', { timeout: 300_000 }, async (t) => {
  const dir = scratch(t, 'progress');
  const bin = fakeCmake(dir);
  const env = projectEnv({ PATH: `${bin}:${process.env.PATH}` });

  // The script alone, its progress on standard error.
  const pkg = path.join(dir, 'pkg');
  fs.mkdirSync(path.join(pkg, 'scripts'), { recursive: true });
  fs.mkdirSync(path.join(pkg, 'native'));
  fs.copyFileSync(path.join(repoDir, 'js', 'scripts', 'install.js'), path.join(pkg, 'scripts', 'install.js'));
  const direct = await run(process.execPath, [path.join(pkg, 'scripts', 'install.js')], { env: { ...env, ZORB_INSTALL_PROGRESS: 'stderr' } });
  assert.equal(direct.status, 0, direct.stderr);
  const lines = direct.stderr.trim().split('\n');
  assert.match(lines[0], /^zorbplayer: building the native parts .* from source: a few minutes/);
  for (const expected of [/^zorbplayer: configuring with CMake/, /^zorbplayer: {3}Configuring done/, /^zorbplayer: compiling with \d+ jobs?/,
    /^zorbplayer: {3}3% engine\/core\/api\.cc$/, /^zorbplayer: {2}48% linking \.\.\/lib\/libzorbplayer\.so$/, /^zorbplayer: native parts built in \d+ s$/]) {
    assert.ok(lines.some((line) => expected.test(line)), `${expected} in:\n${direct.stderr}`);
  }
  assert.equal(lines.filter((line) => /% engine\/core/.test(line)).length, 1, 'one line per percentage');

  // npm install of the tarball in a terminal: npm hides the script's own
  // output, the progress still shows.
  const { tarball } = await pack(t);
  const project = scratch(t, 'project');
  fs.writeFileSync(path.join(project, 'package.json'), JSON.stringify({ name: 'someproject', private: true }));
  const command = `npm install --no-audit --no-fund --prefer-offline '${tarball}'; echo "npm exited $?"`;
  const terminal = await run('script', ['-qec', command, '/dev/null'], { cwd: project, env });
  assert.match(terminal.stdout, /npm exited 0/, terminal.stdout);
  assert.match(terminal.stdout, /zorbplayer: building the native parts/);
  assert.match(terminal.stdout, /zorbplayer: native parts built in \d+ s/);
});
