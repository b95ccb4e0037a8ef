'use strict';
// Media items and variants: the lists and indexes JS and the engine exchange.
const test = require('node:test');
const assert = require('node:assert/strict');
const { host, engine, videoPlayer, openLog, takeCalls } = require('./harness');

const { api } = videoPlayer('playlist');
openLog(api);

let idCount = 0;

function withPlayer() {
  const id = `list-${++idCount}`;
  takeCalls();
  api._native_init(id);
  const player = takeCalls('ijkmp_android_create')[0].player;
  host.hilog.take();
  return { id, player };
}

// Engine calls made on the JS thread since the last look, less the
// reference counting, which has to balance.
function engineCalls() {
  const calls = takeCalls().filter((call) => call.thread === engine.threadId());
  const refs = (fn) => calls.filter((call) => call.fn === fn && call.player !== 0).length;
  assert.equal(refs('ijkmp_inc_ref'), refs('ijkmp_dec_ref_p'), 'every reference taken is dropped');
  return calls.filter((call) => call.fn !== 'ijkmp_inc_ref' && call.fn !== 'ijkmp_dec_ref_p')
    .map((call) => [call.fn, ...call.args]);
}

function lines() {
  return host.hilog.take().filter((line) => !line.text.startsWith('napi_proxy-->message_loop'))
    .map((line) => (line.level === 4 ? line.text : `${line.level}:${line.text}`));
}

const LONG_ITEM = 'x'.repeat(3000);
const COUNT = 'ijkmp_adapt_media_control_get_medias_count';
const ITEMS = 'ijkmp_adapt_media_control_get_medias_info';
const RESET = 'ijkmp_adapt_media_control_reset';
const ADD = 'ijkmp_adapt_media_control_add';

// call: the JS call after the id; answer: what the engine is told first;
// engine, js: the engine calls and JS result with a player; none: the JS
// result without one (default: an empty array for lists, else 0).
const CALLS = [
  {
    call: ['_setMediaItems', ['a', '', 5, 'b']],
    engine: [[RESET], [ADD, 'a'], [ADD, 'b']], js: 0,
  },
  { call: ['_setMediaItems', 'a'], engine: [[RESET]], js: 0 },
  { call: ['_setMediaItems'], engine: [[RESET]], js: 0 },
  { call: ['_setMediaItems', [LONG_ITEM]], engine: [[RESET], [ADD, LONG_ITEM.slice(0, 2047)]], js: 0 },
  {
    call: ['_getMediaItems'], answer: (p) => engine.setMediaItems(p, ['u1', null, 'u3']),
    engine: [[COUNT], [ITEMS]], js: ['u1', '', 'u3'],
  },
  {
    call: ['_getMediaItems'], answer: (p) => engine.setMediaItems(p, ['u1', 'u2', 'u3'], 2),
    engine: [[COUNT], [ITEMS]], js: ['u1', 'u2'],
  },
  { call: ['_getMediaItems'], answer: (p) => engine.setMediaItems(p, null, 3), engine: [[COUNT], [ITEMS]], js: [] },
  { call: ['_getMediaItems'], answer: (p) => engine.setMediaItems(p, ['u1'], 0), engine: [[COUNT]], js: [] },
  {
    call: ['_getCurrentMediaIndex'], answer: (p) => engine.setResult('ijkmp_adapt_media_control_index', 2, p),
    engine: [['ijkmp_adapt_media_control_index']], js: 2,
  },
  {
    call: ['_setMediaItemIndex', 1], answer: (p) => engine.setResult('ijkmp_adapt_media_control_select', -5, p),
    engine: [['ijkmp_adapt_media_control_select', 1]], js: -5,
  },
  { call: ['_setMediaItemIndex', '1'], engine: [], js: -22, none: -22 },
  { call: ['_setMediaItemIndex'], engine: [], js: -22, none: -22 },
  {
    call: ['_getVariantInfo'], answer: (p) => engine.setVariants(p, ['{"bandwidth":800000}', null]),
    engine: [['ijkmp_get_variant_count'], ['ijkmp_get_variant_info']], js: ['{"bandwidth":800000}', ''],
  },
  { call: ['_getVariantInfo'], engine: [['ijkmp_get_variant_count']], js: [] },
  {
    call: ['_getCurrentVariantIndex'], answer: (p) => engine.setResult('ijkmp_get_current_variant_index', 1, p),
    engine: [['ijkmp_get_current_variant_index']], js: 1,
  },
  {
    call: ['_selectVariantByIndex', 3], answer: (p) => engine.setResult('ijkmp_select_variant', -22, p),
    engine: [['ijkmp_select_variant', 3]], js: 0,
  },
  { call: ['_selectVariantByIndex', 'x'], engine: [], js: 0 },
];

// Only the setters write a line, their entry line.
function expectedLines([name]) {
  return ['_setMediaItems', '_setMediaItemIndex', '_selectVariantByIndex'].includes(name) ? [`napi-->${name.slice(1)}`] : [];
}

test('with an engine player each call reaches the engine and JS gets its answer', async (t) => {
  for (const row of CALLS) {
    await t.test(JSON.stringify(row.call).slice(0, 60), () => {
      const { id, player } = withPlayer();
      row.answer?.(player);
      const js = api[row.call[0]](id, ...row.call.slice(1));
      assert.deepEqual(engineCalls(), row.engine);
      assert.deepEqual(js, row.js);
      assert.deepEqual(lines(), expectedLines(row.call));
      api._release(id);
    });
  }
});

test('without an engine player each call gives an empty list or 0 and logs no more than its entry line', async (t) => {
  for (const row of CALLS) {
    await t.test(JSON.stringify(row.call).slice(0, 60), () => {
      const id = `list-${++idCount}`;
      api._getCurrentMediaIndex(id);
      host.hilog.take();
      takeCalls();
      const js = api[row.call[0]](id, ...row.call.slice(1));
      assert.deepEqual(engineCalls(), []);
      assert.deepEqual(js, row.none ?? (Array.isArray(row.js) ? [] : 0));
      assert.deepEqual(lines(), expectedLines(row.call));
    });
  }
});
