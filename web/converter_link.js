// The page's side of the converter's Web Worker (converter_worker.js): one
// worker, started when first needed, and a promise for each request.
'use strict';

const converterLink = (() => {
  let worker = null;
  let nextId = 1;
  const pending = new Map();  // id -> {resolve, reject, progress}

  function failAll(message) {
    for (const {reject} of pending.values()) reject(new Error(message));
    pending.clear();
  }

  function start() {
    if (worker) return worker;
    worker = new Worker('converter_worker.js');
    worker.onmessage = (event) => {
      const {id, progress, result, error} = event.data;
      const request = pending.get(id);
      if (!request) return;
      if (progress !== undefined) {
        if (request.progress) request.progress(progress);
        return;
      }
      pending.delete(id);
      if (error !== undefined) request.reject(new Error(error));
      else request.resolve(result);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      failAll(`the converter stopped (${event.message || 'no reason given'})`);
      worker.terminate();
      worker = null;  // the next request starts a new one
    };
    return worker;
  }

  function request(message, transfer = [], progress = null) {
    const id = nextId++;
    const answer = new Promise((resolve, reject) => pending.set(id, {resolve, reject, progress}));
    start().postMessage({...message, id}, transfer);
    return answer;
  }

  return {
    // pictureToBmp (image_to_bmp.js) of a picture file's bytes (handed
    // over), its fitting fit_picture's (bitmap/picture_fitting.h).
    prepare: (bytes, type, options) => request({kind: 'prepare', bytes, type, options}, [bytes.buffer]),
    // bmp16-convert's conversion of a BMP (Uint8Array, handed over) with its
    // options, e.g. ['-p', 'best']: {rows, pixels, colours, png, bmp, ms}.
    // `progress(text)` hears of its stages.
    convert: (bytes, options, progress) =>
      request({kind: 'convert', bytes, arguments: options}, [bytes.buffer], progress),
    start,
  };
})();
