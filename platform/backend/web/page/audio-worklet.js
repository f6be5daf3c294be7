// The music, played where the browser keeps playing: the audio worklet renders the module itself
// with its own libopenmpt, so a hidden tab or a busy page never starves it. The page sends the
// module's bytes and says which module plays; nothing else crosses.
//   to the worklet:  {load, id, path, bytes} {play, id (0: silence)} {free, id}
//   to the page:     {ready} {failed, text} {refused, id, path, text}
import libopenmpt from './libopenmpt.js';
import { openModule } from './openmpt.js';

class QuillMusic extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.lib = null;
    this.modules = new Map();  // id -> the openmpt_module's address
    this.playing = 0;
    this.pending = [];  // messages that came before the library was ready
    this.port.onmessage = (e) => (this.lib ? this.take(e.data) : this.pending.push(e.data));
    libopenmpt({ wasmBinary: options.processorOptions.wasm }).then((lib) => {
      this.lib = lib;
      this.left = lib._malloc(128 * 4);
      this.right = lib._malloc(128 * 4);
      this.port.postMessage({ ready: true });
      this.pending.forEach((m) => this.take(m));
      this.pending = [];
    }, (e) => this.port.postMessage({ failed: true, text: String(e) }));
  }

  take(m) {
    const lib = this.lib;
    if (m.load) {
      const opened = openModule(lib, new Uint8Array(m.bytes));
      if (!opened.handle) this.port.postMessage({ refused: true, id: m.id, path: m.path, text: opened.text });
      else this.modules.set(m.id, opened.handle);
    } else if (m.play !== undefined) {
      this.playing = m.play;
    } else if (m.free) {
      const mod = this.modules.get(m.free);
      if (mod) lib._openmpt_module_destroy(mod);
      this.modules.delete(m.free);
      if (this.playing === m.free) this.playing = 0;
    }
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const mod = this.lib && this.modules.get(this.playing);
    if (!mod || out.length < 2) return true;  // silence: the outputs start zeroed
    const frames = out[0].length;
    const got = this.lib._openmpt_module_read_float_stereo(mod, sampleRate, frames, this.left, this.right);
    out[0].set(this.lib.HEAPF32.subarray(this.left >> 2, (this.left >> 2) + got));
    out[1].set(this.lib.HEAPF32.subarray(this.right >> 2, (this.right >> 2) + got));
    return true;
  }
}

registerProcessor('quill-music', QuillMusic);
