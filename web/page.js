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
const context = canvas.getContext('2d', {alpha: false});
const statusLine = document.getElementById('status');
const notes = document.getElementById('notes');
const keys = new KeyPresses();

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
};
const typed = [];            // key presses not yet taken by the viewer
let inputWaiter = null;      // resolves a look that waits
let runWaiter = null;        // resolves the wait between runs
let restartRequested = false;
let lastPicture = null;      // {bytes, name}: its picture as a 4-bit BMP
let bestName = null;         // the best palette's file name for the last run's picture (null: none)
let bestAnswer = null;       // what the viewer's page_best_picture last handed back

// A waiting look goes on once a key can be taken (or a new run is asked for).
function wake() {
  if (inputWaiter && ((typed.length > 0 && samplesReady) || restartRequested)) {
    const resolve = inputWaiter;
    inputWaiter = null;
    resolve();
  }
}

// --- The viewer's side (called from the WebAssembly) ---

const pageSide = {
  takeKey() {
    if (typed.length === 0 || !samplesReady) return -1;
    state.waiting = null;
    return typed.shift();
  },
  looking(why) {
    state.lookMs = performance.now();
    state.looks += 1;
    state.waiting = LOOK_KINDS[why];
  },
  nextInput() {
    if ((typed.length > 0 && samplesReady) || restartRequested) return Promise.resolve();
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
    state.lastFrameMs = now;
    state.frames += 1;
  },
  runStarted() {
    restartRequested = false;
    typed.length = 0;
    state.runs += 1;
    state.looks = 0;
    state.waiting = null;
    state.ended = false;
    state.closed = false;
    state.exitStatus = null;
    state.dump = null;
    state.pictureBytes = 0;
    lastPicture = null;
    bestName = null;
    statusLine.textContent = window.matchMedia('(pointer: coarse)').matches
      ? 'Running. Type in the field under the screen.'
      : 'Running. Keys go to the screen while it has the focus (click it, or Shift+Tab back to it).';
    document.getElementById('save-bmp').disabled = true;
    document.getElementById('save-best').disabled = true;
  },
  runEnded(closed, exitStatus, dump, fileName, picture, best) {
    state.ended = true;
    state.closed = closed;
    state.waiting = null;
    state.exitStatus = exitStatus;
    state.dump = dump;
    state.pictureBytes = picture.length;
    const stem = fileName.replace(/\.bmp$/i, '');
    lastPicture = picture.length > 0 ? {bytes: picture, name: `${stem}-16.bmp`} : null;
    bestName = best ? `${stem}-16-best.bmp` : null;
    if (!closed) {
      statusLine.textContent = `The run ended with exit status ${exitStatus}. Press Enter on the screen, or Start again, for a new run.`;
    }
    document.getElementById('save-bmp').disabled = lastPicture === null;
    document.getElementById('save-best').disabled = bestName === null;
  },
  bestReady(bytes, error) {
    bestAnswer = {bytes, error};
  },
  nextRun() {
    if (restartRequested) return Promise.resolve();
    return new Promise((resolve) => { runWaiter = resolve; });
  },
};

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

function fitCanvas() {
  const full = document.fullscreenElement === frame;
  const width = full ? window.innerWidth : frame.parentElement.clientWidth;
  const height = full ? window.innerHeight : Math.max(window.innerHeight - frame.getBoundingClientRect().top - 8, 240);
  const scale = Math.floor(Math.min(width / SCREEN_WIDTH, height / SCREEN_HEIGHT));
  if (scale >= 1) {
    canvas.style.width = `${SCREEN_WIDTH * scale}px`;
    canvas.style.height = `${SCREEN_HEIGHT * scale}px`;
    canvas.classList.remove('shrunk');
  } else {
    // Narrower than 640 (a phone): the whole screen, smoothed so that the
    // text stays readable.
    const w = Math.min(width, height * SCREEN_WIDTH / SCREEN_HEIGHT);
    canvas.style.width = `${Math.floor(w)}px`;
    canvas.style.height = `${Math.floor(w * SCREEN_HEIGHT / SCREEN_WIDTH)}px`;
    canvas.classList.add('shrunk');
  }
}
window.addEventListener('resize', fitCanvas);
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

// A name the viewer can list and a user can type: letters, digits, '.', '-'
// and '_' (others become '_'), at most 40 characters before ".bmp".
function viewerName(fileName) {
  const stem = fileName.replace(/\.[^.]*$/, '').replace(/[^A-Za-z0-9._-]/g, '_').slice(0, 40) || 'picture';
  return `${stem}.bmp`;
}

function freeName(name) {
  const FS = Module.FS;
  const stem = name.slice(0, -4);
  let candidate = name;
  for (let i = 2; FS.analyzePath(`${directory}/${candidate}`).exists; ++i) candidate = `${stem}-${i}.bmp`;
  return candidate;
}

// Puts the files into the viewer's directory and starts a new run that lists
// them: BMPs as they are, other pictures as 24-bit BMPs made here.
async function addFiles(files) {
  await runtimeReady;
  let added = 0;
  for (const file of files) {
    try {
      if (file.size > MAX_FILE_BYTES) throw new Error(`it is larger than ${MAX_FILE_BYTES / 1048576} MB`);
      if (/\.bmp$/i.test(file.name)) {
        const name = viewerName(file.name);
        Module.FS.writeFile(`${directory}/${name}`, new Uint8Array(await file.arrayBuffer()));
        note(`Added ${name}.`);
      } else {
        const bmp = await imageFileToBmp(file);
        const name = freeName(viewerName(file.name));
        Module.FS.writeFile(`${directory}/${name}`, bmp.bytes);
        note(`Added ${name}: ${file.name} (${bmp.sourceWidth} × ${bmp.sourceHeight}) made into a 24-bit BMP ` +
             `of ${bmp.width} × ${bmp.height}.`);
      }
      added += 1;
    } catch (e) {
      note(`Not added: ${file.name}: ${e.message}.`);
    }
  }
  if (added > 0) startAgain();
}

document.getElementById('add').addEventListener('change', (event) => {
  addFiles(Array.from(event.target.files));
  event.target.value = '';
});
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  if (event.dataTransfer && event.dataTransfer.files.length > 0) addFiles(Array.from(event.dataTransfer.files));
});

// The samples are fetched while the WebAssembly loads. The viewer starts as
// soon as their names are known: the listing shows only names, and the
// viewer opens a file only after a key, so keys wait (as keys typed while it
// is busy do) until every sample's bytes are in its directory.
const sampleNames = fetch('pictures/list.json').then((r) => r.json());
const sampleFiles = sampleNames.then((names) => Promise.all(names.map((name) =>
  fetch(`pictures/${name}`).then((r) => {
    if (!r.ok) throw new Error(`${name}: ${r.status} ${r.statusText}`);
    return r.arrayBuffer();
  }).then((b) => [name, new Uint8Array(b)]))));
let samplesReady = false;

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
// It is drawn only when asked for (a good part of a second); the status line
// says so first, and the drawing starts once the browser has shown that.
document.getElementById('save-best').addEventListener('click', () => {
  const name = bestName;
  if (name === null) return;
  const button = document.getElementById('save-best');
  const before = statusLine.textContent;
  button.disabled = true;
  statusLine.textContent = 'Choosing the best 16 colours for the picture…';
  requestAnimationFrame(() => setTimeout(() => {
    if (bestName !== name) return;  // a new run began meanwhile, with its own status
    bestAnswer = null;
    Module._page_best_picture();
    const answer = bestAnswer;
    bestAnswer = null;
    statusLine.textContent = before;
    button.disabled = false;
    if (answer && answer.bytes.length > 0) {
      download(new Blob([answer.bytes], {type: 'image/bmp'}), name);
    } else {
      note(`The picture could not be drawn in the best palette: ${answer ? answer.error : 'no answer'}.`);
    }
  }, 0));
});

// --- The viewer ---

let resolveRuntime;
const runtimeReady = new Promise((resolve) => { resolveRuntime = resolve; });

// The emscripten glue (bmp16.js, loaded after this file) takes its settings from here.
const Module = window.Module = {
  arguments: [directory],
  page: pageSide,
  preRun: [() => {
    Module.addRunDependency('pictures');
    sampleNames.then((names) => {
      Module.FS.mkdirTree(directory);
      for (const name of names) Module.FS.writeFile(`${directory}/${name}`, new Uint8Array(0));
    }).catch((e) => {
      note(`The sample pictures could not be listed (${e.message}); add your own.`);
      Module.FS.mkdirTree(directory);
    }).finally(() => {
      Module.removeRunDependency('pictures');
      resolveRuntime();
    });
    sampleFiles.then((files) => {
      for (const [name, bytes] of files) Module.FS.writeFile(`${directory}/${name}`, bytes);
    }).catch((e) => {
      note(`The sample pictures could not be loaded (${e.message}); add your own.`);
    }).finally(() => {
      samplesReady = true;
      wake();
    });
  }],
  onAbort: (what) => {
    statusLine.textContent = `The viewer could not run (${what}). Serve the page over http(s); see the README.`;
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
  pictureBmp: () => (lastPicture ? lastPicture.bytes : null),
};

fitCanvas();
canvas.focus();
})();
