// The program's window on the page: its frame (title bar, close box, size grip) around the canvas at
// the place the program gives it, kept on the page; the letterbox of full screen; full screen as
// the program asks for it and the browser grants or refuses it.
import { kitBorders } from './kit-tables.js';
import { doc, el, kind, page, pageKey, push, q } from './core.js';
import { closeMenu, fitPrompt } from './prompts.js';

const { desk, win, canvas } = el;
// The frame's borders, as the kit reckons the window's outer size from its client area; the style
// sheet draws them from these numbers.
const SIDE = kitBorders.side, TOP = kitBorders.top, BOTTOM = kitBorders.bottom;
win.style.setProperty('--side', SIDE + 'px');
win.style.setProperty('--top', TOP + 'px');
win.style.setProperty('--bottom', BOTTOM + 'px');

// The window's place as the page draws it: the client area's corner and size.
let place = { x: 0, y: 0, w: 0, h: 0 };
// The size of the frame the canvas shows (set by frames.js).
export const shown = { w: 0, h: 0 };

// ---- full screen ---------------------------------------------------------------------------------------
// What the program asked for (want) against what the browser shows; at most one request of the
// page's own in flight (busy: the state it asked for), and the browser's change to that state ends it
// and is the page's, not the user's. A change the other way while a request is in flight is older
// than the request (Chromium holds back the change a hidden tab makes until the tab shows again)
// and is no answer to it.
// Any other way out of the browser's full screen is the user's (its Esc), and so is a refused
// request for the program's change (no recent gesture, no permission, a held Alt+Enter's repeats):
// Alt+Enter to the program, after closing an open prompt as that Esc would have on the desktop, so
// that the page and the program agree on the window. A hidden tab also loses the browser's full
// screen; the intro stays full screen in the page meanwhile, and where the browser refuses it again
// without a new gesture when the tab shows, it goes on filling the page.
export const full = { want: false, busy: null, refused: false };
function settleScreen(asked = false) {
  if (full.busy || page.virtual) return;
  const showing = !!doc.fullscreenElement, root = doc.documentElement;
  if (full.want && !showing && root.requestFullscreen && !doc.hidden) {
    full.busy = 'in';
    root.requestFullscreen().then(null, () => {
      full.busy = null;
      if (asked && full.want && !doc.fullscreenElement) full.refused = true, answerRefusal();
    });
  } else if (!full.want && showing) {
    full.busy = 'out';
    doc.exitFullscreen().catch(() => { full.busy = null; });
  }
}
// A refusal before the window shows anything is answered once it does (frames.js asks at each frame).
export function answerRefusal() {
  if (!full.refused || !page.windowUp || !page.drawn) return;
  full.refused = false;
  if (full.want && !doc.fullscreenElement) leftByUser();
}
function leftByUser() {
  if (page.prompt) page.prompt.key(pageKey('Escape'));
  push(kind.KeyDown, { vk: 0x0D, alt: true });
  push(kind.KeyUp, { vk: 0x0D, alt: true });
}
doc.addEventListener('fullscreenchange', () => {
  const showing = !!doc.fullscreenElement;
  lockEscape(showing);
  if (full.busy) {
    if (showing !== (full.busy === 'in')) return;
    full.busy = null;
    settleScreen(true);  // the program may have changed its mind meanwhile
    return;
  }
  // A tab being left loses the focus first and may say it is hidden only later: the user's own way
  // out keeps the focus. Decide once the page has settled.
  if (!showing && full.want && !doc.hidden)
    setTimeout(() => {
      if (!doc.hidden && doc.hasFocus() && !doc.fullscreenElement && full.want && !full.busy) leftByUser();
    }, 100);
});
// Back in a tab or a window that was left: full screen again where the browser allows it without a
// new gesture.
doc.addEventListener('visibilitychange', () => { if (!doc.hidden) settleScreen(); });
window.addEventListener('focus', () => settleScreen());
// Where the browser lets a page keep Esc in full screen (the Keyboard Lock API), Esc reaches the
// intro and ends it, as on the desktop; holding Esc still leaves the browser's full screen.
function lockEscape(on) {
  const keyboard = navigator.keyboard;
  if (!keyboard || !keyboard.lock) return;
  page.escapeLocked = false;
  if (on) keyboard.lock(['Escape']).then(() => { page.escapeLocked = !!doc.fullscreenElement; }, () => {});
  else keyboard.unlock();
}
q.setFullScreen = (on) => {
  full.want = !!on;
  full.refused = false;
  win.classList.toggle('full', full.want);
  settleScreen(true);
};
export function leaveFullScreen() {
  full.want = false;
  settleScreen();
}

// ---- the frame -------------------------------------------------------------------------------------
// The window's client area at (x, y) on the page, its frame around it.
function draw(x, y, w, h) {
  place = { x, y, w, h };
  win.style.left = (x - SIDE) + 'px';
  win.style.top = (y - TOP) + 'px';
  size(w, h);
}
// The frame is as wide as its client area: the title shortens rather than widen it.
function size(w, h) {
  win.style.width = w + 'px';
  canvas.style.width = w + 'px';
  canvas.style.height = h + 'px';
}
// The nearest place for a client area of w by h whose frame stays on the page.
function onPage(x, y, w, h) {
  return { x: Math.max(SIDE, Math.min(x, desk.clientWidth - SIDE - w)),
           y: Math.max(TOP, Math.min(y, desk.clientHeight - BOTTOM - h)) };
}
// Keeps the window on the page: moved in where it sticks out (the program hears Moved), and made
// smaller where it is larger than the page (Resized), so that its title bar, close box and size
// grip can always be reached.
function keepInside() {
  if (full.want || win.hidden || page.virtual) return;
  const w = Math.max(100, Math.min(place.w, desk.clientWidth - 2 * SIDE));
  const h = Math.max(100, Math.min(place.h, desk.clientHeight - TOP - BOTTOM));
  const { x, y } = onPage(place.x, place.y, w, h);
  // The kit takes the user's move or size as it comes and does not hand it back: the page keeps it.
  const moved = x !== place.x || y !== place.y, sized = w !== place.w || h !== place.h;
  draw(x, y, w, h);
  if (moved) push(kind.Moved, { x, y });
  if (sized) push(kind.Resized, { w, h });
}
// A page resized (or turned, on a phone) fits the window or the full screen to it; an open menu
// closes, as a desktop menu does when its window changes under it.
function resized() {
  closeMenu();
  if (full.want) push(kind.Exposed);
  else keepInside();
  fitPrompt();
}
window.addEventListener('resize', resized);
if (screen.orientation) screen.orientation.addEventListener('change', resized);

// The size grip: dragging it resizes the client area, as a window frame's edge does, within the
// page; the title bar moves the window, within the page.
function drag(handle, onMove, onDone) {
  let start = null;
  handle.addEventListener('pointerdown', (e) => {
    if (full.want || page.prompt || e.button !== 0 || e.target.tagName === 'BUTTON') return;
    start = { x: e.clientX, y: e.clientY, place: { ...place } };
    handle.setPointerCapture(e.pointerId);
    e.preventDefault();
  });
  handle.addEventListener('pointermove', (e) => { if (start) onMove(start, e.clientX - start.x, e.clientY - start.y); });
  handle.addEventListener('pointerup', () => {
    if (!start) return;
    const s = start;
    start = null;
    onDone(s);
  });
}
drag(doc.getElementById('window-grip'), (s, dx, dy) => {
  size(Math.max(100, Math.min(s.place.w + dx, desk.clientWidth - SIDE - s.place.x)),
       Math.max(100, Math.min(s.place.h + dy, desk.clientHeight - BOTTOM - s.place.y)));
}, (s) => {
  const w = canvas.clientWidth, h = canvas.clientHeight;
  draw(s.place.x, s.place.y, w, h);
  if (w !== s.place.w || h !== s.place.h) push(kind.Resized, { w, h });
});
drag(el.bar, (s, dx, dy) => {
  const at = onPage(s.place.x + dx, s.place.y + dy, s.place.w, s.place.h);
  draw(at.x, at.y, s.place.w, s.place.h);
}, (s) => {
  if (place.x !== s.place.x || place.y !== s.place.y) push(kind.Moved, { x: place.x, y: place.y });
});

// ---- page points and frame pixels ----------------------------------------------------------------
// The canvas's own size until the first frame shows.
q.frameSize = () => [shown.w || canvas.width, shown.h || canvas.height];
// Where the frame sits in the canvas: its size, its scale and the page point of its top left corner.
function letterbox() {
  const r = canvas.getBoundingClientRect(), f = q.frameSize();
  const s = Math.min(r.width / (f[0] || 1), r.height / (f[1] || 1));
  return { f, s, x: r.left + (r.width - f[0] * s) / 2, y: r.top + (r.height - f[1] * s) / 2 };
}
// Page coordinates to frame pixels; in full screen through the letterbox (a bar maps to the edge).
export function canvasToFrame(cx, cy) {
  const b = letterbox(), f = b.f;
  const x = Math.floor((cx - b.x) / b.s), y = Math.floor((cy - b.y) / b.s);
  return { x: Math.max(0, Math.min(f[0] - 1, x)), y: Math.max(0, Math.min(f[1] - 1, y)) };
}
// The last press that asked for the menu: where on the page, and the frame pixel it was sent as.
let click = null;
export function menuAsked(pageX, pageY) {
  const p = canvasToFrame(pageX, pageY);
  click = { pageX, pageY, x: p.x, y: p.y };
  push(kind.RightClick, { x: p.x, y: p.y });
}
// Screen coordinates as the kit knows them to page coordinates: in a window the page is the
// desktop; in full screen the frame is the screen, and the point of the press that asked for the
// menu is that press's place on the page (a press on a letterbox bar stays where it was).
export function screenToPage(sx, sy) {
  if (!full.want) return { x: sx, y: sy };
  if (click && click.x === sx && click.y === sy) return { x: click.pageX, y: click.pageY };
  const b = letterbox();
  return { x: b.x + sx * b.s, y: b.y + sy * b.s };
}

// ---- the program's calls ---------------------------------------------------------------------------
q.createWindow = (title, x, y, w, h) => {
  doc.title = title;
  el.title.textContent = title;
  q.setGeometry(x, y, w, h);
};
q.destroyWindow = () => {
  win.hidden = true;
  page.windowUp = page.drawn = false;
  page.events = [];
};
q.showWindow = (show) => {
  win.hidden = !show;
  page.windowUp = !!show;
  if (show) keepInside();
};
// In full screen the window is the screen: its place on the page stays for the way back.
q.setGeometry = (x, y, w, h) => {
  if (full.want) return;
  draw(x, y, w, h);
  keepInside();
};
q.desktopSize = (out) => {
  Module.HEAP32[out >> 2] = desk.clientWidth || window.innerWidth;
  Module.HEAP32[(out >> 2) + 1] = desk.clientHeight || window.innerHeight;
};
q.setCursorVisible = (visible) => { canvas.style.cursor = visible ? '' : 'none'; };
q.setIcon = (ptr, size) => {
  const c = doc.createElement('canvas');
  c.width = c.height = size;
  const image = c.getContext('2d').createImageData(size, size);
  for (let i = 0; i < size * size; ++i) {
    const argb = Module.HEAPU32[(ptr >> 2) + i];
    image.data.set([(argb >> 16) & 255, (argb >> 8) & 255, argb & 255, argb >>> 24], i * 4);
  }
  c.getContext('2d').putImageData(image, 0, 0);
  const url = c.toDataURL();
  doc.getElementById('window-icon').src = url;
  doc.getElementById('favicon').href = url;
};
