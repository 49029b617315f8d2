// A visitor's contents as Chromium sends them: a cubbet claimed and set up through its pages, then a
// file chosen in the send-file form and a message typed into the send-text form, each checked in the
// cubbet's folder byte for byte and in the contents list; then the message opened from the list in
// the display window of its own.
// Usage: node put_in_chromium.mjs CUBBETD
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { claimCubbet, launchBrowser, startSite, submit } from './harness.mjs';

const cubbetd = process.argv[2];
const shiftJis = new TextDecoder('shift_jis');

let site;
let browser;
let page;

// The files of cubbet n's folder, by their names as Shift_JIS bytes.
async function folderFiles(n) {
  const folder = path.join(site.dataDir, `_${n}_`);
  const names = await readdir(folder, { encoding: 'buffer' });
  const pathOf = (name) => Buffer.concat([Buffer.from(folder + path.sep), name]);
  return Promise.all(names.map(async (name) => ({ name, bytes: await readFile(pathOf(name)) })));
}

before(async () => {
  assert.ok(cubbetd, 'usage: put_in_chromium.mjs CUBBETD');
  site = await startSite(cubbetd);
  browser = await launchBrowser();
  page = await browser.newPage();
});

after(async () => {
  await browser?.close();
  await site?.stop();
});

test('a cubbet claimed and set up through its pages takes a file and a message from Chromium', async () => {
  await claimCubbet(page, site, 1, '写真の箱');
  assert.match(await page.locator('body').innerText(), /何も入っていません/);

  // Every byte value, and lines that a careless reader would take for headers and delimiters.
  const data = Buffer.concat([
    Buffer.from(Array.from({ length: 256 }, (_, i) => i)),
    Buffer.from('\r\nContent-Type: text/html\r\n\r\n\r\n------WebKitFormBoundary\r\n-----------------------------7d31a435d08--\r\n'),
  ]);
  const sendFile = page.locator('form[action="./PutFile"]');
  await sendFile.locator('input[name="Title"]').fill('予定');
  await sendFile.locator('input[name="FName"]').setInputFiles({
    name: '予定表.bin',
    mimeType: 'application/octet-stream',
    buffer: data,
  });
  await submit(page, sendFile);
  assert.match(await page.locator('body').innerText(), /ファイルが送信されました/);
  assert.equal((await page.locator('a', { hasText: '予定表.bin' }).innerText()).trim(), '予定表.bin');
  assert.equal((await page.locator('a', { hasText: '1 : ' }).innerText()).trim(), '1 : 予定');

  let files = await folderFiles(1);
  assert.equal(files.length, 2);
  // 予定表 in Shift_JIS: the trail bytes of 予 and 表 are backslashes, which must not cut the name.
  const storedName = Buffer.concat([Buffer.from('1_'), Buffer.from([0x97, 0x5c, 0x92, 0xe8, 0x95, 0x5c]), Buffer.from('.bin')]);
  const stored = files.find((file) => file.name.equals(storedName));
  assert.ok(stored, `no file ${shiftJis.decode(storedName)} among ${files.map((f) => shiftJis.decode(f.name))}`);
  assert.ok(stored.bytes.equals(data), 'the stored file differs from the one chosen');

  const sendText = page.locator('form[action="./PutText"]');
  await sendText.locator('input[name="Title"]').fill('連絡');
  await sendText.locator('input[name="Name"]').fill('太郎');
  await sendText.locator('textarea[name="Message"]').fill('一行目\n二行目 & <b>');
  await submit(page, sendText);
  assert.match(await page.locator('body').innerText(), /テキストが送信されました/);
  assert.equal((await page.locator('a', { hasText: '2 : ' }).innerText()).trim(), '2 : 連絡');
  assert.equal((await page.locator('a', { hasText: '2.txt' }).innerText()).trim(), '2.txt');

  files = await folderFiles(1);
  const text = files.find((file) => file.name.equals(Buffer.from('2.txt')));
  assert.ok(text, 'no file 2.txt');
  // The browser sends the line break as CR LF, and the stored text keeps it.
  assert.equal(shiftJis.decode(text.bytes), '一行目\r\n二行目 & <b>');
  assert.ok(text.bytes.includes(Buffer.from('\r\n')));
});

test('a title in the contents list opens its content in the window named ContentsWindow', async () => {
  const [display] = await Promise.all([page.waitForEvent('popup'), page.locator('a', { hasText: '2 : ' }).click()]);
  await display.waitForLoadState();
  assert.equal(await display.evaluate(() => window.name), 'ContentsWindow');
  // The message as the default tag policy shows it: its tag as text, its blanks kept.
  const shown = (await display.locator('body').innerText()).replaceAll('\u00a0', ' ');
  assert.match(shown, /連絡/);
  assert.match(shown, /一行目\n二行目 & <b>/);

  // The bar's step to the next older content stays in the display window.
  await Promise.all([display.waitForNavigation(), display.locator('input[value="≫One≫■"]').first().click()]);
  assert.equal((await display.locator('a', { hasText: '予定表.bin' }).innerText()).trim(), '予定表.bin');
  assert.equal(browser.contexts()[0].pages().length, 2);
});
