// What the page's modules share: its elements, the bridge that the program's side calls
// (Module.quill, from backend/web/*.cpp), the state of the program's window as the page knows it,
// and the queue of events that the program takes one at a time.
import { kitEvents } from './kit-tables.js';

export const doc = document;
export const el = {
  desk: doc.getElementById('desk'),
  win: doc.getElementById('window'),
  bar: doc.getElementById('window-bar'),
  title: doc.getElementById('window-title'),
  canvas: doc.getElementById('screen'),
  layer: doc.getElementById('prompts'),
};

export const q = {};  // Module.quill
export const page = {
  virtual: false,   // a scenario run: input comes from the scenario, not the page
  debug: false,
  windowUp: false,  // the program's window exists and shows: input goes to it...
  drawn: false,     // ...once it has shown something (a frame or a prompt); before, the intro is still loading
  held: false,      // a key went to the program, which has not asked for input since it waited
  waited: false,    // the program has waited for the page since it took that key
  prompt: null,     // the open prompt: { node, key(e), result }
  events: [],
};
// What the tests and the benchmark read (hooks.js).
export const counts = { frames: 0, skipped: 0, waits: 0, workMs: 0, firstFrameAt: 0 };

export const kind = kitEvents;

export function fail(text) {
  const status = doc.getElementById('status');
  status.textContent = text;
  status.hidden = false;
}
export function debugLine(text) { if (page.debug) console.error(text); }

// ---- waiting -----------------------------------------------------------------------------------------
let wake = null;
export function wakeUp() { if (wake) { const w = wake; wake = null; w(); } }
// Resolves after ms, or sooner when an event or a prompt's answer arrives.
q.sleep = (ms) => {
  page.waited = true;
  ++counts.waits;
  return new Promise((resolve) => {
    const timer = setTimeout(() => { wake = null; resolve(); }, ms);
    wake = () => { clearTimeout(timer); resolve(); };
  });
};

// ---- events ------------------------------------------------------------------------------------------
// Input before the program's window exists goes nowhere, as on the desktop, and so does input
// while it is still loading (shown, but with nothing in it yet). key: the page's own key event, for
// a prompt that opens before the program takes it.
export function push(type, fields = {}, key) {
  if (page.virtual || !page.windowUp || !page.drawn) return;
  const e = [type, fields.x | 0, fields.y | 0, fields.w | 0, fields.h | 0, fields.vk | 0, fields.alt ? 1 : 0];
  e.key = key;
  page.events.push(e);
  wakeUp();
}
// One key at a time: after a key the program gets nothing more until it has handled it (it has
// waited for the page and asks again), so that a key typed right after the one that opens a prompt
// reaches that prompt.
q.takeEvent = (out) => {
  if (page.held && page.waited) page.held = false;
  if (page.held || !page.events.length) return 0;
  const e = page.events.shift();
  if (e[0] === kind.KeyDown) page.held = true, page.waited = false;
  Module.HEAP32.set(e, out >> 2);
  return 1;
};
// A key as the page's own event would be, for a prompt: Esc, or a key the program was sent.
export const pageKey = (key, altKey = false) =>
  ({ key, altKey, shiftKey: false, target: doc.body, preventDefault() {} });
q.setVirtual = () => { page.virtual = true; };
