// Splits chiptune3's libopenmpt script, whose WebAssembly is inlined as one base64 string, into the
// script without it and the WebAssembly as a binary file. Whoever loads the script fetches the file
// and hands its bytes over as the module's wasmBinary (the script compiles it synchronously).
//   node split-openmpt.mjs LIBOPENMPT.WORKLET.JS OUT.JS OUT.WASM
import fs from 'node:fs';

const [from, toScript, toWasm] = process.argv.slice(2);
const text = fs.readFileSync(from, 'utf8');
const inlined = /base64Decode\("([A-Za-z0-9+/=]+)"\)/g;
const found = [...text.matchAll(inlined)];
if (found.length !== 1) {
  console.error(`split-openmpt: expected one inlined WebAssembly in ${from}, found ${found.length}`);
  process.exit(1);
}
const wasm = Buffer.from(found[0][1], 'base64');
if (wasm.subarray(0, 4).toString('latin1') !== '\0asm') {
  console.error(`split-openmpt: the inlined text in ${from} is not WebAssembly`);
  process.exit(1);
}
// The file's name where the text was: the script takes the bytes given as wasmBinary for it, and
// without them tries to read the file itself.
const script = text.replace(inlined, '"libopenmpt.wasm"');
fs.writeFileSync(toWasm, wasm);
fs.writeFileSync(toScript, script);
