'use strict';
// Runs workers that play and then end in the ways given on the command line
// (release, exit, terminate), several of each kind at once, and prints what
// they left behind: {threads, fds, playerThreads} before and after, as JSON.
// The main thread never loads a module itself, so each ending worker takes
// the last load of the module with it.

const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { snapshot, settle } = require('./process_state');

const [, , media, rounds, ...ends] = process.argv;

function runWorker(kind, end, index) {
  const worker = new Worker(path.join(__dirname, 'player_worker.js'), {
    workerData: { kind, end: end === 'terminate' ? 'wait' : end, media: media.split(',')[kind === 'video' ? 0 : 1], index },
  });
  return new Promise((resolve, reject) => {
    worker.once('error', reject);
    worker.once('exit', resolve);
    // Told once the player has played a while and all its threads are up.
    worker.once('message', () => (end === 'terminate' ? worker.terminate() : worker.postMessage('end')));
  });
}

async function main() {
  // Node's own threads (the thread pool, the inspector) and the engine's
  // picture memory thread start on first use.
  await runWorker('video', 'release', 0);
  const before = await settle(snapshot());
  let index = 1;
  for (let round = 0; round < Number(rounds); round++) {
    const runs = [];
    for (const end of ends) {
      for (const kind of ['video', 'audio']) runs.push(runWorker(kind, end, index++));
    }
    await Promise.all(runs);
  }
  const after = await settle(before);
  console.log(JSON.stringify({ before, after }));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
