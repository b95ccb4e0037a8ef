'use strict';
// Shared by the module benchmarks: where the build is, timing, percentiles.
const path = require('node:path');

const buildDir = process.env.ZORB_BUILD_DIR || path.resolve(__dirname, '..', '..', 'build');
const libDir = path.join(buildDir, 'lib');

function seconds(fn) {
  const start = process.hrtime.bigint();
  fn();
  return Number(process.hrtime.bigint() - start) / 1e9;
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

// One line per figure: ours, the baseline, their ratio and the target.
function report(name, ours, baseline, unit, target) {
  const ratio = ours / baseline;
  console.log(`${name}: ${ours.toFixed(2)} ${unit} / ${baseline.toFixed(2)} ${unit} = ${ratio.toFixed(2)} (target ${target})`);
  return ratio;
}

module.exports = { buildDir, libDir, seconds, percentile, report };
