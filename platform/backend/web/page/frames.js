// The program's frames to the canvas, and the program's pace by the page's repaints. Where the
// browser has offscreen canvases the page hands the canvas to a worker (presenter.js), which widens
// and puts each frame. Where the page is cross-origin isolated and the worker repaints on its own,
// the page copies each frame into a buffer it shares with the worker and posts nothing: a message
// per frame would wake the worker while the program runs, and on a busy machine the page's thread
// then waits for a core. Elsewhere the page posts the worker each frame's rows in a buffer of their
// own, which comes back. Without offscreen canvases the program widens the frame into RGBA rows and
// the page puts them, from one ImageData over the program's buffer, made again only when the
// buffer moves, changes size or the heap grows (which replaces HEAPU8's buffer).
import { counts, debugLine, doc, el, page, q } from './core.js';
import { answerRefusal, shown } from './window.js';

const canvas = el.canvas;
let ctx = null;     // the canvas's own 2D context, where the page draws the frames itself
let direct = null;  // { ptr, image } of the frame the page put last
// { worker, spare: buffers back from the worker, out: buffers it holds, waiting: the latest frame
// while it holds three, shared: the frame buffer the page and the worker share, state: the shared
// counters, reads and ticks: answers awaited, paced: it waits for repaints, sharing }
let painter = null;
// The shared counters: frames written (the worker shows the latest), the page waits for a repaint,
// and the latest frame's shape (presenter.js names them by the same numbers).
const FRAMES = 0, WANTED = 1, W = 2, H = 3, DEPTH = 4;
// RGBA words by 5-6-5 pixel, as the kit widens them, for the worker.
export let widening = null;
q.setWidening = (ptr) => { widening = Module.HEAPU32.slice(ptr >> 2, (ptr >> 2) + 65536); };

const sharing = !!window.crossOriginIsolated && typeof SharedArrayBuffer === 'function' && typeof Atomics === 'object';
function startPainter() {
  if (!canvas.transferControlToOffscreen || !window.Worker || !window.OffscreenCanvas) return null;
  try {
    const worker = new Worker('presenter.js');
    worker.onerror = (e) => debugLine('the canvas\'s worker: ' + e.message);
    const off = canvas.transferControlToOffscreen();
    const state = sharing && !page.virtual ? new Int32Array(new SharedArrayBuffer(4 * 5)) : null;
    worker.postMessage({ canvas: off, state, widening }, [off]);
    const p = { worker, spare: [], out: 0, waiting: null, shared: null, state, sharing: false, reads: [], ticks: [], paced: false };
    worker.onmessage = (e) => {
      if (e.data.read) return p.reads.shift()(e.data.read);
      if ('paced' in e.data) return void (p.paced = e.data.paced, p.sharing = e.data.sharing);
      if (e.data.tick) return p.ticks.shift()();
      --p.out;
      p.spare.push(e.data.rows);
      shown.w = e.data.w, shown.h = e.data.h;
      if (p.waiting) handOver(p.waiting);
    };
    return p;
  } catch (e) {
    debugLine('no offscreen canvas here (' + e + '); the page draws the frames itself');
    return null;
  }
}
function handOver(m) {
  painter.waiting = null;
  ++painter.out;
  painter.worker.postMessage(m, [m.rows]);
}
// The canvas's worker repaints on its own: where it can wait for the repaint itself, it tells the
// page when, and the page's own repaints (its rendering steps) are left out of the program's pace.
function afterRepaint(then) {
  if (!painter || !painter.paced) return requestAnimationFrame(then);
  painter.ticks.push(then);
  if (painter.sharing) Atomics.store(painter.state, WANTED, 1);
  else painter.worker.postMessage({ tick: true });
}
// Each frame is copied out at once, since the program's surfaces may be gone when the worker gets
// to it. The shared buffer is only written while the worker is not reading it: the program draws
// the next frame only after the worker's repaint that showed this one. Posted frames: at most three
// on their way, and a worker that falls behind gets the latest frame when it hands a buffer back,
// not a queue (counts.skipped counts the frames it never got).
function copyRows(to, ptr, pitch, rowBytes, h) {
  const heap = Module.HEAPU8;
  if (pitch === rowBytes) to.set(heap.subarray(ptr, ptr + rowBytes * h));
  else for (let y = 0; y < h; ++y) to.set(heap.subarray(ptr + y * pitch, ptr + y * pitch + rowBytes), y * rowBytes);
}
function post(ptr, pitch, depth, w, h) {
  const size = w * h * depth, rowBytes = w * depth;
  if (painter.sharing) {
    if (!painter.shared || painter.shared.byteLength !== size) {
      painter.shared = new SharedArrayBuffer(size);
      painter.worker.postMessage({ shared: painter.shared });
    }
    copyRows(new Uint8Array(painter.shared), ptr, pitch, rowBytes, h);
    const s = painter.state;
    Atomics.store(s, W, w), Atomics.store(s, H, h), Atomics.store(s, DEPTH, depth);
    Atomics.add(s, FRAMES, 1);
    shown.w = w, shown.h = h;
    return;
  }
  let rows = null;
  if (painter.waiting && painter.waiting.rows.byteLength === size) rows = painter.waiting.rows;
  while (!rows && painter.spare.length) {
    const b = painter.spare.pop();
    if (b.byteLength === size) rows = b;
  }
  rows = rows || new ArrayBuffer(size);
  copyRows(new Uint8Array(rows), ptr, pitch, rowBytes, h);
  const m = { rows, w, h, depth };
  if (painter.out < 3) return handOver(m);
  if (painter.waiting) ++counts.skipped;
  painter.waiting = m;
}
function counted() {
  if (!counts.firstFrameAt) counts.firstFrameAt = performance.now();
  ++counts.frames;
}
// A frame as the program drew it (depth bytes a pixel, rows pitch bytes apart), for the canvas's
// worker; 0 where the page puts RGBA rows itself (q.present).
q.presentRows = (ptr, pitch, depth, w, h) => {
  if (!painter && !ctx) painter = startPainter();
  if (!painter) return 0;
  post(ptr, pitch, depth, w, h);
  counted();
  return 1;
};
q.present = (ptr, w, h) => {
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  shown.w = w, shown.h = h;
  ctx = ctx || canvas.getContext('2d', { alpha: false });
  const heap = Module.HEAPU8;
  if (!direct || direct.ptr !== ptr || direct.image.width !== w || direct.image.height !== h || direct.image.data.buffer !== heap.buffer)
    direct = { ptr, image: new ImageData(new Uint8ClampedArray(heap.buffer, ptr, w * h * 4), w, h) };
  ctx.putImageData(direct.image, 0, 0);
  counted();
};
// The pixels the canvas shows, RGBA, wherever they are put.
export function shownPixels() {
  if (!painter) return Promise.resolve(ctx ? ctx.getImageData(0, 0, canvas.width, canvas.height).data : null);
  if (painter.waiting) handOver(painter.waiting);
  return new Promise((resolve) => {
    painter.reads.push(resolve);
    painter.worker.postMessage({ read: true });
  });
}
export function stopPainter() { if (painter) painter.worker.postMessage({ stop: true }); }

// The program's flip: shown at the page's next repaint. A hidden tab gives no repaint: the program
// stays here, drawing nothing, until the tab shows again, as a minimised window draws nothing; the
// music plays on in the audio worklet. counts.workMs: the main thread's time in the program.
let resumedAt = 0;
q.nextFrame = () => {
  page.waited = true;
  page.drawn = true;
  const now = performance.now();
  if (resumedAt) counts.workMs += now - resumedAt;
  answerRefusal();
  const resume = (resolve) => () => { resumedAt = performance.now(); resolve(); };
  if (page.virtual) return new Promise((resolve) => setTimeout(resume(resolve), 0));
  return new Promise((resolve) => {
    // Some browsers still repaint a hidden tab now and then: the program waits for it to show.
    function repaint() {
      if (!doc.hidden) return resume(resolve)();
      doc.addEventListener('visibilitychange', function showing() {
        if (doc.hidden) return;
        doc.removeEventListener('visibilitychange', showing);
        requestAnimationFrame(repaint);
      });
    }
    afterRepaint(repaint);
  });
};
