// The send-file form of the modern look (cubbetd --modern-pages) in Chromium: the file goes through
// tus-js-client to ./Upload in pieces, shows its progress and then the answer page of ./Uploaded.
// An upload whose connection is cut in the middle resumes and stores the exact bytes once; a
// throttled upload shows its progress on a desktop and on a phone; a file over the limit is refused
// before a byte of it leaves; without script, and for an empty file, the form posts as written.
// Usage: node upload_in_chromium.mjs CUBBETD
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { claimCubbet, launchBrowser, startSite, submit } from './harness.mjs';

const cubbetd = process.argv[2];
const MiB = 1048576;
// The vendored tus-js-client 4.3.1 (dist/tus.min.js of the npm package): a renewal changes this.
const TUS_CLIENT_SHA256 = '8cbb1b63fccc3bba0ae73ad1deb160ce046c3750851d0c3e94921ae3ef070eb8';
// A cubbet takes 20 MB, more than the largest file here.
const ROOMY_SITE_INI = '[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=3\r\nMaxSize=20\r\n';
// A cubbet without a limit of its own, on a server started with --max-body SMALL_LIMIT.
const UNLIMITED_SITE_INI = '[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=5\r\nMaxSize=0\r\n';
const SMALL_LIMIT = 2500000;

let roomy;
let small;
let browser;
let saved;

before(async () => {
  assert.ok(cubbetd, 'usage: upload_in_chromium.mjs CUBBETD');
  roomy = await startSite(cubbetd, ROOMY_SITE_INI, ['--modern-pages']);
  small = await startSite(cubbetd, UNLIMITED_SITE_INI, ['--modern-pages', '--max-body', String(SMALL_LIMIT)]);
  browser = await launchBrowser();
  saved = await mkdtemp(path.join(tmpdir(), 'cubbet-uploads-'));
});

after(async () => {
  await browser?.close();
  await roomy?.stop();
  await small?.stop();
  if (saved) await rm(saved, { recursive: true, force: true });
});

// A loopback relay in front of the server: each connection of the browser goes through its own to
// the server, and handle(chunk, connection) sees each piece that the browser sends and forwards it by
// answering true. connection holds the two sockets, cut() that closes both, and room for the handler.
async function startRelay(targetUrl, handle) {
  const target = new URL(targetUrl);
  const sockets = new Set();
  const server = net.createServer((client) => {
    const upstream = net.connect(Number(target.port), target.hostname);
    for (const socket of [client, upstream]) {
      sockets.add(socket);
      socket.on('close', () => sockets.delete(socket));
    }
    const connection = {
      client,
      cut() {
        client.destroy();
        upstream.destroy();
      },
    };
    client.on('data', (chunk) => {
      if (handle(chunk, connection)) upstream.write(chunk);
    });
    upstream.on('data', (chunk) => client.write(chunk));
    client.on('end', () => upstream.end());
    upstream.on('end', () => client.end());
    client.on('error', () => upstream.destroy());
    upstream.on('error', () => client.destroy());
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = new URL(targetUrl);
  url.port = String(server.address().port);
  return {
    moduleUrl: `${url.href}cgi_cubbet.dll/`,
    // The browser keeps its connections open: they end with the relay.
    close() {
      const closed = new Promise((resolve) => server.close(resolve));
      sockets.forEach((socket) => socket.destroy());
      return closed;
    },
  };
}

// A relay that closes each connection carrying the piece of an upload that starts at cutOffset (its
// PATCH) once cutAfter bytes of it have passed, as a dropped network would, until the page asks the
// server for the upload's offset (a HEAD). Chromium sends a request again by itself when a
// connection it reused closes before the answer, a few times, and the cuts go on until the page has
// seen one.
async function startCuttingRelay(targetUrl, cutOffset, cutAfter) {
  const pieceToCut = new RegExp(`^PATCH [^\\r]*\\r\\n(?:[^\\r]+\\r\\n)*?upload-offset: *${cutOffset}\\r\\n`, 'im');
  const relay = { cuts: 0, asked: false };
  const handle = (chunk, connection) => {
    const text = chunk.toString('latin1');
    if (/^HEAD /m.test(text)) relay.asked = true;
    if (relay.asked) return true;
    // The bytes of this connection from its PATCH of that piece on.
    if (connection.patchBytes !== undefined) connection.patchBytes += chunk.length;
    else if (pieceToCut.test(text)) connection.patchBytes = chunk.length - chunk.indexOf('PATCH ');
    if (!(connection.patchBytes >= cutAfter)) return true;
    relay.cuts += 1;
    connection.cut();
    return false;
  };
  return Object.assign(relay, await startRelay(targetUrl, handle));
}

// A relay that answers every OPTIONS itself, as a proxy set up for other sites' scripts does, and
// passes the rest through.
function startOptionsAnsweringRelay(targetUrl) {
  return startRelay(targetUrl, (chunk, { client }) => {
    if (!chunk.toString('latin1').startsWith('OPTIONS ')) return true;
    client.write('HTTP/1.1 204 No Content\r\nAllow: GET, HEAD, POST, OPTIONS\r\nContent-Length: 0\r\n\r\n');
    return false;
  });
}

// The requests the page sends to the upload endpoint, as "METHOD /path", a PATCH with the offset it
// sends from ("PATCH /path from N"), a HEAD, once answered, with the offset it was told ("HEAD /path
// at N"): a piece waits for the answer before it, so the order is the page's.
function watchUploadRequests(page) {
  const seen = [];
  const ofUploads = (request) => /\/Upload(\/|$)/.test(new URL(request.url()).pathname);
  page.on('request', (request) => {
    if (!ofUploads(request) || request.method() === 'HEAD') return;
    const offset = request.method() === 'PATCH' ? ` from ${request.headers()['upload-offset']}` : '';
    seen.push(`${request.method()} ${new URL(request.url()).pathname}${offset}`);
  });
  page.on('response', (response) => {
    const request = response.request();
    if (!ofUploads(request) || request.method() !== 'HEAD') return;
    seen.push(`HEAD ${new URL(request.url()).pathname} at ${response.headers()['upload-offset']}`);
  });
  return seen;
}

// Fills the send-file form with the file and the sender, once the script has stated the limit
// beside the file field; the limit as stated.
async function fillSendFile(page, file, { title = '', name = '', email = '' } = {}) {
  const form = page.locator('form[action="./PutFile"]');
  await form.locator('input[name="Title"]').fill(title);
  await form.locator('input[name="Name"]').fill(name);
  await form.locator('input[name="EMail"]').fill(email);
  await form.locator('input[name="FName"]').setInputFiles({ mimeType: 'application/octet-stream', ...file });
  const limit = form.locator('.modern-limit');
  await limit.filter({ hasText: 'MBytes' }).waitFor();
  return { form, limit: await limit.textContent() };
}

// The bytes of the file that the link of that name in the contents list downloads, under that name.
async function downloadedBytes(page, name) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.locator('a', { hasText: name }).click()]);
  assert.equal(await file.failure(), null);
  assert.equal(file.suggestedFilename(), name);
  const target = path.join(saved, `${Date.now()}-${file.suggestedFilename()}`);
  await file.saveAs(target);
  return readFile(target);
}

const contentFiles = async (site, n) => (await readdir(path.join(site.dataDir, `_${n}_`))).sort();

test('the vendored client is served as it came, with a version that a browser keeps', async () => {
  const url = `${roomy.siteUrl}tus.min.js`;
  const answer = await fetch(url);
  assert.equal(answer.status, 200);
  assert.equal(answer.headers.get('content-type'), 'text/javascript');
  const body = Buffer.from(await answer.arrayBuffer());
  assert.equal(createHash('sha256').update(body).digest('hex'), TUS_CLIENT_SHA256);
  const etag = answer.headers.get('etag');
  assert.ok(etag, 'tus.min.js has no ETag');
  assert.equal((await fetch(url, { headers: { 'If-None-Match': etag } })).status, 304);
});

test('an upload cut in the middle resumes from the offset the server has and stores the exact bytes once', async () => {
  // The cut falls inside the second piece, so the first must not be sent again.
  const relay = await startCuttingRelay(roomy.siteUrl, 4 * MiB, 2 * MiB);
  try {
    const page = await browser.newPage({ acceptDownloads: true });
    const requests = watchUploadRequests(page);
    await claimCubbet(page, { moduleUrl: relay.moduleUrl }, 1, '大きな箱');
    // Two pieces of 4 MiB and a shorter third.
    const data = randomBytes(9 * MiB + 12345);
    // Its Shift_JIS form holds backslash trail bytes (予 and 表) and a blank.
    const name = '予定表 第1回.bin';
    const { form, limit } = await fillSendFile(page, { name, buffer: data }, { title: '記録', name: '花子', email: 'hanako@example.jp' });
    assert.equal(limit, ' 20 MBytes 以内');
    await submit(page, form);

    assert.ok(relay.cuts > 0, 'the relay never cut the upload');
    assert.equal(new URL(page.url()).pathname, '/cubbet/cgi_cubbet.dll/Uploaded');
    assert.equal(await page.title(), 'Send File');
    assert.match(await page.locator('body').innerText(), /ファイルが送信されました/);

    // One upload, created once; after the cut the page asked for its offset and went on from there,
    // without the first piece again.
    const uploadPath = requests.find((r) => r.startsWith('PATCH '))?.split(' ')[1];
    assert.match(uploadPath, /^\/cubbet\/cgi_cubbet\.dll\/Upload\/[0-9a-f]{32}$/);
    const sent = requests.filter((r) => !r.startsWith('OPTIONS '));
    const resumedAt = sent.find((r) => r.startsWith('HEAD '))?.split(' at ')[1];
    assert.ok(Number(resumedAt) >= 4 * MiB, sent.join('\n'));
    const next = Number(resumedAt) + 4 * MiB;
    const rest = next < data.length ? [`PATCH ${uploadPath} from ${next}`] : [];
    assert.deepEqual(sent, [
      'POST /cubbet/cgi_cubbet.dll/Upload',
      `PATCH ${uploadPath} from 0`,
      `PATCH ${uploadPath} from ${4 * MiB}`,
      `HEAD ${uploadPath} at ${resumedAt}`,
      `PATCH ${uploadPath} from ${resumedAt}`,
      ...rest,
    ]);

    assert.equal(await page.locator('a', { hasText: name }).count(), 1);
    // The title and the sender came as the upload's metadata; the list shows a blank as a fixed one.
    const row = page.locator('tr', { has: page.locator('a', { hasText: name }) }).last();
    const cells = (await row.locator('td').allInnerTexts()).map((cell) => cell.replaceAll('\u00a0', ' ').trim());
    assert.deepEqual(cells.slice(0, 3), ['1 : 記録', name, '花子']);
    assert.ok((await downloadedBytes(page, name)).equals(data), 'the downloaded file differs from the one chosen');
    await page.close();
  } finally {
    await relay.close();
  }
});

const VIEWPORTS = [
  { name: 'desktop', width: 1280, height: 800, cubbet: 2 },
  { name: 'phone', width: 390, height: 844, cubbet: 3 },
];

for (const viewport of VIEWPORTS) {
  test(`a throttled upload of 8 MiB shows its progress on the ${viewport.name} (${viewport.width} x ${viewport.height})`, async () => {
    const page = await browser.newPage({ viewport });
    const states = [];
    await page.exposeFunction('noteUploadState', (state) => states.push(state));
    await claimCubbet(page, roomy, viewport.cubbet, `箱 ${viewport.name}`);
    const size = 8 * MiB;
    const { form } = await fillSendFile(page, { name: 'throttled.bin', buffer: randomBytes(size) });
    assert.equal(await page.locator('.modern-upload progress').isHidden(), true);

    // Every change of the bar is noted with the line beside it, the button and the layout.
    await page.evaluate(() => {
      const bar = document.querySelector('.modern-upload progress');
      const note = () =>
        window.noteUploadState({
          value: bar.value,
          max: bar.max,
          line: document.querySelector('.modern-upload p').textContent,
          barShown: bar.checkVisibility(),
          buttonDisabled: document.querySelector('form[action="./PutFile"] input[type="submit"]').disabled,
          barRight: bar.getBoundingClientRect().right,
          barWidth: bar.getBoundingClientRect().width,
          roomWidth: bar.parentElement.clientWidth,
          pageWidth: document.documentElement.scrollWidth,
          screenWidth: document.documentElement.clientWidth,
        });
      new MutationObserver(note).observe(bar, { attributes: true });
    });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: 3 * MiB });
    await submit(page, form);
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });

    assert.match(await page.locator('body').innerText(), /ファイルが送信されました/);
    assert.equal(await page.locator('a', { hasText: 'throttled.bin' }).count(), 1);

    const sending = states.filter((s) => s.value > 0 && s.value < size);
    const distinct = new Set(sending.map((s) => s.value));
    assert.ok(distinct.size >= 3, `the bar showed ${[...distinct].join(', ')}`);
    for (const state of sending) {
      assert.equal(state.max, size);
      const percent = Math.floor((state.value * 100) / size);
      assert.ok(state.line.startsWith(`送信中 ${state.value.toLocaleString('en-US')} / 8,388,608 バイト（${percent}%）`), state.line);
      assert.equal(state.barShown, true);
      assert.equal(state.buttonDisabled, true);
      assert.ok(state.barRight <= state.screenWidth, `the bar ends at ${state.barRight} on a screen of ${state.screenWidth}`);
      if (viewport.name === 'phone') {
        assert.ok(state.pageWidth <= state.screenWidth, `the page scrolls sideways: ${state.pageWidth}`);
        assert.ok(Math.abs(state.barWidth - state.roomWidth) < 1, `the bar takes ${state.barWidth} of ${state.roomWidth}`);
      }
    }
    assert.ok(sending.some((s) => /　残り約 \d+ 秒$/.test(s.line)), 'no time left was shown');
    await page.close();
  });
}

test('a file over the limit is refused before it is sent; a file of the limit is sent and stored', async () => {
  const page = await browser.newPage({ acceptDownloads: true });
  const requests = watchUploadRequests(page);
  await claimCubbet(page, small, 1, '小さな箱');
  const listed = page.url();
  const stored = await contentFiles(small, 1);

  const over = randomBytes(SMALL_LIMIT + 1);
  const { form, limit } = await fillSendFile(page, { name: 'over.bin', buffer: over });
  // 2,500,000 bytes are 2.38 megabytes, which the page rounds down.
  assert.equal(limit, ' 2.3 MBytes 以内');
  await form.locator('input[type="submit"]').click();
  const line = page.locator('.modern-upload p');
  await line.filter({ hasText: '大きすぎ' }).waitFor();
  assert.equal(await line.textContent(), 'ファイルが大きすぎます：送信できるファイルは 2.3 MBytes 以内です');
  assert.equal(page.url(), listed);
  assert.deepEqual(requests.filter((r) => !r.startsWith('OPTIONS ')), []);
  assert.equal(await form.locator('input[type="submit"]').isDisabled(), false);
  assert.deepEqual(await contentFiles(small, 1), stored);

  const exact = randomBytes(SMALL_LIMIT);
  await fillSendFile(page, { name: 'exact.bin', buffer: exact });
  assert.equal(await line.textContent(), '', 'a new choice keeps the old refusal');
  await submit(page, form);
  assert.match(await page.locator('body').innerText(), /ファイルが送信されました/);
  assert.ok((await downloadedBytes(page, 'exact.bin')).equals(exact), 'the downloaded file differs from the one chosen');
  await page.close();
});

test('an upload the server refuses shows its line, stores nothing and leaves the form to send again', async () => {
  const page = await browser.newPage();
  const requests = watchUploadRequests(page);
  await claimCubbet(page, small, 5, '閉じる箱');
  const stored = await contentFiles(small, 5);
  const { form } = await fillSendFile(page, { name: 'late.bin', buffer: randomBytes(1000) });
  // The session ends elsewhere (its Logoff in another window) after the form was shown.
  const logoff = new URL('Logoff', small.moduleUrl);
  logoff.searchParams.set('Session', await form.locator('input[name="Session"]').getAttribute('value'));
  assert.match(new TextDecoder('shift_jis').decode(await (await fetch(logoff)).arrayBuffer()), /ログオフ|切断/);

  await form.locator('input[type="submit"]').click();
  const line = page.locator('.modern-upload p');
  await line.filter({ hasText: '送信できません' }).waitFor();
  assert.equal(await line.textContent(), 'このカベットには送信できません');
  assert.deepEqual(requests.filter((r) => !r.startsWith('OPTIONS ')), ['POST /cubbet/cgi_cubbet.dll/Upload']);
  assert.equal(await form.locator('input[type="submit"]').isDisabled(), false);
  assert.equal(await page.locator('.modern-upload progress').isHidden(), true);
  assert.deepEqual(await contentFiles(small, 5), stored);
  await page.close();
});

// The form's own post: without script, for an empty file, whose answer is the server's own, and when
// the answer to OPTIONS is not the server's; limit is what the page states beside the file field
// (null: nothing there).
const PLAIN_POSTS = [
  {
    name: 'without script',
    javaScriptEnabled: false,
    file: { name: 'plain.bin', buffer: Buffer.from('\x00plain\r\n') },
    limit: null,
    note: /ファイルが送信されました/,
  },
  {
    name: 'for an empty file',
    javaScriptEnabled: true,
    file: { name: 'empty.bin', buffer: Buffer.alloc(0) },
    limit: ' 2.3 MBytes 以内',
    note: /なにも送信されず/,
  },
  {
    name: 'behind a proxy that answers OPTIONS itself',
    javaScriptEnabled: true,
    relay: startOptionsAnsweringRelay,
    file: { name: 'proxied.bin', buffer: Buffer.from('proxied\r\n') },
    limit: '',
    note: /ファイルが送信されました/,
  },
];

for (const [index, plain] of PLAIN_POSTS.entries()) {
  test(`the send-file form posts as written ${plain.name}`, async () => {
    const relay = plain.relay ? await plain.relay(small.siteUrl) : null;
    const context = await browser.newContext({ javaScriptEnabled: plain.javaScriptEnabled });
    try {
      const page = await context.newPage();
      const requests = watchUploadRequests(page);
      const asked = page.waitForResponse((response) => response.request().method() === 'OPTIONS').catch(() => null);
      await claimCubbet(page, relay ?? small, 2 + index, `箱 ${index}`);
      const form = page.locator('form[action="./PutFile"]');
      await form.locator('input[name="FName"]').setInputFiles({ mimeType: 'application/octet-stream', ...plain.file });
      if (plain.javaScriptEnabled) {
        // The script has its client and the answer to OPTIONS, and a turn to act on them.
        await asked;
        await page.waitForLoadState('load');
        await page.evaluate(() => new Promise((done) => setTimeout(done, 0)));
      }
      const limit = form.locator('.modern-limit');
      assert.equal((await limit.count()) > 0 ? await limit.textContent() : null, plain.limit);
      await submit(page, form);
      assert.equal(new URL(page.url()).pathname, '/cubbet/cgi_cubbet.dll/PutFile');
      assert.match(await page.locator('body').innerText(), plain.note);
      assert.deepEqual(requests.filter((r) => !r.startsWith('OPTIONS ')), []);
    } finally {
      await context.close();
      await relay?.close();
    }
  });
}
