// The web build in a real browser: Debian's chromium, headless, driven by puppeteer-core.
//   QUILL_WEB_DIR     the served folder (default build-web/site)
//   QUILL_NATIVE_EXE  the native quillbrook for the frame comparison (default build/quillbrook)
//   QUILL_WEB_SHOT    where to write the screenshot of the running intro (default: not written)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const webDir = path.resolve(process.env.QUILL_WEB_DIR || path.join(root, 'build-web/site'));
const nativeExe = path.resolve(process.env.QUILL_NATIVE_EXE || path.join(root, 'build/quillbrook'));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quill-web-'));

let browser;
const servers = [];

// The site as scripts/web serves it (precompressed copies included); resolves to its address.
async function serve(dir) {
  const child = spawn(path.join(root, 'scripts/web-serve'), [dir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  servers.push(child);
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(out.split('\n')[0]);
    });
    child.on('exit', (code) => reject(new Error(`the server exited with ${code}`)));
  });
}

let site;
before(async () => {
  assert.ok(fs.existsSync(path.join(webDir, 'quillbrook.wasm')), `no web build in ${webDir}`);
  site = await serve(webDir);
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    userDataDir: path.join(scratch, 'profile'),
    args: ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           // Headless chromium lets pages play without a gesture; a desktop browser does not.
           '--autoplay-policy=user-gesture-required'],
  });
});

after(async () => {
  if (browser) await browser.close();
  for (const s of servers) s.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A page of the intro with its console kept (the trace goes there with ?trace=-).
async function open(query = '', base = site) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 768 });
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push('pageerror: ' + e.message));
  await page.goto(base + query);
  return { page, log };
}

const quill = (page, expression) => page.evaluate(`(() => { const q = Module.quill; return ${expression}; })()`);
const until = (page, expression, timeout = 30000) =>
  page.waitForFunction(`window.Module && Module.quill && (() => { const q = Module.quill; return ${expression}; })()`,
                       { timeout, polling: 50 });
const canvasBytes = (page) => page.evaluate(() => {
  const c = document.getElementById('screen');
  return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data.filter((_, i) => i % 97 === 0));
});

// Starts the intro: the device dialog shows, and its OK starts the frames.
async function start(query) {
  const opened = await open(query);
  await opened.page.waitForSelector('#prompts .device-dialog', { timeout: 30000 });
  await opened.page.click('#prompts .device-dialog button');
  await until(opened.page, 'q.frames > 5');
  return opened;
}

test('the dialog shows, OK starts the intro, frames change, and music sounds only after OK', async () => {
  const { page, log } = await open();
  await page.waitForSelector('#prompts .device-dialog', { timeout: 30000 });
  const dialog = await page.$eval('#prompts .device-dialog', (e) => e.innerText);
  assert.match(dialog, /Select New Direct3D Driver/);
  assert.match(dialog, /640x480x16/);
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await quill(page, 'q.frames || 0'), 0, 'no frame before OK');
  assert.notEqual(await quill(page, 'q.audioState()'), 'running', 'no sound before the gesture');
  assert.equal(await quill(page, 'q.audioLevel()'), 0);

  await page.click('#prompts .device-dialog button');
  await until(page, 'q.frames > 5');
  const first = await canvasBytes(page);
  await until(page, `q.frames > ${(await quill(page, 'q.frames')) + 30}`);
  assert.notDeepEqual(await canvasBytes(page), first, 'the picture moves');
  assert.equal(await page.$eval('#window', (e) => e.classList.contains('full')), true, 'the intro starts full screen');
  await until(page, 'q.audioLevel() > 0.01', 10000);
  if (process.env.QUILL_WEB_SHOT) {
    await until(page, 'q.frames > 150');
    await page.screenshot({ path: process.env.QUILL_WEB_SHOT });
  }
  assert.deepEqual(log.filter((l) => l.startsWith('pageerror')), []);
  await page.close();
});

test('the right click opens the menu, and Exit ends the intro', async () => {
  const { page } = await start();
  await page.mouse.click(400, 300, { button: 'right' });
  await page.waitForSelector('#prompts .menu', { timeout: 5000 });
  const items = await page.$$eval('#prompts .menu .item', (es) => es.map((e) => e.textContent));
  assert.deepEqual(items, ['Go/stop', 'Single step', 'Change device...', 'Exit']);
  const [exit] = await page.$$('#prompts .menu .item:last-child');
  await exit.click();
  await until(page, 'q.hasEnded === true', 10000);
  assert.equal(await page.$eval('#ended', (e) => e.hidden), false);
  assert.equal(await quill(page, 'q.audioState()'), 'closed');
  await page.close();
});

test('Alt+Enter switches to a window and back, F2 rebuilds through the device dialog', async () => {
  const { page, log } = await start('?trace=-');
  const full = () => page.$eval('#window', (e) => e.classList.contains('full'));
  const framesAfter = async () => until(page, `q.frames > ${(await quill(page, 'q.frames')) + 10}`);

  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  await until(page, '!document.getElementById("window").classList.contains("full")', 10000);
  await framesAfter();
  // A 640 by 480 window less the page's frame: 4 pixels a side, a title bar of 23.
  assert.deepEqual(await quill(page, '[document.getElementById("screen").width, document.getElementById("screen").height]'),
                   [632, 453]);

  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  await until(page, 'document.getElementById("window").classList.contains("full")', 10000);
  await framesAfter();
  assert.equal(await full(), true);

  await page.keyboard.press('F2');
  await page.waitForSelector('#prompts .device-dialog', { timeout: 10000 });
  await page.click('#prompts .device-dialog button');
  await framesAfter();
  assert.ok(log.filter((l) => l.startsWith('dialog "Select New Direct3D Driver" -> 1')).length >= 2, log.join('\n'));
  await page.close();
});

test('a missing data file shows its notice and the intro still runs', async () => {
  const partial = path.join(scratch, 'no-text');
  fs.mkdirSync(partial);
  for (const name of fs.readdirSync(webDir))
    if (name !== 'Pelmora.dat') fs.symlinkSync(path.join(webDir, name), path.join(partial, name));
  const { page } = await open('', await serve(partial));
  await page.waitForSelector('#prompts .message', { timeout: 30000 });
  assert.match(await page.$eval('#prompts .message', (e) => e.innerText), /The file Pelmora\.dat not found !\nSo you can't have Text !/);
  await page.click('#prompts .message button');
  await page.waitForSelector('#prompts .device-dialog', { timeout: 10000 });
  await page.click('#prompts .device-dialog button');
  await until(page, 'q.frames > 10');
  await page.close();
});

test('a scenario draws the same frames as the native headless backend', async () => {
  const frames = ['frame-1.png', 'frame-64.png', 'frame-300.png'];
  const native = path.join(scratch, 'native');
  fs.mkdirSync(native);
  for (const f of ['Pelmora.dat', 'Brimvale2.mod']) fs.copyFileSync(path.join(root, 'data', f), path.join(native, f));
  const run = spawnSync(nativeExe, [], {
    cwd: native,
    env: { ...process.env, QUILLBROOK_BACKEND: 'headless',
           QUILLBROOK_SCENARIO: path.join(root, 'tests/web/scenarios/frames.txt') },
  });
  assert.equal(run.status, 0, String(run.stderr));

  const { page } = await open('?scenario=frames');
  await until(page, 'q.hasEnded === true', 60000);
  for (const f of frames) {
    const web = Buffer.from(await page.evaluate((f) => Array.from(FS.readFile('/' + f)), f));
    assert.ok(web.equals(fs.readFileSync(path.join(native, f))), `${f} differs from the native frame`);
  }
  // The canvas shows frame 300 as it is: its pixels are those of the PNG file.
  assert.equal(await quill(page, 'q.frames'), 300);
  const same = await page.evaluate(async () => {
    const shown = document.getElementById('screen');
    const file = await createImageBitmap(new Blob([FS.readFile('/frame-300.png')], { type: 'image/png' }),
                                         { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const c = document.createElement('canvas');
    c.width = file.width;
    c.height = file.height;
    c.getContext('2d').drawImage(file, 0, 0);
    const a = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const b = shown.getContext('2d').getImageData(0, 0, shown.width, shown.height).data;
    return a.length === b.length && a.every((v, i) => v === b[i]);
  });
  assert.ok(same, 'the canvas shows frame 300 pixel for pixel');
  await page.close();
});
