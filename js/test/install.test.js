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
