// The page's name and text rules (web/picture_names.js, web/screen_text.js),
// run with node: node web/screen_text_test.js
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');
for (const f of ['picture_names.js', 'screen_text.js']) {
  vm.runInThisContext(fs.readFileSync(path.join(__dirname, f), 'utf8'));
}

const cases = [];
function check(what, got, want) {
  cases.push([what, JSON.stringify(got) === JSON.stringify(want), got, want]);
}

// Names given to added pictures: [file name, names already taken, name given].
const NAMES = [
  ['my holiday photo (1).jpg', [], 'my holiday photo (1).bmp'],
  ['Été à Nîmes.png', [], 'Été à Nîmes.bmp'],
  ['Straße, "alt".webp', [], 'Straße alt.bmp'],
  ['Łódź – Œuvre.jpg', [], 'Lódz Oeuvre.bmp'],
  ['Ångström × 2.png', [], 'Ångström 2.bmp'],
  ['отпуск.jpg', [], 'picture 1.bmp'],
  ['море.jpg', ['picture 1.bmp'], 'picture 2.bmp'],
  ['photo24.bmp', ['photo24.bmp'], 'photo24-2.bmp'],
  ['PHOTO24.BMP', ['photo24.bmp', 'photo24-2.bmp'], 'PHOTO24-3.bmp'],
  ['a/b\\c:d*e?.gif', [], 'a b c d e.bmp'],
  ['x'.repeat(60) + '.png', [], 'x'.repeat(40) + '.bmp'],
  ['.hidden', [], 'hidden.bmp'],
];
for (const [file, taken, want] of NAMES) {
  const lower = taken.map((n) => n.toLowerCase());
  check(`name for ${file} beside ${JSON.stringify(taken)}`,
        pictureName(file, (n) => lower.includes(n.toLowerCase())), want);
}

// Listing entries as the viewer writes them, and the name under a column.
check('an 8.3 entry', listingEntry('photo24.bmp'), 'photo24 .bmp      ');
check('a long entry', listingEntry('my holiday photo (1).bmp'), 'my holiday photo (1).bmp'.padEnd(36));
const names = ['gradient8.bmp', 'photo24.bmp', 'my holiday photo (1).bmp', 'small8.bmp'];
const row = listingEntry('gradient8.bmp') + listingEntry('my holiday photo (1).bmp') + listingEntry('small8.bmp');
// [column, name]: the first entry, the long one across two cells, the last, past the end.
for (const [column, want] of [[1, 'gradient8.bmp'], [18, 'gradient8.bmp'], [19, 'my holiday photo (1).bmp'],
                              [54, 'my holiday photo (1).bmp'], [55, 'small8.bmp'], [72, 'small8.bmp'], [73, null]]) {
  check(`column ${column} of a listing row`, nameAtColumn(row, names, column), want);
}
check('a row that is no listing', nameAtColumn('--- photo24.BMP ---', names, 5), null);
check('a blank row', nameAtColumn(' '.repeat(80), names, 5), null);

// What the prompt makes of a typed line.
for (const [typed, want] of [['photo24', 'photo24.BMP'], ['  photo24.bmp  ', 'photo24.bmp'],
                             ['"a, b"', 'a, b.BMP'], ['"photo24', 'photo24.BMP'], ['a,b', null],
                             ['a ,  ', null], ['', '.BMP']]) {
  check(`the typed line ${JSON.stringify(typed)}`, typedFileName(typed), want);
}

// The viewer's failures in plain words.
const screen = (lines) => lines.map((l) => l.padEnd(80)).concat(Array(30 - lines.length).fill(' '.repeat(80)));
for (const [lines, want] of [
  [['? nosuch', "Error 53 while opening 'nosuch.BMP'", 'Hit any key to return to system'],
    'There is no picture named nosuch.BMP here.'],
  [['? ' + 'n'.repeat(80), 'Error 53 while opening \'' + 'n'.repeat(56), 'n'.repeat(24) + ".BMP'"],
    `There is no picture named ${'n'.repeat(80)}.BMP here.`],
  [['--- refused.BMP ---', '640 x 2 x 16', 'Unsupported Bpp'],
    'The viewer cannot show this file: it shows BMPs of 4, 8, 24 and 32 bits per pixel.'],
  [['/pictures', 'File not found in list_files'], 'There are no pictures here yet: add some.'],
  [['--- photo24.BMP ---', '640 x 480 x 24'], null],
]) {
  check(`failure of ${JSON.stringify(lines[1])}`, failureInPlainWords(screen(lines)), want);
}

let failed = 0;
for (const [what, ok, got, want] of cases) {
  if (!ok) {
    failed += 1;
    console.log(`FAIL  ${what}: ${JSON.stringify(got)}, wanted ${JSON.stringify(want)}`);
  }
}
console.log(`${cases.length - failed} of ${cases.length} name and text cases passed`);
process.exit(failed === 0 ? 0 : 1);
