'use strict';
// Metadata trees, media items and variants as a test sets them and the
// engine hands them out.

const { describe, test, beforeEach, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const te = require('../../support/engine');

let player;
beforeEach(() => {
  te.reset();
  player = te.createPlayerForTest();
});
afterEach(() => {
  te.drive(player, 'ijkmp_shutdown');
  te.drive(player, 'ijkmp_dec_ref_p');
});

// Reads a handed-out node back into the shape setMeta() takes, for the keys
// listed in `keys`.
function readNode(node, keys) {
  if (node === '0x0') return null;
  const strings = {};
  for (const key of keys.strings ?? []) {
    const value = te.driveMeta('ijkmeta_get_string_l', node, key);
    if (value !== null) strings[key] = value;
  }
  const ints = {};
  for (const key of keys.ints ?? []) {
    const value = te.driveMeta('ijkmeta_get_int64_l', node, key, -999n);
    if (value !== -999n) ints[key] = value;
  }
  const count = te.driveMeta('ijkmeta_get_children_count_l', node);
  const children = [];
  for (let k = 0; k < count; k++) children.push(readNode(te.driveMeta('ijkmeta_get_child_l', node, k), keys));
  return { strings, ints, children };
}

describe('metadata', () => {
  const keys = {
    strings: ['format', 'type', 'codec_name', 'language', 'bitrate'],
    ints: ['duration_us', 'width', 'height', 'sample_rate', 'bitrate', 'is_ext_subtitle', 'is_valid'],
  };

  test('there is no tree until one is set', () => {
    assert.equal(te.drive(player, 'ijkmp_get_meta_l'), '0x0');
    te.setMeta(player, { strings: { format: 'mp4' } });
    te.setMeta(player, null);
    assert.equal(te.drive(player, 'ijkmp_get_meta_l'), '0x0');
  });

  test('a tree reads back as it was set: keys, exact 64-bit integers, children in order, null children', () => {
    const tree = {
      strings: { format: 'hls' },
      ints: { duration_us: 2n ** 62n + 3n, bitrate: -1n },
      children: [
        { strings: { type: 'video', codec_name: 'h264' }, ints: { width: 1920n, height: 1080n }, children: [] },
        null,
        { strings: { type: 'audio', language: 'und' }, ints: { sample_rate: 48000n }, children: [] },
        { strings: { type: 'timedtext' }, ints: { is_ext_subtitle: 1n, is_valid: 0n }, children: [] },
      ],
    };
    te.setMeta(player, tree);
    assert.deepEqual(readNode(te.drive(player, 'ijkmp_get_meta_l'), keys), tree);
  });

  test('strings and integers are kept apart, and missing keys read as absent', () => {
    te.setMeta(player, { strings: { bitrate: '800k' }, ints: { bitrate: 800000 } });
    const root = te.drive(player, 'ijkmp_get_meta_l');
    assert.equal(te.driveMeta('ijkmeta_get_string_l', root, 'bitrate'), '800k');
    assert.equal(te.driveMeta('ijkmeta_get_int64_l', root, 'bitrate', 0n), 800000n);
    assert.equal(te.driveMeta('ijkmeta_get_string_l', root, 'title'), null);
    assert.equal(te.driveMeta('ijkmeta_get_int64_l', root, 'title', 42n), 42n);
    assert.equal(te.driveMeta('ijkmeta_get_child_l', root, 0), '0x0');
  });

  test('a tree handed out does not change when the test sets another', () => {
    te.setMeta(player, { strings: { format: 'mp4' } });
    const first = te.drive(player, 'ijkmp_get_meta_l');
    te.setMeta(player, { strings: { format: 'webm' } });
    assert.equal(te.driveMeta('ijkmeta_get_string_l', first, 'format'), 'mp4');
    const second = te.drive(player, 'ijkmp_get_meta_l');
    assert.equal(te.driveMeta('ijkmeta_get_string_l', second, 'format'), 'webm');
  });

  test('trees belong to one player', () => {
    const other = te.createPlayerForTest();
    te.setMeta(player, { strings: { format: 'mp4' } });
    assert.equal(te.drive(other, 'ijkmp_get_meta_l'), '0x0');
    assert.throws(() => te.setMeta(0, { strings: {} }), TypeError);
    te.drive(other, 'ijkmp_shutdown');
    te.drive(other, 'ijkmp_dec_ref_p');
  });

  const malformed = [
    ['a string value that is not a string', { strings: { format: 5 } }],
    ['an integer that is not integral', { ints: { width: 1.5 } }],
    ['children that are not an array', { children: {} }],
    ['a node that is not an object', { children: ['video'] }],
  ];
  for (const [name, tree] of malformed) {
    test(`a tree with ${name} is refused`, () => {
      assert.throws(() => te.setMeta(player, tree), TypeError);
    });
  }
});

describe('media items', () => {
  const info = (count) => te.drive(player, 'ijkmp_adapt_media_control_get_medias_info', count);

  test('without a setting they are the URLs added since the last reset', () => {
    te.drive(player, 'ijkmp_adapt_media_control_add', 'file:///1.mp4');
    te.drive(player, 'ijkmp_adapt_media_control_add', 'file:///2.mp4');
    assert.equal(te.drive(player, 'ijkmp_adapt_media_control_get_medias_count'), 2);
    assert.deepEqual(info(2), ['file:///1.mp4', 'file:///2.mp4']);
    assert.equal(te.drive(player, 'ijkmp_adapt_media_control_select', 1), 0);
    assert.equal(te.drive(player, 'ijkmp_adapt_media_control_index'), 1);
    te.drive(player, 'ijkmp_adapt_media_control_reset');
    assert.equal(te.drive(player, 'ijkmp_adapt_media_control_get_medias_count'), 0);
    assert.equal(te.drive(player, 'ijkmp_adapt_media_control_index'), -1);
    assert.deepEqual(info(0), []);
  });

  test('a setting replaces them: entries may be null, the array may be null, the count is free', () => {
    te.drive(player, 'ijkmp_adapt_media_control_add', 'file:///ignored.mp4');
    te.setMediaItems(player, ['a', null, 'c']);
    assert.equal(te.drive(player, 'ijkmp_adapt_media_control_get_medias_count'), 3);
    assert.deepEqual(info(3), ['a', null, 'c']);
    te.setMediaItems(player, null, 4);
    assert.equal(te.drive(player, 'ijkmp_adapt_media_control_get_medias_count'), 4);
    assert.equal(info(4), null);
    te.setMediaItems(player, ['only'], 0);
    assert.equal(te.drive(player, 'ijkmp_adapt_media_control_get_medias_count'), 0);
    assert.deepEqual(info(1), ['only']);
  });

  test('select accepts exactly the indexes below the count', () => {
    te.setMediaItems(player, ['a', 'b', 'c']);
    const cases = [
      [-1, te.errors.INVALID, -1],
      [0, 0, 0],
      [2, 0, 2],
      [3, te.errors.INVALID, 2],
    ];
    for (const [index, result, current] of cases) {
      assert.equal(te.drive(player, 'ijkmp_adapt_media_control_select', index), result, `select(${index})`);
      assert.equal(te.drive(player, 'ijkmp_adapt_media_control_index'), current, `index after select(${index})`);
    }
  });

  test('an add without a URL fails and adds nothing', () => {
    assert.equal(te.drive(player, 'ijkmp_adapt_media_control_add', null), te.errors.INVALID);
    assert.equal(te.drive(player, 'ijkmp_adapt_media_control_get_medias_count'), 0);
  });
});

describe('variants', () => {
  const variant = (kbps) => JSON.stringify({ bandwidth: kbps * 1000, width: 1280, height: 720 });

  test('are set with entries that may be null, and a null array', () => {
    te.setVariants(player, [variant(800), null, variant(2500)]);
    assert.equal(te.drive(player, 'ijkmp_get_variant_count'), 3);
    assert.deepEqual(te.drive(player, 'ijkmp_get_variant_info', 3), [variant(800), null, variant(2500)]);
    te.setVariants(player, null, 2);
    assert.equal(te.drive(player, 'ijkmp_get_variant_count'), 2);
    assert.equal(te.drive(player, 'ijkmp_get_variant_info', 2), null);
  });

  test('select accepts exactly the indexes below the count and changes nothing otherwise', () => {
    te.setVariants(player, [variant(800), variant(2500)]);
    const cases = [
      [2, te.errors.INVALID, -1],
      [1, 0, 1],
      [-1, te.errors.INVALID, 1],
      [0, 0, 0],
    ];
    for (const [index, result, current] of cases) {
      assert.equal(te.drive(player, 'ijkmp_select_variant', index), result, `select(${index})`);
      assert.equal(te.drive(player, 'ijkmp_get_current_variant_index'), current, `current after select(${index})`);
    }
  });

  test('arrays belong to one player', () => {
    assert.throws(() => te.setVariants(0, ['x']), TypeError);
    assert.throws(() => te.setMediaItems(0, ['x']), TypeError);
  });
});
