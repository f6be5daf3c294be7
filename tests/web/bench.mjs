// The web build's figures (a benchmark, not a test), as the browser counts them: the bytes
// transferred before the device dialog shows and the time to it, then the running intro's share of
// the page's main thread (Chrome's own task time, Performance.getMetrics TaskDuration) per frame and
// as a busy share, with frames per second, over several runs; beside them the native headless
// backend's whole process for the same number of frames.
//   node tests/web/bench.mjs [SECONDS] [RUNS]   (after scripts/setup --web and a native build in build/)
// QUILL_WEB_DIR and QUILL_NATIVE_EXE choose another site folder or native program.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const webDir = process.env.QUILL_WEB_DIR || path.join(root, 'build-web/site');
const seconds = Number(process.argv[2] || 10);
const runs = Number(process.argv[3] || 3);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quill-bench-'));
// Served as scripts/web serves it, precompressed copies included, so the bytes are what a visitor gets.
const server = spawn(path.join(root, 'platform/backend/web/nginx-serve.sh'), [webDir, '0'], { stdio: ['ignore', 'pipe', 'ignore'] });
const site = (await new Promise((resolve) => {
  let out = '';
  server.stdout.on('data', (d) => { out += d; if (out.includes('\n')) resolve(out.split('\n')[0]); });
})).trim().replace(/\/?$/, '/');
for (let i = 0; i < 100 && !(await fetch(site).then((r) => r.ok, () => false)); ++i) await new Promise((r) => setTimeout(r, 50));
const load = () => os.loadavg().map((l) => l.toFixed(2)).join(' ');
const kib = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;
const spread = (xs, digits) => {
  const mean = xs.reduce((a, b) => a + b, 0) / xs.length;
  return `${mean.toFixed(digits)} (${Math.min(...xs).toFixed(digits)}-${Math.max(...xs).toFixed(digits)})`;
};
console.log(`load average at the start: ${load()}`);

const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium', userDataDir: path.join(scratch, 'profile'),
  args: ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

// A fresh page with no cache that notes when the device dialog appears and counts the bytes each
// response took on the wire (headers included), as the browser's network panel does.
async function open() {
  const page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 768 });
  await page.setCacheEnabled(false);
  const cdp = await page.target().createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Performance.enable');
  const urls = new Map(), bytes = new Map();
  cdp.on('Network.requestWillBeSent', (e) => urls.set(e.requestId, e.request.url));
  cdp.on('Network.loadingFinished', (e) => {
    if ((urls.get(e.requestId) || '').startsWith('data:')) return;  // made in the page, not transferred
    const name = (urls.get(e.requestId) || '?').replace(site, '').split('?')[0] || 'index.html';
    bytes.set(name, (bytes.get(name) || 0) + e.encodedDataLength);
  });
  await page.evaluateOnNewDocument(() => {
    window.quillHooks = true;  // the page's readings (hooks.js)
    new MutationObserver((_, observer) => {
      if (document.querySelector('#prompts .device-dialog')) {
        window.dialogAt = performance.now();
        observer.disconnect();
      }
    }).observe(document, { childList: true, subtree: true });
  });
  return { page, cdp, bytes };
}

async function metrics(cdp) {
  const { metrics: list } = await cdp.send('Performance.getMetrics');
  const m = Object.fromEntries(list.map((x) => [x.name, x.value]));
  return { task: m.TaskDuration, at: m.Timestamp };
}

const live = [];
for (let run = 1; run <= runs; ++run) {
  const { page, cdp, bytes } = await open();
  await page.goto(site);
  await page.waitForSelector('#prompts .device-dialog', { timeout: 60000 });
  const dialogAt = await page.evaluate(() => window.dialogAt);
  const before = [...bytes.entries()];
  const sent = before.reduce((a, [, n]) => a + n, 0);
  if (run === 1) {
    console.log(`before the dialog: ${kib(sent)} transferred (` +
                before.map(([name, n]) => `${name} ${kib(n)}`).join(', ') + ')');
  }
  await page.click('#prompts .device-dialog button');
  await page.waitForFunction('Module.quill && Module.quill.frames > 30', { timeout: 60000, polling: 50 });
  // Frames shown: those the program presented, less any that the canvas's worker never got.
  const count = () => page.evaluate(() => [Module.quill.frames - (Module.quill.skipped || 0), Module.quill.workMs]);
  const [fa, wa] = await count(), a = await metrics(cdp);
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const [fb, wb] = await count(), b = await metrics(cdp);
  const frames = fb - fa, wall = b.at - a.at, task = b.task - a.task, program = (wb - wa) / frames;
  const after = [...bytes.values()].reduce((x, y) => x + y, 0);
  live.push({ fps: frames / wall, perFrame: (1000 * task) / frames, busy: (100 * task) / wall, dialog: dialogAt,
              program });
  console.log(`run ${run}: dialog at ${dialogAt.toFixed(0)} ms, ${kib(sent)} before it and ${kib(after)} in all; ` +
              `${(frames / wall).toFixed(1)} frames per second, main thread ${((1000 * task) / frames).toFixed(2)} ms ` +
              `a frame (the program's own stretch ${program.toFixed(2)} ms), busy ${((100 * task) / wall).toFixed(1)} % ` +
              `(load ${load()})`);
  await page.close();
}
await browser.close();
server.kill();
console.log(`live over ${runs} runs of ${seconds} s, mean (min-max): ` +
            `${spread(live.map((r) => r.fps), 1)} frames per second, ` +
            `${spread(live.map((r) => r.perFrame), 2)} ms of main-thread tasks a frame ` +
            `(the program's own stretch ${spread(live.map((r) => r.program), 2)} ms), ` +
            `${spread(live.map((r) => r.busy), 1)} % busy; dialog at ${spread(live.map((r) => r.dialog), 0)} ms ` +
            `(1024x768 page, 640x480x16 frames)`);

// Native: the headless backend's whole process over 1,800 frames, which it must all draw and exit 0.
const native = process.env.QUILL_NATIVE_EXE || path.join(root, 'build/quillbrook');
let failed = false;
if (fs.existsSync(native)) {
  for (const f of ['Pelmora.dat', 'Brimvale2.mod']) fs.copyFileSync(path.join(root, 'data', f), path.join(scratch, f));
  fs.writeFileSync(path.join(scratch, 'run.txt'), 'dialog ok\n');
  const n = 1800, trace = path.join(scratch, 'trace.txt'), times = path.join(scratch, 'times.txt');
  const r = spawnSync('/usr/bin/time', ['-f', '%e %U %S', '-o', times, native], {
    cwd: scratch, encoding: 'utf8',
    env: { ...process.env, QUILLBROOK_BACKEND: 'headless', QUILLBROOK_SCENARIO: path.join(scratch, 'run.txt'),
           QUILLBROOK_MAX_FRAMES: String(n), QUILLBROOK_TRACE: trace },
  });
  const drawn = fs.existsSync(trace) ? (fs.readFileSync(trace, 'utf8').match(/^frame \d+$/gm) || []).length : 0;
  const [wall, user, sys] = fs.existsSync(times) ? fs.readFileSync(times, 'utf8').trim().split('\n').pop().split(' ').map(Number) : [];
  if (r.status !== 0 || drawn !== n) {
    console.log(`native headless: FAILED (exit ${r.status}, ${drawn} of ${n} frames)\n${r.stderr}`);
    failed = true;
  } else {
    console.log(`native headless: ${n} frames, exit 0, ${(user + sys).toFixed(2)} s of CPU (${((1000 * (user + sys)) / n).toFixed(2)} ms ` +
                `a frame), ${wall.toFixed(2)} s wall`);
  }
}
console.log(`load average at the end: ${load()}`);
fs.rmSync(scratch, { recursive: true, force: true });
process.exitCode = failed ? 1 : 0;
