// The web build's main path in real browsers, as a table over Debian's chromium and firefox-esr
// (headless, driven by puppeteer-core; tests/web/harness.mjs).
//   QUILL_NATIVE_EXE  the native quillbrook for the frame comparison (default build/quillbrook)
//   QUILL_WEB_SHOT    where to write the screenshot of the running intro (default: not written)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { altEnter, browsers, canvasSize, clientSize, dialog, framesAfter, launch, open, quill, root, scratch, serve, serveWithout,
         shownFull, start, stopAll, until, webDir } from './harness.mjs';

const nativeExe = path.resolve(process.env.QUILL_NATIVE_EXE || path.join(root, 'build/quillbrook'));
let site;
let nativeFrames;  // the native headless frames of ?scenario=frames, made once for every browser

before(async () => {
  assert.ok(fs.existsSync(path.join(webDir, 'quillbrook.wasm')), `no web build in ${webDir}`);
  site = await serve();
});
after(stopAll);

for (const which of browsers) {
  describe(which.name, () => {
    let browser;
    before(async () => { browser = await launch(which); });
    after(async () => { if (browser) await browser.close(); });

    test('the dialog shows, OK starts the intro, frames change, and music sounds only after OK', async () => {
      const { page, log } = await open(browser, site);
      await page.waitForSelector(dialog, { timeout: 30000 });
      const text = await page.$eval(dialog, (e) => e.textContent);  // with every list's entries
      assert.match(text, /Select New Direct3D Driver/);
      assert.match(text, /640x480x16/);
      // The program has been waiting on the dialog a while: still no frame, no sound.
      await until(page, 'q.waits > 5');
      assert.equal(await quill(page, 'q.frames || 0'), 0, 'no frame before OK');
      assert.notEqual(await quill(page, 'q.audioState()'), 'running', 'no sound before the gesture');
      assert.equal(await quill(page, 'q.audioLevel()'), 0);

      await page.click(dialog + ' button');
      await until(page, 'q.frames > 5');
      const first = await page.screenshot({ encoding: 'base64' });
      await framesAfter(page, 30);
      assert.notEqual(await page.screenshot({ encoding: 'base64' }), first, 'the picture moves');
      assert.equal(await shownFull(page), true, 'the intro starts full screen');
      await until(page, 'q.audioLevel() > 0.01', 10000);
      if (process.env.QUILL_WEB_SHOT && which.name === 'chromium') {
        await until(page, 'q.frames > 150');
        await page.screenshot({ path: process.env.QUILL_WEB_SHOT });
      }
      assert.deepEqual(log.filter((l) => l.startsWith('pageerror')), []);
      await page.close();
    });

    test('the right click opens the menu, and Exit ends the intro', async () => {
      const { page } = await start(browser, site);
      await page.mouse.click(400, 300, { button: 'right' });
      await page.waitForSelector('#prompts .menu', { timeout: 5000 });
      const items = await page.$$eval('#prompts .menu .item', (es) => es.map((e) => e.textContent));
      assert.deepEqual(items, ['Go/stop', 'Single step', 'Change device...', 'Exit']);
      await page.click('#prompts .menu .item:last-child');
      await until(page, 'q.hasEnded === true', 10000);
      assert.equal(await page.$eval('#ended', (e) => e.hidden), false);
      assert.equal(await quill(page, 'q.audioState()'), 'closed');
      await page.close();
    });

    test('Alt+Enter switches to a window and back, F2 rebuilds through the device dialog', async () => {
      const { page, log } = await start(browser, site, '?trace=-');
      await altEnter(page);
      await until(page, '!document.getElementById("window").classList.contains("full")', 10000);
      await framesAfter(page);
      // A 640 by 480 window less the page's frame.
      assert.deepEqual(await canvasSize(page), await clientSize(page, 640, 480));

      await altEnter(page);
      await until(page, 'document.getElementById("window").classList.contains("full")', 10000);
      await framesAfter(page);
      assert.equal(await shownFull(page), true);

      await page.keyboard.press('F2');
      await page.waitForSelector(dialog, { timeout: 10000 });
      await page.click(dialog + ' button');
      await framesAfter(page);
      assert.ok(log.filter((l) => l.startsWith('dialog "Select New Direct3D Driver" -> 1')).length >= 2, log.join('\n'));
      await page.close();
    });

    // Live frames go to the canvas's worker through a shared buffer on an isolated page (the tests
    // above), and posted one by one where the server does not isolate it.
    test('on a server without cross-origin isolation the live frames still reach the canvas', async () => {
      const { page, log } = await start(browser, await serve(webDir, false));
      assert.equal(await page.evaluate(() => crossOriginIsolated), false);
      const picture = () => page.evaluate(async () => {
        const p = await Module.quill.shownPixels();
        let hash = 0;
        for (let i = 0; i < p.length; i += 4) hash = (hash * 31 + p[i] + 7 * p[i + 1] + 13 * p[i + 2]) >>> 0;
        return hash;
      });
      const first = await picture();
      await framesAfter(page, 30);
      assert.notEqual(await picture(), first, 'the picture moves');
      assert.deepEqual(log.filter((l) => l.startsWith('pageerror')), []);
      await page.close();
    });

    test('a missing data file shows its notice and the intro still runs', async () => {
      const { page } = await open(browser, await serveWithout('Pelmora.dat'));
      await page.waitForSelector('#prompts .message', { timeout: 30000 });
      assert.match(await page.$eval('#prompts .message', (e) => e.innerText), /The file Pelmora\.dat not found !\nSo you can't have Text !/);
      await page.click('#prompts .message button');
      await page.waitForSelector(dialog, { timeout: 10000 });
      await page.click(dialog + ' button');
      await until(page, 'q.frames > 10');
      await page.close();
    });

    // The canvas's worker widens and puts the frames; a browser without offscreen canvases gets them
    // widened by the program and put by the page.
    const ways = [
      { name: 'through the canvas\'s worker', preload: null },
      { name: 'put by the page (no offscreen canvas)', preload: () => { delete HTMLCanvasElement.prototype.transferControlToOffscreen; } },
    ];
    for (const way of ways) test(`a scenario draws the same frames as the native headless backend, ${way.name}`, async () => {
      const frames = ['frame-1.png', 'frame-64.png', 'frame-300.png'];
      if (!nativeFrames) {
        nativeFrames = path.join(scratch, 'native');
        fs.mkdirSync(nativeFrames);
        for (const f of ['Pelmora.dat', 'Brimvale2.mod']) fs.copyFileSync(path.join(root, 'data', f), path.join(nativeFrames, f));
        const run = spawnSync(nativeExe, [], {
          cwd: nativeFrames,
          env: { ...process.env, QUILLBROOK_BACKEND: 'headless',
                 QUILLBROOK_SCENARIO: path.join(root, 'tests/web/scenarios/frames.txt') },
        });
        assert.equal(run.status, 0, String(run.stderr));
      }

      const { page } = await open(browser, site, '?scenario=frames', undefined, way.preload);
      assert.equal(await page.evaluate(() => 'transferControlToOffscreen' in HTMLCanvasElement.prototype), !way.preload);
      await until(page, 'q.hasEnded === true', 90000);
      for (const f of frames) {
        const web = Buffer.from(await page.evaluate((f) => Array.from(FS.readFile('/' + f)), f));
        assert.ok(web.equals(fs.readFileSync(path.join(nativeFrames, f))), `${f} differs from the native frame`);
      }
      // The canvas shows frame 300 as it is: its pixels are those of the PNG file.
      assert.equal(await quill(page, 'q.frames'), 300);
      const same = await page.evaluate(async () => {
        const file = await createImageBitmap(new Blob([FS.readFile('/frame-300.png')], { type: 'image/png' }),
                                             { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
        const c = document.createElement('canvas');
        c.width = file.width;
        c.height = file.height;
        c.getContext('2d').drawImage(file, 0, 0);
        const a = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        const b = await Module.quill.shownPixels();
        return a.length === b.length && a.every((v, i) => v === b[i]);
      });
      assert.ok(same, 'the canvas shows frame 300 pixel for pixel');
      await page.close();
    });

    // The canvas's worker on rows of its own, in both depths, posted as a live run without a shared
    // buffer posts them and shared as a cross-origin isolated live run shares them; 5-6-5 through
    // the table that the kit made.
    test('the canvas\'s worker widens 5-6-5 and XRGB rows to RGBA, posted or shared', async () => {
      const cases = [  // [bytes a pixel, the program's pixel, RGB as the canvas shows it]
        [2, 0x0000, [0, 0, 0]], [2, 0xFFFF, [255, 255, 255]], [2, 0xF800, [255, 0, 0]], [2, 0x07E0, [0, 255, 0]],
        [2, 0x001F, [0, 0, 255]], [2, 0x0821, [8, 4, 8]], [2, 0x8410, [132, 130, 132]], [2, 0x7BEF, [123, 125, 123]],
        [4, 0x00000000, [0, 0, 0]], [4, 0x00FFFFFF, [255, 255, 255]], [4, 0xFF123456, [0x12, 0x34, 0x56]],
        [4, 0x80ABCDEF, [0xAB, 0xCD, 0xEF]], [4, 0x00010203, [1, 2, 3]],
      ];
      const { page } = await open(browser, site);
      await page.waitForSelector(dialog, { timeout: 30000 });
      assert.equal(await page.evaluate(() => crossOriginIsolated), true, 'the server isolates the page');
      for (const route of ['posted', 'shared']) {
        for (const depth of [2, 4]) {
          const row = cases.filter((c) => c[0] === depth);
          const shown = await page.evaluate(async (route, depth, pixels) => {
            const worker = new Worker('presenter.js');
            const next = () => new Promise((resolve) => { worker.onmessage = (e) => resolve(e.data); });
            const size = pixels.length * depth, w = pixels.length / 2, h = 2;
            const rows = route === 'shared' ? new SharedArrayBuffer(size) : new ArrayBuffer(size);
            (depth === 2 ? new Uint16Array(rows) : new Uint32Array(rows)).set(pixels);
            const state = route === 'shared' ? new Int32Array(new SharedArrayBuffer(4 * 5)) : null;
            const canvas = new OffscreenCanvas(1, 1);
            let answer = next();
            worker.postMessage({ canvas, state, widening: Module.quill.widening }, [canvas]);
            await answer;
            if (route === 'shared') {
              worker.postMessage({ shared: rows });
              Atomics.store(state, 2, w), Atomics.store(state, 3, h), Atomics.store(state, 4, depth);
              Atomics.add(state, 0, 1);
            } else {
              answer = next();
              worker.postMessage({ rows, w, h, depth }, [rows]);
              await answer;
            }
            answer = next();
            worker.postMessage({ read: true });
            const data = (await answer).read;
            worker.terminate();
            return Array.from(data);
          }, route, depth, [...row, ...row].map((c) => c[1]));
          const want = [...row, ...row].flatMap((c) => [...c[2], 255]);
          assert.deepEqual(shown, want, `${route}, ${8 * depth} bits a pixel`);
        }
      }
      await page.close();
    });
  });
}
