// The page side of the web backend, loaded by index.html: the canvas as the program's window, the
// page's keys, mouse and touch as its events, prompts as HTML over the canvas, the music in an
// audio worklet. The program's side (backend/web/*.cpp) reaches it through Module.quill, made here
// of the modules by concern, before the program (quillbrook.js) loads.
import { fail, page, q } from './core.js';
import './input.js';
import './pictures.js';
import './prompts.js';
import { endAudio } from './audio.js';
import { stopPainter } from './frames.js';
import { loadOpenmpt } from './scenario-music.js';
import { leaveFullScreen } from './window.js';

const query = new URLSearchParams(location.search);
page.debug = query.has('debug');

// Before main: the program's settings from the address, and its files fetched and revalidated
// every time, so a changed file is picked up without a rebuild; a missing one is simply absent,
// and the program shows its own notice.
function beforeMain() {
  ENV.QUILLBROOK_BACKEND = 'web';
  if (query.has('debug')) ENV.QUILLBROOK_DEBUG = '1';
  if (query.has('trace')) ENV.QUILLBROOK_TRACE = query.get('trace') || '/trace.txt';
  if (query.has('frames')) ENV.QUILLBROOK_MAX_FRAMES = query.get('frames');
  const wanted = [['Pelmora.dat', '/Pelmora.dat'], ['Brimvale2.mod', '/Brimvale2.mod']];
  const scenario = query.get('scenario');
  addRunDependency('quill-data');
  if (scenario !== null) {
    if (!/^[A-Za-z0-9_-]+$/.test(scenario)) {
      fail('There is no scenario "' + scenario + '": scenario names are letters, digits, - and _.');
      return;
    }
    wanted.push(['scenarios/' + scenario + '.txt', '/scenario.txt']);
    ENV.QUILLBROOK_SCENARIO = '/scenario.txt';
  }
  const loads = wanted.map(([from, to]) => fetch(from, { cache: 'no-cache' })
    .then((r) => (r.ok ? r.arrayBuffer().then((b) => FS.writeFile(to, new Uint8Array(b))) : null))
    .catch(() => null));
  // A scenario renders its music on the virtual clock, on this thread: libopenmpt loads here too.
  // A live run plays it in the audio worklet only.
  if (scenario !== null) loads.push(loadOpenmpt());
  Promise.all(loads).then(() => {
    if (scenario !== null && !FS.analyzePath('/scenario.txt').exists) {
      fail('There is no scenario "' + scenario + '".');
      return;
    }
    removeRunDependency('quill-data');
  });
}

// The program has returned from its entry point.
q.ended = () => {
  page.ended = true;
  stopPainter();
  endAudio();
  document.getElementById('window').hidden = true;
  leaveFullScreen();
  document.getElementById('ended').hidden = false;
};

window.Module = {
  quill: q,
  preRun: [beforeMain],
  onRuntimeInitialized() { document.getElementById('status').hidden = true; },
  onAbort(what) { fail('The intro stopped: ' + what); },
  printErr(text) { console.error(text); },
};
// The tests' and the benchmark's readings, for a page that asks for them (window.quillHooks).
if (window.quillHooks) await import('./hooks.js');
const program = document.createElement('script');
program.src = 'quillbrook.js';
program.onerror = () => fail('The intro did not load: quillbrook.js is missing beside this page.');
document.body.appendChild(program);
