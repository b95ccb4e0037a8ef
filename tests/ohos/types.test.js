'use strict';
// The OpenHarmony package's TypeScript: the modules' declarations under
// strict TypeScript, and the ArkTS player under the OpenHarmony fork of the
// compiler (ohos-typescript), which reads .ets files.
//
// The sample page's components (Column, XComponent, @Entry, ...) are declared
// by the SDK, which is not here: the page is parsed as ArkTS, not typed.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const typescript = require('typescript');
const ohosTypescript = require('ohos-typescript');

const PACKAGE = path.join(__dirname, '../../ohos');
const FIXTURES = path.join(__dirname, 'fixtures');

function options(ts, extra = {}) {
  return {
    strict: true,
    noEmit: true,
    target: ts.ScriptTarget.ES2021,
    module: ts.ModuleKind.ES2020,
    moduleResolution: ts.ModuleResolutionKind.NodeJs,
    lib: ['lib.es2021.d.ts'],
    types: [],
    allowSyntheticDefaultImports: true,
    baseUrl: PACKAGE,
    paths: {
      'libzorbplayer_napi.so': ['src/main/cpp/types/libzorbplayer_napi/index.d.ts'],
      'libzorbplayer_audio_napi.so': ['src/main/cpp/types/libzorbplayer_audio_napi/index.d.ts'],
      '@zorbplayer/player': ['Index.ets'],
    },
    ...extra,
  };
}

// What the ArkTS compiler passes the fork for a page: the UI components it
// may meet in a build() method.
const ETS = {
  render: { method: ['build'], decorator: [] },
  components: ['Column', 'Row', 'Text', 'Button', 'XComponent'],
  libs: [],
  extend: { decorator: [], components: [] },
  styles: { decorator: '', component: { name: '', type: '', instance: '' }, property: '' },
  concurrent: { decorator: 'Concurrent' },
  customComponent: 'CustomComponent',
  propertyDecorators: [],
  emitDecorators: [],
  syntaxComponents: { paramsUICallback: [], attrUICallback: [] },
};

// "file:line message" of each error.
function errors(ts, diagnostics) {
  return diagnostics.filter((d) => d.category === ts.DiagnosticCategory.Error).map((d) => {
    const where = d.file ? `${path.basename(d.file.fileName)}:${d.file.getLineAndCharacterOfPosition(d.start).line + 1}` : '';
    return `${where} ${ts.flattenDiagnosticMessageText(d.messageText, ' ')}`;
  });
}

test('the declarations type an app\'s calls under strict TypeScript and refuse calls of the wrong types', () => {
  const good = typescript.createProgram([path.join(FIXTURES, 'usage.ts')], options(typescript));
  assert.deepEqual(errors(typescript, typescript.getPreEmitDiagnostics(good)), []);

  const wrong = typescript.createProgram([path.join(FIXTURES, 'usage-wrong.ts')], options(typescript));
  const lines = errors(typescript, typescript.getPreEmitDiagnostics(wrong)).map((e) => Number(e.split(' ')[0].split(':')[1]));
  // One error on each line of the function's body.
  assert.deepEqual([...new Set(lines)], [6, 7, 8, 9, 10]);
});

test('the ArkTS player type-checks under the OpenHarmony compiler', () => {
  const program = ohosTypescript.createProgram([path.join(PACKAGE, 'Index.ets')], options(ohosTypescript, { ets: ETS }));
  const checked = program.getSourceFiles().map((f) => path.relative(PACKAGE, f.fileName)).filter((f) => !f.startsWith('..'));
  assert.deepEqual(checked.sort(), [
    'Index.ets', 'src/main/cpp/types/libzorbplayer_audio_napi/index.d.ts', 'src/main/cpp/types/libzorbplayer_napi/index.d.ts',
    'src/main/ets/player/ModuleCalls.ts', 'src/main/ets/player/ZorbPlayer.ets', 'src/main/ets/player/ZorbPlayerError.ets',
  ]);
  assert.deepEqual(errors(ohosTypescript, ohosTypescript.getPreEmitDiagnostics(program)), []);
});

test('the sample page parses as ArkTS', () => {
  const page = path.join(PACKAGE, 'sample/pages/PlayerPage.ets');
  const program = ohosTypescript.createProgram([page], options(ohosTypescript, { ets: ETS }));
  const source = program.getSourceFile(page);
  assert.ok(source);
  assert.deepEqual(errors(ohosTypescript, program.getSyntacticDiagnostics(source)), []);
});
