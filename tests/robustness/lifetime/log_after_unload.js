'use strict';
// A worker switches the video module's log on, which hands FFmpeg a log
// callback of that module, and ends; the main thread never loads that
// module, so the worker's end drops its last load. The main thread then
// plays a clip cut short through the audio module: FFmpeg (and the engine,
// through av_log) log on, and must find the callback's code still there.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const [, , clip] = process.argv;

function openLogInWorker() {
  const worker = new Worker(`
    const path = require('node:path');
    const host = require(${JSON.stringify(path.join(__dirname, '../../../platform/host'))});
    const xc = host.xcomponent('log-worker', { width: 160, height: 120 });
    const api = xc.load(path.join(host.libDir, 'libzorbplayer_napi.so'));
    api._nativeOpenlog('log-worker');
  `, { eval: true });
  return new Promise((resolve, reject) => {
    worker.once('error', reject);
    worker.once('exit', resolve);
  });
}

// Half of the clip: its index promises samples that are not there.
function cutShort(file) {
  const bytes = fs.readFileSync(file);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorb-log-'));
  const cut = path.join(dir, path.basename(file));
  fs.writeFileSync(cut, bytes.subarray(0, bytes.length >> 1));
  return { cut, dir };
}

async function main() {
  await openLogInWorker();
  const host = require('../../../platform/host');
  const audio = host.loadModule(path.join(host.libDir, 'libzorbplayer_audio_napi.so'));
  const { cut, dir } = cutShort(clip);
  const id = 'log-main';
  audio._native_setup_audio(id);
  // The listener alone does not keep Node running.
  const keepAlive = setInterval(() => {}, 1000);
  const ended = new Promise((resolve) => {
    audio._setMessageListener(id, (what) => {
      if (what === 2 || what === 100) resolve(what);
    });
  });
  audio._setOption(id, '4', 'loop', '0');
  audio._setOption(id, '4', 'untimed', '1');
  audio._setDataSource(id, cut);
  audio._prepareAsync(id);
  console.log(await ended);
  clearInterval(keepAlive);
  audio._release(id);
  fs.rmSync(dir, { recursive: true });
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
