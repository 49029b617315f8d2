// The modern look in Chromium (cubbetd --modern-pages), on a desktop (1280 x 800) and a phone
// (390 x 844): every page names its stylesheet and script, no button's label is cut, the phone never
// scrolls sideways, the word beside a check box ticks it, and Delete and Halt ask first: a dismissed
// question sends nothing and changes nothing.
// Usage: node modern_in_chromium.mjs CUBBETD
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdir } from 'node:fs/promises';
import path from 'node:path';
import { claimCubbet, click, launchBrowser, startSite, submit } from './harness.mjs';

const cubbetd = process.argv[2];
const VIEWPORTS = [
  { name: 'desktop', width: 1280, height: 800 },
  { name: 'phone', width: 390, height: 844 },
];

let site;
let browser;
let admin;
let owner;

before(async () => {
  assert.ok(cubbetd, 'usage: modern_in_chromium.mjs CUBBETD');
  site = await startSite(cubbetd, null, ['--modern-pages']);
  browser = await launchBrowser();
  admin = await browser.newPage();
  owner = await browser.newPage();
});

after(async () => {
  await browser?.close();
  await site?.stop();
});

const button = (page, label) => page.locator(`input[value="${label}"]`).first();

// The page at each viewport: the modern head is there and in use, no button's text overflows its
// box, and the page is no wider than the screen.
async function fitsEveryScreen(page) {
  for (const viewport of VIEWPORTS) {
    await page.setViewportSize(viewport);
    // The layout of the new size is done by the second frame.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const layout = await page.evaluate(() => ({
      viewport: document.querySelector('meta[name="viewport"]')?.content,
      styled: [...document.styleSheets].some((sheet) => sheet.href?.endsWith('/cubbet/modern.css') && sheet.cssRules.length > 0),
      cut: [...document.querySelectorAll('input[type="submit"], input[type="reset"], input[type="button"], button')]
        .filter((b) => b.scrollWidth > b.clientWidth)
        .map((b) => `${b.value} (${b.scrollWidth} > ${b.clientWidth})`),
      pageWidth: document.documentElement.scrollWidth,
      screenWidth: document.documentElement.clientWidth,
    }));
    const where = `${viewport.name} ${page.url()}`;
    assert.equal(layout.viewport, 'width=device-width, initial-scale=1', where);
    assert.ok(layout.styled, `modern.css is not in use on ${where}`);
    assert.deepEqual(layout.cut, [], `labels cut on ${where}`);
    if (viewport.name === 'phone') assert.ok(layout.pageWidth <= layout.screenWidth, `${where} scrolls sideways: ${layout.pageWidth} > ${layout.screenWidth}`);
  }
}

// Presses the button and answers its question: the question's text, and whether a page was posted.
async function pressAndAnswer(page, label, action, accept) {
  let question = null;
  let posted = false;
  const watch = (request) => {
    if (request.method() === 'POST' && request.url().endsWith(action.slice(1))) posted = true;
  };
  page.on('request', watch);
  page.once('dialog', (dialog) => {
    question = dialog.message();
    return accept ? dialog.accept() : dialog.dismiss();
  });
  if (accept) {
    await click(page, button(page, label));
  } else {
    await button(page, label).click();
    // A post would have left by now; the page has to stay.
    await page.waitForTimeout(500);
  }
  page.off('request', watch);
  return { question, posted };
}

const contentFiles = async () => (await readdir(path.join(site.dataDir, '_1_'))).sort();

test('the administrator opens the site in the modern look', async () => {
  await admin.goto(site.siteUrl);
  // The static index says how to scale in either look.
  assert.equal(await admin.locator('meta[name="viewport"]').getAttribute('content'), 'width=device-width, initial-scale=1');
  const entry = admin.locator('form[action="./cgi_cubbet.dll/Config"]');
  await entry.locator('input[name="password"]').fill('Sysop1');
  await click(admin, entry.locator('input[type="submit"]'));
  const settings = admin.locator('form[action="./UpdateCfg"]');
  await settings.locator('input[name="Status"][value="1"]').check();
  await submit(admin, settings);
  assert.match(await admin.locator('body').innerText(), /基本設定を更新しました/);
  await fitsEveryScreen(admin);
});

test('a visitor fills a cubbet; Delete asks, and a dismissed question deletes nothing', async () => {
  await owner.goto(`${site.moduleUrl}Plaza`);
  await fitsEveryScreen(owner);
  await claimCubbet(owner, site, 1, '写真の箱');
  for (const title of ['一通目', '二通目']) {
    const sendText = owner.locator('form[action="./PutText"]');
    await sendText.locator('input[name="Title"]').fill(title);
    await sendText.locator('textarea[name="Message"]').fill(`${title}の本文`);
    await submit(owner, sendText);
  }
  await fitsEveryScreen(owner);
  const stored = await contentFiles();

  // The word beside the box is its label.
  const box = owner.locator('input[type="checkbox"][name="2"]');
  await owner.locator('label', { has: box }).getByText('削除').click();
  assert.equal(await box.isChecked(), true);

  const dismissed = await pressAndAnswer(owner, 'Ｄｅｌｅｔｅ', './DeleteCont', false);
  assert.equal(dismissed.question, 'チェックしたコンテンツを削除しますか？');
  assert.equal(dismissed.posted, false);
  assert.deepEqual(await contentFiles(), stored);
  assert.equal(await owner.locator('input[type="checkbox"]').count(), 2);

  const accepted = await pressAndAnswer(owner, 'Ｄｅｌｅｔｅ', './DeleteCont', true);
  assert.equal(accepted.question, 'チェックしたコンテンツを削除しますか？');
  assert.match(await owner.locator('body').innerText(), /1 ヶのコンテンツを削除しました/);
  assert.equal(await owner.locator('input[type="checkbox"]').count(), 1);
});

test('Halt asks: a dismissed question leaves the server running, an accepted one halts it', async () => {
  await click(admin, button(admin, 'Ｌｏｇｏｆｆ'));
  await fitsEveryScreen(admin);
  const dismissed = await pressAndAnswer(admin, 'Ｈ ａ ｌ ｔ', './Halt', false);
  assert.equal(dismissed.question, 'CGI システムを停止しますか？');
  assert.equal(dismissed.posted, false);
  assert.equal((await fetch(`${site.moduleUrl}Plaza`)).status, 200);

  const accepted = await pressAndAnswer(admin, 'Ｈ ａ ｌ ｔ', './Halt', true);
  assert.equal(accepted.posted, true);
  assert.match(await admin.locator('body').innerText(), /CGI 停止/);
  assert.deepEqual(await site.ended, { code: 0, signal: null });
});
