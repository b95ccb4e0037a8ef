'use strict';
// The test host: stands in for the application framework and the display so
// that the player's native modules run inside Node.js. The modules, the
// engine and this host share one instance of the platform stand-ins
// (libohos_platform.so in libDir): one log, one set of XComponents and
// windows.
//
// The build it uses is $ZORB_BUILD_DIR, or build/ at the top of the
// repository.

const path = require('node:path');
const { addon, buildDir, libDir } = require('./native');
const { XComponent, NATIVE_XCOMPONENT_OBJ } = require('./xcomponent');

// Loads a native module as a plain import and returns its exports.
function loadModule(file) {
  const module = { exports: {} };
  process.dlopen(module, path.resolve(file));
  return module.exports;
}

function xcomponent(id, size) {
  return new XComponent(id, size);
}

const hilog = {
  // The lines written since the last take, oldest first, each
  // {level, domain, tag, text}; levels are 3 debug, 4 info, 5 warn, 6 error
  // and 7 fatal.
  take: () => addon.hilogTake(),
  // Lines lost because the log filled up before they were taken.
  dropped: () => addon.hilogDropped(),
  // Mirrors every line to stderr as it is written.
  echo: (on) => addon.hilogEcho(on),
};

module.exports = {
  buildDir,
  libDir,
  hilog,
  loadModule,
  xcomponent,
  NATIVE_XCOMPONENT_OBJ,
  // Makes the next call of the named NDK function fail, from whichever
  // thread it comes; throws for a function that cannot be made to fail.
  failNext: (functionName) => addon.failNext(functionName),
  // Disarms failures armed with failNext and not yet delivered.
  clearFaults: () => addon.clearFaults(),
  // Input in shown windows since the last call, oldest first: {type: 'key'
  // (key: SDL's key name, e.g. 'Space', 'Left', 'Q', for every key
  // pressed), 'text' (text: what the keys typed, e.g. '#' for Shift+3) or
  // 'close', window: the native window's pointer}.
  displayEvents: () => addon.displayEvents(),
  // Audio renderers that are running; at 0 none calls its write callback,
  // nor will until one is started again.
  audioRenderersRunning: () => addon.audioRenderersRunning(),
  // Audio renderers not yet released; at 0 their devices are closed (SDL's
  // disk driver has written its file whole).
  audioRenderersOpen: () => addon.audioRenderersOpen(),
};
