// The canvas's worker: it holds the canvas (handed over as an OffscreenCanvas), widens each frame's
// rows to RGBA and puts them, so that neither the widening, the put nor the canvas's share of the
// repaint is the page's main thread's. Frames come posted one by one, or, on a cross-origin
// isolated page, in a buffer it shares with the page, where it looks for a new one at each of its
// repaints and says when the program may go on. The shared counters, by number (frames.js):
// 0 frames written, 1 the page waits for a repaint, 2 width, 3 height, 4 bytes a pixel.
let ctx = null, image = null, state = null, shared = null, seen = 0;
let wide = null;  // RGBA words by 5-6-5 pixel, made by the kit (rgb565ToXrgb) and handed over with the canvas

// XRGB reordered, alpha opaque, as RGBA words (little-endian); 5-6-5 through the kit's table.
function widen(m) {
  const n = m.w * m.h;
  if (!image || image.width !== m.w || image.height !== m.h) image = new ImageData(m.w, m.h);
  const out = new Uint32Array(image.data.buffer, 0, n);
  if (m.depth === 2) {
    const in16 = new Uint16Array(m.rows, 0, n);
    for (let i = 0; i < n; ++i) out[i] = wide[in16[i]];
  } else {
    const in32 = new Uint32Array(m.rows, 0, n);
    for (let i = 0; i < n; ++i) {
      const v = in32[i];
      out[i] = 0xFF000000 | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >>> 16) & 0xFF);
    }
  }
  return image;
}
function put(m) {
  if (ctx.canvas.width !== m.w || ctx.canvas.height !== m.h) {
    ctx.canvas.width = m.w;
    ctx.canvas.height = m.h;
  }
  ctx.putImageData(widen(m), 0, 0);
}
// The latest frame in the shared buffer, if it is new and the buffer that holds it has come.
function putShared() {
  const frames = Atomics.load(state, 0);
  if (frames === seen || !shared) return;
  const m = { rows: shared, w: Atomics.load(state, 2), h: Atomics.load(state, 3), depth: Atomics.load(state, 4) };
  if (shared.byteLength !== m.w * m.h * m.depth) return;
  seen = frames;
  put(m);
}
const paced = typeof requestAnimationFrame === 'function';
// The page may go on once the frame it waits behind is shown (a new buffer may not have come yet).
function repaint() {
  if (!state) return;
  const wanted = Atomics.load(state, 1);
  putShared();
  if (wanted && seen === Atomics.load(state, 0)) {
    Atomics.store(state, 1, 0);
    postMessage({ tick: true });
  }
  requestAnimationFrame(repaint);
}
onmessage = (e) => {
  const m = e.data;
  if (m.canvas) {
    ctx = m.canvas.getContext('2d', { alpha: false });
    state = m.state;
    wide = m.widening;
    if (state && paced) requestAnimationFrame(repaint);
    postMessage({ paced, sharing: !!state && paced });
    return;
  }
  if (m.shared) return void (shared = m.shared);
  if (m.stop) return void (state = null);
  if (m.read) {
    if (state) putShared();
    postMessage({ read: ctx.getImageData(0, 0, ctx.canvas.width, ctx.canvas.height).data });
    return;
  }
  if (m.tick) return void requestAnimationFrame(() => postMessage({ tick: true }));
  put(m);
  postMessage({ rows: m.rows, w: ctx.canvas.width, h: ctx.canvas.height }, [m.rows]);
};
