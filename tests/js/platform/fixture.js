'use strict';
// The host and the platform's own test module
// (platform/host/test/probe_module.cpp), for the tests beside this file.

const path = require('node:path');
const host = require('../../../platform/host');

const probePath = path.join(host.libDir, 'libplatform_probe.so');

module.exports = { host, probePath };
