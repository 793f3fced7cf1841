// The names the page gives the pictures it adds to the viewer's directory:
// names a user can read in the listing and type at the prompt. The viewer's
// font has the ISO-8859-1 characters, but the page's file system keeps names
// in UTF-8, which the viewer would list as two characters each; so letters
// with accents lose them (é becomes e), and a name with nothing the viewer
// can show (Cyrillic, Greek, CJK) becomes a numbered "picture N". Commas and
// quotes, which the prompt reads as the end of a name, become spaces.
'use strict';

const NAME_MAX_STEM = 40;
// Letters that no accent-stripping gives in ASCII.
const LETTER_SPELLINGS = {ß: 'ss', æ: 'ae', Æ: 'AE', ø: 'o', Ø: 'O', œ: 'oe', Œ: 'OE', đ: 'd', Đ: 'D',
                          ł: 'l', Ł: 'L', þ: 'th', Þ: 'Th', ð: 'd', Ð: 'D', ı: 'i'};

// The readable part of `fileName` without its extension, or '' when none of
// it can be shown.
function readableStem(fileName) {
  const stem = fileName.replace(/\.[^.]*$/, '') || fileName;
  const ascii = stem.normalize('NFD').replace(/\p{M}/gu, '')
    .replace(/[^\x00-\x7f]/g, (c) => LETTER_SPELLINGS[c] || ' ')
    .replace(/[^A-Za-z0-9 ._()+&'!=@#$%~^[\]{}-]/g, ' ')
    .replace(/ +/g, ' ').replace(/^[ .]+/, '').trim();
  if (!/[A-Za-z0-9]/.test(ascii)) return '';
  return ascii.slice(0, NAME_MAX_STEM).trim();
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
