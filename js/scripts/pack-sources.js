// Before `npm pack`: copies the sources the native parts are built from (the
// modules, the engine, the platform stand-ins and the test host) into
// native/, which the tarball carries; `--clean` removes the copy afterwards.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const packageDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const repoDir = path.dirname(packageDir);
const nativeDir = path.join(packageDir, 'native');
// What a build of the libraries alone (no tests, no benchmarks) reads.
const SOURCES = ['CMakeLists.txt', 'cmake', 'engine', 'platform', 'src'];
// Directories of the tests, which such a build leaves out.
const SKIPPED = new Set(['test', 'tests', 'node_modules']);

fs.rmSync(nativeDir, { recursive: true, force: true });
if (process.argv[2] !== '--clean') {
  for (const name of SOURCES) {
    fs.cpSync(path.join(repoDir, name), path.join(nativeDir, name), {
      recursive: true,
      filter: (source) => !(fs.statSync(source).isDirectory() && SKIPPED.has(path.basename(source))),
    });
  }
  // The modules are built from the package's list of message codes, at the
  // place src/CMakeLists.txt finds it in the repository.
  const codes = path.join('js', 'lib', 'message_codes.json');
  fs.mkdirSync(path.dirname(path.join(nativeDir, codes)), { recursive: true });
  fs.copyFileSync(path.join(repoDir, codes), path.join(nativeDir, codes));
  // The host's JS is CommonJS, inside a package of ES modules.
  fs.writeFileSync(path.join(nativeDir, 'package.json'), '{ "type": "commonjs" }\n');
}
