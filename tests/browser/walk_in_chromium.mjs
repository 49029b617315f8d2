// Every flow of the service walked in Chromium as its people use it: the administrator opens a new
// site, a visitor claims a cubbet, fills it, reads it in the display window, downloads, deletes,
// shares it and makes it public, the administrator changes the colours and tends the system log,
// the visitor gives the cubbet up, both log off, and the administrator halts the server, which then
// ends with status 0. Each step checks what the person sees; the
// walk fails on any script or console error of the pages that the allow-list below does not name.
// Screenshots of the main pages are kept in the folder given as the second argument, or in
// CUBBET_SCREENSHOTS.
// Usage: node walk_in_chromium.mjs CUBBETD [SCREENSHOT_FOLDER]
import { execFileSync } from 'node:child_process';
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { access, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { claimCubbet, click, collectPageErrors, keepOnLoopback, launchBrowser, startSite, submit } from './harness.mjs';

const cubbetd = process.argv[2];
const screenshots = process.env.CUBBET_SCREENSHOTS || process.argv[3] || path.join(tmpdir(), 'cubbet-screenshots');

// Console errors that the walk accepts, each matched against the error's text, with the reason.
const ALLOWED_ERRORS = [
  // Chromium asks every origin for /favicon.ico; the site has no icon, and only www/ is served.
  { pattern: /^Failed to load resource: the server responded with a status of 404 \(Not Found\) \(http:\/\/127\.0\.0\.1:\d+\/favicon\.ico:0\)$/ },
];

// Bounds a step that waits for something that never comes; a step takes a few seconds.
const STEP_TIME_LIMIT = 60000;
const VIEWPORT = { width: 1024, height: 768 };
const ADMIN_PASSWORD = 'Sysop1';
const OWNER_PASSWORD = 'hako22';
const SHARED_PASSWORD = 'kyou7';
const CUBBET = 2;

let site;
let browser;
let saved;
const errors = [];
const offsite = [];
let admin; // the administrator's window
let owner; // the visitor who claims the cubbet
let display; // the owner's display window, "ContentsWindow"
let broken = false;

// The name of a month's system log, this month's by default.
function logName(yearsAgo = 0) {
  const now = new Date();
  const yy = String((now.getFullYear() - yearsAgo) % 100).padStart(2, '0');
  return `Cubb_${yy}${String(now.getMonth() + 1).padStart(2, '0')}.log`;
}
// A log of two years ago, which the administrator deletes.
const oldLog = logName(2);
const currentLog = () => logName();

// The messages of the cubbet, oldest first, as the owner sends them.
const message = {
  title: '週末の予定',
  name: '太郎',
  mail: 'taro@example.jp',
  url: 'www.example.jp/tabi/',
  lines: ['土曜日は十時に駅前で集合です。', '雨なら日曜日に延期します。'],
};
const list = { title: '持ち物', lines: ['お弁当と水筒', '雨具も忘れずに'] };
// A Shift_JIS text file, which the display window embeds once the cubbet lets it; 予 and 表 of its
// name end in backslash bytes.
const upload = {
  title: '旅行の予定表',
  name: '旅行の予定表 第2版.txt',
  lines: ['日付,行き先,集合', '10月5日,箱根,新宿駅', '10月6日,小田原,箱根湯本駅'],
};
upload.bytes = cp932(upload.lines.join('\r\n') + '\r\n');

// The text in code page 932, as glibc's iconv, which the server uses too, writes it.
function cp932(text) {
  return execFileSync('iconv', ['-f', 'UTF-8', '-t', 'CP932'], { input: text });
}

// A step of the walk; a step after a failed one is skipped, since it would start from the wrong page.
function step(name, body) {
  test(name, { timeout: STEP_TIME_LIMIT }, async (t) => {
    if (broken) return t.skip('an earlier step failed');
    try {
      await body();
    } catch (error) {
      broken = true;
      throw error;
    }
  });
}

async function newWindow() {
  const context = await browser.newContext({ viewport: VIEWPORT, acceptDownloads: true });
  context.setDefaultTimeout(15000);
  collectPageErrors(context, errors);
  await keepOnLoopback(context, offsite);
  return context.newPage();
}

// The text that a person reads on the page, with the blanks that the pages write as &nbsp; as blanks.
// A page of the service is read as Shift_JIS, and none of its bytes may decode to the replacement
// character. Every field and submit button belongs to a form, where the parser may have put it.
async function seen(page) {
  const [text, charset, formless] = await page.evaluate(() => [
    document.body.innerText,
    document.characterSet,
    [...document.querySelectorAll('input, textarea')].filter((field) => !field.form && field.type !== 'button').map((field) => field.outerHTML),
  ]);
  assert.equal(charset, 'Shift_JIS', page.url());
  assert.ok(!text.includes('\ufffd'), `the page shows bytes that it could not decode:\n${text}`);
  assert.deepEqual(formless, [], `fields outside any form on ${page.url()}`);
  return text.replaceAll('\u00a0', ' ');
}

async function sees(page, ...texts) {
  const text = await seen(page);
  for (const expected of texts) assert.ok(text.includes(expected), `the page lacks "${expected}":\n${text}`);
}

async function seesNot(page, ...texts) {
  const text = await seen(page);
  for (const unexpected of texts) assert.ok(!text.includes(unexpected), `the page shows "${unexpected}":\n${text}`);
}

// A button of the page by its label. The button bars' forms stand in table rows, where the page's
// parser leaves each form empty and puts its fields beside it; they still belong to the form, which
// is what a click posts, so a button is found by its label and its form by the button.
const button = (page, label) => page.locator(`input[value="${label}"]`);

// Clicks the button of the given label, which must belong to a form of that action, and waits for
// the page that it loads.
async function press(page, label, action) {
  const target = button(page, label).first();
  assert.equal(await target.evaluate((input) => input.form?.getAttribute('action')), action, label);
  await click(page, target);
}

const door = (page, n) => page.locator(`form:has(input[name="CubbetNo"][value="${n}"])`);

// What the doors of the plaza say on their buttons, door 1 first.
async function doorLabels(page) {
  return page.locator('form:has(input[name="Mode"][value="1"]), form:has(input[name="Mode"][value="2"])')
    .locator('input[type="submit"]')
    .evaluateAll((buttons) => buttons.map((b) => b.value));
}

async function shoot(page, name, fullPage = true) {
  return page.screenshot({ path: path.join(screenshots, `${name}.png`), fullPage });
}

// The numbers of the contents that the display window shows, in the order shown.
async function shownNumbers(page) {
  return page.locator('td:text-is("番号") + td').allInnerTexts();
}

// The labels of the navigation bar's step buttons, of the bar above the content.
async function stepButtons(page) {
  const labels = ['■≪One≪', '■≪All≪', '≫All≫■', '≫One≫■'];
  const present = [];
  for (const label of labels) if ((await button(page, label).count()) > 0) present.push(label);
  return present;
}

// Clicks a button that closes its own window, and waits until the window is gone. The click may not
// hear back from the window that closed under it.
async function clickClosing(page, target) {
  const closed = page.waitForEvent('close');
  await target.click().catch((error) => {
    if (!page.isClosed()) throw error;
  });
  await closed;
}

async function stepDisplay(label) {
  await press(display, label, label.includes('All') ? './AllContent' : './GetContent');
}

before(async () => {
  assert.ok(cubbetd, 'usage: walk_in_chromium.mjs CUBBETD [SCREENSHOT_FOLDER]');
  await mkdir(screenshots, { recursive: true });
  site = await startSite(cubbetd, null);
  await writeFile(path.join(site.dir, oldLog), '01/31 23:59:59 : an old month\r\n', { mode: 0o600 });
  browser = await launchBrowser();
  saved = await mkdtemp(path.join(tmpdir(), 'cubbet-walk-downloads-'));
  admin = await newWindow();
  owner = await newWindow();
});

after(async () => {
  await browser?.close();
  if (saved) await rm(saved, { recursive: true, force: true });
  await site?.stop();
});

step('1. the administrator registers the password on the index page and opens the service', async () => {
  await admin.goto(site.siteUrl);
  await sees(admin, 'カベットプラザへようこそ', '管理者の入口');
  await shoot(admin, '01-index');
  await admin.goto(`${site.moduleUrl}Plaza`);
  await sees(admin, '閉鎖中です');

  await admin.goto(site.siteUrl);
  const entry = admin.locator('form[action="./cgi_cubbet.dll/Config"]');
  await entry.locator('input[name="password"]').fill(ADMIN_PASSWORD);
  await submit(admin, entry);
  await sees(admin, 'システム管理者パスワードを登録しました', '【カベット管理者の設定】');
  const settings = admin.locator('form[action="./UpdateCfg"]');
  await settings.locator('input[name="CubbetName"]').fill('さくら町カベットプラザ');
  await settings.locator('input[name="SysMail"]').fill('mailto:sysop@example.jp');
  await settings.locator('input[name="MaxCubbet"]').fill('10');
  await settings.locator('input[name="Status"][value="1"]').check();
  await submit(admin, settings);
  await sees(admin, '基本設定を更新しました');
  await seesNot(admin, 'できませんでした');
  assert.equal(await admin.locator('input[name="Status"][value="1"]').isChecked(), true);
  await shoot(admin, '02-administrator-settings');

  await press(admin, 'Ｐｌａｚａ', './Plaza');
  await sees(admin, 'さくら町カベットプラザ', 'カベット番号 :', '未使用', '使用中');
  for (let n = 1; n <= 10; ++n) {
    assert.equal(await door(admin, n).locator('input[type="submit"]').inputValue(), 'OPEN', `door ${n}`);
  }
  assert.equal(await door(admin, 11).count(), 0);
});

step('2. a visitor claims a cubbet at its door and fills in its settings', async () => {
  await owner.goto(site.siteUrl);
  await click(owner, owner.locator('a', { hasText: 'カベットプラザへ入る' }));
  await sees(owner, 'さくら町カベットプラザ');
  const free = door(owner, CUBBET);
  await free.locator('input[name="CubbetPW"]').fill(OWNER_PASSWORD);
  await submit(owner, free);
  await sees(owner, `【カベット # ${CUBBET} の設定】`, '設定未了');

  const settings = owner.locator('form[action="./CubbetCfg"]');
  assert.equal(await settings.locator('input[name="EMail"]').inputValue(), 'mailto:');
  await settings.locator('input[name="CubbetName"]').fill('家族の連絡箱');
  await settings.locator('input[name="EMail"]').fill('mailto:taro@example.jp');
  await settings.locator('input[name="ObjectF"][value="1"]').check();
  await submit(owner, settings);
  await sees(owner, `カベット # ${CUBBET} の設定を更新しました`, '使用中');
  assert.equal(await owner.locator('input[name="CubbetName"]').inputValue(), '家族の連絡箱');
  assert.equal(await owner.locator('input[name="ObjectF"][value="1"]').isChecked(), true);
  await shoot(owner, '03-cubbet-settings');

  // Neighbours take two more doors: one sets up its cubbet, one leaves it without settings.
  const neighbour = await newWindow();
  await claimCubbet(neighbour, site, 5, '写真の箱');
  await neighbour.goto(`${site.moduleUrl}Plaza`);
  await door(neighbour, 7).locator('input[name="CubbetPW"]').fill('later');
  await submit(neighbour, door(neighbour, 7));
  await sees(neighbour, '【カベット # 7 の設定】');
  await neighbour.context().close();
});

step('3. the owner sends a text with a Japanese title and two lines, and a file with a Japanese name', async () => {
  await press(owner, 'Ｃｏｎｔｅｎｔｓ', './Contents');
  await sees(owner, `カベット # ${CUBBET} コンテンツリスト : 何も入っていません`, '【テキストの送信】', '【ファイルの送信】');

  const sendText = owner.locator('form[action="./PutText"]');
  await sendText.locator('input[name="Title"]').fill(message.title);
  await sendText.locator('input[name="Name"]').fill(message.name);
  await sendText.locator('input[name="EMail"]').fill(message.mail);
  await sendText.locator('input[name="URL"]').fill(message.url);
  await sendText.locator('textarea[name="Message"]').fill(message.lines.join('\n'));
  await submit(owner, sendText);
  await sees(owner, 'テキストが送信されました', `1 : ${message.title}`, '1.txt', message.name);

  const sendFile = owner.locator('form[action="./PutFile"]');
  await sendFile.locator('input[name="Title"]').fill(upload.title);
  await sendFile.locator('input[name="FName"]').setInputFiles({ name: upload.name, mimeType: 'text/plain', buffer: upload.bytes });
  await submit(owner, sendFile);
  await sees(owner, 'ファイルが送信されました', `2 : ${upload.title}`, upload.name);

  await sendText.locator('input[name="Title"]').fill(list.title);
  await sendText.locator('textarea[name="Message"]').fill(list.lines.join('\n'));
  await submit(owner, sendText);
  await sees(owner, `3 : ${list.title}`);
  // Newest first.
  const titles = await owner.locator('a[href^="JavaScript:GetContent"]').allInnerTexts();
  assert.deepEqual(titles, [`3 : ${list.title}`, `2 : ${upload.title}`, `1 : ${message.title}`]);

  // The menu's Help opens the help page beside the module in a window of its own.
  const [help] = await Promise.all([owner.waitForEvent('popup'), button(owner, 'Ｈｅｌｐ').click()]);
  await help.waitForLoadState();
  assert.equal(new URL(help.url()).pathname, '/cubbet/CubbHelp.html');
  await sees(help, 'カベットの使い方');
  await help.close();
});

step('4. a content opens in the ContentsWindow popup, which steps both ways, shows runs, and returns', async () => {
  const listShot = await shoot(owner, '04-contents-list', false);
  // Whatever the display window would save, from its first page on.
  const downloads = [];
  owner.context().once('page', (page) => page.on('download', (download) => downloads.push(download.suggestedFilename())));
  [display] = await Promise.all([owner.waitForEvent('popup'), owner.locator('a', { hasText: `2 : ${upload.title}` }).click()]);
  await display.waitForLoadState();
  assert.equal(await display.evaluate(() => window.name), 'ContentsWindow');
  await sees(display, `【カベット # ${CUBBET} ： 家族の連絡箱】`, upload.title, upload.name);
  assert.deepEqual(await shownNumbers(display), ['2']);
  assert.deepEqual(await stepButtons(display), ['■≪One≪', '■≪All≪', '≫All≫■', '≫One≫■']);
  // The cubbet embeds its files: the text file shows inside the page, decoded, and nothing is saved.
  // The page's load event waits for the object's document.
  const embedded = display.frames().find((frame) => frame.url().includes('/ObjectData?'));
  assert.ok(embedded, 'the file is not embedded');
  assert.equal(await embedded.locator('body').innerText(), `${upload.lines.join('\n')}\n`);
  assert.deepEqual(downloads, []);

  // The run of the current content and all older ones: no way further down.
  await stepDisplay('≫All≫■');
  assert.deepEqual(await shownNumbers(display), ['2', '1']);
  assert.deepEqual(await stepButtons(display), ['■≪One≪', '■≪All≪']);
  await sees(display, message.lines.join('\n'));

  await stepDisplay('■≪One≪');
  assert.deepEqual(await shownNumbers(display), ['3']);
  assert.deepEqual(await stepButtons(display), ['≫All≫■', '≫One≫■']);
  await sees(display, list.title, list.lines.join('\n'));

  await stepDisplay('≫One≫■');
  assert.deepEqual(await shownNumbers(display), ['2']);
  // The run of the current content and all newer ones.
  await stepDisplay('■≪All≪');
  assert.deepEqual(await shownNumbers(display), ['3', '2']);
  assert.deepEqual(await stepButtons(display), ['≫All≫■', '≫One≫■']);

  await stepDisplay('≫One≫■');
  assert.deepEqual(await shownNumbers(display), ['1']);
  assert.deepEqual(await stepButtons(display), ['■≪One≪', '■≪All≪']);
  await sees(display, message.title, message.name, message.lines.join('\n'));
  // The title links to the page that the sender named, in a new window; the sender to the mail address.
  const title = display.locator('a', { hasText: message.title });
  assert.equal(await title.getAttribute('href'), `http://${message.url}`);
  assert.equal(await title.getAttribute('target'), '_blank');
  assert.equal(await display.locator('a', { hasText: message.name }).getAttribute('href'), `mailto:${message.mail}`);
  const displayShot = await shoot(display, '05-display-window', false);
  await composeListAndDisplay(listShot, displayShot);

  // Parent brings the list forward and leaves both windows as they are. A headless browser has no
  // window that could come to the front, so the list's window counts the calls that would.
  await owner.evaluate(() => {
    window.focusCalls = 0;
    const focus = window.focus;
    window.focus = function () {
      window.focusCalls += 1;
      return focus.call(this);
    };
  });
  await button(display, 'Ｐａｒｅｎｔ').first().click();
  assert.equal(await owner.evaluate(() => window.focusCalls), 1);
  assert.equal(display.isClosed(), false);
  await sees(owner, `3 : ${list.title}`);

  // A title of the list opens in the same window.
  await Promise.all([display.waitForNavigation(), owner.locator('a', { hasText: `3 : ${list.title}` }).click()]);
  assert.deepEqual(await shownNumbers(display), ['3']);
  assert.equal(owner.context().pages().length, 2);

  await clickClosing(display, button(display, 'Ｃｌｏｓｅ').first());
  assert.equal(owner.context().pages().length, 1);
  assert.deepEqual(downloads, []);
});

// The contents list with its display window over it, as a person sees them side by side.
async function composeListAndDisplay(listShot, displayShot) {
  const page = await newWindow();
  await page.setViewportSize({ width: 1400, height: 900 });
  const image = (shot) => `data:image/png;base64,${shot.toString('base64')}`;
  await page.setContent(`<body style="margin:0;background:#5a6e7f">
    <img src="${image(listShot)}" style="position:absolute;left:16px;top:16px;width:900px;box-shadow:0 4px 16px #0008">
    <img src="${image(displayShot)}" style="position:absolute;left:480px;top:200px;width:900px;box-shadow:0 6px 24px #000a">
    </body>`);
  await page.waitForFunction(() => [...document.images].every((img) => img.complete));
  await shoot(page, '06-contents-list-with-display-window', false);
  await page.context().close();
}

step('5. the file downloads under its Japanese name with the bytes sent', async () => {
  const [download] = await Promise.all([owner.waitForEvent('download'), owner.locator('a', { hasText: upload.name }).click()]);
  assert.equal(await download.failure(), null);
  assert.equal(download.suggestedFilename(), upload.name);
  const target = path.join(saved, download.suggestedFilename());
  await download.saveAs(target);
  assert.ok((await readFile(target)).equals(upload.bytes), 'the downloaded file differs from the one sent');
  // The list stays as it was.
  await sees(owner, `3 : ${list.title}`);
});

step('6. the owner ticks two contents and deletes them', async () => {
  await owner.locator('input[type="checkbox"][name="2"]').check();
  await owner.locator('input[type="checkbox"][name="3"]').check();
  await press(owner, 'Ｄｅｌｅｔｅ', './DeleteCont');
  await sees(owner, '2 ヶのコンテンツを削除しました', `1 : ${message.title}`);
  await seesNot(owner, upload.title, list.title);
  assert.equal(await owner.locator('input[type="checkbox"]').count(), 1);
});

step('7. the cubbet is shared by its second password, made public, entered by the BBS and left from the display window', async () => {
  await press(owner, 'Ｓｅｔｔｉｎｇ', './Setting');
  const settings = owner.locator('form[action="./CubbetCfg"]');
  await settings.locator('input[name="PublicPW"]').fill(SHARED_PASSWORD);
  await submit(owner, settings);
  await sees(owner, `カベット # ${CUBBET} の設定を更新しました`);

  // A friend with the shared password logs on at the plaza's form and may write, not delete.
  const friend = await newWindow();
  await friend.goto(`${site.moduleUrl}Plaza`);
  const logon = friend.locator('form:has(input[name="Mode"][value="0"])');
  await logon.locator('input[name="CubbetNo"]').fill(String(CUBBET));
  await logon.locator('input[name="CubbetPW"]').fill(SHARED_PASSWORD);
  await submit(friend, logon);
  await sees(friend, `カベット # ${CUBBET} コンテンツリスト`, `1 : ${message.title}`, '【テキストの送信】');
  assert.equal(await friend.locator('input[type="checkbox"]').count(), 0);
  const sendText = friend.locator('form[action="./PutText"]');
  await sendText.locator('input[name="Title"]').fill('了解です');
  await sendText.locator('input[name="Name"]').fill('花子');
  await sendText.locator('textarea[name="Message"]').fill('駅前で待っています。');
  await submit(friend, sendText);
  await sees(friend, 'テキストが送信されました', '4 : 了解です');
  await shoot(friend, '07-shared-contents-list');
  await friend.context().close();

  await settings.locator('input[name="PublicF"][value="1"]').check();
  await submit(owner, settings);
  await sees(owner, '一般書き込みフラグ');
  assert.equal(await owner.locator('input[name="PublicW"][value="0"]').isChecked(), true);

  // Anyone enters a public cubbet through the BBS form of the index page, without a password...
  const passerby = await newWindow();
  await passerby.goto(site.siteUrl);
  const bbs = passerby.locator('form[action="./cgi_cubbet.dll/Bbs"]');
  await bbs.locator('input[name="CubbetNo"]').fill(String(CUBBET));
  await submit(passerby, bbs);
  await sees(passerby, '家族の連絡箱', 'コンテンツリスト', `1 : ${message.title}`, '4 : 了解です', '一般のコンテンツ持ち込みは禁止されています');
  await seesNot(passerby, `カベット # ${CUBBET} コンテンツリスト`);
  assert.deepEqual(await passerby.locator('input[type="submit"]').evaluateAll((inputs) => inputs.map((i) => i.value)), ['Ｌｏｇｏｆｆ', 'Ｈｅｌｐ']);
  await shoot(passerby, '08-bbs-entry');

  // ...and through a plain link that names the cubbet in its query.
  await passerby.goto(`${site.moduleUrl}Bbs?CubbetNo=${CUBBET}`);
  await sees(passerby, '家族の連絡箱', `1 : ${message.title}`, '一般のコンテンツ持ち込みは禁止されています');

  // The visitor logs off from the display window: the list's window shows the logoff
  // page, without the banner of an entry through the BBS, and closes the display window.
  const [shown] = await Promise.all([
    passerby.waitForEvent('popup'),
    passerby.locator('a', { hasText: `1 : ${message.title}` }).click(),
  ]);
  await shown.waitForLoadState();
  await sees(shown, message.lines.join('\n'));
  await Promise.all([passerby.waitForNavigation(), clickClosing(shown, button(shown, 'Ｌｏｇｏｆｆ').first())]);
  await sees(passerby, 'ＣＧＩ＿Ｃｕｂｂｅｔをログオフしました');
  await seesNot(passerby, 'さくら町カベットプラザ');
  assert.deepEqual(passerby.context().pages(), [passerby]);
  await passerby.context().close();
});

step('8. the administrator changes the page colours and the plaza shows the new BODY colour', async () => {
  await press(admin, 'ＨＴＭＬ', './SetHtml');
  await sees(admin, '【ＨＴＭＬパラメータの設定】', 'BODY:bgcolor');
  await admin.locator('input[name="BodyBgcolor"]').fill('#FFF3E0');
  await admin.locator('input[name="UsedBgcolor"]').fill('#FFE0B2');
  await press(admin, 'Ｓｕｂｍｉｔ', './UpdateHtml');
  await sees(admin, 'HTML パラメータを更新しました');
  assert.equal(await admin.locator('input[name="BodyBgcolor"]').inputValue(), '#FFF3E0');

  await press(admin, 'Ｐｌａｚａ', './Plaza');
  await sees(admin, 'さくら町カベットプラザ');
  assert.deepEqual(await doorLabels(admin), ['OPEN', '家族の連絡箱', 'OPEN', 'OPEN', '写真の箱', 'OPEN', '* 設定未了 *', 'OPEN', 'OPEN', 'OPEN']);
  const background = await admin.evaluate(() => getComputedStyle(document.body).backgroundColor);
  assert.equal(background, 'rgb(255, 243, 224)');

  await press(owner, 'Ｐｌａｚａ', './Plaza');
  assert.equal(await owner.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(255, 243, 224)');
  await sees(owner, `現在アクセス中のカベット # は ${CUBBET} 番です`);
  assert.equal(await door(owner, CUBBET).locator('input[type="submit"]').inputValue(), '家族の連絡箱');
  await shoot(owner, '09-plaza');
});

step('9. the administrator reads the system log in its window and deletes an old month\'s log', async () => {
  await press(admin, 'ＳｙｓＬｏｇ', './SystemLog');
  await sees(admin, '【システムログファイルリスト】', oldLog, currentLog());
  await shoot(admin, '10-system-log-list');

  const [log] = await Promise.all([admin.waitForEvent('popup'), admin.locator('a', { hasText: currentLog() }).click()]);
  await log.waitForLoadState();
  assert.equal(await log.evaluate(() => window.name), 'CubbetLog');
  await sees(log, '### システム管理者パスワードを登録しました', '*** Logon ; Session[');
  await shoot(log, '11-system-log-window');
  await log.close();

  await admin.locator(`input[type="checkbox"][name="${oldLog}"]`).check();
  await press(admin, 'Ｄｅｌｅｔｅ', './DeleteLog');
  await sees(admin, '1 ヶのシステムログを削除しました', currentLog());
  await seesNot(admin, oldLog);
  await assert.rejects(access(path.join(site.dir, oldLog)));
});

step('10. the owner gives the cubbet up through Cancel, after first dismissing the question', async () => {
  await press(owner, 'Ｃｏｎｔｅｎｔｓ', './Contents');
  const question = `本当にカベット # ${CUBBET} の使用権を放棄しますか？`;
  const dismissed = new Promise((resolve) =>
    owner.once('dialog', async (dialog) => {
      resolve({ type: dialog.type(), message: dialog.message() });
      await dialog.dismiss();
    }),
  );
  await button(owner, 'Ｃａｎｃｅｌ').click();
  assert.deepEqual(await dismissed, { type: 'confirm', message: question });
  // Nothing was posted: the list is still there, and so is the cubbet.
  await sees(owner, `カベット # ${CUBBET} コンテンツリスト`, `1 : ${message.title}`);
  await access(path.join(site.dataDir, `_${CUBBET}_`));

  const accepted = new Promise((resolve) =>
    owner.once('dialog', async (dialog) => {
      resolve(dialog.message());
      await dialog.accept();
    }),
  );
  await Promise.all([owner.waitForNavigation(), button(owner, 'Ｃａｎｃｅｌ').click()]);
  assert.equal(await accepted, question);
  await sees(owner, `カベット # ${CUBBET} の使用をやめました`, 'さくら町カベットプラザ');
  assert.equal(await door(owner, CUBBET).locator('input[type="submit"]').inputValue(), 'OPEN');
  assert.equal(await door(owner, 5).locator('input[type="submit"]').inputValue(), '写真の箱');
  await assert.rejects(access(path.join(site.dataDir, `_${CUBBET}_`)));
});

step('11. the visitor and the administrator log off, and the administrator halts the server', async () => {
  await press(owner, 'Ｌｏｇｏｆｆ', './Logoff');
  await sees(owner, 'ＣＧＩ＿Ｃｕｂｂｅｔをログオフしました', 'さくら町カベットプラザ');
  await seesNot(owner, 'ＣＧＩシステムを停止できます');
  await shoot(owner, '12-logoff');

  await press(admin, 'Ｌｏｇｏｆｆ', './Logoff');
  await sees(admin, 'ＣＧＩ＿Ｃｕｂｂｅｔをログオフしました', 'ＣＧＩシステムを停止できます');
  await shoot(admin, '13-administrator-logoff');
  await press(admin, 'Ｈ ａ ｌ ｔ', './Halt');
  await sees(admin, 'CGI 停止', 'CGI_Cubbet.dll のバージョンアップ (上書き更新) が可能です');
  await shoot(admin, '14-halt');
  assert.deepEqual(await site.ended, { code: 0, signal: null });
});

test('no page had a script or console error, and none reached beyond the loopback', () => {
  const unexpected = errors.filter(({ text }) => !ALLOWED_ERRORS.some(({ pattern }) => pattern.test(text)));
  assert.deepEqual(unexpected, []);
  assert.deepEqual(offsite, []);
});
