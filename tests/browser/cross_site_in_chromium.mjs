// Pages of another origin, as Chromium sends them: a second loopback server on another port stands
// for another site. Its copy of the administrator's settings form, posted with the administrator's
// session number, is refused and changes nothing, while the site's own form is taken; its frame of
// the plaza stays empty, while the site may frame its own pages; and a site that the operator names
// in --frame-ancestors shows the plaza in its frame, where a visitor claims a cubbet.
// Usage: node cross_site_in_chromium.mjs CUBBETD
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { click, keepOnLoopback, launchBrowser, OPEN_SITE_INI, startSite } from './harness.mjs';

const cubbetd = process.argv[2];

let other; // the other site: { origin, pages, close }
let site; // cubbetd as it starts by default
let portal; // cubbetd that lets the other site frame its pages
let browser;

// A loopback server on a port of its own that serves the pages of the map by their paths.
async function startOtherSite() {
  const pages = new Map();
  const server = http.createServer((request, response) => {
    const page = pages.get(request.url);
    response.writeHead(page === undefined ? 404 : 200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(page ?? '');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    pages,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

const escaped = (text) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

// A page of the other site with one form that posts the fields to url.
function formPage(url, fields) {
  const inputs = fields.map(([name, value]) => `<input type="hidden" name="${escaped(name)}" value="${escaped(value)}">`);
  return `<html><body><form method="POST" action="${url}">${inputs.join('')}<input type="submit" value="Go"></form></body></html>`;
}

const framePage = (url) => `<html><body><iframe src="${url}" width="900" height="600"></iframe></body></html>`;

async function newPage() {
  const context = await browser.newContext();
  await keepOnLoopback(context, []);
  const page = await context.newPage();
  const consoleErrors = [];
  page.on('console', (message) => message.type() === 'error' && consoleErrors.push(message.text()));
  return { page, consoleErrors };
}

// The settings of the site's _Cubbet.ini.
async function settingsOf(server) {
  return (await readFile(path.join(server.dir, '_Cubbet.ini'), 'latin1')).split('\r\n');
}

// The site's system log, all its months.
async function logOf(server) {
  const months = (await readdir(server.dir)).filter((name) => /^Cubb_\d{4}\.log$/.test(name)).sort();
  const texts = await Promise.all(months.map((name) => readFile(path.join(server.dir, name), 'latin1')));
  return texts.join('');
}

// The one child frame of the page, once it has loaded.
async function childFrame(page) {
  await page.waitForLoadState('load');
  const frames = page.mainFrame().childFrames();
  assert.equal(frames.length, 1);
  await frames[0].waitForLoadState('load');
  return frames[0];
}

before(async () => {
  assert.ok(cubbetd, 'usage: cross_site_in_chromium.mjs CUBBETD');
  other = await startOtherSite();
  site = await startSite(cubbetd, null);
  portal = await startSite(cubbetd, OPEN_SITE_INI, ['--frame-ancestors', `'self' ${other.origin}`]);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await other?.close();
  await site?.stop();
  await portal?.stop();
});

test("another site's copy of the settings form is refused with the administrator's session; the site's own is taken", async () => {
  const { page } = await newPage();
  await page.goto(site.siteUrl);
  const entry = page.locator('form[action="./cgi_cubbet.dll/Config"]');
  await entry.locator('input[name="password"]').fill('Sysop1');
  await click(page, entry.locator('input[type="submit"]'));
  const settings = page.locator('form[action="./UpdateCfg"]');
  await settings.locator('input[name="CubbetName"]').fill('OwnPlaza');
  await settings.locator('input[name="Status"][value="1"]').check();
  await click(page, settings.locator('input[type="submit"]'));
  assert.match(await page.locator('body').innerText(), /基本設定を更新しました/);
  assert.ok((await settingsOf(site)).includes('CubbetName=OwnPlaza'));

  // The form as the site wrote it, session number and all, closing the service under another name.
  const fields = await page
    .locator('form[action="./UpdateCfg"]')
    .evaluate((form) => [...new FormData(form)].map(([name, value]) => [name, String(value)]));
  assert.ok(fields.some(([name]) => name === 'Session'));
  const taken = fields.map(([name, value]) => [name, name === 'CubbetName' ? 'Taken' : name === 'Status' ? '0' : value]);
  other.pages.set('/settings.html', formPage(`${site.moduleUrl}UpdateCfg`, taken));
  await page.goto(`${other.origin}/settings.html`);
  await click(page, page.locator('input[type="submit"]'));
  assert.equal(await page.title(), 'Cannot Access');
  assert.equal(await page.locator('body').innerText(), 'アクセス権がありません');
  const after = await settingsOf(site);
  assert.ok(after.includes('CubbetName=OwnPlaza'));
  assert.ok(after.includes('Status=1'));
  assert.match(await logOf(site), new RegExp(`\\*\\*\\* Cross-Site POST Refused : /UpdateCfg ; Origin = ${other.origin} ; Host = 127\\.0\\.0\\.1:\\d+ ; \\(127\\.0\\.0\\.1\\)\\r\\n`));
});

test('a frame of another site stays empty; the site may frame its own pages', async () => {
  const { page, consoleErrors } = await newPage();
  other.pages.set('/frame.html', framePage(`${site.moduleUrl}Plaza`));
  await page.goto(`${other.origin}/frame.html`);
  const blocked = await childFrame(page);
  assert.equal(blocked.url(), 'chrome-error://chromewebdata/');
  assert.ok(
    consoleErrors.some((text) => text.includes(`violates the following Content Security Policy directive: "frame-ancestors 'self'"`)),
    consoleErrors.join('\n'),
  );

  await page.goto(`${site.moduleUrl}Plaza`);
  await page.evaluate((url) => {
    const frame = document.createElement('iframe');
    frame.src = url;
    document.body.append(frame);
  }, `${site.moduleUrl}Plaza`);
  const own = await childFrame(page);
  assert.equal(own.url(), `${site.moduleUrl}Plaza`);
  assert.equal(await own.title(), 'Cubbet Plaza');
});

test('a site named in --frame-ancestors shows the plaza in its frame, and a visitor claims a cubbet there', async () => {
  const { page } = await newPage();
  other.pages.set('/portal.html', framePage(`${portal.moduleUrl}Plaza`));
  await page.goto(`${other.origin}/portal.html`);
  const plaza = await childFrame(page);
  assert.equal(plaza.url(), `${portal.moduleUrl}Plaza`);
  assert.equal(await plaza.title(), 'Cubbet Plaza');

  // The frame's own forms post from the site's own origin.
  const door = plaza.locator('form:has(input[name="CubbetNo"][value="2"])');
  await door.locator('input[name="CubbetPW"]').fill('secret');
  await Promise.all([plaza.waitForNavigation(), door.locator('input[type="submit"]').click()]);
  assert.equal(await plaza.title(), 'Cubbet Logon');
  assert.equal(await plaza.locator('form[action="./CubbetCfg"] input[name="CubbetNo"]').inputValue(), '2');
  assert.ok((await settingsOf(portal)).includes('[###_2_###]'));
});
