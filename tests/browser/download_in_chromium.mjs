// A visitor's file downloaded by Chromium from the contents list: saved under its Japanese name,
// with exactly the bytes that were put in.
// Usage: node download_in_chromium.mjs CUBBETD
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { claimCubbet, launchBrowser, startSite, submit } from './harness.mjs';

const cubbetd = process.argv[2];

let site;
let browser;
let page;
let saved;

before(async () => {
  assert.ok(cubbetd, 'usage: download_in_chromium.mjs CUBBETD');
  site = await startSite(cubbetd);
  browser = await launchBrowser();
  page = await browser.newPage({ acceptDownloads: true });
  saved = await mkdtemp(path.join(tmpdir(), 'cubbet-downloads-'));
});

after(async () => {
  await browser?.close();
  await site?.stop();
  if (saved) await rm(saved, { recursive: true, force: true });
});

// Clicks the link of the contents list that shows the name; the download it starts.
async function download(name) {
  const [started] = await Promise.all([page.waitForEvent('download'), page.locator('a', { hasText: name }).click()]);
  return started;
}

test('a file put in through the send-file form is downloaded under its Japanese name with its bytes', async () => {
  await claimCubbet(page, site, 1, '書類の箱');
  // Every byte value, and a name whose Shift_JIS form holds backslash trail bytes (予 and 表) and a blank.
  const data = Buffer.concat([Buffer.from(Array.from({ length: 256 }, (_, i) => i)), Buffer.from('\r\n終わり\r\n')]);
  const name = '予定表 第2版.bin';
  const sendFile = page.locator('form[action="./PutFile"]');
  await sendFile.locator('input[name="FName"]').setInputFiles({ name, mimeType: 'application/octet-stream', buffer: data });
  await submit(page, sendFile);
  assert.match(await page.locator('body').innerText(), /ファイルが送信されました/);

  const file = await download(name);
  assert.equal(await file.failure(), null);
  assert.equal(file.suggestedFilename(), name);
  const target = path.join(saved, file.suggestedFilename());
  await file.saveAs(target);
  assert.ok((await readFile(target)).equals(data), 'the downloaded file differs from the one put in');

  // A text message is saved under its number.
  const sendText = page.locator('form[action="./PutText"]');
  await sendText.locator('textarea[name="Message"]').fill('一行目\n二行目');
  await submit(page, sendText);
  const text = await download('2.txt');
  assert.equal(text.suggestedFilename(), '2.txt');
  await text.saveAs(path.join(saved, '2.txt'));
  assert.equal(new TextDecoder('shift_jis').decode(await readFile(path.join(saved, '2.txt'))), '一行目\r\n二行目');
});
