// Argument checks at the call: a value the engine would ignore or clamp is
// the caller's mistake, reported where it was made.
import { OptionCategory } from './constants.js';

const CATEGORIES = new Set(Object.values(OptionCategory));

export function integer(name, value) {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  if (!Number.isInteger(n)) throw new TypeError(`${name} must be an integer, not ${String(value)}`);
  return n;
}

export function finite(name, value) {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  if (typeof n !== 'number' || !Number.isFinite(n)) throw new TypeError(`${name} must be a number, not ${String(value)}`);
  return n;
}

export function inRange(name, value, min, max) {
  const n = finite(name, value);
  if (n < min || n > max) throw new RangeError(`${name} must be from ${min} to ${max}, not ${n}`);
  return n;
}

export function atLeast(name, value, min) {
  const n = integer(name, value);
  if (n < min) throw new RangeError(`${name} must be at least ${min}, not ${n}`);
  return n;
}

export function category(value) {
  const n = integer('option category', value);
  if (!CATEGORIES.has(n)) {
    throw new RangeError(`option category must be one of ${[...CATEGORIES].join(', ')} (OptionCategory), not ${n}`);
  }
  return n;
}

export const VOLUME = [0, 2];
export const RATE = [0.25, 4];

export function volume(name, value) {
  return inRange(name, value, ...VOLUME);
}

export function rate(value) {
  return inRange('playback rate', value, ...RATE);
}

export function loopCount(value) {
  return atLeast('loop count', value, 0);
}

/** The signal of an options object, checked. */
export function signalOf(options, what) {
  const signal = options?.signal;
  if (signal !== undefined && !(signal instanceof AbortSignal)) throw new TypeError(`${what}: signal must be an AbortSignal`);
  return signal;
}
