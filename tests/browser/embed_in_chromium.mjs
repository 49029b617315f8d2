// The display window of the modern look in Chromium (cubbetd --modern-pages): a PNG sent through the
// send-file form is shown as an image at its own size, an SVG as an image whose script never runs in
// the site's origin, neither in the window nor opened by itself from its object data, and an Ogg
// sound in an audio player that reads its length.
// Usage: node embed_in_chromium.mjs CUBBETD
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { deflateSync } from 'node:zlib';
import { click, keepOnLoopback, launchBrowser, startSite, submit } from './harness.mjs';

const cubbetd = process.argv[2];

let site;
let browser;
let context;
let owner;
let display;
// The addresses that an SVG's script asks for when it runs, as the script saw its own origin.
const probes = [];

// A PNG of width x height pixels, each of one colour: signature, IHDR, IDAT and IEND, each chunk
// with its CRC, as the format lays them down.
function png(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const typed = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(typed));
    return Buffer.concat([length, typed, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8 bits, truecolour, deflate, no filter, no interlace
  // Each row: filter type 0, then RGB of every pixel.
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => [0x2a, 0x7f, 0xd4]).flat())]);
  const pixels = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(pixels)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// One second of silent Ogg Opus, mono: the identification and comment headers, each on a page of
// its own, then 50 packets of 20 ms, each a TOC byte alone (CELT, fullband), which an Opus decoder
// takes for silence. Every page carries its CRC (polynomial 0x04c11db7, not reflected).
function oggOpus() {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n << 24;
    for (let k = 0; k < 8; k++) c = c & 0x80000000 ? (c << 1) ^ 0x04c11db7 : c << 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0;
    for (const byte of bytes) c = (crcTable[((c >>> 24) ^ byte) & 0xff] ^ (c << 8)) >>> 0;
    return c;
  };
  const page = (flags, granule, sequence, packets) => {
    const lacing = packets.flatMap((packet) => [...Array(Math.floor(packet.length / 255)).fill(255), packet.length % 255]);
    const header = Buffer.alloc(27);
    header.write('OggS', 0, 'latin1');
    header.writeUInt8(flags, 5);
    header.writeBigUInt64LE(BigInt(granule), 6);
    header.writeUInt32LE(0x43756262, 14);
    header.writeUInt32LE(sequence, 18);
    header.writeUInt8(lacing.length, 26);
    const whole = Buffer.concat([header, Buffer.from(lacing), ...packets]);
    whole.writeUInt32LE(crc(whole), 22);
    return whole;
  };
  const head = Buffer.alloc(19);
  head.write('OpusHead', 0, 'latin1');
  head.writeUInt8(1, 8); // version
  head.writeUInt8(1, 9); // channels
  head.writeUInt16LE(0, 10); // pre-skip
  head.writeUInt32LE(48000, 12); // input sample rate
  const vendor = Buffer.from('cubbet test');
  const tags = Buffer.alloc(16 + vendor.length);
  tags.write('OpusTags', 0, 'latin1');
  tags.writeUInt32LE(vendor.length, 8);
  vendor.copy(tags, 12);
  const silence = Array.from({ length: 50 }, () => Buffer.from([0xf8]));
  return Buffer.concat([page(0x02, 0, 0, [head]), page(0, 0, 1, [tags]), page(0x04, 48000, 2, silence)]);
}

// Its script asks for the probe address with the origin it runs in; a sandboxed document runs none.
const svg = Buffer.from(
  '<svg xmlns="http://www.w3.org/2000/svg" width="12" height="9">' +
    '<rect width="12" height="9" fill="teal"/>' +
    '<script>fetch("/cubbet/svg-script-ran?origin=" + encodeURIComponent(self.origin))</script>' +
    '</svg>',
);

before(async () => {
  assert.ok(cubbetd, 'usage: embed_in_chromium.mjs CUBBETD');
  site = await startSite(cubbetd, undefined, ['--modern-pages']);
  browser = await launchBrowser();
  context = await browser.newContext();
  await keepOnLoopback(context, []);
  context.on('request', (request) => {
    if (request.url().includes('/svg-script-ran')) probes.push(new URL(request.url()).searchParams.get('origin'));
  });
  owner = await context.newPage();
});

after(async () => {
  await browser?.close();
  await site?.stop();
});

// The title's link in the contents list opens the content in the display window, once it loaded
// whatever it embeds.
async function openInDisplay(title) {
  const link = owner.locator('a', { hasText: title });
  if (display) {
    await Promise.all([display.waitForNavigation({ waitUntil: 'load' }), link.click()]);
  } else {
    [display] = await Promise.all([owner.waitForEvent('popup'), link.click()]);
    await display.waitForLoadState('load');
  }
  return display;
}

async function sendFile(title, name, mimeType, buffer) {
  const form = owner.locator('form[action="./PutFile"]');
  await form.locator('input[name="Title"]').fill(title);
  await form.locator('input[name="FName"]').setInputFiles({ name, mimeType, buffer });
  await submit(owner, form);
  await owner.getByText('ファイルが送信されました').waitFor();
}

test('a cubbet set to embed its files takes a PNG and an SVG', async () => {
  await owner.goto(`${site.moduleUrl}Plaza`);
  const door = owner.locator('form:has(input[name="CubbetNo"][value="1"])');
  await door.locator('input[name="CubbetPW"]').fill('secret');
  await submit(owner, door);
  const settings = owner.locator('form[action="./CubbetCfg"]');
  await settings.locator('input[name="CubbetName"]').fill('絵の箱');
  await settings.locator('input[name="EMail"]').fill('mailto:owner@example.jp');
  await settings.locator('input[name="ObjectF"][value="1"]').check();
  await submit(owner, settings);
  await click(owner, owner.locator('input[type="submit"][value="Ｃｏｎｔｅｎｔｓ"]'));

  await sendFile('青い絵', 'blue.png', 'image/png', png(7, 5));
  await sendFile('図形', 'shape.svg', 'image/svg+xml', svg);
  await sendFile('無音', 'silence.ogg', 'audio/ogg', oggOpus());
});

test('the display window shows the PNG as an image of its own size', async () => {
  const window = await openInDisplay('1 : 青い絵');
  const image = window.locator('img[alt="blue.png"]');
  assert.equal(await image.count(), 1);
  const shown = await image.evaluate((img) => ({ complete: img.complete, width: img.naturalWidth, height: img.naturalHeight }));
  assert.deepEqual(shown, { complete: true, width: 7, height: 5 });
});

test("the SVG is shown as an image whose script never runs in the site's origin", async () => {
  const window = await openInDisplay('2 : 図形');
  const image = window.locator('img[alt="shape.svg"]');
  const shown = await image.evaluate((img) => ({ complete: img.complete, width: img.naturalWidth, height: img.naturalHeight }));
  assert.deepEqual(shown, { complete: true, width: 12, height: 9 });
  // The page holds no part of the SVG itself: only the image's address.
  assert.equal(await window.locator('svg').count(), 0);
  const source = await image.getAttribute('src');
  assert.match(source, /^\.\/ObjectData\?Session=\d+&CubbetNo=1&Content=2&FileName=shape\.svg$/);

  // Opened by itself, as a visitor may open an image, it is a document in a sandbox of no origin.
  const alone = await context.newPage();
  const answer = await alone.goto(new URL(source, window.url()).href, { waitUntil: 'load' });
  assert.equal(answer.headers()['content-type'], 'image/svg+xml');
  assert.match(answer.headers()['content-security-policy'], /(^|[ ;])sandbox(;|$)/);
  assert.equal(answer.headers()['x-content-type-options'], 'nosniff');
  assert.equal(await alone.locator('svg rect').count(), 1, 'the SVG did not open as a document');

  // The same bytes served from the site's folder without the sandbox run their script there:
  // the probe does see a script that runs.
  const unguarded = `${site.siteUrl}unguarded.svg`;
  await alone.route(unguarded, (route) => route.fulfill({ contentType: 'image/svg+xml', body: svg }));
  await Promise.all([alone.waitForRequest((request) => request.url().includes('/svg-script-ran')), alone.goto(unguarded)]);
  assert.deepEqual(probes, [new URL(site.siteUrl).origin], 'only the unguarded copy ran its script');
  await alone.close();
});

test('the display window loads the Ogg file into an audio player with its controls', async () => {
  const window = await openInDisplay('3 : 無音');
  const player = window.locator('audio');
  assert.equal(await player.getAttribute('controls'), '');
  const loaded = await player.evaluate(
    (audio) =>
      new Promise((done) => {
        const report = () => done({ ready: audio.readyState >= HTMLMediaElement.HAVE_METADATA, duration: audio.duration, error: audio.error?.message ?? null });
        if (audio.readyState >= HTMLMediaElement.HAVE_METADATA || audio.error) report();
        audio.addEventListener('loadedmetadata', report);
        audio.addEventListener('error', report);
        setTimeout(() => done({ ready: false, duration: NaN, error: 'no metadata within 10 s' }), 10000);
      }),
  );
  assert.equal(loaded.error, null);
  assert.equal(loaded.ready, true);
  assert.ok(Math.abs(loaded.duration - 1) < 0.05, `the sound lasts ${loaded.duration} s, not 1 s`);
});
