// The page side of the web backend: the canvas as the window, the page's keys and mouse as events,
// prompts as HTML over the canvas, the music in an audio worklet with chiptune3's libopenmpt.
// The C++ side (backend/web/*.cpp) reaches all of it through Module.quill.

Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  var query = new URLSearchParams(location.search);
  ENV.QUILLBROOK_BACKEND = 'web';
  if (query.has('debug')) ENV.QUILLBROOK_DEBUG = '1';
  if (query.has('trace')) ENV.QUILLBROOK_TRACE = query.get('trace') || '/trace.txt';
  if (query.has('frames')) ENV.QUILLBROOK_MAX_FRAMES = query.get('frames');
  Module.quill.debug = query.has('debug');
  // Fetched before main and revalidated every time, so a changed file is picked up without a
  // rebuild; a missing one is simply absent, and the program shows its own notice.
  var wanted = [['Pelmora.dat', '/Pelmora.dat'], ['Brimvale2.mod', '/Brimvale2.mod']];
  var scenario = query.get('scenario');
  addRunDependency('quill-data');
  if (scenario !== null) {
    if (!/^[A-Za-z0-9_-]+$/.test(scenario)) {
      Module.quill.fail('There is no scenario "' + scenario + '": scenario names are letters, digits, - and _.');
      return;
    }
    wanted.push(['scenarios/' + scenario + '.txt', '/scenario.txt']);
    ENV.QUILLBROOK_SCENARIO = '/scenario.txt';
  }
  var loads = wanted.map(function (w) {
    return fetch(w[0], { cache: 'no-cache' }).then(function (r) {
      if (!r.ok) return null;
      return r.arrayBuffer().then(function (b) { FS.writeFile(w[1], new Uint8Array(b)); });
    }).catch(function () { return null; });
  });
  // A scenario renders its music on the virtual clock, on this thread: libopenmpt loads here too.
  // A live run plays it in the audio worklet only (Module.quill.openAudio).
  if (scenario !== null) loads.push(Module.quill.loadOpenmpt());
  Promise.all(loads).then(function () {
    if (scenario !== null && !FS.analyzePath('/scenario.txt').exists) {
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
  var bar = doc.getElementById('window-bar');
  var titleText = doc.getElementById('window-title');
  var canvas = doc.getElementById('screen');
  var ctx = null;  // the canvas's own 2D context, where the page draws the frames itself
  var layer = doc.getElementById('prompts');
  var events = [];
  var wake = null;
  var windowUp = false;  // the program's window exists and shows: input goes to it...
  var drawn = false;     // ...once it has shown something (a frame or a prompt); before, the intro is still loading
  var held = false;      // a key went to the program, which has not asked for input since it waited
  var waited = false;    // the program has waited for the page since it took that key
  var frameW = 0, frameH = 0;  // the size of the frame the canvas shows
  var prompt = null;  // { key(e), result }
  // The window's place as the page draws it: the client area's corner and size.
  var place = { x: 0, y: 0, w: 0, h: 0 };
  // The frame's borders as the style sheet draws them: a 20-pixel title bar over a 3-pixel frame
  // (the C++ side knows the same numbers).
  var SIDE = 4, TOP = 23, BOTTOM = 4;

  q.virtual = false;  // a scenario run: input comes from the scenario, not the page

  q.fail = function (text) {
    var status = doc.getElementById('status');
    status.textContent = text;
    status.hidden = false;
  };
  q.debugLine = function (text) { if (q.debug) console.error(text); };

  // ---- waiting -------------------------------------------------------------------------------------
  function wakeUp() { if (wake) { var w = wake; wake = null; w(); } }
  // Resolves after ms, or sooner when an event or a prompt's answer arrives.
  q.waits = 0;  // how often the program has waited for the page (a prompt's answer, input)
  q.sleep = function (ms) {
    waited = true;
    ++q.waits;
    return new Promise(function (resolve) {
      var timer = setTimeout(function () { wake = null; resolve(); }, ms);
      wake = function () { clearTimeout(timer); resolve(); };
    });
  };
  // The main thread's time in the program, per presented frame (for the benchmark).
  q.workMs = 0;
  var resumedAt = 0;
  // A hidden tab gives no repaint: the program stays here, drawing nothing, until the tab shows
  // again, as a minimised window draws nothing; the music plays on in the audio worklet.
  q.nextFrame = function () {
    waited = true;
    drawn = true;
    var now = performance.now();
    if (resumedAt) q.workMs += now - resumedAt;
    function resume(resolve) { return function () { resumedAt = performance.now(); resolve(); }; }
    if (q.virtual) return new Promise(function (resolve) { setTimeout(resume(resolve), 0); });
    return new Promise(function (resolve) {
      // Some browsers still repaint a hidden tab now and then: the program waits for it to show.
      function repaint() {
        if (!doc.hidden) return resume(resolve)();
        doc.addEventListener('visibilitychange', function shown() {
          if (doc.hidden) return;
          doc.removeEventListener('visibilitychange', shown);
          requestAnimationFrame(repaint);
        });
      }
      afterRepaint(repaint);
    });
  };

  // ---- events --------------------------------------------------------------------------------------
  // Kinds as the kit numbers them (EventType, in kit_tables.js made from backend.h).
  var CLOSE = kitEvents.CloseRequest, KEYDOWN = kitEvents.KeyDown, KEYUP = kitEvents.KeyUp,
    RCLICK = kitEvents.RightClick, RESIZED = kitEvents.Resized, MOVED = kitEvents.Moved,
    MINIMIZED = kitEvents.Minimized, RESTORED = kitEvents.Restored, EXPOSED = kitEvents.Exposed;
  // Input before the program's window exists goes nowhere, as on the desktop, and so does input
  // while it is still loading (shown, but with nothing in it yet).
  function push(type, fields, key) {
    if (q.virtual || !windowUp || !drawn) return;
    fields = fields || {};
    var e = [type, fields.x | 0, fields.y | 0, fields.w | 0, fields.h | 0, fields.vk | 0, fields.alt ? 1 : 0];
    e.key = key;  // the page's own key event, for a prompt that opens before the program takes it
    events.push(e);
    wakeUp();
  }
  // One key at a time: after a key the program gets nothing more until it has handled it (it has
  // waited for the page and asks again), so that a key typed right after the one that opens a prompt
  // reaches that prompt.
  q.takeEvent = function (out) {
    if (held && waited) held = false;
    if (held || !events.length) return 0;
    var e = events.shift();
    if (e[0] === KEYDOWN) held = true, waited = false;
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
    push(e.type === 'keydown' ? KEYDOWN : KEYUP, { vk: vk, alt: e.altKey },
         { key: e.key, altKey: e.altKey, shiftKey: e.shiftKey, target: doc.body, preventDefault: function () {} });
  }
  doc.addEventListener('keydown', onKey);
  doc.addEventListener('keyup', onKey);

  // The browser's own menu never shows over the intro; the right button opens the program's.
  var click = null;  // the last right click: where on the page, and the frame pixel it was sent as
  doc.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  canvas.addEventListener('mouseup', function (e) {
    if (e.button !== 2 || prompt) return;
    var p = canvasToFrame(e.clientX, e.clientY);
    click = { pageX: e.clientX, pageY: e.clientY, x: p.x, y: p.y };
    push(RCLICK, { x: p.x, y: p.y });
  });
  doc.getElementById('window-close').addEventListener('click', function () { push(CLOSE); });
  window.addEventListener('resize', function () {
    if (full.want) push(EXPOSED);
    else keepInside();
    if (prompt && prompt.node.isConnected) fit(prompt.node.classList.contains('shield') ? prompt.node.firstChild : prompt.node);
  });

  // ---- full screen ---------------------------------------------------------------------------------
  // What the program asked for (want) against what the browser shows; at most one request of the
  // page's own in flight (busy), and the browser's change that ends it is the page's, not the user's.
  // Any other way out of the browser's full screen is the user's (its Esc): Alt+Enter to the
  // program, after closing an open prompt as that Esc would have on the desktop. A hidden tab also
  // loses the browser's full screen; the intro stays full screen in the page meanwhile.
  var full = { want: false, busy: false, refused: false };
  function settleScreen() {
    if (full.busy || q.virtual) return;
    var shown = !!doc.fullscreenElement;
    var root = doc.documentElement;
    if (full.want && !shown && !full.refused && root.requestFullscreen && !doc.hidden) {
      full.busy = true;
      // A refusal (no recent gesture, no permission) leaves the intro filling the page instead.
      root.requestFullscreen().catch(function () { full.busy = false; full.refused = true; });
    } else if (!full.want && shown) {
      full.busy = true;
      doc.exitFullscreen().catch(function () { full.busy = false; });
    }
  }
  doc.addEventListener('fullscreenchange', function () {
    var shown = !!doc.fullscreenElement;
    lockEscape(shown);
    if (full.busy) {
      full.busy = false;
      settleScreen();  // the program may have changed its mind meanwhile
      return;
    }
    if (!shown && full.want && !doc.hidden) {
      // A hidden tab may say so just after: decide once the page has settled.
      setTimeout(function () {
        if (doc.hidden || doc.fullscreenElement || !full.want) return;
        if (prompt) prompt.key({ key: 'Escape', target: doc.body, preventDefault: function () {} });
        push(KEYDOWN, { vk: 0x0D, alt: true });
        push(KEYUP, { vk: 0x0D, alt: true });
      }, 100);
    }
  });
  // Back from a hidden tab: full screen again where the browser allows it without a new gesture.
  doc.addEventListener('visibilitychange', function () { if (!doc.hidden) settleScreen(); });
  // Where the browser lets a page keep Esc in full screen (the Keyboard Lock API), Esc reaches the
  // intro and ends it, as on the desktop; holding Esc still leaves the browser's full screen.
  function lockEscape(on) {
    var keyboard = navigator.keyboard;
    if (!keyboard || !keyboard.lock) return;
    q.escapeLocked = false;
    if (on) keyboard.lock(['Escape']).then(function () { q.escapeLocked = !!doc.fullscreenElement; }, function () {});
    else keyboard.unlock();
  }
  q.fullScreenState = function () { return { want: full.want, shown: !!doc.fullscreenElement, busy: full.busy }; };

  // ---- the window ----------------------------------------------------------------------------------
  // The window's client area at (x, y) on the page, its frame around it.
  function draw(x, y, w, h) {
    place = { x: x, y: y, w: w, h: h };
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
    if (full.want || win.hidden || q.virtual) return;
    var w = Math.max(100, Math.min(place.w, desk.clientWidth - 2 * SIDE));
    var h = Math.max(100, Math.min(place.h, desk.clientHeight - TOP - BOTTOM));
    var at = onPage(place.x, place.y, w, h), x = at.x, y = at.y;
    // The kit takes the user's move or size as it comes and does not hand it back: the page keeps it.
    var moved = x !== place.x || y !== place.y, sized = w !== place.w || h !== place.h;
    draw(x, y, w, h);
    if (moved) push(MOVED, { x: x, y: y });
    if (sized) push(RESIZED, { w: w, h: h });
  }

  // The size grip: dragging it resizes the client area, as a window frame's edge does, within the
  // page; the title bar moves the window, within the page.
  function drag(handle, onMove, onDone) {
    var start = null;
    handle.addEventListener('pointerdown', function (e) {
      if (full.want || prompt || e.button !== 0 || e.target.tagName === 'BUTTON') return;
      start = { x: e.clientX, y: e.clientY, place: Object.assign({}, place) };
      handle.setPointerCapture(e.pointerId);
      e.preventDefault();
    });
    handle.addEventListener('pointermove', function (e) {
      if (start) onMove(start, e.clientX - start.x, e.clientY - start.y);
    });
    handle.addEventListener('pointerup', function () {
      if (!start) return;
      var s = start;
      start = null;
      onDone(s);
    });
  }
  drag(doc.getElementById('window-grip'), function (s, dx, dy) {
    var w = Math.max(100, Math.min(s.place.w + dx, desk.clientWidth - SIDE - s.place.x));
    var h = Math.max(100, Math.min(s.place.h + dy, desk.clientHeight - BOTTOM - s.place.y));
    size(w, h);
  }, function (s) {
    var w = canvas.clientWidth, h = canvas.clientHeight;
    draw(s.place.x, s.place.y, w, h);
    if (w !== s.place.w || h !== s.place.h) push(RESIZED, { w: w, h: h });
  });
  drag(bar, function (s, dx, dy) {
    var at = onPage(s.place.x + dx, s.place.y + dy, s.place.w, s.place.h);
    draw(at.x, at.y, s.place.w, s.place.h);
  }, function (s) {
    if (place.x !== s.place.x || place.y !== s.place.y) push(MOVED, { x: place.x, y: place.y });
  });

  // Page coordinates to frame pixels; in full screen through the letterbox (a bar maps to the edge).
  // The canvas's own size until the first frame shows.
  q.frameSize = function () { return [frameW || canvas.width, frameH || canvas.height]; };
  // Where the frame sits in the canvas: its size, its scale and the page point of its top left corner.
  function letterbox() {
    var r = canvas.getBoundingClientRect(), f = q.frameSize();
    var s = Math.min(r.width / (f[0] || 1), r.height / (f[1] || 1));
    return { f: f, s: s, x: r.left + (r.width - f[0] * s) / 2, y: r.top + (r.height - f[1] * s) / 2 };
  }
  function canvasToFrame(cx, cy) {
    var b = letterbox(), f = b.f;
    var x = Math.floor((cx - b.x) / b.s), y = Math.floor((cy - b.y) / b.s);
    return { x: Math.max(0, Math.min(f[0] - 1, x)), y: Math.max(0, Math.min(f[1] - 1, y)) };
  }
  // Screen coordinates as the kit knows them to page coordinates: in a window the page is the
  // desktop; in full screen the frame is the screen, and the point of the click that asked for the
  // menu is that click's place on the page (a click on a letterbox bar stays where it was).
  function screenToPage(sx, sy) {
    if (!full.want) return { x: sx, y: sy };
    if (click && click.x === sx && click.y === sy) return { x: click.pageX, y: click.pageY };
    var b = letterbox();
    return { x: b.x + sx * b.s, y: b.y + sy * b.s };
  }

  q.createWindow = function (title, x, y, w, h) {
    doc.title = title;
    titleText.textContent = title;
    q.setGeometry(x, y, w, h);
  };
  q.destroyWindow = function () {
    win.hidden = true;
    windowUp = drawn = false;
    events = [];
  };
  q.showWindow = function (show) {
    win.hidden = !show;
    windowUp = !!show;
    if (show) keepInside();
  };
  // In full screen the window is the screen: its place on the page stays for the way back.
  q.setGeometry = function (x, y, w, h) {
    if (full.want) return;
    draw(x, y, w, h);
    keepInside();
  };
  q.setFullScreen = function (on) {
    full.want = !!on;
    win.classList.toggle('full', full.want);
    if (full.want) full.refused = false;  // a new request may follow a new gesture
    settleScreen();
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
  // The frames go to the canvas in one of three ways. Where the browser has offscreen canvases the
  // page hands the canvas to a worker (transferControlToOffscreen), which widens each frame's rows
  // to RGBA and puts them, so neither the widening, the put nor the canvas's share of the repaint
  // is the main thread's. Where the page is cross-origin isolated and the worker repaints on its own,
  // the page copies each frame into a buffer it shares with the worker and posts nothing: the worker
  // looks for a new frame at each of its repaints and says when the program may go on. A message
  // per frame would wake the worker while the program runs, and on a busy machine the page's thread
  // then waits for a core. Elsewhere the page posts the worker each frame's rows in a buffer of their
  // own, which comes back. Without offscreen canvases the program widens the frame into RGBA rows
  // and the page puts them, from one ImageData over the program's buffer, made again only when the
  // buffer moves, changes size or the heap grows (which replaces HEAPU8's buffer).
  var shown = null;
  // { worker, spare: buffers back from the worker, out: buffers it holds, waiting: the latest frame
  // while it holds three, shared: the frame buffer the page and the worker share, state: shared
  // counters (FRAMES, WANTED, W, H, DEPTH), reads and ticks: answers awaited, paced: it waits for
  // repaints }
  var painter = null;
  // The shared counters: frames written (the worker shows the latest), the page waits for a repaint,
  // and the latest frame's shape.
  var FRAMES = 0, WANTED = 1, W = 2, H = 3, DEPTH = 4;
  // Runs in the worker, made from its own source text: it names the shared counters by number.
  function presenter() {
    var ctx = null, image = null, wide = null, state = null, shared = null, seen = 0;
    // 5-6-5 widened by bit replication, XRGB reordered, alpha opaque, as RGBA words (little-endian).
    function widen(m) {
      var n = m.w * m.h;
      if (!image || image.width !== m.w || image.height !== m.h) image = new ImageData(m.w, m.h);
      var out = new Uint32Array(image.data.buffer, 0, n), i;
      if (m.depth === 2) {
        if (!wide) {
          wide = new Uint32Array(65536);
          for (var p = 0; p < 65536; ++p) {
            var r = p >> 11, g = (p >> 5) & 63, b = p & 31;
            wide[p] = 0xFF000000 | (((b << 3) | (b >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((r << 3) | (r >> 2));
          }
        }
        var in16 = new Uint16Array(m.rows, 0, n);
        for (i = 0; i < n; ++i) out[i] = wide[in16[i]];
      } else {
        var in32 = new Uint32Array(m.rows, 0, n);
        for (i = 0; i < n; ++i) {
          var v = in32[i];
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
      var frames = Atomics.load(state, 0);
      if (frames === seen || !shared) return;
      var m = { rows: shared, w: Atomics.load(state, 2), h: Atomics.load(state, 3), depth: Atomics.load(state, 4) };
      if (shared.byteLength !== m.w * m.h * m.depth) return;
      seen = frames;
      put(m);
    }
    var paced = typeof requestAnimationFrame === 'function';
    // The page may go on once the frame it waits behind is shown (a new buffer may not have come yet).
    function repaint() {
      if (!state) return;
      var wanted = Atomics.load(state, 1);
      putShared();
      if (wanted && seen === Atomics.load(state, 0)) {
        Atomics.store(state, 1, 0);
        postMessage({ tick: true });
      }
      requestAnimationFrame(repaint);
    }
    onmessage = function (e) {
      var m = e.data;
      if (m.canvas) {
        ctx = m.canvas.getContext('2d', { alpha: false });
        state = m.state;
        if (state && paced) requestAnimationFrame(repaint);
        postMessage({ paced: paced, sharing: !!state && paced });
        return;
      }
      if (m.shared) return void (shared = m.shared);
      if (m.stop) return void (state = null);
      if (m.read) {
        if (state) putShared();
        postMessage({ read: ctx.getImageData(0, 0, ctx.canvas.width, ctx.canvas.height).data });
        return;
      }
      if (m.tick) return void requestAnimationFrame(function () { postMessage({ tick: true }); });
      put(m);
      postMessage({ rows: m.rows, w: ctx.canvas.width, h: ctx.canvas.height }, [m.rows]);
    };
  }
  q.presenter = presenter;  // for the tests, which run it on frames of their own
  var sharing = !!window.crossOriginIsolated && typeof SharedArrayBuffer === 'function' && typeof Atomics === 'object';
  function startPainter() {
    if (!canvas.transferControlToOffscreen || !window.Worker || !window.OffscreenCanvas) return null;
    try {
      var source = URL.createObjectURL(new Blob(['(' + presenter + ')()'], { type: 'text/javascript' }));
      var worker = new Worker(source);
      worker.onerror = function (e) { q.debugLine('the canvas\'s worker: ' + e.message); };
      var off = canvas.transferControlToOffscreen();
      var state = sharing && !q.virtual ? new Int32Array(new SharedArrayBuffer(4 * 5)) : null;
      worker.postMessage({ canvas: off, state: state }, [off]);
      var p = { worker: worker, spare: [], out: 0, waiting: null, shared: null, state: state, sharing: false, reads: [],
                ticks: [], paced: false };
      worker.onmessage = function (e) {
        if (e.data.read) return p.reads.shift()(e.data.read);
        if ('paced' in e.data) return void (p.paced = e.data.paced, p.sharing = e.data.sharing);
        if (e.data.tick) return p.ticks.shift()();
        --p.out;
        p.spare.push(e.data.rows);
        frameW = e.data.w, frameH = e.data.h;
        if (p.waiting) handOver(p.waiting);
      };
      return p;
    } catch (e) {
      q.debugLine('no offscreen canvas here (' + e + '); the page draws the frames itself');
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
  // not a queue (q.skipped counts the frames it never got).
  function copyRows(to, ptr, pitch, rowBytes, h) {
    if (pitch === rowBytes) to.set(HEAPU8.subarray(ptr, ptr + rowBytes * h));
    else for (var y = 0; y < h; ++y) to.set(HEAPU8.subarray(ptr + y * pitch, ptr + y * pitch + rowBytes), y * rowBytes);
  }
  function post(ptr, pitch, depth, w, h) {
    var size = w * h * depth, rowBytes = w * depth, rows = null;
    if (painter.sharing) {
      if (!painter.shared || painter.shared.byteLength !== size) {
        painter.shared = new SharedArrayBuffer(size);
        painter.worker.postMessage({ shared: painter.shared });
      }
      copyRows(new Uint8Array(painter.shared), ptr, pitch, rowBytes, h);
      var s = painter.state;
      Atomics.store(s, W, w), Atomics.store(s, H, h), Atomics.store(s, DEPTH, depth);
      Atomics.add(s, FRAMES, 1);
      frameW = w, frameH = h;
      return;
    }
    if (painter.waiting && painter.waiting.rows.byteLength === size) rows = painter.waiting.rows;
    while (!rows && painter.spare.length) {
      var b = painter.spare.pop();
      if (b.byteLength === size) rows = b;
    }
    rows = rows || new ArrayBuffer(size);
    copyRows(new Uint8Array(rows), ptr, pitch, rowBytes, h);
    var m = { rows: rows, w: w, h: h, depth: depth };
    if (painter.out < 3) return handOver(m);
    if (painter.waiting) q.skipped = (q.skipped || 0) + 1;
    painter.waiting = m;
  }
  function counted() {
    if (!q.firstFrameAt) q.firstFrameAt = performance.now();
    q.frames = (q.frames || 0) + 1;
  }
  // A frame as the program drew it (depth bytes a pixel, rows pitch bytes apart), for the canvas's
  // worker; 0 where the page puts RGBA rows itself (q.present).
  q.presentRows = function (ptr, pitch, depth, w, h) {
    if (!painter && !ctx) painter = startPainter();
    if (!painter) return 0;
    post(ptr, pitch, depth, w, h);
    counted();
    return 1;
  };
  q.present = function (ptr, w, h) {
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    frameW = w, frameH = h;
    ctx = ctx || canvas.getContext('2d', { alpha: false });
    if (!shown || shown.ptr !== ptr || shown.image.width !== w || shown.image.height !== h ||
        shown.image.data.buffer !== HEAPU8.buffer)
      shown = { ptr: ptr, image: new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, w * h * 4), w, h) };
    ctx.putImageData(shown.image, 0, 0);
    counted();
  };
  // The pixels the canvas shows, RGBA, wherever they are put (for the tests).
  q.shownPixels = function () {
    if (!painter) return Promise.resolve(ctx ? ctx.getImageData(0, 0, canvas.width, canvas.height).data : null);
    if (painter.waiting) handOver(painter.waiting);
    return new Promise(function (resolve) {
      painter.reads.push(resolve);
      painter.worker.postMessage({ read: true });
    });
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
  // Opens a prompt. When a key opened it, the keys typed after that one, which the program has not
  // taken yet, are the prompt's, in order.
  function open(node, key) {
    prompt = { node: node, key: key, result: null };
    drawn = true;
    layer.appendChild(node);
    fit(node.classList.contains('shield') ? node.firstChild : node);  // a menu: the list in its shield
    var i = 0;
    while (held && i < events.length && prompt && prompt.result === null) {
      var e = events[i];
      if (e[0] === KEYDOWN && e.key) {
        events.splice(i, 1);
        key(e.key);
      } else if (e[0] === KEYUP) {
        events.splice(i, 1);
      } else {
        ++i;
      }
    }
  }
  // A prompt larger than the page is drawn smaller, whole.
  function fit(node) {
    var room = desk.getBoundingClientRect();
    var margin = 4;
    var s = Math.min(1, (room.width - 2 * margin) / node.offsetWidth, (room.height - 2 * margin) / node.offsetHeight);
    node.style.setProperty('--fit', String(s));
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
    // Its corner at the point, kept on the page.
    var p = screenToPage(sx, sy);
    var room = desk.getBoundingClientRect();
    var scale = +menu.style.getPropertyValue('--fit') || 1;
    menu.style.left = Math.max(0, Math.min(p.x, room.width - menu.offsetWidth * scale)) + 'px';
    menu.style.top = Math.max(0, Math.min(p.y, room.height - menu.offsetHeight * scale)) + 'px';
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
  // The music plays in the audio worklet (audio-worklet.js), which renders the module with its own
  // libopenmpt where the browser keeps playing: a hidden tab or a busy page never starves it. The
  // page only sends it the module's bytes and says which module plays. One context for the page's
  // life: the program's stream opens and closes at every rebuild, the device stays. Browsers start
  // audio only after a gesture: the device dialog's OK or Cancel is that.
  var audio = null;  // { context, analyser, node, queue, failed }
  q.openAudio = function (rate) {
    if (!audio) {
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context || !window.AudioWorkletNode) {
        q.debugLine('no audio device (this browser has no audio worklet here); using the silent output');
        return 0;
      }
      var context;
      try { context = new Context({ sampleRate: rate }); } catch (e) { context = new Context(); }
      var analyser = context.createAnalyser();
      analyser.fftSize = 2048;
      analyser.connect(context.destination);
      audio = { context: context, analyser: analyser, node: null, queue: [], failed: false };
      var started = audio;
      // The worklet and libopenmpt's WebAssembly load now, while the device dialog waits.
      Promise.all([fetchWasm(), context.audioWorklet.addModule('audio-worklet.js')]).then(function (loaded) {
        if (audio !== started) return;
        var node = new AudioWorkletNode(context, 'quill-music', {
          numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2], processorOptions: { wasm: loaded[0] } });
        node.port.onmessage = function (e) { heard(e.data); };
        node.connect(analyser);
        started.node = node;
        started.queue.forEach(function (m) { node.port.postMessage(m[0], m[1]); });
        started.queue = [];
      }).catch(function (e) { heard({ failed: true, text: String(e) }); });
    }
    // Silent until the user's first gesture, whatever the browser would allow.
    if (q.gestured) resumeAudio();
    else audio.context.suspend();
    return 1;
  };
  function heard(m) {
    if (m.failed) {
      if (audio) audio.failed = true;
      q.debugLine('libopenmpt did not load: ' + m.text + '; the intro plays without music');
    } else if (m.refused) {
      q.debugLine('MIDASloadModule: refused: "' + m.path + '" is not a module' + (m.text ? ': ' + m.text : ''));
    }
  }
  function fetchWasm() {
    return fetch('libopenmpt.wasm').then(function (r) {
      if (!r.ok) throw new Error('libopenmpt.wasm: ' + r.status);
      return r.arrayBuffer();
    });
  }
  // Without a sound server some browsers never settle the resume; the intro then plays silent, and
  // the debug output says so, as the desktop build does without a device.
  function resumeAudio() {
    if (!audio || audio.context.state === 'running' || audio.resuming) return;
    var context = audio.context;
    audio.resuming = true;
    var watch = setTimeout(function () {
      if (context.state !== 'running')
        q.debugLine('no audio device (the browser\'s audio did not start); using the silent output');
    }, 3000);
    context.resume().then(function () { clearTimeout(watch); }, function () {}).then(function () {
      if (audio && audio.context === context) audio.resuming = false;
    });
  }
  q.unlockAudio = function () {
    q.gestured = true;
    if (audio && audio.context.state === 'suspended') resumeAudio();
  };
  function send(message, transfer) {
    if (!audio) return;
    if (audio.node) audio.node.port.postMessage(message, transfer || []);
    else audio.queue.push([message, transfer || []]);
  }
  // The program's stream closes: nothing plays until it opens again and says what plays.
  q.closeAudio = function () { send({ play: 0 }); };
  var musicIds = 0;
  // Hands a module's bytes to the worklet; its number, or 0 with the reason in q.moduleError.
  q.musicLoad = function (path, ptr, size) {
    q.moduleError = '';
    if (!audio || audio.failed) { q.moduleError = 'libopenmpt did not load'; return 0; }
    var bytes = HEAPU8.slice(ptr, ptr + size).buffer;
    send({ load: true, id: ++musicIds, path: path, bytes: bytes }, [bytes]);
    return musicIds;
  };
  q.musicPlay = function (id) { send({ play: id }); };
  q.musicFree = function (id) { send({ free: id }); };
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
  function endAudio() {
    if (!audio) return;
    audio.context.close();
    audio = null;
  }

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

  // ---- modules on this thread (a scenario run: the music is rendered on the virtual clock) --------
  var lib = null;
  q.loadOpenmpt = function () {
    return Promise.all([import('./libopenmpt.js'), fetchWasm()]).then(function (loaded) {
      return loaded[0].default({ wasmBinary: loaded[1] });
    }).then(function (l) { lib = l; }, function (e) { console.error('libopenmpt: ' + e); lib = null; });
  };
  function libString(text) {
    var p = lib._malloc(text.length + 1);
    for (var i = 0; i < text.length; ++i) lib.HEAPU8[p + i] = text.charCodeAt(i);
    lib.HEAPU8[p + text.length] = 0;
    return p;
  }
  // Returns the module's handle, or 0 with the library's message in q.moduleError.
  q.moduleCreate = function (ptr, size) {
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
    if (painter) painter.worker.postMessage({ stop: true });
    endAudio();
    win.hidden = true;
    full.want = false;
    settleScreen();
    doc.getElementById('ended').hidden = false;
  };

  return q;
})();

Module.onAbort = function (what) { Module.quill.fail('The intro stopped: ' + what); };
Module.printErr = function (text) { console.error(text); };
