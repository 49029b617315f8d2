// A new site opened from Chromium: the administrator signs in through the site's index page, which
// registers the first password, switches the service to OPEN, and the plaza shows its doors. A later
// sign-in in other letter case finds the password that the untouched form kept.
// Usage: node admin_in_chromium.mjs CUBBETD
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startSite } from './harness.mjs';

const cubbetd = process.argv[2];

let site;
let browser;
let page;

async function click(button) {
  await Promise.all([page.waitForNavigation(), button.click()]);
}

async function signIn(password) {
  await page.goto(site.siteUrl);
  const entry = page.locator('form[action="./cgi_cubbet.dll/Config"]');
  await entry.locator('input[name="password"]').fill(password);
  await click(entry.locator('input[type="submit"]'));
}

const bodyText = () => page.locator('body').innerText();

before(async () => {
  assert.ok(cubbetd, 'usage: admin_in_chromium.mjs CUBBETD');
  site = await startSite(cubbetd, null);
  browser = await launchBrowser();
  page = await browser.newPage();
});

after(async () => {
  await browser?.close();
  await site?.stop();
});

test('the administrator of a new site registers, opens the service and finds the doors on the plaza', async () => {
  // A new installation is closed.
  await page.goto(`${site.moduleUrl}Plaza`);
  assert.match(await bodyText(), /閉鎖中です/);

  await signIn('Sysop1');
  assert.match(await bodyText(), /システム管理者パスワードを登録しました/);
  const settings = page.locator('form[action="./UpdateCfg"]');
  assert.equal(await settings.locator('input[name="Status"][value="0"]').isChecked(), true);
  await settings.locator('input[name="CubbetName"]').fill('ブラウザの広場');
  await settings.locator('input[name="MaxCubbet"]').fill('4');
  await settings.locator('input[name="Status"][value="1"]').check();
  await click(settings.locator('input[type="submit"]'));

  assert.match(await bodyText(), /基本設定を更新しました/);
  assert.doesNotMatch(await bodyText(), /できませんでした/);
  assert.equal(await page.locator('input[name="Status"][value="1"]').isChecked(), true);
  assert.equal(await page.locator('input[name="MaxCubbet"]').inputValue(), '4');

  // The menu's forms stand inside a table row: the button is found by its label.
  await click(page.locator('input[type="submit"][value="Ｐｌａｚａ"]'));
  assert.match(await bodyText(), /ブラウザの広場/);
  for (const n of ['1', '2', '3', '4']) {
    assert.equal(await page.locator(`form:has(input[name="CubbetNo"][value="${n}"])`).count(), 1, `door ${n}`);
  }
  assert.equal(await page.locator('form:has(input[name="CubbetNo"][value="5"])').count(), 0);

  // The form went back with the masked password untouched: the password is still the registered one.
  await signIn('SYSOP1');
  assert.match(await bodyText(), /と交代します/);
  await signIn('other');
  assert.match(await bodyText(), /システム管理者パスワードが間違っています/);
});
