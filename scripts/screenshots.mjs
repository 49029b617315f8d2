// The screenshots of the README: the plaza and a cubbet's contents list in the written look and in
// the modern look (--modern-pages), each on a desktop (1280 x 800) and a phone (390 x 844). Each look
// gets a fresh site of its own, filled the same way through its pages.
// Usage: node scripts/screenshots.mjs CUBBETD [FOLDER]   (FOLDER defaults to docs/)
// Needs what scripts/setup.sh --test installs: Chromium, its Japanese fonts and tests/browser's
// node_modules.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { claimCubbet, launchBrowser, startSite, submit } from '../tests/browser/harness.mjs';

const [cubbetd, folderArgument] = process.argv.slice(2);
if (!cubbetd) {
  console.error('usage: node scripts/screenshots.mjs CUBBETD [FOLDER]');
  process.exit(2);
}
const folder = folderArgument ?? path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'docs');

const LOOKS = [
  { name: 'written', options: [] },
  { name: 'modern', options: ['--modern-pages'] },
];
const SCREENS = [
  { name: 'desktop', viewport: { width: 1280, height: 800 } },
  { name: 'phone', viewport: { width: 390, height: 844 } },
];
const SITE_INI = '[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=6\r\n';

// A cubbet with two messages and a file, and a neighbour's cubbet beside it on the plaza.
async function fillSite(browser, site) {
  const neighbour = await browser.newPage();
  await claimCubbet(neighbour, site, 4, '町内会のお知らせ');
  await neighbour.close();

  const owner = await browser.newPage();
  await claimCubbet(owner, site, 1, '家族の連絡箱');
  const sendText = owner.locator('form[action="./PutText"]');
  for (const [title, name, text] of [
    ['今週の予定', '太郎', '土曜日は九時に駅前で。\n雨なら中止です。'],
    ['買い物メモ', '花子', '牛乳、卵、パン'],
  ]) {
    await sendText.locator('input[name="Title"]').fill(title);
    await sendText.locator('input[name="Name"]').fill(name);
    await sendText.locator('textarea[name="Message"]').fill(text);
    await submit(owner, sendText);
  }
  const sendFile = owner.locator('form[action="./PutFile"]');
  await sendFile.locator('input[name="Title"]').fill('旅行の写真');
  await sendFile.locator('input[name="FName"]').setInputFiles({
    name: 'ryokou.jpg',
    mimeType: 'image/jpeg',
    buffer: Buffer.from('not really a photo'),
  });
  await submit(owner, sendFile);
  await owner.getByText('ファイルが送信されました').waitFor();
  return owner;
}

async function shoot(page, name) {
  for (const screen of SCREENS) {
    await page.setViewportSize(screen.viewport);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const file = path.join(folder, `${name}-${screen.name}.png`);
    await page.screenshot({ path: file });
    console.log(file);
  }
}

const browser = await launchBrowser();
try {
  for (const look of LOOKS) {
    const site = await startSite(cubbetd, SITE_INI, look.options);
    try {
      const owner = await fillSite(browser, site);
      await shoot(owner, `${look.name}-contents`);
      const visitor = await browser.newPage();
      await visitor.goto(`${site.moduleUrl}Plaza`);
      await shoot(visitor, `${look.name}-plaza`);
    } finally {
      await site.stop();
    }
  }
} finally {
  await browser.close();
}
