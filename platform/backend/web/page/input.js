// The page's input as the program's events: keys, the right button or a long press on a touch
// screen (the menu), and the window's close box.
import { kitKeys } from './kit-tables.js';
import { doc, el, kind, page, push } from './core.js';
import { unlockAudio } from './audio.js';
import { menuAsked } from './window.js';

const has = (table, name) => Object.prototype.hasOwnProperty.call(table, name);
// The key's place on the keyboard (its code); some keyboards and input methods give none, and then
// the key it types stands for it: a letter or digit, or a named key, which is named as its code is.
function codeOf(e) {
  if (e.code) return e.code;
  const key = e.key || '';
  if (/^[a-z]$/i.test(key)) return 'Key' + key.toUpperCase();
  if (/^[0-9]$/.test(key)) return 'Digit' + key;
  if (key === ' ') return 'Space';
  if (key === 'Alt' || key === 'Shift' || key === 'Control') return key + 'Left';
  return key;
}
// The Win32 virtual-key code of a key (kit-tables.js, made from backend/keys.h), 0 for one the kit
// does not pass on.
export const virtualKey = (e) => { const code = codeOf(e); return has(kitKeys, code) ? kitKeys[code] : 0; };

function onKey(e) {
  if (page.prompt) {
    if (e.type === 'keydown') page.prompt.key(e);
    return;
  }
  const vk = virtualKey(e);
  if (!vk) return;
  // The page's own meaning of these keys (help, search, scrolling) gives way to the intro's.
  if (e.altKey || vk === 0x20 || vk === 0x0D || (vk >= 0x70 && vk <= 0x73)) e.preventDefault();
  unlockAudio();
  push(e.type === 'keydown' ? kind.KeyDown : kind.KeyUp, { vk, alt: e.altKey },
       { key: e.key, altKey: e.altKey, shiftKey: e.shiftKey, target: doc.body, preventDefault() {} });
}
doc.addEventListener('keydown', onKey);
doc.addEventListener('keyup', onKey);

// The browser's own menu never shows over the intro; the right button opens the program's.
doc.addEventListener('contextmenu', (e) => e.preventDefault());
el.canvas.addEventListener('mouseup', (e) => {
  if (e.button !== 2 || page.prompt) return;
  menuAsked(e.clientX, e.clientY);
});
doc.getElementById('window-close').addEventListener('click', () => push(kind.CloseRequest));

// On a touch screen a long press (half a second, the finger still) opens the menu with its corner
// at the press, as the right button does; a tap is a click. The page neither zooms nor scrolls
// under the intro (touch-action in the style sheet).
const LONG_MS = 500, STILL_PX = 10;
let press = null;  // { id, x, y, timer }
function endPress() {
  if (press) clearTimeout(press.timer);
  press = null;
}
el.canvas.addEventListener('pointerdown', (e) => {
  if (e.pointerType === 'mouse' || page.prompt) return;
  endPress();
  const at = { id: e.pointerId, x: e.clientX, y: e.clientY };
  at.timer = setTimeout(() => {
    press = null;
    if (!page.prompt) menuAsked(at.x, at.y);
  }, LONG_MS);
  press = at;
});
el.canvas.addEventListener('pointermove', (e) => {
  if (press && e.pointerId === press.id && Math.hypot(e.clientX - press.x, e.clientY - press.y) > STILL_PX) endPress();
});
for (const type of ['pointerup', 'pointercancel']) el.canvas.addEventListener(type, (e) => { if (press && e.pointerId === press.id) endPress(); });
