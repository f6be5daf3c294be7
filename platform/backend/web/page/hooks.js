// What the tests and the benchmark read of a running page, on Module.quill, for a page that asks
// for them (window.quillHooks, set before the page loads); a visitor's page loads none of it.
import { counts, page, q } from './core.js';
import { kitBorders } from './kit-tables.js';
import { audio } from './audio.js';
import { shownPixels, widening } from './frames.js';
import { full } from './window.js';

for (const name of Object.keys(counts)) Object.defineProperty(q, name, { get: () => counts[name] });
Object.defineProperty(q, 'hasEnded', { get: () => !!page.ended });
Object.defineProperty(q, 'escapeLocked', { get: () => page.escapeLocked });
Object.defineProperty(q, 'widening', { get: () => widening });
q.borders = kitBorders;
// The pixels the canvas shows, RGBA.
q.shownPixels = shownPixels;
// The output's loudness now (root mean square of the last 2048 samples).
q.audioLevel = () => {
  if (!audio) return 0;
  const data = new Float32Array(audio.analyser.fftSize);
  audio.analyser.getFloatTimeDomainData(data);
  let sum = 0;
  for (const v of data) sum += v * v;
  return Math.sqrt(sum / data.length);
};
q.audioState = () => (audio ? audio.context.state : 'closed');
q.fullScreenState = () => ({ want: full.want, shown: !!document.fullscreenElement, busy: full.busy });
