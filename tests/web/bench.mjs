// The web build's figures (a benchmark, not a test): what is served, the start time to the first
// frame, frames per second and the main thread's time per frame in headless chromium, next to the
// native headless backend's time per frame.
//   node tests/web/bench.mjs [SECONDS]      (after scripts/setup --web and a native build in build/)
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const webDir = path.join(root, 'build-web/site');
const seconds = Number(process.argv[2] || 10);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quill-bench-'));
const port = 8700 + Math.floor(Math.random() * 200);
const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', webDir],
                     { stdio: 'ignore' });
await new Promise((r) => setTimeout(r, 1000));
const site = `http://127.0.0.1:${port}/`;

const kib = (f) => (fs.statSync(path.join(webDir, f)).size / 1024).toFixed(0) + ' KiB';
console.log(`served: quillbrook.wasm ${kib('quillbrook.wasm')}, quillbrook.js ${kib('quillbrook.js')}, ` +
            `libopenmpt.js ${kib('libopenmpt.js')}, libopenmpt.wasm ${kib('libopenmpt.wasm')}, index.html ${kib('index.html')}, ` +
            `Pelmora.dat ${kib('Pelmora.dat')}, Brimvale2.mod ${kib('Brimvale2.mod')}`);

const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium', userDataDir: path.join(scratch, 'profile'),
  args: ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const until = (page, expression, timeout = 60000) =>
  page.waitForFunction(`window.Module && Module.quill && (${expression})`, { timeout, polling: 20 });

// Start: navigation to the first frame, the dialog answered by the scenario at once.
let page = await browser.newPage();
await page.setViewport({ width: 1024, height: 768 });
await page.goto(site + '?scenario=frames');
await until(page, 'Module.quill.hasEnded === true');
const start = await page.evaluate(() => ({ first: Module.quill.firstFrameAt, work: Module.quill.workMs, frames: Module.quill.frames }));
console.log(`start to first frame: ${start.first.toFixed(0)} ms (scenario run, page load included)`);
console.log(`scenario run: ${(start.work / (start.frames - 1)).toFixed(2)} ms of main thread per frame over ${start.frames} frames`);
await page.close();

// Live: the intro after OK, paced by the page's repaints.
page = await browser.newPage();
await page.setViewport({ width: 1024, height: 768 });
await page.goto(site);
await page.waitForSelector('#prompts .device-dialog', { timeout: 60000 });
await page.click('#prompts .device-dialog button');
await until(page, 'Module.quill.frames > 30');
const a = await page.evaluate(() => ({ t: performance.now(), f: Module.quill.frames, w: Module.quill.workMs }));
await new Promise((r) => setTimeout(r, seconds * 1000));
const b = await page.evaluate(() => ({ t: performance.now(), f: Module.quill.frames, w: Module.quill.workMs }));
const frames = b.f - a.f;
console.log(`live: ${(frames / ((b.t - a.t) / 1000)).toFixed(1)} frames per second, ` +
            `${((b.w - a.w) / frames).toFixed(2)} ms of main thread per frame (1024x768 page, 640x480x16 frames)`);
await browser.close();
server.kill();

// Native: the headless backend's whole process over the same number of frames, per frame.
const native = path.join(root, 'build/quillbrook');
if (fs.existsSync(native)) {
  for (const f of ['Pelmora.dat', 'Brimvale2.mod']) fs.copyFileSync(path.join(root, 'data', f), path.join(scratch, f));
  fs.writeFileSync(path.join(scratch, 'run.txt'), 'dialog ok\n');
  const n = 1800;
  const t0 = process.hrtime.bigint();
  spawnSync(native, [], { cwd: scratch, env: { ...process.env, QUILLBROOK_BACKEND: 'headless',
    QUILLBROOK_SCENARIO: path.join(scratch, 'run.txt'), QUILLBROOK_MAX_FRAMES: String(n) } });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  console.log(`native headless: ${(ms / n).toFixed(2)} ms per frame (whole process, ${n} frames)`);
}
fs.rmSync(scratch, { recursive: true, force: true });
