// What the browser tests share: the site served as scripts/web serves it, the browsers (Debian's
// chromium through the DevTools protocol, Debian's firefox-esr through WebDriver BiDi, both from
// puppeteer-core, which downloads none), and pages of the intro.
//   QUILL_WEB_DIR   the served folder (default build-web/site)
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
export const webDir = path.resolve(process.env.QUILL_WEB_DIR || path.join(root, 'build-web/site'));
export const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quill-web-'));
fs.chmodSync(scratch, 0o755);  // nginx's workers may run as another user
const children = [];

// The site as scripts/web serves it (nginx with the site's rules, precompressed copies included),
// cross-origin isolated unless isolated is false (the rules without their isolation headers, as a
// static host without them serves it); resolves to its address once it answers.
export async function serve(dir = webDir, isolated = true) {
  const args = [dir, '0'];
  if (!isolated) {
    const rules = path.join(scratch, 'not-isolated.conf');
    const text = fs.readFileSync(path.join(root, 'platform/backend/web/nginx-site.conf'), 'utf8');
    fs.writeFileSync(rules, text.split('\n').filter((l) => !l.includes('Cross-Origin')).join('\n'));
    args.push(rules);
  }
  const child = spawn(path.join(root, 'platform/backend/web/nginx-serve.sh'), args, { stdio: ['ignore', 'pipe', 'inherit'] });
  children.push(child);
  const address = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(out.split('\n')[0]);
    });
    child.on('exit', (code) => reject(new Error(`the server exited with ${code}`)));
  });
  for (let i = 0; i < 100; ++i) {
    if (await fetch(address).then((r) => r.ok, () => false)) return address;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`the server at ${address} does not answer`);
}

// The site without one of its files (and that file's compressed copies), served: a copy, since the
// server follows no links.
export async function serveWithout(missing) {
  const partial = fs.mkdtempSync(path.join(scratch, 'without-'));
  fs.chmodSync(partial, 0o755);
  for (const name of fs.readdirSync(webDir))
    if (!name.startsWith(missing)) fs.cpSync(path.join(webDir, name), path.join(partial, name), { recursive: true });
  return serve(partial);
}

// Firefox plays nothing without a sound server (its resume() never settles): a PulseAudio of the
// test's own with a null sink, unless one already answers.
async function soundServer() {
  if (process.env.PULSE_SERVER) return process.env.PULSE_SERVER;
  const dir = path.join(scratch, 'pulse');
  fs.mkdirSync(dir, { recursive: true });
  const env = { ...process.env, PULSE_RUNTIME_PATH: dir, XDG_RUNTIME_DIR: dir, HOME: scratch };
  const child = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
                                     '--load=module-null-sink sink_name=quill', '--load=module-native-protocol-unix'],
                      { env, stdio: 'ignore' });
  children.push(child);
  const socket = path.join(dir, 'native');
  for (let i = 0; i < 100 && !fs.existsSync(socket); ++i) await new Promise((r) => setTimeout(r, 100));
  if (!fs.existsSync(socket)) throw new Error('PulseAudio did not start (scripts/setup --web installs it)');
  return 'unix:' + socket;
}

// The browsers the tests run over: chromium always, firefox-esr where it is installed.
export const browsers = [
  { name: 'chromium', executable: process.env.CHROMIUM || '/usr/bin/chromium' },
  { name: 'firefox', executable: process.env.FIREFOX || '/usr/bin/firefox-esr' },
].filter((b) => b.name === 'chromium' || fs.existsSync(b.executable));

export async function launch(which) {
  const profile = fs.mkdtempSync(path.join(scratch, which.name + '-'));
  if (which.name === 'firefox') {
    return puppeteer.launch({
      browser: 'firefox', executablePath: which.executable, headless: true, userDataDir: profile,
      env: { ...process.env, PULSE_SERVER: await soundServer() },
      // As a desktop browser: no sound before a gesture.
      extraPrefsFirefox: { 'media.autoplay.default': 1, 'media.autoplay.blocking_policy': 0 },
    });
  }
  return puppeteer.launch({
    executablePath: which.executable, userDataDir: profile,
    args: ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           // Headless chromium lets pages play without a gesture; a desktop browser does not.
           '--autoplay-policy=user-gesture-required'],
  });
}

export function stopAll() {
  for (const c of children) c.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
}

// A page of the intro with its console kept (the trace goes there with ?trace=-) and its readings
// for tests on Module.quill; preload, if given, runs in the page before its own scripts. size: a
// viewport (puppeteer's, with isMobile and hasTouch for a phone).
export async function open(browser, site, query = '', size = { width: 1024, height: 768 }, preload = null) {
  const page = await browser.newPage();
  await page.setViewport(size);
  await page.evaluateOnNewDocument(() => { window.quillHooks = true; });  // the page's readings (hooks.js)
  if (preload) await page.evaluateOnNewDocument(preload);
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push('pageerror: ' + e.message));
  await page.goto(site + query);
  return { page, log };
}

export const quill = (page, expression) => page.evaluate(`(() => { const q = Module.quill; return ${expression}; })()`);
export const until = (page, expression, timeout = 30000) =>
  page.waitForFunction(`window.Module && Module.quill && (() => { const q = Module.quill; return ${expression}; })()`,
                       { timeout, polling: 50 });
// Waits until `count` more frames have been shown.
export const framesAfter = async (page, count = 10) => until(page, `q.frames > ${(await quill(page, 'q.frames')) + count}`);

export const dialog = '#prompts .device-dialog';
// Starts the intro: the device dialog shows, and its OK starts the frames.
export async function start(browser, site, query = '', size, preload = null) {
  const opened = await open(browser, site, query, size, preload);
  await opened.page.waitForSelector(dialog, { timeout: 30000 });
  await opened.page.click(dialog + ' button');
  await until(opened.page, 'q.frames > 5');
  return opened;
}

export async function altEnter(page) {
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
}

// The full-screen state: the page's (the window drawn full) and the browser's.
export const shownFull = (page) => page.evaluate(() => document.getElementById('window').classList.contains('full'));
// The size of the frame the canvas shows (a canvas handed to a worker keeps its first size as its attributes).
export const canvasSize = (page) => page.evaluate(() => Module.quill.frameSize());
// The client area of a window of w by h, less the page's frame around it (the kit's borders).
export const clientSize = async (page, w, h) => {
  const b = await page.evaluate(() => Module.quill.borders);
  return [w - 2 * b.side, h - b.top - b.bottom];
};
export const rect = (page, selector) => page.$eval(selector, (e) => {
  const r = e.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
});
