// The music of a scenario run, rendered on the virtual clock on this thread with the page's own copy
// of libopenmpt, the samples handed back to the program.
import { q } from './core.js';
import { fetchWasm } from './audio.js';
import { openModule } from './openmpt.js';

let lib = null;
export function loadOpenmpt() {
  return Promise.all([import('./libopenmpt.js'), fetchWasm()])
    .then(([module, wasm]) => module.default({ wasmBinary: wasm }))
    .then((l) => { lib = l; }, (e) => { console.error('libopenmpt: ' + e); lib = null; });
}
// Returns the module's handle, or 0 with the library's message in q.moduleError.
q.moduleCreate = (ptr, size) => {
  q.moduleError = '';
  if (!lib) { q.moduleError = 'libopenmpt did not load'; return 0; }
  const opened = openModule(lib, Module.HEAPU8.subarray(ptr, ptr + size));
  q.moduleError = opened.handle ? '' : opened.text;
  return opened.handle;
};
let renderBuffer = 0, renderFrames = 0;
q.moduleRead = (m, rate, ptr, frames) => {
  if (frames > renderFrames) {
    if (renderBuffer) lib._free(renderBuffer);
    renderBuffer = lib._malloc(frames * 4);
    renderFrames = frames;
  }
  const got = lib._openmpt_module_read_interleaved_stereo(m, rate, frames, renderBuffer);
  Module.HEAP16.set(lib.HEAP16.subarray(renderBuffer >> 1, (renderBuffer >> 1) + got * 2), ptr >> 1);
  return got;
};
q.moduleDestroy = (m) => { if (lib && m) lib._openmpt_module_destroy(m); };
