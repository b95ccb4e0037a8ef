'use strict';
// What a process holds, from /proc: its threads, the player threads among
// them (named zorb-*, less the process-wide picture memory thread) and its
// open descriptors.

const fs = require('node:fs');

function threadNames() {
  return fs.readdirSync('/proc/self/task').map((tid) => {
    try {
      return fs.readFileSync(`/proc/self/task/${tid}/comm`, 'utf8').trim();
    } catch {
      return null; // ended while listed
    }
  }).filter((name) => name !== null);
}

function snapshot() {
  const names = threadNames();
  return {
    threads: names.length,
    names,
    playerThreads: names.filter((name) => name.startsWith('zorb-') && name !== 'zorb-frame-pool'),
    fds: fs.readdirSync('/proc/self/fd').length,
  };
}

// Threads wind down after the calls that end them return: waits until the
// process holds no more than `target`, or up to two seconds, and gives what
// it holds then.
async function settle(target) {
  let now = snapshot();
  for (let i = 0; i < 200; i++) {
    if (now.threads <= target.threads && now.fds <= target.fds &&
        now.playerThreads.length <= target.playerThreads.length) break;
    await new Promise((resolve) => setTimeout(resolve, 10));
    now = snapshot();
  }
  return now;
}

module.exports = { snapshot, settle };
