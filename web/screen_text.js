// What the page reads in the viewer's console text (80 x 30 characters, as
// web/canvas_screen.cc hands it over): the listing's names under a click,
// the file a typed line names, and the dialogue's state in plain words for
// the status line.
'use strict';

const LISTING_ENTRY_WIDTH = 18;

// A listing entry as the viewer writes it (screen/file_list.cc): a name that
// fits 8.3 padded to 8, its dot and extension padded to 4, then 6 blanks;
// a longer one in full, padded with blanks to the next multiple of 18.
function listingEntry(name) {
  const dot = name.indexOf('.');
  const base = dot < 0 ? name : name.slice(0, dot);
  const ext = dot < 0 ? '' : name.slice(dot);
  if (base.length >= 1 && base.length <= 8 && ext.length <= 4 && ext.indexOf('.', 1) < 0) {
    return base.padEnd(8) + ext.padEnd(4) + ' '.repeat(6);
  }
  return name.padEnd((Math.floor(name.length / LISTING_ENTRY_WIDTH) + 1) * LISTING_ENTRY_WIDTH);
}

// The name among `names` whose listing entry covers `column` (1..80) of the
// text row `rowText`, or null. Entries start at columns 1, 19, 37 and 55.
function nameAtColumn(rowText, names, column) {
  const cell = Math.floor((column - 1) / LISTING_ENTRY_WIDTH);
  for (let start = 0; start <= cell; ++start) {
    const at = start * LISTING_ENTRY_WIDTH;
    for (const name of names) {
      const entry = listingEntry(name);
      if (at + entry.length > cell * LISTING_ENTRY_WIDTH && rowText.startsWith(entry, at)) return name;
    }
  }
  return null;
}

// The file name the viewer takes from the typed line `line`, as its prompt
// reads it (screen/console.cc, driver/viewer.cc): leading blanks skipped, a
// quoted name up to its closing quote or else up to a comma, trailing blanks
// dropped, ".BMP" added when missing. null when the prompt asks again
// ("Redo from start").
function typedFileName(line) {
  let rest = line.replace(/^ +/, '');
  let value;
  if (rest.startsWith('"')) {
    const close = rest.indexOf('"', 1);
    value = close < 0 ? rest.slice(1) : rest.slice(1, close);
    rest = close < 0 ? '' : rest.slice(close + 1);
  } else {
    const comma = rest.indexOf(',');
    value = (comma < 0 ? rest : rest.slice(0, comma)).replace(/ +$/, '');
    rest = comma < 0 ? '' : rest.slice(comma);
  }
  if (/[^ ]/.test(rest)) return null;
  return value.length >= 4 && value.slice(-4).toUpperCase() === '.BMP' ? value : `${value}.BMP`;
}

// What the screen asks for or says, in plain words, from the console rows
// (`rows`, row 1 first) and the cursor's row, when the viewer waits for a
// key of kind `waiting` ('line', 'read' or 'wait').
function dialogueInPlainWords(rows, cursorRow, waiting, pictureDrawn) {
  const here = (rows[cursorRow - 1] || '').trimEnd();
  const above = (rows[cursorRow - 2] || '').trimEnd();
  if (waiting === 'line') {
    return 'Type the name of a picture and press Enter, or click a name in the list.';
  }
  if (waiting === 'read') {
    return 'Answer the question on the screen with one of the letters in brackets.';
  }
  if (pictureDrawn) {
    return 'The picture is drawn. Save it with the buttons below, or press a key on the screen to end the run.';
  }
  if (here === 'Any Key to render.' || above === 'Any Key to render.') {
    return 'This picture has its own 16 colours: press a key on the screen to draw it.';
  }
  const failure = failureInPlainWords(rows);
  if (failure) return `${failure} Press a key on the screen to end this run.`;
  return 'Press a key on the screen to go on.';
}

// The viewer's failure lines ("Error 53 while opening 'x.BMP'", "File not
// found in list_files", "Unsupported Bpp") in plain words, or null.
const OPENING_FAILURES = {
  53: (name) => `There is no picture named ${name} here.`,
  76: (name) => `The folder in ${name} does not exist.`,
  64: (name) => `${name} is not a name a file can have.`,
  67: () => 'Too many files are open to open another.',
  70: (name) => `${name} is in use by another program.`,
  75: (name) => `${name} cannot be read (it may be a folder).`,
  71: (name) => `${name} is on no medium.`,
  72: (name) => `${name} is on the wrong medium.`,
  57: (name) => `${name} could not be read: the device failed.`,
};
function failureInPlainWords(rows) {
  const text = rows.map((r) => r.trimEnd()).join('\n');
  const opening = /Error (\d+) while opening '([^']*)'/.exec(rows.join(''));
  if (opening) {
    const say = OPENING_FAILURES[opening[1]];
    return say ? say(opening[2]) : `${opening[2]} could not be opened (error ${opening[1]}).`;
  }
  if (/Unsupported Bpp/.test(text)) {
    return 'The viewer cannot show this file: it shows BMPs of 4, 8, 24 and 32 bits per pixel.';
  }
  if (/^Invalid \.BMP file$/m.test(text)) return 'This file is not a BMP picture.';
  if (/^For now only 640 pixels width/m.test(text)) {
    return 'The viewer shows only BMPs 640 pixels wide (a PNG or JPEG added here is made so).';
  }
  if (/^File not found in list_files$/m.test(text)) return 'There are no pictures here yet: add some.';
  const line = /^(Illegal function call|Out of memory|Bad file name|Path\/File access error|[A-Z][a-z -]+ error) in /m.exec(text);
  if (line) return `The viewer stopped: ${line[1].toLowerCase()}.`;
  return null;
}
