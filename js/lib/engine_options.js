// The engine's own options as its table states them (engine_options.json,
// printed from engine/core/options.cc by scripts/js-options.sh), so that a
// command line is checked before anything plays. FFmpeg's own options
// (format, codec, scaler) are not in it: FFmpeg names those when the source
// opens.
import { createRequire } from 'node:module';
import { OptionCategory } from './constants.js';

const TABLE = createRequire(import.meta.url)('./engine_options.json');

// As the engine reads them: whole decimal numbers (strtoll) and decimal
// numbers (strtod), leading blanks allowed.
const INTEGER = /^\s*[+-]?\d+$/;
const DECIMAL = /^\s*[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;
const INT64_MIN = -(2n ** 63n);
const INT64_MAX = 2n ** 63n - 1n;

function rangeText({ kind, min, max }) {
  if (max === null) return `of ${min} or more`;
  return kind === 'flag' ? '' : `from ${min} to ${max}`;
}

function valueProblem(entry, value) {
  const text = String(value);
  if (entry.kind === 'text') return null;
  if (entry.kind === 'number') {
    const n = Number(text);
    if (DECIMAL.test(text) && Number.isFinite(n) && n >= entry.min && n <= entry.max) return null;
    return `'${text}' is not a number ${rangeText(entry)}`;
  }
  const whole = INTEGER.test(text) ? BigInt(text.trim()) : null;
  if (whole === null || whole < INT64_MIN || whole > INT64_MAX) {
    return entry.kind === 'flag' ? `'${text}' is not a whole number (0 is off)` : `'${text}' is not a whole number ${rangeText(entry)}`;
  }
  if (entry.kind === 'flag') return null;
  if (whole < BigInt(entry.min) || (entry.max !== null && whole > BigInt(entry.max))) {
    return `'${text}' is not a whole number ${rangeText(entry)}`;
  }
  return null;
}

/**
 * Why the engine would not take `value` for option `key` of `category`, or
 * null when it would (or when the option is FFmpeg's, for FFmpeg to judge).
 */
export function engineOptionProblem(category, key, value) {
  const entry = TABLE.find((o) => o.category === category && o.name === key);
  if (entry) {
    const problem = valueProblem(entry, value);
    return problem && `option '${key}': ${problem}`;
  }
  return category === OptionCategory.PLAYER ? `unknown player option '${key}'` : null;
}
