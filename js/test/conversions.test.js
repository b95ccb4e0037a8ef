// The package's own conversions, on small hand-made inputs: what the modules
// hand over that is not plain JSON, window frames with padded rows, and
// engine error codes.
import test from 'node:test';
import assert from 'node:assert/strict';
import { PNG } from 'pngjs';
import { describeEngineError, frameToPng, parseMediaMeta } from '../index.js';

test('metadata: numbers, defaults and a streams text with raw backslashes and line breaks', () => {
  // As the module builds it: only double quotes in values are escaped.
  const streams = '[{"type":"audio","title":"C:\\music\\"live\\"\nset","sample_rate":"48000","channel_layout":"stereo"},' +
    '{"language":"chi","type":"timedtext","title":"unknown"}]';
  const meta = parseMediaMeta({
    duration_us: '1234567', bitrate: 'unknown', format: 'unknown', streams: new String(streams),
    video: '-1', timedtext: '1', audio: '0', start_us: '0',
  });
  assert.deepEqual(meta, {
    format: null, duration_us: 1234567, start_us: 0, bitrate: null, video: -1, audio: 0, timedtext: 1,
    streams: [
      { type: 'audio', title: 'C:\\music"live"\nset', sample_rate: 48000, channel_layout: 'stereo' },
      { language: 'chi', type: 'timedtext', title: 'unknown' },
    ],
    tags: {},
  });
  assert.equal(parseMediaMeta({}), null);
});

test('a frame with padded rows becomes an opaque PNG of its visible pixels', () => {
  const width = 3;
  const height = 2;
  const stride = 16; // 12 bytes of pixels, 4 of padding
  const data = Buffer.alloc(stride * height, 0xee);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) data.set([10 * x, 100 + y, 7, x === 0 ? 0 : 255], y * stride + x * 4);
  }
  const png = PNG.sync.read(frameToPng({ width, height, stride, data }));
  assert.equal(png.width, width);
  assert.equal(png.height, height);
  const pixels = [];
  for (let i = 0; i < png.data.length; i += 4) pixels.push([...png.data.subarray(i, i + 4)]);
  assert.deepEqual(pixels, [
    [0, 100, 7, 255], [10, 100, 7, 255], [20, 100, 7, 255],
    [0, 101, 7, 255], [10, 101, 7, 255], [20, 101, 7, 255],
  ]);
  assert.throws(() => frameToPng({ width, height, stride, data: data.subarray(0, 20) }), RangeError);
});

test('engine error codes in words', () => {
  const tag = (a, b, c, d) => -(a.charCodeAt(0) | (b.charCodeAt(0) << 8) | (c.charCodeAt(0) << 16) | (d.charCodeAt(0) << 24));
  const cases = [
    [-2, /^ENOENT: no such file/],
    [-111, /^ECONNREFUSED/],
    [tag('I', 'N', 'D', 'A'), /^invalid data/],
    [tag('\xf8', 'D', 'E', 'C'), /^no decoder/],
    [tag('\xf8', '4', '0', '4'), /404 Not Found/],
    [-123456789, /^error -123456789$/],
    [5, /^error 5$/],
  ];
  for (const [code, text] of cases) assert.match(describeEngineError(code), text, String(code));
});
