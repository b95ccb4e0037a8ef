#!/usr/bin/env node
// js/index.d.ts declares the message, info and error codes of
// js/lib/message_codes.json with their literal values; this writes that part
// of it from the list. The package's type test fails when it differs.
//
//   node scripts/dts-codes.mjs     rewrites the part in js/index.d.ts
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';

export const BEGIN = '// Codes: written from lib/message_codes.json by scripts/dts-codes.mjs.';
export const END = '// End of the codes.';

const DOCS = {
  Message: '`what` of a listener call.',
  Info: '`arg1` of a Message.INFO call.',
  ErrorCode: "`arg1` of a Message.ERROR call; the engine's own code is in `arg2`.",
};

/** The declarations of `codes` (message_codes.json's object), markers included. */
export function codesBlock(codes) {
  const groups = Object.entries(codes).map(([group, members]) => {
    if (!DOCS[group]) throw new Error(`message_codes.json: no description of ${group} here`);
    const fields = Object.entries(members).map(([name, value]) => `  ${name}: ${value};`);
    return `/** ${DOCS[group]} */\nexport declare const ${group}: Readonly<{\n${fields.join('\n')}\n}>;`;
  });
  return [BEGIN, ...groups, END].join('\n\n');
}

/** The block as it stands in `text` (index.d.ts), markers included; null without its markers. */
export function currentBlock(text) {
  const begin = text.indexOf(BEGIN);
  const end = text.indexOf(END);
  return begin < 0 || end < begin ? null : text.slice(begin, end + END.length);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const dts = new URL('../js/index.d.ts', import.meta.url);
  const codes = JSON.parse(fs.readFileSync(new URL('../js/lib/message_codes.json', import.meta.url), 'utf8'));
  const text = fs.readFileSync(dts, 'utf8');
  const current = currentBlock(text);
  if (current === null) throw new Error('js/index.d.ts has lost the markers of its codes');
  fs.writeFileSync(dts, text.replace(current, codesBlock(codes)));
}
