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

askBeforeSending();
labelCheckBoxes();
