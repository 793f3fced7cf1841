// The page around the viewer: the canvas, the keyboard, the pictures of the
// viewer's directory and the buttons. The viewer itself (bmp16.js and
// bmp16.wasm) calls in through Module.page (web/canvas_screen.cc).
'use strict';

(() => {
const SCREEN_WIDTH = 640;
const SCREEN_HEIGHT = 480;
const LOOK_KINDS = ['line', 'read', 'wait', 'poll'];  // the order of KeyLook
const MAX_FILE_BYTES = 256 * 1024 * 1024;

const params = new URLSearchParams(location.search);
// The viewer's directory inside the page; ?dir= names another (the browser
// test runs bmp16-render in a directory of the same name).
const directory = params.get('dir') || '/pictures';

const canvas = document.getElementById('screen');
const frame = document.getElementById('frame');
const screenBox = document.getElementById('screen-box');
const cursorMark = document.getElementById('cursor');
const context = canvas.getContext('2d', {alpha: false});
const statusLine = document.getElementById('status');
const notes = document.getElementById('notes');
const consoleLog = document.getElementById('console-text');
const keys = new KeyPresses();
const CELL_WIDTH = 8;
const CELL_HEIGHT = 16;
const CURSOR_BLINK_MS = 265;  // on and off this long each, as in the desktop window

// What the viewer and the page share; window.bmp16page.state is a copy for
// scripts (the browser test): which run, how many times the viewer has
// looked at the keyboard and waited, what it waits for now, how the last run
// ended.
const state = {
  runs: 0,
  looks: 0,
  waiting: null,
  ended: false,
  closed: false,
  exitStatus: null,
  dump: null,
  pictureBytes: 0,     // the size of the last run's picture as a 4-bit BMP (0: none drawn)
  firstFrameMs: null,  // performance.now() of the first frame drawn (ms since the page's navigation began)
  lastFrameMs: null,
  frames: 0,
  keyMs: null,         // when the last key press was queued for the viewer
  lookMs: null,        // when the viewer last began to wait for a key
  firstKeyShownMs: null,  // the first frame drawn after the viewer took a key
  pictureDrawn: false,    // the picture is on the screen (the save buttons work)
  cursor: null,           // [row, column] of the name prompt's cursor while it shows
  typedName: null,        // the name the page typed for a click or a drop
  heldEnters: 0,          // times Enter at the prompt waited for a sample's bytes
};
let keysTaken = 0;
const typed = [];            // key presses not yet taken by the viewer
let inputWaiter = null;      // resolves a look that waits
let runWaiter = null;        // resolves the wait between runs
let restartRequested = false;
let lastPicture = null;      // {bytes, name}: its picture as a 4-bit BMP
let bestName = null;         // the best palette's file name for the last run's picture (null: none)
let bestPath = null;         // the file the best palette draws for the last run's picture

// The viewer's console as last seen at a key wait: its rows and the cursor's row.
let screenRows = [];
let cursorRow = 1;
// The line typed so far at the name prompt (character codes), and an Enter
// held back there until the sample it names has arrived.
let line = [];
let heldEnter = false;

// A waiting look goes on once a key can be taken (or a new run is asked for).
function keyReady() {
  return typed.length > 0 && !heldEnter;
}
function wake() {
  if (inputWaiter && (keyReady() || restartRequested)) {
    const resolve = inputWaiter;
    inputWaiter = null;
    resolve();
  }
}

// --- The viewer's side (called from the WebAssembly) ---

const pageSide = {
  // `why` is the KeyLook of the look that asks (-1: keys typed ahead, taken
  // while the viewer draws or fails).
  takeKey(why) {
    if (!keyReady()) return -1;
    if (LOOK_KINDS[why] === 'line' && typed[0] === KEY_ENTER && !sampleReadyFor(line)) {
      holdEnterFor(line);
      return -1;
    }
    const key = typed.shift();
    state.waiting = null;
    keysTaken += 1;
    showCursor(null);
    if (LOOK_KINDS[why] !== 'line' || key === KEY_ENTER) {
      line = [];
    } else if (key === KEY_BACKSPACE) {
      line.pop();
    } else if (key >= 32 && key !== 127 && line.length < 255) {
      line.push(key);
    }
    return key;
  },
  looking(why, text, row, column) {
    state.lookMs = performance.now();
    state.looks += 1;
    state.waiting = LOOK_KINDS[why];
    screenRows = text.split('\n');
    cursorRow = row;
    mirrorText(state.waiting);
    showCursor(state.waiting === 'line' ? [row, Math.min(column, 80)] : null);
    if (heldEnter) {
      say('Loading the picture…');
    } else if (statusLine.dataset.busy !== 'best') {
      say(dialogueInPlainWords(screenRows, row, state.waiting, state.pictureDrawn));
    }
  },
  nextInput() {
    if (keyReady() || restartRequested) return Promise.resolve();
    return new Promise((resolve) => { inputWaiter = resolve; });
  },
  restartRequested() {
    return restartRequested;
  },
  show(rgba) {
    context.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length),
                                       SCREEN_WIDTH, SCREEN_HEIGHT), 0, 0);
    const now = performance.now();
    if (state.firstFrameMs === null) state.firstFrameMs = now;
    if (state.firstKeyShownMs === null && keysTaken > 0) state.firstKeyShownMs = now;
    state.lastFrameMs = now;
    state.frames += 1;
  },
  runStarted() {
    restartRequested = false;
    // Keys typed while the page loaded go to the first run; a new run starts
    // with none.
    if (state.runs > 0) typed.length = 0;
    state.runs += 1;
    hintFocus();
    state.looks = 0;
    state.waiting = null;
    state.ended = false;
    state.closed = false;
    state.exitStatus = null;
    state.dump = null;
    state.pictureBytes = 0;
    state.pictureDrawn = false;
    state.typedName = null;
    line = [];
    heldEnter = false;
    announced.clear();
    consoleLog.replaceChildren();
    setPicture('', new Uint8Array(0), false);
    say('Starting the viewer…');
    // A picture just added is opened at once, as `bmp16 FILE` does: its name
    // typed and Enter.
    if (openOnStart !== null) {
      typeName(openOnStart);
      openOnStart = null;
    }
  },
  pictureDrawn(fileName, picture, best) {
    state.pictureDrawn = picture.length > 0;
    setPicture(fileName, picture, best);
  },
  runEnded(closed, exitStatus, dump, fileName, picture, best) {
    state.ended = true;
    state.closed = closed;
    state.waiting = null;
    state.exitStatus = exitStatus;
    state.dump = dump;
    showCursor(null);
    setPicture(fileName, picture, best);
    if (!closed) {
      screenRows = dump ? JSON.parse(dump).text : screenRows;
      mirrorText('ended');
      const failure = failureInPlainWords(screenRows);
      const next = 'Press Enter on the screen, or Start again, to show another picture.';
      say(failure ? `${failure} ${next}` : `The run has ended. ${next}`);
    }
  },
  bestSource(path) {
    bestPath = path || null;
  },
  nextRun() {
    if (restartRequested) return Promise.resolve();
    return new Promise((resolve) => { runWaiter = resolve; });
  },
};

function setPicture(fileName, picture, best) {
  state.pictureBytes = picture.length;
  const stem = fileName.replace(/\.bmp$/i, '');
  lastPicture = picture.length > 0 ? {bytes: picture, name: `${stem}-16.bmp`} : null;
  bestName = best ? `${stem}-16-best.bmp` : null;
  document.getElementById('save-bmp').disabled = lastPicture === null;
  document.getElementById('save-best').disabled = bestName === null;
}

// The status line: what the screen asks for.
let statusText = '';
function say(text) {
  statusText = text;
  // Only when it changes: a live region read out again at every key would drown the keys.
  if (statusLine.textContent !== text) statusLine.textContent = text;
}

// Where the keys go, said while the screen does not have them. Below the
// buttons and only made visible, so that nothing moves under the pointer
// when a click on a button takes the focus from the screen.
const focusHint = document.getElementById('focus-hint');
function hintFocus() {
  focusHint.textContent = window.matchMedia('(pointer: coarse)').matches
    ? 'Type in the field under the screen.'
    : 'Keys go to the screen while it has the focus: click it, or Shift+Tab back to it.';
  focusHint.style.visibility = document.activeElement === canvas || state.runs === 0 ? 'hidden' : 'visible';
}
canvas.addEventListener('focus', hintFocus);
canvas.addEventListener('blur', hintFocus);

// --- The console's text for screen readers ---

// Each row of the console is read out once it is new or has grown: the
// listing, the header lines, each question, the failures. The typed line
// itself is left to the keys' own echo.
const announced = new Map();  // row text announced, by row number
function mirrorText(waiting) {
  const lines = [];
  const last = waiting === 'line' ? cursorRow - 1 : screenRows.length;
  for (let r = 1; r <= last; ++r) {
    const text = (screenRows[r - 1] || '').trimEnd();
    const before = announced.get(r) || '';
    if (text === before) continue;
    announced.set(r, text);
    const fresh = text.startsWith(before) ? text.slice(before.length).trim() : text.trim();
    if (fresh !== '') lines.push(fresh);
  }
  if (waiting === 'line' && line.length === 0 && !announced.has(-cursorRow)) {
    announced.set(-cursorRow, true);
    lines.push('? (type a name and press Enter)');
  }
  if (lines.length === 0) return;
  const item = document.createElement('p');
  item.textContent = lines.join('\n');
  consoleLog.append(item);
  while (consoleLog.childElementCount > 40) consoleLog.firstElementChild.remove();
}

// --- The name prompt's cursor, drawn over the canvas ---

let blinkTimer = null;
function showCursor(cell) {
  state.cursor = cell;
  clearInterval(blinkTimer);
  blinkTimer = null;
  if (cell === null) {
    cursorMark.hidden = true;
    return;
  }
  const [row, column] = cell;
  cursorMark.style.left = `${(column - 1) * CELL_WIDTH / SCREEN_WIDTH * 100}%`;
  cursorMark.style.top = `${((row - 1) * CELL_HEIGHT + 14) / SCREEN_HEIGHT * 100}%`;
  cursorMark.hidden = false;
  blinkTimer = setInterval(() => { cursorMark.hidden = !cursorMark.hidden; }, CURSOR_BLINK_MS);
}

// --- Typing for the user: a click on a listed name, a dropped picture ---

let openOnStart = null;  // the name to open in the next run
function typeName(name) {
  state.typedName = name;
  for (const ch of name) typed.push(latin1Character(ch));
  typed.push(KEY_ENTER);
  state.keyMs = performance.now();
  wake();
}

// The screen cell under a mouse event: [row, column], both from 1.
function cellAt(event) {
  const box = canvas.getBoundingClientRect();
  const x = (event.clientX - box.left) * SCREEN_WIDTH / box.width;
  const y = (event.clientY - box.top) * SCREEN_HEIGHT / box.height;
  return [Math.floor(y / CELL_HEIGHT) + 1, Math.floor(x / CELL_WIDTH) + 1];
}

// The listed name under a mouse event while the prompt waits for a name
// and nothing is typed yet, else null.
function listedNameAt(event) {
  if (state.waiting !== 'line' || typed.length > 0 || state.ended) return null;
  const [row, column] = cellAt(event);
  if (row >= cursorRow || row < 2) return null;
  return nameAtColumn(screenRows[row - 1] || '', listedNames(), column);
}

function listedNames() {
  try {
    return Module.FS.readdir(directory).filter((n) => /\.bmp$/i.test(n));
  } catch (e) {
    return [];
  }
}

canvas.addEventListener('click', (event) => {
  const name = listedNameAt(event);
  if (name === null) return;
  // What was typed at the prompt goes first, as Backspace would take it.
  for (let i = 0; i < line.length; ++i) typed.push(KEY_BACKSPACE);
  typeName(name);
  canvas.focus();
});
canvas.addEventListener('mousemove', (event) => {
  canvas.style.cursor = listedNameAt(event) === null ? '' : 'pointer';
});

function startAgain() {
  restartRequested = true;
  wake();
  if (runWaiter) {
    const resolve = runWaiter;
    runWaiter = null;
    resolve();
  }
  canvas.focus();
}

// --- Keyboard ---

function queueKey(press) {
  typed.push(press);
  state.keyMs = performance.now();
  wake();
}

// A key press for the viewer; after a run, Enter starts the next.
function pressKey(press) {
  if (state.ended && !state.closed) {
    if (press === KEY_ENTER) startAgain();
    return;
  }
  queueKey(press);
}

canvas.addEventListener('keydown', (event) => {
  const {press, action} = keys.down(event);
  if (action === 'fullscreen') {
    event.preventDefault();
    toggleFullScreen();
    return;
  }
  if (action === 'page') return;  // Tab, F11: the browser's
  if (press === null) {
    if (!MODIFIER_KEYS.has(event.key)) event.preventDefault();
    return;
  }
  // Browser shortcuts (Ctrl+R, Ctrl+W, ...) keep working; the viewer still gets its key.
  if (!event.ctrlKey && !event.metaKey) event.preventDefault();
  pressKey(press);
});
canvas.addEventListener('keyup', (event) => {
  const press = keys.up(event);
  if (press === null || state.ended) return;
  queueKey(press);
});
canvas.addEventListener('blur', () => keys.reset());

// Phones and tablets: their on-screen keyboard types only into text fields,
// so there the keys come from one under the screen. What is typed there is
// taken at once (after an input method has composed it) and the field is
// emptied again.
const touchKeys = document.getElementById('touch-keys');
let composing = false;
function takeTouchText() {
  for (const ch of touchKeys.value) pressKey(latin1Character(ch));
  touchKeys.value = '';
}
touchKeys.addEventListener('compositionstart', () => { composing = true; });
touchKeys.addEventListener('compositionend', () => { composing = false; takeTouchText(); });
touchKeys.addEventListener('input', () => { if (!composing) takeTouchText(); });
touchKeys.addEventListener('keydown', (event) => {
  const fixed = {Enter: KEY_ENTER, Escape: KEY_ESC, Backspace: KEY_BACKSPACE}[event.key];
  if (fixed === undefined || composing) return;
  event.preventDefault();
  takeTouchText();
  pressKey(fixed);
});
canvas.addEventListener('click', () => {
  if (window.matchMedia('(pointer: coarse)').matches) touchKeys.focus();
});

// --- The canvas at a whole-number scale that fits ---

// How far to move a box at `at` (CSS pixels) to put it on a whole CSS pixel
// that is a whole device pixel too (every fourth at 125 %, every second at
// 150 %): browsers that lay pages out in CSS pixels and scale the result
// (Chromium's emulated ratios among them) place it on a whole CSS pixel, the
// others on a whole device pixel. Failing that, on the next device pixel.
function alignment(at, ratio) {
  for (let t = Math.ceil(at - 0.02); t < at + 8; ++t) {
    if (Math.abs(t * ratio - Math.round(t * ratio)) < 0.001) return Math.max(0, t - at);
  }
  return (Math.ceil(at * ratio - 0.02) - at * ratio) / ratio;
}

// The scale is a whole number of device pixels per screen pixel (a CSS
// pixel is devicePixelRatio of them: at 125 % a whole number of CSS pixels
// would be 1.25 device pixels and the strokes would come out uneven), and
// the canvas starts on a device pixel.
function fitCanvas() {
  fittedRatio = window.devicePixelRatio;
  const full = document.fullscreenElement === frame;
  const ratio = window.devicePixelRatio || 1;
  const width = full ? window.innerWidth : frame.parentElement.clientWidth;
  const height = full ? window.innerHeight : Math.max(window.innerHeight - frame.getBoundingClientRect().top - 8, 240);
  const scale = Math.floor(Math.min(width * ratio / SCREEN_WIDTH, height * ratio / SCREEN_HEIGHT));
  screenBox.style.left = '';
  document.body.style.paddingTop = '';
  const bodyPadding = parseFloat(getComputedStyle(document.body).paddingTop);
  if (scale >= 1) {
    screenBox.style.width = `${SCREEN_WIDTH * scale / ratio}px`;
    screenBox.style.height = `${SCREEN_HEIGHT * scale / ratio}px`;
    canvas.classList.remove('shrunk');
    // Moved to start on a whole device pixel: by the layout (a transform
    // would not be snapped to device pixels), the page down and the screen
    // across by a few pixels at most.
    // (In the page's own coordinates: where it is scrolled to does not matter.)
    const box = screenBox.getBoundingClientRect();
    const dx = alignment(box.left + window.scrollX, ratio);
    const dy = alignment(box.top + window.scrollY, ratio);
    screenBox.style.left = `${dx}px`;
    document.body.style.paddingTop = `${bodyPadding + dy}px`;
  } else {
    // Narrower than 640 device pixels (a phone): the whole screen, smoothed
    // so that the text stays readable.
    const w = Math.min(width, height * SCREEN_WIDTH / SCREEN_HEIGHT);
    screenBox.style.width = `${Math.floor(w)}px`;
    screenBox.style.height = `${Math.floor(w * SCREEN_HEIGHT / SCREEN_WIDTH)}px`;
    canvas.classList.add('shrunk');
  }
}
// A new device pixel ratio (zoom, another monitor) fires no resize
// everywhere, nor a media query change in every browser: looked at twice a
// second as well.
let fittedRatio = null;
function refitOnNewRatio() {
  if (window.devicePixelRatio !== fittedRatio) fitCanvas();
}
function watchPixelRatio() {
  const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
  query.addEventListener('change', () => {
    fitCanvas();
    requestAnimationFrame(fitCanvas);  // once the layout has the new ratio too
    watchPixelRatio();
  }, {once: true});
}
window.addEventListener('resize', () => { fitCanvas(); requestAnimationFrame(fitCanvas); });
document.addEventListener('fullscreenchange', () => { fitCanvas(); canvas.focus(); });

function toggleFullScreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else if (frame.requestFullscreen) {
    frame.requestFullscreen().catch(() => {});
  }
}

// --- Pictures: the samples, and the user's own ---

function note(text) {
  const item = document.createElement('li');
  item.textContent = text;
  notes.prepend(item);
}

// Whether `name` is taken in the viewer's directory, ignoring case as the
// viewer does when it opens a name.
function nameTaken(name) {
  const lower = name.toLowerCase();
  return listedNames().some((n) => n.toLowerCase() === lower) ||
         Module.FS.analyzePath(`${directory}/${name}`).exists;
}

// Puts the files into the viewer's directory, under names of their own
// (never over a file there), and starts a new run that opens the first:
// BMPs as they are, other pictures as 24-bit BMPs made here.
async function addFiles(files) {
  await runtimeReady;
  await samplesListed;
  let first = null;
  for (const file of files) {
    try {
      if (file.size > MAX_FILE_BYTES) throw new Error(`it is larger than ${MAX_FILE_BYTES / 1048576} MB`);
      const bmp = await imageFileToBmp(file);
      const name = pictureName(file.name, nameTaken);
      Module.FS.writeFile(`${directory}/${name}`, bmp.bytes);
      const renamed = name === file.name ? '' : ` (from ${file.name}${
        pictureName(file.name, () => false) === name ? '' : ', as that name was taken'})`;
      note(bmp.fitted ? `Added ${name}${renamed}: made into a 24-bit BMP of ${bmp.width} × ${bmp.height}, ` +
                        `${bmp.description}.`
        : `Added ${name}${renamed}.`);
      if (first === null) first = name;
    } catch (e) {
      note(`Not added: ${file.name}: ${e.message}.`);
    }
  }
  if (first !== null) {
    openOnStart = first;
    startAgain();
  }
}

document.getElementById('add').addEventListener('change', (event) => {
  addFiles(Array.from(event.target.files));
  event.target.value = '';
});
// While files are dragged over the page, the screen says what a drop does.
// Entering and leaving the page's inner elements fire their own events: a
// count of them keeps the highlight steady.
let dragDepth = 0;
function dragsFiles(event) {
  return event.dataTransfer && Array.from(event.dataTransfer.types || []).includes('Files');
}
document.addEventListener('dragenter', (event) => {
  if (!dragsFiles(event)) return;
  event.preventDefault();
  dragDepth += 1;
  document.body.classList.add('dropping');
});
document.addEventListener('dragover', (event) => {
  if (dragsFiles(event)) event.preventDefault();
});
document.addEventListener('dragleave', () => {
  dragDepth = Math.max(0, dragDepth - 1);
  if (dragDepth === 0) document.body.classList.remove('dropping');
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  dragDepth = 0;
  document.body.classList.remove('dropping');
  if (event.dataTransfer && event.dataTransfer.files.length > 0) addFiles(Array.from(event.dataTransfer.files));
});

// --- The samples: their names first, their bytes when needed ---

// The listing needs the names only (pictures/list.json): the viewer starts
// with empty files of those names. The bytes follow one sample at a time
// once the first screen is up, and a sample the typed name opens comes
// first: Enter at the prompt waits for it (the other keys are shown at once).
const sampleNamesFetch = fetch('pictures/list.json').then((r) => {
  if (!r.ok) throw new Error(`${r.status} ${r.statusText}`);
  return r.json();
});
let sampleNames = [];
const sampleBytes = new Map();  // name -> Promise of its bytes written into the directory
let samplesListed = null;        // resolves once the names are in the directory

function fetchSample(name) {
  if (!sampleBytes.has(name)) {
    sampleBytes.set(name, fetch(`pictures/${encodeURIComponent(name)}`).then((r) => {
      if (!r.ok) throw new Error(`${r.status} ${r.statusText}`);
      return r.arrayBuffer();
    }).then((b) => {
      // Unless the user's own file took its place meanwhile.
      const path = `${directory}/${name}`;
      if (Module.FS.analyzePath(path).exists && Module.FS.stat(path).size === 0) {
        Module.FS.writeFile(path, new Uint8Array(b));
      }
    }).catch((e) => {
      note(`The sample ${name} could not be loaded (${e.message}).`);
    }));
  }
  return sampleBytes.get(name);
}

// The samples a typed line could open, as the viewer looks the name up
// (as typed, else ignoring case); every sample when the name has a folder in it.
function samplesFor(typedLine) {
  const name = typedFileName(String.fromCharCode(...typedLine));
  if (name === null) return [];
  if (name.includes('/')) return sampleNames;
  const lower = name.toLowerCase();
  return sampleNames.filter((n) => n === name || n.toLowerCase() === lower);
}
let samplesArrived = new Set();
function sampleReadyFor(typedLine) {
  return samplesFor(typedLine).every((n) => samplesArrived.has(n));
}
function holdEnterFor(typedLine) {
  heldEnter = true;
  state.heldEnters += 1;
  say('Loading the picture…');
  const runs = state.runs;
  Promise.all(samplesFor(typedLine).map(fetchSample)).then(() => {
    for (const n of samplesFor(typedLine)) samplesArrived.add(n);
    if (state.runs !== runs) return;
    heldEnter = false;
    wake();
  });
}
function fetchSamplesInTurn() {
  let chain = Promise.resolve();
  for (const name of sampleNames) {
    chain = chain.then(() => fetchSample(name)).then(() => { samplesArrived.add(name); });
  }
  return chain;
}

// --- Buttons ---

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

document.getElementById('restart').addEventListener('click', startAgain);
document.getElementById('fullscreen').addEventListener('click', toggleFullScreen);
document.getElementById('save-png').addEventListener('click', () => {
  canvas.toBlob((blob) => download(blob, 'bmp16-screen.png'), 'image/png');
});
// The picture alone, as bmp16-convert writes a 4-bit BMP (the same code):
// shown by the viewer, it gives these registers and pixels back.
document.getElementById('save-bmp').addEventListener('click', () => {
  if (lastPicture) download(new Blob([lastPicture.bytes], {type: 'image/bmp'}), lastPicture.name);
});
// The same picture in the best palette, as bmp16-convert -p best writes it.
// It is drawn only when asked for, by the converter's worker (a good part of
// a second, which on the page's own thread would freeze it); the status line
// says so meanwhile.
document.getElementById('save-best').addEventListener('click', () => {
  const name = bestName;
  const path = bestPath;
  if (name === null || path === null) return;
  const button = document.getElementById('save-best');
  const before = statusText;
  button.disabled = true;
  statusLine.dataset.busy = 'best';
  statusLine.textContent = 'Choosing the best 16 colours for the picture…';
  let bytes;
  try {
    bytes = Module.FS.readFile(path);
  } catch (e) {
    bytes = null;
  }
  const drawing = bytes ? converterLink.convert(bytes, ['-p', 'best']) : Promise.reject(new Error('its file is gone'));
  drawing.then((result) => {
    if (bestName === name) download(new Blob([result.bmp], {type: 'image/bmp'}), name);
  }, (error) => {
    if (bestName === name) note(`The picture could not be drawn in the best palette: ${error.message}.`);
  }).finally(() => {
    delete statusLine.dataset.busy;
    if (bestName !== name) return;  // a new run began meanwhile, with its own status
    say(before);
    button.disabled = false;
  });
});

// --- The viewer ---

let resolveRuntime;
const runtimeReady = new Promise((resolve) => { resolveRuntime = resolve; });

// The emscripten glue (bmp16.js, loaded by start()) takes its settings from here.
const Module = window.Module = {
  arguments: [directory],
  page: pageSide,
  preRun: [() => {
    Module.addRunDependency('pictures');
    samplesListed = sampleNamesFetch.then((names) => {
      sampleNames = names;
      Module.FS.mkdirTree(directory);
      for (const name of names) {
        if (!Module.FS.analyzePath(`${directory}/${name}`).exists) {
          Module.FS.writeFile(`${directory}/${name}`, new Uint8Array(0));
        }
      }
    }).catch((e) => {
      note(`The sample pictures could not be listed (${e.message}); add your own.`);
      Module.FS.mkdirTree(directory);
    }).finally(() => {
      Module.removeRunDependency('pictures');
      resolveRuntime();
    });
  }],
  onAbort: (what) => {
    say(`The viewer could not run (${what}). Reload the page; if that does not help, see the README.`);
  },
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
};

window.bmp16page = {
  get state() { return JSON.parse(JSON.stringify(state)); },
  directory,
  startAgain,
  addFiles,
  readFile: (name) => Module.FS.readFile(`${directory}/${name}`),
  listedNames,
  screenText: () => screenRows.slice(),
  pictureBmp: () => (lastPicture ? lastPicture.bytes : null),
};

// Once visited, the page works offline: the service worker keeps its files
// (sw.js, written by the build with their list). Registered once the
// samples are in, so that its own downloads do not slow the first ones.
function keepForOffline() {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('sw.js').catch((e) => {
    console.warn(`The page will not work offline: ${e.message}`);
  });
}

function start() {
  if (location.protocol === 'file:') {
    // Browsers load no WebAssembly from the disk.
    statusLine.textContent = 'This page must come from a web server, not straight from the disk: in its folder ' +
      'run "python3 -m http.server" and open http://localhost:8000/ (the README says more).';
    statusLine.classList.add('blocked');
    return;
  }
  say('Loading the viewer…');
  fitCanvas();
  watchPixelRatio();
  setInterval(refitOnNewRatio, 500);
  canvas.focus();
  const glue = document.createElement('script');
  glue.src = 'bmp16.js';
  glue.async = true;
  glue.onerror = () => say('The viewer (bmp16.js) could not be loaded: check the connection and reload the page.');
  document.body.append(glue);
  // The samples' bytes once the first screen is up.
  const afterFirstFrame = () => new Promise((resolve) => {
    const check = () => (state.firstFrameMs !== null ? resolve() : setTimeout(check, 50));
    check();
  });
  runtimeReady.then(() => samplesListed).then(afterFirstFrame).then(fetchSamplesInTurn).then(keepForOffline);
}

start();
})();
