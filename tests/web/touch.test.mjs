// The intro on a touch screen (chromium's phone emulation, the one driver here that sends touches):
// a tap is a click, a long press opens the menu with its corner at the press, its items and the
// device dialog's controls work by tap, the page neither scrolls nor zooms under the intro, and a
// turn of the phone fits the page as a resize does (tests/web/harness.mjs).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { browsers, dialog, framesAfter, launch, open, quill, rect, serve, stopAll, until } from './harness.mjs';

let site;
before(async () => { site = await serve(); });
after(stopAll);

const menu = '#prompts .menu';
const phone = (width, height) => ({ width, height, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
const centre = (r) => [(r.left + r.right) / 2, (r.top + r.bottom) / 2];
async function tap(page, selector) {
  const [x, y] = centre(await rect(page, selector));
  await page.touchscreen.tap(x, y);
}
async function tapItem(page, text) {
  const r = await page.$$eval(menu + ' .item', (items, text) => {
    const item = items.find((e) => e.textContent === text).getBoundingClientRect();
    return { left: item.left, top: item.top, right: item.right, bottom: item.bottom };
  }, text);
  const [x, y] = centre(r);
  await page.touchscreen.tap(x, y);
}
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
// A finger held still at (x, y) for ms, or moved by (dx, dy) on its way.
async function press(page, x, y, ms, dx = 0, dy = 0) {
  const touch = await page.touchscreen.touchStart(x, y);
  await new Promise((r) => setTimeout(r, ms / 2));
  if (dx || dy) await touch.move(x + dx, y + dy);
  await new Promise((r) => setTimeout(r, ms / 2));
  await touch.end();
}
// The tap that starts the intro: the device dialog's OK.
async function started(browser, size) {
  const opened = await open(browser, site, '?trace=-', size);
  await opened.page.waitForSelector(dialog, { timeout: 30000 });
  await tap(opened.page, dialog + ' button');
  await until(opened.page, 'q.frames > 5');
  return opened;
}

describe('chromium, a phone', () => {
  let browser;
  before(async () => { browser = await launch(browsers[0]); });
  after(async () => { if (browser) await browser.close(); });

  for (const [name, size] of [['portrait', phone(390, 844)], ['landscape', phone(844, 390)]]) {
    test(`${name}: a long press opens the menu at the press; its items and the dialog work by tap`, async () => {
      const { page, log } = await started(browser, size);
      const at = [size.width / 3, size.height / 2];
      // A short tap and a press that moves open nothing.
      await press(page, at[0], at[1], 150);
      await press(page, at[0], at[1], 800, 40, 0);
      await framesAfter(page, 10);
      assert.equal(await page.$(menu), null, 'no menu for a tap or a moving press');

      await press(page, at[0], at[1], 800);
      await page.waitForSelector(menu, { timeout: 5000 });
      const r = await rect(page, menu);
      assert.ok(Math.abs(r.left - at[0]) <= 1 && Math.abs(r.top - at[1]) <= 1, JSON.stringify(r));
      assert.ok(r.right <= size.width && r.bottom <= size.height, 'the menu is on the page');
      await pause(300);  // lifting the finger chooses nothing
      assert.ok(await page.$(menu), 'the menu stays open after the press');

      await tapItem(page, 'Change device...');
      await page.waitForSelector(dialog, { timeout: 10000 });
      const before = log.filter((l) => l.startsWith('dialog')).length;
      await tap(page, dialog + ' .check input');  // Windowed mode
      await tap(page, dialog + ' button');
      await until(page, `!document.querySelector('${dialog}')`, 10000);
      await framesAfter(page, 10);
      assert.ok(log.filter((l) => l.startsWith('dialog')).length > before, log.join('\n'));

      // A tap outside an open menu closes it; Exit by tap ends the intro.
      await press(page, at[0], at[1], 800);
      await page.waitForSelector(menu, { timeout: 5000 });
      await page.touchscreen.tap(size.width - 5, size.height - 5);
      await until(page, `!document.querySelector('${menu}')`, 5000);
      await press(page, at[0], at[1], 800);
      await page.waitForSelector(menu, { timeout: 5000 });
      await tapItem(page, 'Exit');
      await until(page, 'q.hasEnded === true', 10000);
      await page.close();
    });
  }

  test('no scroll or zoom under the intro, and turning the phone fits the page', async () => {
    const { page } = await started(browser, phone(390, 844));
    await page.touchscreen.tap(200, 400);
    await page.touchscreen.tap(200, 400);  // a double tap
    await press(page, 200, 600, 200, 0, -300);  // a swipe
    await framesAfter(page, 10);
    assert.deepEqual(await page.evaluate(() => [window.scrollX, window.scrollY, visualViewport.scale]), [0, 0, 1]);
    assert.equal(await page.$(menu), null);

    for (const size of [phone(844, 390), phone(390, 844)]) {
      await page.setViewport(size);
      await until(page, `(() => { const r = document.getElementById('screen').getBoundingClientRect();
                                  return r.width === ${size.width} || r.height === ${size.height}; })()`, 10000);
      await framesAfter(page, 10);
      const r = await rect(page, '#window');
      assert.ok(r.left >= 0 && r.top >= 0 && r.right <= size.width && r.bottom <= size.height, JSON.stringify(r));
      assert.equal(await quill(page, 'q.hasEnded'), false);
    }
    await page.close();
  });
});
