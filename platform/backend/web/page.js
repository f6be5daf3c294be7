// The page side of the web backend: the canvas as the window, the page's keys and mouse as events,
// prompts as HTML over the canvas, Web Audio for the stream, chiptune3's libopenmpt for modules.
// The C++ side (backend/web/*.cpp) reaches all of it through Module.quill.

Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  var query = new URLSearchParams(location.search);
  ENV.QUILLBROOK_BACKEND = 'web';
  if (query.has('debug')) ENV.QUILLBROOK_DEBUG = '1';
  if (query.has('trace')) ENV.QUILLBROOK_TRACE = query.get('trace') || '/trace.txt';
  if (query.has('frames')) ENV.QUILLBROOK_MAX_FRAMES = query.get('frames');
  // Fetched before main and revalidated every time, so a changed file is picked up without a
  // rebuild; a missing one is simply absent, and the program shows its own notice.
  var wanted = [['Pelmora.dat', '/Pelmora.dat'], ['Brimvale2.mod', '/Brimvale2.mod']];
  var scenario = query.get('scenario');
  if (scenario) {
    if (!/^[A-Za-z0-9_-]+$/.test(scenario)) throw new Error('scenario names are letters, digits, - and _');
    wanted.push(['scenarios/' + scenario + '.txt', '/scenario.txt']);
    ENV.QUILLBROOK_SCENARIO = '/scenario.txt';
  }
  addRunDependency('quill-data');
  var loads = wanted.map(function (w) {
    return fetch(w[0], { cache: 'no-cache' }).then(function (r) {
      if (!r.ok) return null;
      return r.arrayBuffer().then(function (b) { FS.writeFile(w[1], new Uint8Array(b)); });
    }).catch(function () { return null; });
  });
  loads.push(Promise.resolve(Module.openmptReady).then(function (lib) { Module.quill.openmpt = lib || null; },
                                                       function () { Module.quill.openmpt = null; }));
  Promise.all(loads).then(function () {
    if (scenario && !FS.analyzePath('/scenario.txt').exists) {
      Module.quill.fail('There is no scenario "' + scenario + '".');
      return;
    }
    removeRunDependency('quill-data');
  });
});

Module.quill = (function () {
  var q = {};
  var doc = document;
  var desk = doc.getElementById('desk');
  var win = doc.getElementById('window');
  var titleText = doc.getElementById('window-title');
  var canvas = doc.getElementById('screen');
  var ctx = canvas.getContext('2d', { alpha: false });
  var layer = doc.getElementById('prompts');
  var events = [];
  var wake = null;
  var full = false;
  var frameW = 0, frameH = 0;
  var prompt = null;  // { key(e), result }

  q.virtual = false;  // a scenario run: input comes from the scenario, not the page

  q.fail = function (text) {
    var status = doc.getElementById('status');
    status.textContent = text;
    status.hidden = false;
  };

  // ---- waiting -------------------------------------------------------------------------------------
  function wakeUp() { if (wake) { var w = wake; wake = null; w(); } }
  // Resolves after ms, or sooner when an event or a prompt's answer arrives.
  q.sleep = function (ms) {
    return new Promise(function (resolve) {
      var timer = setTimeout(function () { wake = null; resolve(); }, ms);
      wake = function () { clearTimeout(timer); resolve(); };
    });
  };
  // The main thread's time in the program, per presented frame (for the benchmark).
  q.workMs = 0;
  var resumedAt = 0;
  q.nextFrame = function () {
    var now = performance.now();
    if (resumedAt) q.workMs += now - resumedAt;
    function resume(resolve) { return function () { resumedAt = performance.now(); resolve(); }; }
    if (q.virtual) return new Promise(function (resolve) { setTimeout(resume(resolve), 0); });
    return new Promise(function (resolve) { requestAnimationFrame(resume(resolve)); });
  };

  // ---- events --------------------------------------------------------------------------------------
  // Kinds as the kit numbers them (EventType, in kit_tables.js made from backend.h).
  var CLOSE = kitEvents.CloseRequest, KEYDOWN = kitEvents.KeyDown, KEYUP = kitEvents.KeyUp,
    RCLICK = kitEvents.RightClick, RESIZED = kitEvents.Resized, MINIMIZED = kitEvents.Minimized,
    RESTORED = kitEvents.Restored, EXPOSED = kitEvents.Exposed;
  function push(type, fields) {
    if (q.virtual) return;
    fields = fields || {};
    events.push([type, fields.x | 0, fields.y | 0, fields.w | 0, fields.h | 0, fields.vk | 0, fields.alt ? 1 : 0]);
    wakeUp();
  }
  q.takeEvent = function (out) {
    var e = events.shift();
    if (!e) return 0;
    HEAP32.set(e, out >> 2);
    return 1;
  };

  // The Win32 virtual-key code of a key (kit_tables.js, made from backend/keys.h), 0 for one the kit
  // does not pass on.
  function virtualKey(code) {
    return Object.prototype.hasOwnProperty.call(kitKeys, code) ? kitKeys[code] : 0;
  }
  function onKey(e) {
    if (prompt) {
      if (e.type === 'keydown') prompt.key(e);
      return;
    }
    var vk = virtualKey(e.code);
    if (!vk) return;
    // The page's own meaning of these keys (help, search, scrolling) gives way to the intro's.
    if (e.altKey || vk === 0x20 || vk === 0x0D || (vk >= 0x70 && vk <= 0x73)) e.preventDefault();
    q.unlockAudio();
    push(e.type === 'keydown' ? KEYDOWN : KEYUP, { vk: vk, alt: e.altKey });
  }
  doc.addEventListener('keydown', onKey);
  doc.addEventListener('keyup', onKey);

  // The browser's own menu never shows over the intro; the right button opens the program's.
  doc.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  canvas.addEventListener('mouseup', function (e) {
    if (e.button !== 2 || prompt) return;
    var p = canvasToFrame(e.clientX, e.clientY);
    push(RCLICK, { x: p.x, y: p.y });
  });
  doc.getElementById('window-close').addEventListener('click', function () { push(CLOSE); });
  doc.addEventListener('visibilitychange', function () { push(doc.hidden ? MINIMIZED : RESTORED); });
  doc.addEventListener('fullscreenchange', function () {
    // Leaving the browser's full screen (its own Esc) is the user's Alt+Enter back to a window.
    if (!doc.fullscreenElement && full) {
      push(KEYDOWN, { vk: 0x0D, alt: true });
      push(KEYUP, { vk: 0x0D, alt: true });
    }
  });
  window.addEventListener('resize', function () { if (full) push(EXPOSED); });

  // The window's size grip: dragging it resizes the client area, as a window frame's edge does.
  (function () {
    var grip = doc.getElementById('window-grip');
    var start = null;
    grip.addEventListener('pointerdown', function (e) {
      if (full || prompt) return;
      start = { x: e.clientX, y: e.clientY, w: canvas.clientWidth, h: canvas.clientHeight };
      grip.setPointerCapture(e.pointerId);
      e.preventDefault();
    });
    grip.addEventListener('pointermove', function (e) {
      if (!start) return;
      canvas.style.width = Math.max(100, start.w + e.clientX - start.x) + 'px';
      canvas.style.height = Math.max(100, start.h + e.clientY - start.y) + 'px';
    });
    grip.addEventListener('pointerup', function () {
      if (!start) return;
      start = null;
      push(RESIZED, { w: canvas.clientWidth, h: canvas.clientHeight });
    });
  })();

  // Page coordinates to frame pixels; in full screen through the letterbox (a bar maps to the edge).
  function canvasToFrame(cx, cy) {
    var r = canvas.getBoundingClientRect();
    var s = Math.min(r.width / (canvas.width || 1), r.height / (canvas.height || 1));
    var ox = (r.width - canvas.width * s) / 2, oy = (r.height - canvas.height * s) / 2;
    var x = Math.floor((cx - r.left - ox) / s), y = Math.floor((cy - r.top - oy) / s);
    return { x: Math.max(0, Math.min(canvas.width - 1, x)), y: Math.max(0, Math.min(canvas.height - 1, y)) };
  }
  // Screen coordinates as the kit knows them to page coordinates: in a window the page is the
  // desktop; in full screen the frame is the screen.
  function screenToPage(sx, sy) {
    if (!full) return { x: sx, y: sy };
    var r = canvas.getBoundingClientRect();
    var s = Math.min(r.width / (canvas.width || 1), r.height / (canvas.height || 1));
    return { x: r.left + (r.width - canvas.width * s) / 2 + sx * s, y: r.top + (r.height - canvas.height * s) / 2 + sy * s };
  }

  // ---- the window ----------------------------------------------------------------------------------
  q.createWindow = function (title, x, y, w, h) {
    doc.title = title;
    titleText.textContent = title;
    q.setGeometry(x, y, w, h);
  };
  q.destroyWindow = function () { win.hidden = true; };
  q.showWindow = function (show) { win.hidden = !show; };
  q.setGeometry = function (x, y, w, h) {
    win.style.left = x + 'px';
    win.style.top = y + 'px';
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
  };
  q.setFullScreen = function (on) {
    full = !!on;
    win.classList.toggle('full', full);
    // A refusal (no recent gesture, no permission) leaves the intro filling the page instead.
    if (full && !doc.fullscreenElement && doc.documentElement.requestFullscreen)
      doc.documentElement.requestFullscreen().catch(function () {});
    if (!full && doc.fullscreenElement) doc.exitFullscreen().catch(function () {});
  };
  q.desktopSize = function (out) {
    HEAP32[out >> 2] = desk.clientWidth || window.innerWidth;
    HEAP32[(out >> 2) + 1] = desk.clientHeight || window.innerHeight;
  };
  q.setCursorVisible = function (visible) { canvas.style.cursor = visible ? '' : 'none'; };
  q.setIcon = function (ptr, size) {
    var c = doc.createElement('canvas');
    c.width = c.height = size;
    var image = c.getContext('2d').createImageData(size, size);
    for (var i = 0; i < size * size; ++i) {
      var argb = HEAPU32[(ptr >> 2) + i];
      image.data.set([(argb >> 16) & 255, (argb >> 8) & 255, argb & 255, argb >>> 24], i * 4);
    }
    c.getContext('2d').putImageData(image, 0, 0);
    var url = c.toDataURL();
    doc.getElementById('window-icon').src = url;
    doc.getElementById('favicon').href = url;
  };
  // RGBA rows, straight from the heap.
  q.present = function (ptr, w, h) {
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    frameW = w, frameH = h;
    ctx.putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, w * h * 4), w, h), 0, 0);
    if (!q.firstFrameAt) q.firstFrameAt = performance.now();
    q.frames = (q.frames || 0) + 1;
  };

  // ---- prompts -------------------------------------------------------------------------------------
  function element(tag, cls, text) {
    var e = doc.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function finish(value) {
    if (!prompt) return;
    prompt.result = value;
    prompt.node.remove();
    wakeUp();
  }
  // The prompt's answer, or null while it is open.
  q.promptResult = function () {
    if (!prompt || prompt.result === null) return null;
    var r = prompt.result;
    prompt = null;
    return r;
  };
  function open(node, key) {
    prompt = { node: node, key: key, result: null };
    layer.appendChild(node);
  }
  function button(text, onClick) {
    var b = element('button', '', text);
    b.addEventListener('click', function () { q.unlockAudio(); onClick(); });
    return b;
  }
  function box(caption) {
    var node = element('div', 'box');
    node.setAttribute('role', 'dialog');
    node.appendChild(element('div', 'caption', caption));
    var body = element('div', 'body');
    node.appendChild(body);
    return { node: node, body: body };
  }

  q.messageBox = function (text, caption, flags) {
    var b = box(caption);
    b.node.classList.add('message');
    var icon = { 0x10: 'error', 0x20: 'question', 0x30: 'warning', 0x40: 'information' }[flags & 0xF0];
    var row = element('div', 'row');
    if (icon) row.appendChild(element('div', 'icon ' + icon, { error: '\u2716', question: '?', warning: '!', information: 'i' }[icon]));
    row.appendChild(element('div', 'text', text));
    b.body.appendChild(row);
    var buttons = element('div', 'buttons');
    var ok = button('OK', function () { finish(1); });
    buttons.appendChild(ok);
    b.body.appendChild(buttons);
    open(b.node, function (e) {
      if (e.key === 'Enter' || e.key === 'Escape' || e.key === ' ') { e.preventDefault(); finish(1); }
    });
    ok.focus();
  };

  // items: [{text, id, separator}]; the answer is the chosen id or 0.
  q.popupMenu = function (items, sx, sy) {
    var menu = element('div', 'menu');
    menu.setAttribute('role', 'menu');
    var entries = [];
    items.forEach(function (item) {
      if (item.separator) { menu.appendChild(element('div', 'separator')); return; }
      var entry = element('div', 'item');
      entry.setAttribute('role', 'menuitem');
      // "&x" underlines x and makes it the item's key; "&&" is a plain ampersand.
      var parts = item.text.split(/(&.)/);
      var mnemonic = null;
      parts.forEach(function (p) {
        if (p.length === 2 && p[0] === '&') {
          if (p[1] === '&') { entry.appendChild(doc.createTextNode('&')); return; }
          mnemonic = mnemonic || p[1].toLowerCase();
          entry.appendChild(element('u', '', p[1]));
        } else if (p) {
          entry.appendChild(doc.createTextNode(p.split('\t')[0]));
        }
      });
      entry.addEventListener('mouseup', function (e) { e.stopPropagation(); finish(item.id); });
      entry.addEventListener('mouseenter', function () { select(entries.indexOf(entry)); });
      entry.dataset.id = item.id;
      entry.mnemonic = mnemonic;
      entries.push(entry);
      menu.appendChild(entry);
    });
    var current = -1;
    function select(i) {
      if (current >= 0) entries[current].classList.remove('active');
      current = i;
      if (current >= 0) entries[current].classList.add('active');
    }
    // A press outside the menu dismisses it, as on the desktop.
    var shield = element('div', 'shield');
    shield.addEventListener('mousedown', function () { finish(0); });
    shield.appendChild(menu);
    open(shield, function (e) {
      e.preventDefault();
      if (e.key === 'Escape' || e.key === 'Alt') finish(0);
      else if (e.key === 'ArrowDown') select((current + 1) % entries.length);
      else if (e.key === 'ArrowUp') select((current + entries.length - 1) % entries.length);
      else if (e.key === 'Enter' && current >= 0) finish(+entries[current].dataset.id);
      else {
        var hit = entries.filter(function (x) { return x.mnemonic === e.key.toLowerCase(); })[0];
        if (hit) finish(+hit.dataset.id);
      }
    });
    menu.addEventListener('mousedown', function (e) { e.stopPropagation(); });
    var p = screenToPage(sx, sy);
    var room = desk.getBoundingClientRect();
    menu.style.left = Math.max(0, Math.min(p.x, room.width - menu.offsetWidth)) + 'px';
    menu.style.top = Math.max(0, Math.min(p.y, room.height - menu.offsetHeight)) + 'px';
  };

  // drivers: [{name, devices: [{name, modes, canWindow}]}]; choice: {driver, device, mode, windowed}.
  // The answer: null for Cancel, else the choice.
  q.deviceDialog = function (title, drivers, choice) {
    var b = box(title);
    b.node.classList.add('device-dialog');
    var c = Object.assign({}, choice);
    function field(label) {
      var row = element('label', 'field');
      row.appendChild(element('span', '', label));
      var select = element('select');
      row.appendChild(select);
      b.body.appendChild(row);
      return select;
    }
    var driverList = field('Driver:'), deviceList = field('Device:'), modeList = field('Display mode:');
    var windowedRow = element('label', 'check');
    var windowed = element('input');
    windowed.type = 'checkbox';
    windowedRow.appendChild(windowed);
    windowedRow.appendChild(doc.createTextNode(' Windowed mode'));
    b.body.appendChild(windowedRow);
    function fill(list, names, index) {
      list.replaceChildren.apply(list, names.map(function (n, i) {
        var o = element('option', '', n);
        o.value = i;
        return o;
      }));
      list.value = index;
    }
    function clamp(v, n) { return n === 0 ? 0 : Math.max(0, Math.min(v, n - 1)); }
    function device() { var d = drivers[c.driver]; return d && d.devices[c.device]; }
    // Keeps every index inside its list and the windowed choice to devices that can.
    function settle() {
      c.driver = clamp(c.driver, drivers.length);
      c.device = drivers.length ? clamp(c.device, drivers[c.driver].devices.length) : 0;
      var d = device();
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
      var before = device();
      var mode = before ? before.modes[c.mode] : undefined;
      c.device = +deviceList.value;
      var after = device();
      c.mode = after && after.modes.indexOf(mode) >= 0 ? after.modes.indexOf(mode) : 0;
      settle();
    });
    modeList.addEventListener('change', function () { c.mode = +modeList.value; });
    windowed.addEventListener('change', function () { c.windowed = windowed.checked; });
    settle();
    var buttons = element('div', 'buttons');
    var ok = button('OK', function () { finish(c); });
    buttons.appendChild(ok);
    buttons.appendChild(button('Cancel', function () { finish(false); }));
    b.body.appendChild(buttons);
    open(b.node, function (e) {
      // Keys typed into a list belong to the list.
      if (e.key === 'Escape') { e.preventDefault(); q.unlockAudio(); finish(false); }
      else if (e.key === 'Enter' && e.target.tagName !== 'SELECT') { e.preventDefault(); q.unlockAudio(); finish(c); }
    });
    ok.focus();
  };

  // ---- audio ---------------------------------------------------------------------------------------
  // Buffers scheduled ahead on the audio clock; the program's thread fills them whenever it draws a
  // frame or waits. Browsers start audio only after a gesture: the dialog's OK or Cancel is that.
  var audio = null;
  var lead = 0.25;  // seconds scheduled ahead
  q.openAudio = function (rate) {
    q.closeAudio();
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    var context = new Context();
    var analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    analyser.connect(context.destination);
    audio = { context: context, analyser: analyser, rate: rate, next: 0, sources: [] };
    // Silent until the user's first gesture, whatever the browser would allow.
    if (q.gestured) context.resume();
    else context.suspend();
    return 1;
  };
  q.unlockAudio = function () {
    q.gestured = true;
    if (audio && audio.context.state === 'suspended') audio.context.resume();
  };
  q.closeAudio = function () {
    if (!audio) return;
    audio.sources.forEach(function (s) { try { s.stop(); } catch (e) {} });
    audio.context.close();
    audio = null;
  };
  // How many sample frames the schedule lacks (none while the context waits for a gesture).
  q.audioNeed = function () {
    if (!audio || audio.context.state !== 'running') return 0;
    var now = audio.context.currentTime;
    if (audio.next < now + 0.02) audio.next = now + 0.02;  // fell behind (a hidden tab): start afresh
    var ahead = audio.next - now;
    return ahead >= lead ? 0 : Math.ceil((lead - ahead) * audio.rate);
  };
  q.audioQueue = function (ptr, frames) {
    if (!audio || frames <= 0) return;
    var buffer = audio.context.createBuffer(2, frames, audio.rate);
    var left = buffer.getChannelData(0), right = buffer.getChannelData(1);
    var base = ptr >> 1;
    for (var i = 0; i < frames; ++i) {
      left[i] = HEAP16[base + 2 * i] / 32768;
      right[i] = HEAP16[base + 2 * i + 1] / 32768;
    }
    var source = audio.context.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.analyser);
    source.start(audio.next);
    audio.next += frames / audio.rate;
    audio.sources.push(source);
    source.onended = function () {
      if (!audio) return;
      var i = audio.sources.indexOf(source);
      if (i >= 0) audio.sources.splice(i, 1);
    };
  };
  // The output's loudness now (root mean square of the last 2048 samples), for tests and meters.
  q.audioLevel = function () {
    if (!audio) return 0;
    var data = new Float32Array(audio.analyser.fftSize);
    audio.analyser.getFloatTimeDomainData(data);
    var sum = 0;
    for (var i = 0; i < data.length; ++i) sum += data[i] * data[i];
    return Math.sqrt(sum / data.length);
  };
  q.audioState = function () { return audio ? audio.context.state : 'closed'; };

  // ---- pictures ------------------------------------------------------------------------------------
  // The browser's own BMP decoder, without colour management, so the pixels are the file's.
  q.decodeBmp = function (ptr, size) {
    var bytes = HEAPU8.slice(ptr, ptr + size);
    q.decoded = null;
    return createImageBitmap(new Blob([bytes], { type: 'image/bmp' }),
                             { colorSpaceConversion: 'none', premultiplyAlpha: 'none' })
      .then(function (bitmap) {
        var c = doc.createElement('canvas');
        c.width = bitmap.width;
        c.height = bitmap.height;
        var g = c.getContext('2d', { willReadFrequently: true });
        g.drawImage(bitmap, 0, 0);
        q.decoded = g.getImageData(0, 0, c.width, c.height);
        bitmap.close();
        return 1;
      }, function () { return 0; });
  };

  // ---- modules (libopenmpt from chiptune3, a WebAssembly module of its own) ------------------------
  var lib = null;
  function libString(text) {
    var p = lib._malloc(text.length + 1);
    for (var i = 0; i < text.length; ++i) lib.HEAPU8[p + i] = text.charCodeAt(i);
    lib.HEAPU8[p + text.length] = 0;
    return p;
  }
  // Returns the module's handle, or 0 with the library's message in q.moduleError.
  q.moduleCreate = function (ptr, size) {
    lib = q.openmpt;
    q.moduleError = '';
    if (!lib) { q.moduleError = 'libopenmpt did not load'; return 0; }
    var data = lib._malloc(size);
    lib.HEAPU8.set(HEAPU8.subarray(ptr, ptr + size), data);
    var out = lib._malloc(8);
    lib.HEAP32[out >> 2] = 0;
    lib.HEAP32[(out >> 2) + 1] = 0;
    var m = lib._openmpt_module_create_from_memory2(data, size, 0, 0, 0, 0, out, out + 4, 0);
    var message = lib.HEAP32[(out >> 2) + 1];
    if (message) {
      if (!m) q.moduleError = lib.UTF8ToString(message);
      lib._openmpt_free_string(message);
    }
    lib._free(out);
    lib._free(data);
    if (!m) return 0;
    lib._openmpt_module_set_repeat_count(m, -1);
    lib._openmpt_module_set_render_param(m, 2 /* stereo separation, percent */, 60);
    // No dither: its noise is random, and a recording must come out the same on every run.
    var name = libString('dither');
    try { lib._openmpt_module_ctl_set_integer(m, name, BigInt(0)); } catch (e) { lib._openmpt_module_ctl_set_integer(m, name, 0, 0); }
    lib._free(name);
    return m;
  };
  var renderBuffer = 0, renderFrames = 0;
  q.moduleRead = function (m, rate, ptr, frames) {
    if (frames > renderFrames) {
      if (renderBuffer) lib._free(renderBuffer);
      renderBuffer = lib._malloc(frames * 4);
      renderFrames = frames;
    }
    var got = lib._openmpt_module_read_interleaved_stereo(m, rate, frames, renderBuffer);
    HEAP16.set(lib.HEAP16.subarray(renderBuffer >> 1, (renderBuffer >> 1) + got * 2), ptr >> 1);
    return got;
  };
  q.moduleDestroy = function (m) { if (lib && m) lib._openmpt_module_destroy(m); };

  // The program has returned from its entry point.
  q.ended = function () {
    q.hasEnded = true;
    q.closeAudio();
    win.hidden = true;
    if (doc.fullscreenElement) doc.exitFullscreen().catch(function () {});
    doc.getElementById('ended').hidden = false;
  };

  return q;
})();

Module.onAbort = function (what) { Module.quill.fail('The intro stopped: ' + what); };
Module.printErr = function (text) { console.error(text); };
