// What every browser test starts with: the real cubbetd on a free loopback port over a fresh site,
// and Debian's Chromium, headless with a fresh profile, driven through Playwright and kept off the
// network. Playwright never downloads a browser here; it only drives the one installed.
import { spawn } from 'node:child_process';
import { accessSync, constants } from 'node:fs';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

// An open site of three cubbets, as a new installation's administrator would leave it.
export const OPEN_SITE_INI = '[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=3\r\n';

// Starts cubbetd over a new site directory that holds only _Cubbet.ini, or nothing at all when ini
// is null, as a new installation, with the further options given. siteUrl ends with the alias and
// "/", moduleUrl with "cgi_cubbet.dll/"; dataDir is the site's data folder.
export async function startSite(cubbetd, ini = OPEN_SITE_INI, options = []) {
  const work = await mkdtemp(path.join(tmpdir(), 'cubbet-browser-'));
  const dir = path.join(work, 'site');
  await mkdir(dir);
  if (ini !== null) await writeFile(path.join(dir, '_Cubbet.ini'), ini);
  const server = spawn(cubbetd, ['--dir', dir, '--listen', '127.0.0.1:0', ...options], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  // Taken at once, so that an end that comes before anyone waits for it is not missed.
  const ended = new Promise((resolve) => server.once('exit', (code, signal) => resolve({ code, signal })));
  let output = '';
  const siteUrl = await new Promise((resolve, reject) => {
    const read = (chunk) => {
      output += chunk;
      const serving = output.match(/serving (http:\/\/\S+)/);
      if (serving) resolve(serving[1]);
    };
    server.stdout.on('data', read);
    server.stderr.on('data', read);
    server.once('exit', (code) => reject(new Error(`cubbetd ended (${code}) before serving:\n${output}`)));
  });
  return {
    siteUrl,
    moduleUrl: `${siteUrl}cgi_cubbet.dll/`,
    dir,
    dataDir: path.join(dir, 'Cubbet_Data'),
    // The status and signal with which cubbetd ends, whether it ends by itself or by stop().
    ended,
    // Stops cubbetd unless it has ended already, removes the site, and fails unless the server
    // ended with status 0, as a graceful stop and the administrator's Halt both end it.
    async stop() {
      if (server.exitCode === null && server.signalCode === null) server.kill('SIGTERM');
      const { code, signal } = await ended;
      await rm(work, { recursive: true, force: true });
      if (code !== 0) throw new Error(`cubbetd ended with ${signal ?? `status ${code}`}:\n${output}`);
    },
  };
}

// Debian's Chromium, else the first chromium on PATH.
export function chromiumExecutable() {
  const candidates = ['/usr/bin/chromium'];
  for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
    if (folder) candidates.push(path.join(folder, 'chromium'), path.join(folder, 'chromium-browser'));
  }
  for (const candidate of candidates) {
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not this one
    }
  }
  throw new Error('chromium is not installed');
}

// Each launch has a profile of its own, made fresh and removed when the browser closes. Chromium
// keeps its sandbox unless it runs as root, where it cannot start with it; Playwright then passes
// --no-sandbox itself. Its popup blocker stays on, as in a person's browser: a window opens from a
// click, not from a script that runs by itself.
export function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumExecutable(),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    ignoreDefaultArgs: ['--disable-popup-blocking'],
    args: [
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      '--disable-gpu',
      '--disable-quic',
    ],
  });
}

// Collects into errors every console error and every uncaught script error of the context's pages,
// popups included, each as { page, text } with the address of the page that had it.
export function collectPageErrors(context, errors) {
  const watch = (page) => {
    page.on('console', (message) => {
      if (message.type() !== 'error') return;
      const { url, lineNumber } = message.location();
      errors.push({ page: page.url(), text: `${message.text()}${url ? ` (${url}:${lineNumber})` : ''}` });
    });
    page.on('pageerror', (error) => errors.push({ page: page.url(), text: `uncaught ${error}` }));
  };
  context.pages().forEach(watch);
  context.on('page', watch);
}

// Refuses every request of the context that would leave the loopback interface and notes it in
// offsite, so that a page that reaches out is seen instead of waiting for the network.
export async function keepOnLoopback(context, offsite) {
  await context.route(
    (url) => (url.protocol === 'http:' || url.protocol === 'https:') && !['127.0.0.1', '[::1]', 'localhost'].includes(url.hostname),
    (route) => {
      offsite.push(route.request().url());
      return route.abort('blockedbyclient');
    },
  );
}

// Clicks a button or a link that loads another page, and waits for it.
export async function click(page, target) {
  await Promise.all([page.waitForNavigation(), target.click()]);
}

export const submit = (page, form) => click(page, form.locator('input[type="submit"]'));

// What a visitor does first: claims cubbet n on the plaza, names it in its settings form and opens
// its contents list, which is empty.
export async function claimCubbet(page, site, n, name) {
  await page.goto(`${site.moduleUrl}Plaza`);
  const door = page.locator(`form:has(input[name="CubbetNo"][value="${n}"])`);
  await door.locator('input[name="CubbetPW"]').fill('secret');
  await submit(page, door);

  const settings = page.locator('form[action="./CubbetCfg"]');
  await settings.locator('input[name="CubbetName"]').fill(name);
  await settings.locator('input[name="EMail"]').fill('mailto:owner@example.jp');
  await submit(page, settings);
  // The menu's forms stand inside a table row, where the page's parser leaves them empty: the
  // button is found by its label.
  await click(page, page.locator('input[type="submit"][value="Ｃｏｎｔｅｎｔｓ"]'));
}
