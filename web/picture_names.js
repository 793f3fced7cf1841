// The names the page gives the pictures it adds to the viewer's directory:
// names a user can read in the listing and type at the prompt. The viewer's
// font has the ISO-8859-1 characters, and the page hands names to the viewer
// one byte a character (web/latin1_strings.js): letters of ISO-8859-1 stay
// (é, ß, ø), other letters lose their accents (ő becomes o, Ł becomes L), and
// a name with nothing the viewer can show (Cyrillic, Greek, CJK) becomes a
// numbered "picture N". Commas and quotes, which the prompt reads as the end
// of a name, become spaces.
'use strict';

const NAME_MAX_STEM = 40;
// The letters of ISO-8859-1 (À to ÿ but × and ÷).
const LATIN1_LETTER = /^[\u00c0-\u00d6\u00d8-\u00f6\u00f8-\u00ff]$/;
// Letters beyond it that no accent-stripping makes ASCII.
const LETTER_SPELLINGS = {œ: 'oe', Œ: 'Oe', đ: 'd', Đ: 'D', ł: 'l', Ł: 'L', ı: 'i', ŋ: 'ng', Ŋ: 'Ng'};

// The readable part of `fileName` without its extension, or '' when none of
// it can be shown.
function readableStem(fileName) {
  const stem = fileName.replace(/\.[^.]*$/, '') || fileName;
  const shown = Array.from(stem.normalize('NFC'), (c) => {
    if (LATIN1_LETTER.test(c)) return c;
    const bare = c.normalize('NFD').replace(/\p{M}/gu, '');
    return /^[\x20-\x7e]*$/.test(bare) ? bare : LETTER_SPELLINGS[c] || ' ';
  }).join('')
    .replace(/[^A-Za-z0-9\u00c0-\u00d6\u00d8-\u00f6\u00f8-\u00ff ._()+&'!=@#$%~^[\]{}-]/g, ' ')
    .replace(/ +/g, ' ').replace(/^[ .]+/, '').trim();
  if (!/[A-Za-z0-9\u00c0-\u00d6\u00d8-\u00f6\u00f8-\u00ff]/.test(shown)) return '';
  return shown.slice(0, NAME_MAX_STEM).trim();
}

// A name for `fileName` in a directory where `taken(name)` says whether a
// name is in use (the viewer opens names ignoring case, so `taken` should
// too): the readable stem with ".bmp", numbered "-2", "-3", ... when taken;
// "picture 1.bmp", "picture 2.bmp", ... when nothing of it is readable.
function pictureName(fileName, taken) {
  const stem = readableStem(fileName);
  if (stem === '') {
    let i = 1;
    while (taken(`picture ${i}.bmp`)) ++i;
    return `picture ${i}.bmp`;
  }
  let name = `${stem}.bmp`;
  for (let i = 2; taken(name); ++i) name = `${stem}-${i}.bmp`;
  return name;
}
