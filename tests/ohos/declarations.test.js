'use strict';
// The OpenHarmony package's declarations against the modules as they are
// built: the functions each module publishes, in order, and the number of
// arguments each entry point reads.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const ts = require('typescript');
const { videoPlayer, audioModule } = require('../js/modules/harness');

const ROOT = path.join(__dirname, '../..');
const TYPES = path.join(ROOT, 'ohos/src/main/cpp/types');

function functionNames(object) {
  return Object.getOwnPropertyNames(object).filter((key) => typeof object[key] === 'function');
}

// name → parameter count, in declaration order, of the members of `node`
// (an interface or a class) or of a file's exported functions.
function arities(members) {
  return new Map(members.map((m) => [m.name.text, m.parameters.length]));
}

function parse(file) {
  const text = fs.readFileSync(path.join(TYPES, file), 'utf8');
  return ts.createSourceFile(file, text, ts.ScriptTarget.ES2022, true);
}

// The number of arguments each exported JS name's entry point reads: the
// export tables map names to entry points, and each entry reads its
// arguments with CallArguments<N> (or through a helper that reads one).
function sourceArities() {
  const napi = path.join(ROOT, 'src/napi');
  const tables = fs.readFileSync(path.join(napi, 'export_tables.cc'), 'utf8');
  const entries = fs.readdirSync(napi).filter((f) => f.endsWith('.cc'))
    .map((f) => fs.readFileSync(path.join(napi, f), 'utf8')).join('\n');
  const readBy = new Map();
  for (const [, method, body] of entries.matchAll(/napi_value ZorbPlayerNapi::(\w+)\(napi_env env, napi_callback_info info\)\n\{([\s\S]*?)\n\}/g)) {
    const direct = body.match(/CallArguments<(\d+)>/);
    const helper = body.match(/return (\w+)<[^>]*>\(env, info/);
    const count = direct ? Number(direct[1]) : helper && Number(entries.match(new RegExp(`napi_value ${helper[1]}\\([\\s\\S]*?CallArguments<(\\d+)>`))[1]);
    const argv = body.match(/napi_value argv\[(\d+)\]/);
    readBy.set(method, count ?? (argv && Number(argv[1])));
  }
  const byName = new Map();
  for (const [, name, method] of tables.matchAll(/ZORB_EXPORT\("(\w+)", (\w+)\)/g)) byName.set(name, readBy.get(method));
  return { byName, constructor: readBy.get('JsConstructor') };
}

test('the video declarations name the functions an XComponent gets, in order, with the arguments each reads', () => {
  const file = parse('libzorbplayer_napi/index.d.ts');
  const context = file.statements.find((s) => ts.isInterfaceDeclaration(s) && s.name.text === 'ZorbPlayerXComponent');
  const declared = arities(context.members);
  const { api } = videoPlayer();
  const published = functionNames(api);
  assert.equal(published.length, 45);
  assert.deepEqual([...declared.keys()], published);
  const { byName } = sourceArities();
  assert.deepEqual([...declared], published.map((name) => [name, byName.get(name)]));
  // A plain import of the video module publishes nothing: the file declares no value.
  assert.equal(file.statements.some((s) => ts.isVariableStatement(s) || ts.isFunctionDeclaration(s)), false);
});

test('the audio declarations name the module functions and the class as the module publishes them', () => {
  const file = parse('libzorbplayer_audio_napi/index.d.ts');
  const functions = arities(file.statements.filter(ts.isFunctionDeclaration));
  const klass = file.statements.find((s) => ts.isClassDeclaration(s));
  const api = audioModule();
  const published = functionNames(api);
  assert.equal(published.length, 34);
  assert.deepEqual(published, [klass.name.text, ...functions.keys()]);

  const { byName, constructor } = sourceArities();
  assert.deepEqual([...functions], [...functions.keys()].map((name) => [name, byName.get(name)]));
  const methods = arities(klass.members.filter(ts.isMethodDeclaration));
  const prototype = Object.getOwnPropertyNames(api[klass.name.text].prototype).filter((n) => n !== 'constructor');
  assert.deepEqual([...methods], prototype.map((name) => [name, functions.get(name)]));
  const ctor = klass.members.find(ts.isConstructorDeclaration);
  assert.equal(ctor.parameters.length, constructor);
});
