// The web build off its main path: full screen against F2's choices, the menu at the click, keys
// typed early, a hidden tab, the window kept on the page, prompts on a small page, the browser's own
// way out of full screen, and what the site serves. Each in chromium and, where it is not
// Chromium's own, in firefox-esr (tests/web/harness.mjs).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { altEnter, browsers, canvasSize, clientSize, dialog, framesAfter, launch, open, quill, rect, serve, serveWithout,
         shownFull, start, stopAll, until, webDir } from './harness.mjs';

let site;
before(async () => { site = await serve(); });
after(stopAll);

const toWindow = async (page) => {
  await altEnter(page);
  await until(page, '!document.getElementById("window").classList.contains("full")', 10000);
  await framesAfter(page);
};
const inside = (r, w, h) => r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h;

// Chooses in the open device dialog and presses OK.
async function choose(page, mode, windowed) {
  await page.waitForSelector(dialog, { timeout: 10000 });
  await page.$$eval(dialog + ' select', (lists, mode) => {
    const modes = lists[2];
    modes.value = [...modes.options].find((o) => o.textContent === mode).value;
    modes.dispatchEvent(new Event('change'));
  }, mode);
  const box = await page.$(dialog + ' .check input');
  if ((await box.evaluate((e) => e.checked)) !== windowed) await box.click();
  await page.click(dialog + ' button');
}

for (const which of browsers) {
  describe(which.name, () => {
    let browser;
    before(async () => { browser = await launch(which); });
    after(async () => { if (browser) await browser.close(); });

    // start state x F2 choice -> full screen or window, and the frame's size, still so a while later.
    const cases = [
      { from: 'full', mode: '800x600x16', windowed: false, full: true, size: [800, 600] },
      { from: 'full', mode: '640x480x16', windowed: false, full: true, size: [640, 480] },
      { from: 'full', mode: '640x480x16', windowed: true, full: false, size: 'window' },
      { from: 'window', mode: '800x600x16', windowed: false, full: true, size: [800, 600] },
      { from: 'window', mode: '640x480x16', windowed: true, full: false, size: 'window' },
    ];
    for (const c of cases) {
      test(`F2 from ${c.from}: ${c.mode}${c.windowed ? ' windowed' : ''} -> ${c.full ? 'full screen' : 'window'}`, async () => {
        const { page, log } = await start(browser, site, '?trace=-');
        if (c.from === 'window') await toWindow(page);
        await page.keyboard.press('F2');
        await choose(page, c.mode, c.windowed);
        await framesAfter(page, 20);
        for (let look = 0; look < 2; ++look) {
          assert.equal(await shownFull(page), c.full, log.filter((l) => l.startsWith('window')).join('\n'));
          assert.equal(await page.evaluate(() => !!document.fullscreenElement), c.full, 'the browser agrees');
          assert.deepEqual(await canvasSize(page), c.size === 'window' ? await clientSize(page, 640, 480) : c.size);
          await framesAfter(page, 30);
        }
        await page.close();
      });
    }

    // The menu opens with its corner at the click: in a window, in full screen, on a letterbox bar.
    const clicks = [
      { where: 'a window', page: { width: 1024, height: 768 }, at: [300, 250], window: true },
      { where: 'full screen', page: { width: 1024, height: 768 }, at: [300, 250] },
      { where: 'a letterbox bar', page: { width: 1600, height: 600 }, at: [100, 300] },
    ];
    for (const c of clicks) {
      test(`the menu opens at the click in ${c.where}`, async () => {
        const { page } = await start(browser, site, '', c.page);
        if (c.window) await toWindow(page);
        await page.mouse.click(c.at[0], c.at[1], { button: 'right' });
        await page.waitForSelector('#prompts .menu', { timeout: 5000 });
        const r = await rect(page, '#prompts .menu');
        assert.ok(Math.abs(r.left - c.at[0]) <= 1 && Math.abs(r.top - c.at[1]) <= 1, JSON.stringify(r));
        await page.keyboard.press('Escape');
        await until(page, '!document.querySelector("#prompts .menu")', 5000);
        await page.close();
      });
    }

    test('keys typed before the dialog go nowhere; keys typed after F2 reach its dialog', async () => {
      const { page, log } = await open(browser, site, '?trace=-');
      await page.keyboard.press('Escape');  // while "Loading..." shows
      await page.waitForSelector(dialog, { timeout: 30000 });
      await page.click(dialog + ' button');
      await until(page, 'q.frames > 30');
      assert.equal(await quill(page, '!!q.hasEnded'), false, 'the intro runs');

      // Fast, without waiting for the dialogs: each Enter is the OK of the dialog its F2 opened.
      for (const key of ['F2', 'Enter', 'F2', 'Enter']) await page.keyboard.press(key);
      await until(page, 'document.querySelectorAll("#prompts .device-dialog").length === 0 && q.frames > 0', 10000);
      await until(page, `${JSON.stringify(log)}.length >= 0`);  // a turn for the console
      await framesAfter(page, 20);
      assert.equal(await page.$(dialog), null, 'no dialog left open');
      assert.equal(log.filter((l) => l.startsWith('dialog "Select New Direct3D Driver" -> 1')).length, 3, log.join('\n'));
      await page.close();
    });

    test('the browser leaving full screen with a prompt open closes it, as its Esc would', async () => {
      const { page } = await start(browser, site);
      await page.mouse.click(300, 250, { button: 'right' });
      await page.waitForSelector('#prompts .menu', { timeout: 5000 });
      await page.evaluate(() => document.exitFullscreen());
      await until(page, '!document.querySelector("#prompts .menu")', 5000);
      await until(page, '!document.getElementById("window").classList.contains("full")', 10000);
      await framesAfter(page);
      assert.equal(await quill(page, '!!q.hasEnded'), false);
      await page.close();
    });

    test('the window stays on the page: dragged past it, moved by its title bar, the page shrunk', async () => {
      const { page, log } = await start(browser, site, '?trace=-');
      await toWindow(page);
      // Firefox's driver keeps the pointer inside the page; chromium's goes past it, as a mouse can.
      const edge = (v, size) => (which.name === 'firefox' ? Math.max(0, Math.min(size - 1, v)) : v);
      const drag = async (selector, dx, dy) => {
        const r = await rect(page, selector);
        const x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        await page.mouse.move(x, y);
        await page.mouse.down();
        await page.mouse.move(edge(x + dx / 2, 1024), edge(y + dy / 2, 768));
        await page.mouse.move(edge(x + dx, 1024), edge(y + dy, 768));
        await page.mouse.up();
      };
      await drag('#window-grip', 3000, 3000);
      await framesAfter(page, 20);
      assert.ok(inside(await rect(page, '#window'), 1024, 768), JSON.stringify(await rect(page, '#window')));
      await drag('#window-grip', -3000, -3000);
      await framesAfter(page, 20);
      assert.deepEqual(await canvasSize(page), [100, 100]);
      const small = await rect(page, '#window');
      assert.ok(small.right - small.left <= 110, `the frame fits its 100-pixel picture: ${JSON.stringify(small)}`);

      const before = log.filter((l) => l.startsWith('window')).length;
      await drag('#window-bar', -3000, 200);
      await framesAfter(page, 5);
      const moved = await rect(page, '#window');
      assert.ok(moved.left === 0 && inside(moved, 1024, 768), JSON.stringify(moved));
      await until(page, 'true');
      assert.ok(log.filter((l) => l.startsWith('window')).length > before, 'the program hears of the move');

      await drag('#window-grip', 500, 400);
      await framesAfter(page, 20);
      await page.setViewport({ width: 320, height: 240 });
      await until(page, `(() => { const r = document.getElementById('window').getBoundingClientRect();
                                  return r.left >= 0 && r.top >= 0 && r.right <= 320 && r.bottom <= 240; })()`, 10000);
      await framesAfter(page, 20);
      assert.ok(inside(await rect(page, '#window'), 320, 240), JSON.stringify(await rect(page, '#window')));
      // Moved in by the page, the window still sizes from where it now is.
      await drag('#window-grip', -3000, -3000);
      await framesAfter(page, 20);
      assert.deepEqual(await canvasSize(page), [100, 100]);
      await page.close();
    });

    // Prompts on a 320x240 page: whole, and their buttons work (the notice of a missing text file).
    const small = [
      { prompt: 'the device dialog', selector: dialog, press: dialog + ' button:last-child' },
      { prompt: 'a message box', selector: '#prompts .message', press: '#prompts .message button', without: 'Pelmora.dat' },
    ];
    for (const c of small) {
      test(`on a 320x240 page ${c.prompt} shows whole, and its buttons work`, async () => {
        const at = c.without ? await serveWithout(c.without) : site;
        const { page } = await open(browser, at, '', { width: 320, height: 240 });
        await page.waitForSelector(c.selector, { timeout: 30000 });
        assert.ok(inside(await rect(page, c.selector), 320, 240), JSON.stringify(await rect(page, c.selector)));
        for (const b of await page.$$(c.selector + ' button')) {
          const r = await b.evaluate((e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; });
          assert.ok(inside(r, 320, 240), JSON.stringify(r));
        }
        await page.click(c.press);
        if (c.without) {
          await page.waitForSelector(dialog, { timeout: 10000 });
          await page.click(dialog + ' button');
        }
        await until(page, 'q.frames > 10');
        await page.close();
      });
    }

    test('a tab hidden for 2 s keeps its music, draws nothing, and comes back as it was', async (t) => {
      const { page, log } = await start(browser, site, '?trace=-');
      await until(page, 'q.audioLevel() > 0.01', 10000);
      const other = await browser.newPage();
      await other.bringToFront();
      if (!(await page.evaluate(() => document.hidden))) {
        await other.close();
        t.skip('this browser does not hide a tab in the background when headless');
        return;
      }
      const frames = await quill(page, 'q.frames');
      const levels = [];
      for (let i = 0; i < 10; ++i) {
        await new Promise((r) => setTimeout(r, 200));
        levels.push(await quill(page, 'q.audioLevel()'));
      }
      assert.ok(Math.min(...levels) > 0.01, `the music plays while hidden: ${levels}`);
      assert.equal(await quill(page, 'q.frames'), frames, 'nothing is drawn while hidden');
      await page.bringToFront();
      await other.close();
      await framesAfter(page, 20);
      assert.equal(await shownFull(page), true, 'still full screen');
      assert.equal(log.filter((l) => l.startsWith('sound MIDASinit')).length, 1, 'no rebuild');
      await page.close();
    });
  });
}

describe('chromium only', () => {
  let browser;
  before(async () => { browser = await launch(browsers[0]); });
  after(async () => { if (browser) await browser.close(); });

  test('in full screen Esc is the intro\'s (Keyboard Lock) and ends it', async () => {
    const { page } = await start(browser, site);
    await until(page, 'q.escapeLocked === true', 5000);
    await page.keyboard.press('Escape');
    await until(page, 'q.hasEnded === true', 10000);
    await until(page, '!document.fullscreenElement', 5000);  // the ended page gives the screen back
    await page.close();
  });

  test('the page says what is wrong: opened from disk, a scenario that does not exist', async () => {
    const cases = [
      { url: 'file://' + path.join(webDir, 'index.html'), says: /must be served by a web server/ },
      { url: site + '?scenario=../x', says: /There is no scenario "\.\.\/x"/ },
      { url: site + '?scenario=nothing-here', says: /There is no scenario "nothing-here"/ },
    ];
    for (const c of cases) {
      const page = await browser.newPage();
      await page.goto(c.url);
      await page.waitForFunction((re) => new RegExp(re).test(document.getElementById('status').textContent),
                                 { timeout: 10000 }, c.says.source);
      await page.close();
    }
  });
});
