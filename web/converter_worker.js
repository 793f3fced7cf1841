// The converter's Web Worker: runs the converter's module (converter_module.js
// and .wasm, web/convert_main.cc) away from the page's thread, so that
// neither the best palette's drawing nor a large picture's decoding holds
// the page up.
// Messages in:
//   {id, kind: 'prepare', bytes (a picture file), type, options}: the
//     picture as a BMP for the viewer, decoded and fitted (image_to_bmp.js)
//   {id, kind: 'convert', bytes (a BMP), arguments: [bmp16-convert's options]}
// and out: {id, progress: text} while a conversion runs, then {id, result}
// or {id, error}.
'use strict';

let answer = null;  // what converter_done handed back for the call under way
// Every request waits for the module; when it cannot load or run, each is
// answered with why.
let failed;
const ready = new Promise((resolve, reject) => {
  failed = reject;
  self.Module = {
    converted: (result) => { answer = result; },
    onRuntimeInitialized: resolve,
    onAbort: (what) => reject(new Error(`the converter could not run (${what})`)),
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };
});
ready.catch(() => {});
importScripts('image_to_bmp.js');  // pictureToBmp: decoding and fitting
try {
  importScripts('converter_module.js');
} catch (e) {
  failed(new Error(`the converter could not be loaded (${e.message})`));
}

// fit_picture's fitting of a picture width x height (fill: FitMode::kFill).
function fit(width, height, fill) {
  const out = Module._malloc(9 * 8);
  try {
    Module._converter_fit(width, height, fill ? 1 : 0, out);
    const f = Array.from(Module.HEAPF64.subarray(out / 8, out / 8 + 9));
    return {scaledWidth: f[0], scaledHeight: f[1], outputWidth: f[2], outputHeight: f[3], left: f[4], top: f[5],
            cutLeft: f[6], cutTop: f[7], wholeScale: f[8]};
  } finally {
    Module._free(out);
  }
}

function withCString(text, use) {
  const size = Module.lengthBytesUTF8(text) + 1;
  const at = Module._malloc(size);
  try {
    Module.stringToUTF8(text, at, size);
    return use(at);
  } finally {
    Module._free(at);
  }
}

// The conversion of one picture, its file in the module's own folder for the
// time of the call (the viewer reads it from a file, as bmp16-convert does).
function convert(message) {
  const path = '/converting/picture.bmp';
  Module.FS.mkdirTree('/converting');
  Module.FS.writeFile(path, message.bytes);
  answer = null;
  try {
    withCString(path, (p) => withCString(message.arguments.join('\n'), (a) => Module._converter_convert(p, a)));
  } finally {
    Module.FS.unlink(path);
  }
  if (!answer) throw new Error('the converter gave no answer');
  if (answer.rows === 0) throw new Error(answer.error);
  return answer;
}

self.onmessage = async (event) => {
  const message = event.data;
  try {
    await ready;
    if (message.kind === 'prepare') {
      const result = await pictureToBmp(message.bytes, message.type, message.options, fit);
      self.postMessage({id: message.id, result}, [result.bytes.buffer]);
    } else {
      self.postMessage({id: message.id, progress: 'drawing'});
      const started = performance.now();
      const result = convert(message);
      result.ms = performance.now() - started;
      self.postMessage({id: message.id, result},
                       [result.pixels.buffer, result.colours.buffer, result.png.buffer, result.bmp.buffer]);
    }
  } catch (e) {
    self.postMessage({id: message.id, error: e.message || String(e)});
  }
};
