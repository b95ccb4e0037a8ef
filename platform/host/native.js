'use strict';
// Where the build is, and the host's native half loaded from it.

const path = require('node:path');

const repoDir = path.resolve(__dirname, '..', '..');
const buildDir = path.resolve(process.env.ZORB_BUILD_DIR || path.join(repoDir, 'build'));
const libDir = path.join(buildDir, 'lib');

function loadAddon() {
  const file = path.join(libDir, 'zorb_host.node');
  try {
    return require(file);
  } catch (error) {
    if (error.code !== 'MODULE_NOT_FOUND') throw error;
    throw new Error(`${file} does not exist: build the zorb_host target there, ` +
                    'or set ZORB_BUILD_DIR to the build directory that has it', { cause: error });
  }
}

module.exports = { buildDir, libDir, addon: loadAddon() };
