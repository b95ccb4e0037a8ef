import { createRequire } from 'node:module';

// Loaded on the first picture written: most runs write none.
const require = createRequire(import.meta.url);

/**
 * Encodes a window frame ({width, height, stride, data}: RGBA rows of
 * `stride` bytes, which may be wider than width * 4) as an RGB PNG. The
 * window is shown without blending, so alpha is ignored: letterbox bars that
 * the engine leaves at alpha 0 stay black rather than turning clear (or, in
 * pngjs's own RGBA to RGB step, white).
 */
export function frameToPng({ width, height, stride, data }) {
  const { PNG } = require('pngjs');
  const row = width * 4;
  if (stride < row || data.length < stride * (height - 1) + row) {
    throw new RangeError(`frame of ${width}x${height} with stride ${stride} needs more than ${data.length} bytes`);
  }
  const pixels = Buffer.alloc(row * height);
  for (let y = 0; y < height; y++) data.copy(pixels, y * row, y * stride, y * stride + row);
  for (let i = 3; i < pixels.length; i += 4) pixels[i] = 255;
  return PNG.sync.write({ width, height, data: pixels }, { colorType: 2 });
}
