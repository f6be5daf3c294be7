// The program's prompts as HTML over the canvas: message boxes, the popup menu and the device
// dialog. One is open at a time (page.prompt); its answer waits in it until the program asks.
import { doc, el, kind, page, pageKey, q, wakeUp } from './core.js';
import { unlockAudio } from './audio.js';
import { screenToPage } from './window.js';

function element(tag, cls, text) {
  const e = doc.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}
function finish(value) {
  if (!page.prompt) return;
  page.prompt.result = value;
  page.prompt.node.remove();
  wakeUp();
}
// The prompt's answer, or null while it is open.
q.promptResult = () => {
  const prompt = page.prompt;
  if (!prompt || prompt.result === null) return null;
  page.prompt = null;
  return prompt.result;
};
const isMenu = (node) => node.classList.contains('shield');
// Opens a prompt. When a key opened it, the keys typed after that one, which the program has not
// taken yet, are the prompt's, in order.
function open(node, key) {
  page.prompt = { node, key, result: null };
  page.drawn = true;
  el.layer.appendChild(node);
  fitPrompt();
  const events = page.events;
  let i = 0;
  while (page.held && i < events.length && page.prompt && page.prompt.result === null) {
    const e = events[i];
    if (e[0] === kind.KeyDown && e.key) {
      events.splice(i, 1);
      key(e.key);
    } else if (e[0] === kind.KeyUp) {
      events.splice(i, 1);
    } else {
      ++i;
    }
  }
}
// A prompt larger than the page is drawn smaller, whole (a menu: the list in its shield).
export function fitPrompt() {
  const prompt = page.prompt;
  if (!prompt || !prompt.node.isConnected) return;
  const node = isMenu(prompt.node) ? prompt.node.firstChild : prompt.node;
  const room = el.desk.getBoundingClientRect(), margin = 4;
  const s = Math.min(1, (room.width - 2 * margin) / node.offsetWidth, (room.height - 2 * margin) / node.offsetHeight);
  node.style.setProperty('--fit', String(s));
}
// An open menu closes as with Esc: the page resized, the tab left, the page's focus lost.
export function closeMenu() {
  const prompt = page.prompt;
  if (prompt && prompt.result === null && isMenu(prompt.node)) prompt.key(pageKey('Escape'));
}
window.addEventListener('blur', closeMenu);
doc.addEventListener('visibilitychange', () => { if (doc.hidden) closeMenu(); });

function button(text, onClick) {
  const b = element('button', '', text);
  b.addEventListener('click', () => { unlockAudio(); onClick(); });
  return b;
}
function box(caption) {
  const node = element('div', 'box');
  node.setAttribute('role', 'dialog');
  node.appendChild(element('div', 'caption', caption));
  const body = element('div', 'body');
  node.appendChild(body);
  return { node, body };
}

q.messageBox = (text, caption, flags) => {
  const b = box(caption);
  b.node.classList.add('message');
  const icon = { 0x10: 'error', 0x20: 'question', 0x30: 'warning', 0x40: 'information' }[flags & 0xF0];
  const row = element('div', 'row');
  if (icon) row.appendChild(element('div', 'icon ' + icon, { error: '\u2716', question: '?', warning: '!', information: 'i' }[icon]));
  row.appendChild(element('div', 'text', text));
  b.body.appendChild(row);
  const buttons = element('div', 'buttons');
  const ok = button('OK', () => finish(1));
  buttons.appendChild(ok);
  b.body.appendChild(buttons);
  open(b.node, (e) => {
    if (e.key === 'Enter' || e.key === 'Escape' || e.key === ' ') { e.preventDefault(); finish(1); }
  });
  ok.focus();
};

// items: [{text, id, separator}]; the answer is the chosen id or 0. An item is chosen by a press
// and release on it (a click or a tap): the release of the press that opened the menu is not one.
q.popupMenu = (items, sx, sy) => {
  const menu = element('div', 'menu');
  menu.setAttribute('role', 'menu');
  const entries = [];
  let pressed = false;
  for (const item of items) {
    if (item.separator) { menu.appendChild(element('div', 'separator')); continue; }
    const entry = element('div', 'item');
    entry.setAttribute('role', 'menuitem');
    // "&x" underlines x and makes it the item's key; "&&" is a plain ampersand.
    let mnemonic = null;
    for (const p of item.text.split(/(&.)/)) {
      if (p.length === 2 && p[0] === '&') {
        if (p[1] === '&') { entry.appendChild(doc.createTextNode('&')); continue; }
        mnemonic = mnemonic || p[1].toLowerCase();
        entry.appendChild(element('u', '', p[1]));
      } else if (p) {
        entry.appendChild(doc.createTextNode(p.split('\t')[0]));
      }
    }
    entry.addEventListener('pointerup', (e) => { e.stopPropagation(); if (pressed) finish(item.id); });
    entry.addEventListener('pointerenter', () => select(entries.indexOf(entry)));
    entry.dataset.id = item.id;
    entry.mnemonic = mnemonic;
    entries.push(entry);
    menu.appendChild(entry);
  }
  let current = -1;
  function select(i) {
    if (current >= 0) entries[current].classList.remove('active');
    current = i;
    if (current >= 0) entries[current].classList.add('active');
  }
  // A press outside the menu dismisses it, as on the desktop.
  const shield = element('div', 'shield');
  shield.addEventListener('pointerdown', () => finish(0));
  shield.appendChild(menu);
  open(shield, (e) => {
    e.preventDefault();
    if (e.key === 'Escape' || e.key === 'Alt') finish(0);
    else if (e.key === 'ArrowDown') select((current + 1) % entries.length);
    else if (e.key === 'ArrowUp') select((current + entries.length - 1) % entries.length);
    else if (e.key === 'Enter' && current >= 0) finish(+entries[current].dataset.id);
    else {
      const hit = entries.find((x) => x.mnemonic === e.key.toLowerCase());
      if (hit) finish(+hit.dataset.id);
    }
  });
  menu.addEventListener('pointerdown', (e) => { e.stopPropagation(); pressed = true; });
  // Its corner at the point, kept on the page.
  const p = screenToPage(sx, sy);
  const room = el.desk.getBoundingClientRect();
  const scale = +menu.style.getPropertyValue('--fit') || 1;
  menu.style.left = Math.max(0, Math.min(p.x, room.width - menu.offsetWidth * scale)) + 'px';
  menu.style.top = Math.max(0, Math.min(p.y, room.height - menu.offsetHeight * scale)) + 'px';
};

// drivers: [{name, devices: [{name, modes, canWindow}]}]; choice: {driver, device, mode, windowed}.
// The answer: null for Cancel, else the choice.
q.deviceDialog = function (title, drivers, choice) {
  const b = box(title);
  b.node.classList.add('device-dialog');
  const c = Object.assign({}, choice);
  function field(label) {
    const row = element('label', 'field');
    row.appendChild(element('span', '', label));
    const select = element('select');
    row.appendChild(select);
    b.body.appendChild(row);
    return select;
  }
  const driverList = field('Driver:'), deviceList = field('Device:'), modeList = field('Display mode:');
  const windowedRow = element('label', 'check');
  const windowed = element('input');
  windowed.type = 'checkbox';
  windowedRow.appendChild(windowed);
  windowedRow.appendChild(doc.createTextNode(' Windowed mode'));
  b.body.appendChild(windowedRow);
  function fill(list, names, index) {
    list.replaceChildren.apply(list, names.map(function (n, i) {
      const o = element('option', '', n);
      o.value = i;
      return o;
    }));
    list.value = index;
  }
  function clamp(v, n) { return n === 0 ? 0 : Math.max(0, Math.min(v, n - 1)); }
  function device() { const d = drivers[c.driver]; return d && d.devices[c.device]; }
  // Keeps every index inside its list and the windowed choice to devices that can.
  function settle() {
    c.driver = clamp(c.driver, drivers.length);
    c.device = drivers.length ? clamp(c.device, drivers[c.driver].devices.length) : 0;
    const d = device();
    c.mode = d ? clamp(c.mode, d.modes.length) : 0;
    if (!d || !d.canWindow) c.windowed = false;
    fill(driverList, drivers.map(function (x) { return x.name; }), c.driver);
    fill(deviceList, drivers.length ? drivers[c.driver].devices.map(function (x) { return x.name; }) : [], c.device);
    fill(modeList, d ? d.modes : [], c.mode);
    windowed.checked = c.windowed;
    windowed.disabled = !(d && d.canWindow);
    windowedRow.classList.toggle('disabled', windowed.disabled);
  }
  driverList.addEventListener('change', function () { c.driver = +driverList.value; c.device = 0; c.mode = 0; settle(); });
  deviceList.addEventListener('change', function () {
    // Keep the display mode where the new device has it too.
    const before = device();
    const mode = before ? before.modes[c.mode] : undefined;
    c.device = +deviceList.value;
    const after = device();
    c.mode = after && after.modes.indexOf(mode) >= 0 ? after.modes.indexOf(mode) : 0;
    settle();
  });
  modeList.addEventListener('change', function () { c.mode = +modeList.value; });
  windowed.addEventListener('change', function () { c.windowed = windowed.checked; });
  settle();
  const buttons = element('div', 'buttons');
  const ok = button('OK', function () { finish(c); });
  buttons.appendChild(ok);
  buttons.appendChild(button('Cancel', function () { finish(false); }));
  b.body.appendChild(buttons);
  open(b.node, function (e) {
    // Keys typed into a list belong to the list.
    if (e.key === 'Escape') { e.preventDefault(); unlockAudio(); finish(false); }
    else if (e.key === 'Enter' && e.target.tagName !== 'SELECT') { e.preventDefault(); unlockAudio(); finish(c); }
  });
  ok.focus();
};
