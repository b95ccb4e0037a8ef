'use strict';
// An X server of a test's own, for the suites that show windows.
const { spawn } = require('node:child_process');

// Starts Xvfb (800x600) on a display number it picks itself and points
// $DISPLAY at it until test `t` ends. The server runs without the
// sanitizer runtime a test process may be preloaded with.
async function startXvfb(t) {
  const env = { ...process.env };
  delete env.LD_PRELOAD;
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '800x600x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'], env,
  });
  const before = process.env.DISPLAY;
  t.after(() => {
    server.kill();
    if (before === undefined) delete process.env.DISPLAY;
    else process.env.DISPLAY = before;
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  process.env.DISPLAY = `:${display}`;
}

module.exports = { startXvfb };
