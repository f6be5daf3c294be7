// The menu's manners and full screen as the browser grants or refuses it, in chromium and
// firefox-esr: the menu closes as with Esc when the page is resized or loses the focus, and the
// intro goes on; a refused full screen leaves the page and the program agreeing on a window; keys
// without a code still reach the intro (tests/web/harness.mjs).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { altEnter, browsers, canvasSize, clientSize, dialog, framesAfter, launch, quill, rect, serve, shownFull, start,
         stopAll, until } from './harness.mjs';

let site;
before(async () => { site = await serve(); });
after(stopAll);

const menu = '#prompts .menu';
// The page's mode, the browser's and the program's frame agree: full screen (the mode's 640x480
// frames) or a window of 640 by 480 (its client area).
async function agreed(page) {
  await until(page, '!Module.quill.fullScreenState().busy', 10000);
  await framesAfter(page, 20);
  const full = await shownFull(page);
  assert.equal(await page.evaluate(() => !!document.fullscreenElement), full, 'the browser agrees with the page');
  assert.deepEqual(await canvasSize(page), full ? [640, 480] : await clientSize(page, 640, 480), 'the program agrees');
  return full;
}

for (const which of browsers) {
  describe(which.name, () => {
    let browser;
    before(async () => { browser = await launch(which); });
    after(async () => { if (browser) await browser.close(); });

    // What takes the page from under an open menu: it closes as with Esc, and the intro goes on.
    const leaves = [
      { what: 'the page resized', do: (page) => page.setViewport({ width: 500, height: 400 }) },
      { what: 'the page losing the focus', do: (page) => page.evaluate(() => window.dispatchEvent(new Event('blur'))) },
      { what: 'the tab hidden', do: (page) => page.evaluate(() => {
        Object.defineProperty(document, 'hidden', { value: true, configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
        delete document.hidden;
      }) },
    ];
    for (const c of leaves) {
      test(`the menu closes with ${c.what}, and the intro goes on`, async () => {
        const { page } = await start(browser, site, '', { width: 1280, height: 800 });
        await altEnter(page);
        await until(page, '!document.getElementById("window").classList.contains("full")', 10000);
        await framesAfter(page);
        await page.mouse.click(896, 596, { button: 'right' });
        await page.waitForSelector(menu, { timeout: 5000 });
        await c.do(page);
        await until(page, `!document.querySelector('${menu}')`, 5000);
        await framesAfter(page, 30);  // not paused
        assert.equal(await quill(page, 'q.hasEnded'), false);
        if (c.what === 'the page resized') {
          const r = await rect(page, '#window');
          assert.ok(r.left >= 0 && r.top >= 0 && r.right <= 500 && r.bottom <= 400, JSON.stringify(r));
        }
        await page.close();
      });
    }

    test('full screen refused by the browser: the page and the program agree on a window', async () => {
      const { page } = await start(browser, site, '', undefined, () => {
        Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('refused'));
      });
      assert.equal(await agreed(page), false, 'the start\'s full screen refused: a window');
      await altEnter(page);
      assert.equal(await agreed(page), false, 'Alt+Enter refused: still a window');
      assert.equal(await quill(page, 'q.hasEnded'), false);
      await page.close();
    });

    test('a held Alt+Enter: however many repeats the browser refuses, the page and the program agree', async () => {
      const { page } = await start(browser, site);
      for (const repeats of [5, 6]) {
        await page.keyboard.down('Alt');
        for (let i = 0; i < repeats; ++i) await page.keyboard.down('Enter');  // the key's repeats
        await page.keyboard.up('Enter');
        await page.keyboard.up('Alt');
        await agreed(page);
      }
      await page.close();
    });

    test('a key without a code (some keyboards, input methods) is taken by what it types', async () => {
      const { page } = await start(browser, site, '?trace=-');
      const press = (key) => page.evaluate((key) => {
        for (const type of ['keydown', 'keyup']) document.dispatchEvent(new KeyboardEvent(type, { key, code: '', bubbles: true }));
      }, key);
      await press('F2');
      await page.waitForSelector(dialog, { timeout: 10000 });
      await press('Enter');
      await until(page, `!document.querySelector('${dialog}')`, 10000);
      await framesAfter(page, 10);
      await press('Escape');
      await until(page, 'q.hasEnded === true', 10000);
      await page.close();
    });
  });
}
