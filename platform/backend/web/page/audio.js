// The music, handed to the audio worklet (audio-worklet.js), which renders the module with its own
// libopenmpt where the browser keeps playing: a hidden tab or a busy page never starves it. The
// page only sends it the module's bytes and says which module plays. One context for the page's
// life: the program's stream opens and closes at every rebuild, the device stays. Browsers start
// audio only after a gesture: the device dialog's OK or Cancel is that.
import { debugLine, q } from './core.js';

export let audio = null;  // { context, analyser, node, queue, failed, resuming }
let gestured = false;
q.openAudio = (rate) => {
  if (!audio) {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || !window.AudioWorkletNode) {
      debugLine('no audio device (this browser has no audio worklet here); using the silent output');
      return 0;
    }
    let context;
    try { context = new Context({ sampleRate: rate }); } catch (e) { context = new Context(); }
    // The output passes an analyser, which measures it for meters and tests (hooks.js).
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    analyser.connect(context.destination);
    const started = audio = { context, analyser, node: null, queue: [], failed: false, resuming: false };
    // The worklet and libopenmpt's WebAssembly load now, while the device dialog waits.
    Promise.all([fetchWasm(), context.audioWorklet.addModule('audio-worklet.js')]).then(([wasm]) => {
      if (audio !== started) return;
      const node = new AudioWorkletNode(context, 'quill-music', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2], processorOptions: { wasm } });
      node.port.onmessage = (e) => heard(e.data);
      node.connect(analyser);
      started.node = node;
      for (const [message, transfer] of started.queue) node.port.postMessage(message, transfer);
      started.queue = [];
    }).catch((e) => heard({ failed: true, text: String(e) }));
  }
  // Silent until the user's first gesture, whatever the browser would allow.
  if (gestured) resumeAudio();
  else audio.context.suspend();
  return 1;
};
function heard(m) {
  if (m.failed) {
    if (audio) audio.failed = true;
    debugLine('libopenmpt did not load: ' + m.text + '; the intro plays without music');
  } else if (m.refused) {
    refusals.push({ path: m.path, text: m.text });
  }
}
// The worklet's later verdicts on modules, which the program says in its debug output.
const refusals = [];
q.takeRefusal = () => refusals.shift() || null;
export function fetchWasm() {
  return fetch('libopenmpt.wasm').then((r) => {
    if (!r.ok) throw new Error('libopenmpt.wasm: ' + r.status);
    return r.arrayBuffer();
  });
}
// Without a sound server some browsers never settle the resume; the intro then plays silent, and
// the debug output says so, as the desktop build does without a device.
function resumeAudio() {
  if (!audio || audio.context.state === 'running' || audio.resuming) return;
  const context = audio.context;
  audio.resuming = true;
  const watch = setTimeout(() => {
    if (context.state !== 'running') debugLine('no audio device (the browser\'s audio did not start); using the silent output');
  }, 3000);
  context.resume().then(() => clearTimeout(watch), () => {}).then(() => {
    if (audio && audio.context === context) audio.resuming = false;
  });
}
// A gesture of the user's: the sound may start.
export function unlockAudio() {
  gestured = true;
  if (audio && audio.context.state === 'suspended') resumeAudio();
}
q.unlockAudio = unlockAudio;
function send(message, transfer = []) {
  if (!audio) return;
  if (audio.node) audio.node.port.postMessage(message, transfer);
  else audio.queue.push([message, transfer]);
}
// The program's stream closes: nothing plays until it opens again and says what plays.
q.closeAudio = () => send({ play: 0 });
let musicIds = 0;
// Hands a module's bytes to the worklet; its number, or 0 with the reason in q.moduleError.
q.musicLoad = (path, ptr, size) => {
  q.moduleError = '';
  if (!audio || audio.failed) { q.moduleError = 'libopenmpt did not load'; return 0; }
  const bytes = Module.HEAPU8.slice(ptr, ptr + size).buffer;
  send({ load: true, id: ++musicIds, path, bytes }, [bytes]);
  return musicIds;
};
q.musicPlay = (id) => send({ play: id });
q.musicFree = (id) => send({ free: id });
export function endAudio() {
  if (!audio) return;
  audio.context.close();
  audio = null;
}
