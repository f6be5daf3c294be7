// Opening a module with chiptune3's libopenmpt, as the audio worklet and the page's own copy of the
// library (a scenario run) both do, set as the native player sets it: repeat for ever, 60 % stereo
// separation, no dither (its noise is random, and a recording must come out the same on every run).
// Returns { handle } (the openmpt_module's address), or { handle: 0, text: the library's message }.
export function openModule(lib, bytes) {
  const data = lib._malloc(bytes.byteLength);
  lib.HEAPU8.set(bytes, data);
  const out = lib._malloc(8);
  lib.HEAP32[out >> 2] = 0;
  lib.HEAP32[(out >> 2) + 1] = 0;
  const handle = lib._openmpt_module_create_from_memory2(data, bytes.byteLength, 0, 0, 0, 0, out, out + 4, 0);
  const message = lib.HEAP32[(out >> 2) + 1];
  let text = '';
  if (message) {
    text = lib.UTF8ToString(message);
    lib._openmpt_free_string(message);
  }
  lib._free(out);
  lib._free(data);
  if (!handle) return { handle: 0, text };
  lib._openmpt_module_set_repeat_count(handle, -1);
  lib._openmpt_module_set_render_param(handle, 2 /* stereo separation, percent */, 60);
  const name = libString(lib, 'dither');
  try { lib._openmpt_module_ctl_set_integer(handle, name, BigInt(0)); } catch (e) { lib._openmpt_module_ctl_set_integer(handle, name, 0, 0); }
  lib._free(name);
  return { handle, text };
}

function libString(lib, text) {
  const p = lib._malloc(text.length + 1);
  for (let i = 0; i < text.length; ++i) lib.HEAPU8[p + i] = text.charCodeAt(i);
  lib.HEAPU8[p + text.length] = 0;
  return p;
}
