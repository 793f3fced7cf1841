// The converter view: pictures chosen or dropped, converted as bmp16-convert
// converts them (the same C++, in the converter's Web Worker) with the
// palette and dithering of its -p and -d, shown beside the original with
// their 16 colours, and saved as its 4-bit PNG or BMP. The tabs above switch
// between it and the viewer, which keeps running meanwhile.
'use strict';

(() => {
const MAX_FILE_BYTES = 256 * 1024 * 1024;

const view = document.getElementById('converter');
const viewer = document.getElementById('viewer');
const statusLine = document.getElementById('conv-status-text');
// The seconds a conversion has taken so far, beside the status line but not
// in it: a screen reader hears the stage once, not every tenth of a second.
const elapsed = document.getElementById('conv-elapsed');
const listBox = document.getElementById('conv-pictures');
const original = document.getElementById('conv-original');
const result = document.getElementById('conv-result');
const compare = document.getElementById('conv-compare');
const slider = document.getElementById('conv-slider');
const swatches = document.getElementById('conv-swatches');
const savePng = document.getElementById('conv-save-png');
const saveBmp = document.getElementById('conv-save-bmp');

// What the view shows; window.bmp16converter.state is a copy for scripts
// (the browser test, bench/converter_timing.py).
const state = {
  pictures: [],      // [{name, description}]
  selected: -1,
  palette: 'best',
  dither: 'normal',
  zoom: 1,
  layout: 'side',    // 'side' by side, or 'slider'
  busy: false,
  shown: null,       // the result on the screen: {picture, options, rows, colours, workerMs}
  requestedMs: null, // performance.now() when the shown result was asked for
  shownMs: null,     // and when it was on the screen
  error: null,
  longTasks: [],     // [{startTime, duration}] of every long task seen on this thread
};
// [{name, file, fill, bytes (the BMP converted), description, image (ImageBitmap or null)}]
const pictures = [];
// `${picture}|${fill}|${options}` -> the worker's answer, the latest few:
// going back to a choice shows it at once.
const results = new Map();
const KEPT_RESULTS = 24;
let wanted = null;    // {picture, options, key, askedMs}: what the view should show
let running = null;   // the request the worker has now
let shownAnswer = null;  // the worker's answer on the screen, for the downloads

if ('PerformanceObserver' in window && PerformanceObserver.supportedEntryTypes.includes('longtask')) {
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) state.longTasks.push({startTime: e.startTime, duration: e.duration});
  }).observe({type: 'longtask'});
}

function say(text) {
  statusLine.textContent = text;
  elapsed.textContent = '';
}

// bmp16-convert's options for the choices. The best palette has one dithered
// drawing of its own (-d normal and reduced give the same) and an undithered
// one (-d none).
function options() {
  if (state.palette === 'best') return state.dither === 'none' ? ['-p', 'best', '-d', 'none'] : ['-p', 'best'];
  return ['-p', state.palette, '-d', state.dither];
}

function optionsText(args) {
  return `bmp16-convert ${args.join(' ')}`;
}

// --- The tabs ---

function showView(which) {
  const converter = which === 'converter';
  view.hidden = !converter;
  viewer.hidden = converter;
  for (const tab of document.querySelectorAll('#views [role="tab"]')) {
    const selected = tab.dataset.view === which;
    tab.setAttribute('aria-selected', String(selected));
    tab.tabIndex = selected ? 0 : -1;
  }
  document.body.dataset.view = which;
  if (converter) converterLink.start();  // the module loads while pictures are chosen
  // The viewer's canvas fits itself to the space it has again.
  window.dispatchEvent(new Event('resize'));
  if (location.hash !== `#${which}`) history.replaceState(null, '', which === 'converter' ? '#converter' : location.pathname + location.search);
}

for (const tab of document.querySelectorAll('#views [role="tab"]')) {
  tab.addEventListener('click', () => showView(tab.dataset.view));
  tab.addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    event.preventDefault();
    const other = document.querySelector(`#views [data-view="${tab.dataset.view === 'viewer' ? 'converter' : 'viewer'}"]`);
    other.focus();
    showView(other.dataset.view);
  });
}

// --- Pictures in ---

const fillBox = document.getElementById('conv-fill');

// The picture as the converter takes it, fitted, or filling 640 x 480 when
// `fill`: {fill, bytes, image (to show as the original; null when the
// browser cannot decode it), description}.
async function prepared(file, fill) {
  const bmp = await imageFileToBmp(file, {fill, viewerRules: false});
  let image = null;
  try {
    image = await createImageBitmap(new Blob([bmp.bytes], {type: 'image/bmp'}));
  } catch (e) {
    // The converter says why it cannot take it.
  }
  return {fill, bytes: bmp.bytes, image, description: bmp.fitted ? bmp.description : 'a BMP the viewer reads, as it is'};
}

async function addPictures(files) {
  let first = null;
  for (const file of files) {
    try {
      if (file.size > MAX_FILE_BYTES) throw new Error(`it is larger than ${MAX_FILE_BYTES / 1048576} MB`);
      say(`Reading ${file.name}…`);
      const p = {name: file.name, file, ...await prepared(file, fillBox.checked)};
      pictures.push(p);
      state.pictures.push({name: file.name, description: p.description});
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = file.name;
      button.title = p.description;
      const index = pictures.length - 1;
      button.addEventListener('click', () => select(index));
      item.append(button);
      listBox.append(item);
      if (first === null) first = index;
    } catch (e) {
      state.error = `${file.name}: ${e.message}`;
      say(`${file.name} cannot be converted: ${e.message}.`);
    }
  }
  if (first !== null) select(first);
}

// Shows picture `index` and its conversion, fitted anew first when the
// fill box has changed since it was.
async function select(index) {
  state.selected = index;
  const buttons = listBox.querySelectorAll('button');
  buttons.forEach((b, i) => b.setAttribute('aria-current', String(i === index)));
  const p = pictures[index];
  if (p.fill !== fillBox.checked) {
    try {
      Object.assign(p, await prepared(p.file, fillBox.checked));
    } catch (e) {
      say(`${p.name} cannot be fitted again: ${e.message}.`);
      return;
    }
    state.pictures[index].description = p.description;
    buttons[index].title = p.description;
    if (state.selected !== index) return;  // another was chosen meanwhile
  }
  original.width = 640;
  original.height = p.image ? Math.min(p.image.height, 480) : 1;
  const ctx = original.getContext('2d');
  ctx.imageSmoothingEnabled = false;
  if (p.image) ctx.drawImage(p.image, 0, 0);
  update();
}

fillBox.addEventListener('change', () => {
  if (state.selected >= 0) select(state.selected);
});

document.getElementById('conv-add').addEventListener('change', (event) => {
  addPictures(Array.from(event.target.files));
  event.target.value = '';
});

// Files dropped anywhere on the page while this view is shown come here, not
// to the viewer (whose handlers are on the document: these run first).
function dragsFiles(event) {
  return event.dataTransfer && Array.from(event.dataTransfer.types || []).includes('Files');
}
for (const type of ['dragenter', 'dragover', 'dragleave', 'drop']) {
  window.addEventListener(type, (event) => {
    if (view.hidden) return;
    event.stopPropagation();
    if (type === 'drop') {
      event.preventDefault();
      view.classList.remove('dropping');
      if (event.dataTransfer && event.dataTransfer.files.length > 0) addPictures(Array.from(event.dataTransfer.files));
    } else if (dragsFiles(event)) {
      event.preventDefault();
      view.classList.toggle('dropping', type !== 'dragleave');
    }
  }, true);
}

// --- The choices ---

function setPressed(group, value) {
  for (const b of document.querySelectorAll(`#${group} button`)) b.setAttribute('aria-pressed', String(b.dataset.value === value));
}

function choose(group, value) {
  if (group === 'conv-palette') state.palette = value;
  if (group === 'conv-dither') state.dither = value;
  if (group === 'conv-zoom') state.zoom = Number(value);
  if (group === 'conv-layout') state.layout = value;
  showChoices();
  if (group === 'conv-palette' || group === 'conv-dither') update();
}

function showChoices() {
  setPressed('conv-palette', state.palette);
  const best = state.palette === 'best';
  setPressed('conv-dither', best && state.dither === 'reduced' ? 'normal' : state.dither);
  setPressed('conv-zoom', String(state.zoom));
  setPressed('conv-layout', state.layout);
  const reduced = document.querySelector('#conv-dither button[data-value="reduced"]');
  reduced.disabled = best;
  reduced.title = best ? "The best palette's dithered drawing has one bleeding: Normal" : '';
  compare.dataset.layout = state.layout;
  slider.hidden = state.layout !== 'slider';
  scaleCanvases();
}

for (const group of ['conv-palette', 'conv-dither', 'conv-zoom', 'conv-layout']) {
  for (const b of document.querySelectorAll(`#${group} button`)) b.addEventListener('click', () => choose(group, b.dataset.value));
}
slider.addEventListener('input', () => compare.style.setProperty('--split', `${slider.value}%`));

// Whole device pixels per picture pixel: the zoom times the device's pixel
// ratio, rounded, so that every pixel is a sharp square of the same size.
function scaleCanvases() {
  const devicePixels = Math.max(1, Math.round(state.zoom * window.devicePixelRatio));
  for (const c of [original, result]) {
    c.style.width = `${(c.width * devicePixels) / window.devicePixelRatio}px`;
    c.style.height = `${(c.height * devicePixels) / window.devicePixelRatio}px`;
  }
  slider.style.width = result.style.width;  // the slider's ends at the picture's sides
}
let ratioQuery = null;
function watchPixelRatio() {
  if (ratioQuery) ratioQuery.removeEventListener('change', watchPixelRatio);
  ratioQuery = window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
  ratioQuery.addEventListener('change', watchPixelRatio);
  scaleCanvases();
}

// --- Converting ---

const STAGES = {drawing: (args) => (args.includes('best') ? 'Choosing the best 16 colours and drawing' : 'Drawing')};

// Shows what `wanted` asks for: from the results already made, or by asking
// the worker (one request at a time; the last choice wins).
function update() {
  if (state.selected < 0) return;
  const args = options();
  // The key names the fitting too: a result of the picture fitted otherwise
  // is another picture's.
  const key = `${state.selected}|${pictures[state.selected].fill}|${args.join(' ')}`;
  wanted = {picture: state.selected, options: args, key, askedMs: performance.now()};
  if (results.has(wanted.key)) {
    show(wanted, results.get(wanted.key));
    return;
  }
  if (!running) next();
}

function next() {
  const request = wanted;
  if (!request || results.has(request.key)) return;
  running = request;
  state.busy = true;
  savePng.disabled = true;
  saveBmp.disabled = true;
  const p = pictures[request.picture];
  const started = performance.now();
  say(`Converting ${p.name} (${optionsText(request.options)})…`);
  const timer = setInterval(() => {
    elapsed.textContent = `${((performance.now() - started) / 1000).toFixed(1)} s`;
  }, 100);
  converterLink.convert(p.bytes.slice(), request.options, (stage) => {
    if (STAGES[stage]) say(`${STAGES[stage](request.options)} ${p.name} (${optionsText(request.options)})…`);
  }).then((answer) => {
    results.set(request.key, answer);
    if (results.size > KEPT_RESULTS) results.delete(results.keys().next().value);
    if (wanted.key === request.key) show(request, answer);
  }, (e) => {
    if (wanted.key === request.key) {
      state.error = e.message;
      state.shown = null;
      shownAnswer = null;
      result.height = 1;  // no result of another picture or choice stays beside it
      swatches.replaceChildren();
      say(`${p.name} cannot be converted with ${optionsText(request.options)}: ${e.message}.`);
    }
  }).finally(() => {
    clearInterval(timer);
    elapsed.textContent = '';
    running = null;
    state.busy = false;
    if (wanted && wanted.key !== request.key && !results.has(wanted.key)) next();
  });
}

function show(request, answer) {
  const p = pictures[request.picture];
  state.shownMs = null;  // set once the browser has drawn it
  result.width = 640;
  result.height = answer.rows;
  const rgba = new Uint8ClampedArray(640 * answer.rows * 4);
  const c = answer.colours;
  for (let i = 0, o = 0; i < answer.pixels.length; ++i, o += 4) {
    const k = answer.pixels[i] * 3;
    rgba[o] = c[k];
    rgba[o + 1] = c[k + 1];
    rgba[o + 2] = c[k + 2];
    rgba[o + 3] = 255;
  }
  result.getContext('2d').putImageData(new ImageData(rgba, 640, answer.rows), 0, 0);
  if (original.height !== answer.rows && p.image) {
    original.height = answer.rows;
    original.getContext('2d').drawImage(p.image, 0, 0);
  }
  scaleCanvases();
  swatches.replaceChildren(...Array.from({length: 16}, (_, i) => {
    const hex = `#${Array.from(c.subarray(3 * i, 3 * i + 3), (v) => v.toString(16).padStart(2, '0')).join('')}`;
    const s = document.createElement('span');
    s.style.background = hex;
    s.title = `${i}: ${hex}`;
    s.setAttribute('role', 'listitem');
    s.setAttribute('aria-label', `colour ${i}, ${hex}`);
    return s;
  }));
  state.error = null;
  state.shown = {picture: request.picture, options: request.options, rows: answer.rows,
                 colours: Array.from(c), workerMs: answer.ms};
  shownAnswer = answer;
  state.requestedMs = request.askedMs;
  savePng.disabled = false;
  saveBmp.disabled = false;
  const shownAt = () => {
    state.shownMs = performance.now();
    say(`${p.name}: ${p.description}; ${optionsText(request.options)} drew it in ` +
        `${Math.round(answer.ms)} ms (640 × ${answer.rows}).`);
  };
  requestAnimationFrame(() => setTimeout(shownAt, 0));
}

// --- Saving ---

function download(bytes, type, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], {type}));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// bmp16-convert's output names: NAME-16.png, NAME-16.bmp.
function outputName(extension) {
  const stem = pictures[state.shown.picture].name.replace(/\.[^.]*$/, '') || 'picture';
  return `${stem}-16.${extension}`;
}

savePng.addEventListener('click', () => {
  if (shownAnswer) download(shownAnswer.png, 'image/png', outputName('png'));
});
saveBmp.addEventListener('click', () => {
  if (shownAnswer) download(shownAnswer.bmp, 'image/bmp', outputName('bmp'));
});

window.bmp16converter = {
  get state() { return JSON.parse(JSON.stringify(state)); },
  addPictures,
  showView,
};

showChoices();
watchPixelRatio();
showView(location.hash === '#converter' ? 'converter' : 'viewer');
say('Choose or drop pictures: each is converted as soon as it is in, and again at every choice.');
})();
