// The modern look (cubbetd --modern-pages): each step acts only on a page that has its target. The
// file is ASCII, its Japanese written as escapes: a script takes the Shift_JIS of its page.
'use strict';

// A question before a step that cannot be undone; a dismissed question sends nothing.
const QUESTIONS = [
  { form: 'form[action="./DeleteCont"]', question: '\u30c1\u30a7\u30c3\u30af\u3057\u305f\u30b3\u30f3\u30c6\u30f3\u30c4\u3092\u524a\u9664\u3057\u307e\u3059\u304b\uff1f' },
  { form: 'form[action="./Halt"]', question: 'CGI \u30b7\u30b9\u30c6\u30e0\u3092\u505c\u6b62\u3057\u307e\u3059\u304b\uff1f' },
];

function askBeforeSending() {
  for (const { form, question } of QUESTIONS) {
    for (const target of document.querySelectorAll(form)) {
      target.addEventListener('submit', (event) => {
        if (!window.confirm(question)) event.preventDefault();
      });
    }
  }
}

// The word "sakujo" (delete) after a check box becomes the box's label, so that clicking the word
// ticks the box.
function labelCheckBoxes() {
  for (const box of document.querySelectorAll('input[type="checkbox"]')) {
    const word = box.nextSibling;
    if (!word || word.nodeType !== Node.TEXT_NODE || !word.data.trim().startsWith('\u524a\u9664')) continue;
    const label = document.createElement('label');
    label.className = 'modern-check';
    box.replaceWith(label);
    label.append(box, word);
  }
}

// The send-file form goes through the resumable upload of ./Upload: the file in chunks, each of
// which a broken connection only has to repeat from the offset the server has, with a progress bar,
// and then the answer page of ./Uploaded, the one the form's own post would have shown. Until the
// client and the server's limit are known, without them, for an empty file (whose answer is the
// form's own) and in a browser the client does not support, the form posts as written.
const SCRIPT_URL = document.currentScript.src;
const UPLOAD_CLIENT = 'tus.min.js';
const BYTES_PER_MEGABYTE = 1048576;
const LARGEST_CHUNK = 4 * BYTES_PER_MEGABYTE;
// A broken connection is tried again at once, then after waits that let a network come back.
const RETRY_DELAYS = [0, 1000, 3000, 5000, 10000, 20000];

// Bytes as megabytes of 1,048,576 bytes rounded down to a tenth, as the server's pages state them.
function megabytesText(bytes) {
  const whole = Math.floor(bytes / BYTES_PER_MEGABYTE);
  const tenth = Math.floor(((bytes % BYTES_PER_MEGABYTE) * 10) / BYTES_PER_MEGABYTE);
  return tenth === 0 ? `${whole}` : `${whole}.${tenth}`;
}

function tooLargeLine(limit) {
  return `\u30d5\u30a1\u30a4\u30eb\u304c\u5927\u304d\u3059\u304e\u307e\u3059\uff1a\u9001\u4fe1\u3067\u304d\u308b\u30d5\u30a1\u30a4\u30eb\u306f ${megabytesText(limit)} MBytes \u4ee5\u5185\u3067\u3059`;
}

function timeLeftText(seconds) {
  const whole = Math.ceil(seconds);
  return whole < 60 ? `${whole} \u79d2` : `${Math.floor(whole / 60)} \u5206 ${whole % 60} \u79d2`;
}

function progressLine(sent, total, startedAt) {
  const percent = Math.floor((sent * 100) / total);
  let line = `\u9001\u4fe1\u4e2d ${sent.toLocaleString('en-US')} / ${total.toLocaleString('en-US')} \u30d0\u30a4\u30c8\uff08${percent}%\uff09`;
  const elapsed = (performance.now() - startedAt) / 1000;
  if (sent > 0 && sent < total && elapsed > 0) line += `\u3000\u6b8b\u308a\u7d04 ${timeLeftText(((total - sent) * elapsed) / sent)}`;
  return line;
}

// The client of the resumable upload, beside this script, loaded only on a page that has the
// send-file form; a script added by a script never holds up the page.
function loadUploadClient() {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = new URL(UPLOAD_CLIENT, SCRIPT_URL).href;
    script.onload = () => (window.tus?.isSupported ? resolve(window.tus) : reject(new Error('not supported')));
    script.onerror = reject;
    document.head.append(script);
  });
}

// The largest upload the server takes for this form's cubbet, from its answer to OPTIONS; a server
// (or a proxy) that does not answer in the protocol leaves the form as written.
async function askUploadLimit(endpoint, form) {
  const query = new URLSearchParams({ Session: form.elements.Session.value, CubbetNo: form.elements.CubbetNo.value });
  const answer = await fetch(`${endpoint}?${query}`, { method: 'OPTIONS', cache: 'no-store' });
  const limit = answer.headers.get('Tus-Max-Size') ?? '';
  if (!answer.ok || answer.headers.get('Tus-Resumable') !== '1.0.0' || !/^[0-9]{1,15}$/.test(limit)) {
    throw new Error(`no resumable upload here (${answer.status})`);
  }
  return Number(limit);
}

// Shows the browser the answer page of the finished upload, as a real navigation.
function showUploadedPage(form, uploadUrl) {
  const answer = document.createElement('form');
  answer.method = 'POST';
  answer.action = './Uploaded';
  answer.hidden = true;
  const fields = {
    Session: form.elements.Session.value,
    CubbetNo: form.elements.CubbetNo.value,
    Upload: new URL(uploadUrl).pathname.split('/').pop(),
  };
  for (const [name, value] of Object.entries(fields)) {
    const field = document.createElement('input');
    field.type = 'hidden';
    field.name = name;
    field.value = value;
    answer.append(field);
  }
  document.body.append(answer);
  answer.submit();
}

function refusalLine(error, limit) {
  const status = error.originalResponse?.getStatus() ?? 0;
  if (status === 413) return tooLargeLine(limit);
  if (status === 403) return '\u3053\u306e\u30ab\u30d9\u30c3\u30c8\u306b\u306f\u9001\u4fe1\u3067\u304d\u307e\u305b\u3093';
  return `\u9001\u4fe1\u4e2d\u30c8\u30e9\u30d6\u30eb\u767a\u751f${status ? `\uff08${status}\uff09` : '\uff1a\u63a5\u7d9a\u304c\u5207\u308c\u307e\u3057\u305f'}\u3002\u3082\u3046\u4e00\u5ea6\u9001\u4fe1\u3057\u3066\u304f\u3060\u3055\u3044`;
}

function sendFilesResumably() {
  const form = document.querySelector('form[action="./PutFile"]');
  const chooser = form?.querySelector('input[type="file"][name="FName"]');
  if (!chooser || !form.elements.Session || !form.elements.CubbetNo) return;
  const endpoint = new URL('./Upload', document.baseURI).href;
  const buttons = form.querySelectorAll('input[type="submit"], input[type="reset"]');

  const limitNote = document.createElement('span');
  limitNote.className = 'modern-limit';
  chooser.after(limitNote);
  const status = document.createElement('div');
  status.className = 'modern-upload';
  status.setAttribute('role', 'status');
  const bar = document.createElement('progress');
  bar.hidden = true;
  const line = document.createElement('p');
  status.append(bar, line);
  form.after(status);

  let client = null;
  let limit = null;
  let sending = false;
  Promise.all([loadUploadClient(), askUploadLimit(endpoint, form)]).then(
    ([loaded, announced]) => {
      client = loaded;
      limit = announced;
      limitNote.textContent = ` ${megabytesText(limit)} MBytes \u4ee5\u5185`;
    },
    () => {
      // The form posts as written.
    },
  );

  const finish = (text) => {
    sending = false;
    bar.hidden = true;
    line.textContent = text;
    buttons.forEach((button) => (button.disabled = false));
  };

  chooser.addEventListener('change', () => {
    if (!sending) line.textContent = '';
  });
  form.addEventListener('submit', (event) => {
    const file = chooser.files[0];
    if (sending) {
      event.preventDefault();
      return;
    }
    if (!client || !file || file.size === 0) return;
    event.preventDefault();
    if (file.size > limit) {
      finish(tooLargeLine(limit));
      return;
    }
    sending = true;
    buttons.forEach((button) => (button.disabled = true));
    const startedAt = performance.now();
    bar.hidden = false;
    bar.max = file.size;
    bar.value = 0;
    line.textContent = progressLine(0, file.size, startedAt);
    const upload = new client.Upload(file, {
      endpoint,
      chunkSize: Math.min(LARGEST_CHUNK, limit),
      retryDelays: RETRY_DELAYS,
      // An upload belongs to this form's title and sender: a later choice of the same file is a new one.
      storeFingerprintForResuming: false,
      metadata: {
        filename: file.name,
        title: form.elements.Title?.value ?? '',
        name: form.elements.Name?.value ?? '',
        email: form.elements.EMail?.value ?? '',
        session: form.elements.Session.value,
        cubbetno: form.elements.CubbetNo.value,
      },
      onProgress(sent, total) {
        bar.value = sent;
        line.textContent = progressLine(sent, total, startedAt);
      },
      onSuccess() {
        bar.value = file.size;
        line.textContent = '\u9001\u4fe1\u5b8c\u4e86\uff1a\u7d50\u679c\u3092\u8868\u793a\u3057\u307e\u3059';
        showUploadedPage(form, upload.url);
      },
      onError(error) {
        finish(refusalLine(error, limit));
        // What the server kept of it is of no use now.
        if (upload.url) upload.abort(true).catch(() => {});
      },
    });
    upload.start();
  });
}

askBeforeSending();
labelCheckBoxes();
sendFilesResumably();
