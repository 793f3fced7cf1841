// Pictures as the viewer can show them. A BMP the viewer reads stays as it
// is (see viewerReads); any other picture the browser can
// decode (PNG, JPEG, GIF, WebP, BMPs of other widths, ...) becomes a 24-bit
// BMP 640 pixels wide and at most 480 high, fitted as bmp16-convert fits it
// (fit_picture in bitmap/picture_fitting.h, from the converter's module):
// the whole picture as large as fits, keeping its proportions, a
// narrower one centred between black bars; or, with `fill`, 640 x 480 filled
// and what is left over cut away evenly. A whole-number enlargement
// (320 x 200 at x2, 16 x 16 at x30) repeats each pixel, so it stays sharp;
// other scales are smoothed by the browser. Transparent parts are on white.
// Loaded by the page and by the converter's worker (converter_worker.js),
// which does the decoding and fitting.
'use strict';

const BMP_WIDTH = 640;

// A 24-bit bottom-up BMP of `rgba` (width 640, the given height).
function rgbaToBmp24(rgba, height) {
  const rowBytes = BMP_WIDTH * 3;  // 1920: already a multiple of 4, no padding
  const headerBytes = 54;
  const bytes = new Uint8Array(headerBytes + rowBytes * height);
  const view = new DataView(bytes.buffer);
  bytes[0] = 0x42;  // "BM"
  bytes[1] = 0x4d;
  view.setUint32(2, bytes.length, true);  // file size
  view.setUint32(10, headerBytes, true);  // pixel offset
  view.setUint32(14, 40, true);           // information header size
  view.setInt32(18, BMP_WIDTH, true);
  view.setInt32(22, height, true);        // positive: rows bottom-up
  view.setUint16(26, 1, true);            // planes
  view.setUint16(28, 24, true);           // bits per pixel
  view.setUint32(34, rowBytes * height, true);
  view.setInt32(38, 2835, true);          // 72 dots per inch
  view.setInt32(42, 2835, true);
  for (let y = 0; y < height; ++y) {
    let out = headerBytes + (height - 1 - y) * rowBytes;
    let at = y * BMP_WIDTH * 4;
    for (let x = 0; x < BMP_WIDTH; ++x, at += 4, out += 3) {
      bytes[out] = rgba[at + 2];
      bytes[out + 1] = rgba[at + 1];
      bytes[out + 2] = rgba[at];
    }
  }
  return bytes;
}

// Whether the viewer reads `bytes` itself, as bmp16-convert decides it: the
// "BM" signature and 640 pixels wide in the header's fixed fields (and, with
// `anyBitCount` false, a bit count it draws: 4, 8, 24 or 32). A file too
// short for the header counts as the viewer's too: it says what is wrong.
function viewerReads(bytes, anyBitCount) {
  if (bytes.length < 2 || bytes[0] !== 0x42 || bytes[1] !== 0x4d) return false;
  if (bytes.length < 54) return true;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return view.getInt32(18, true) === BMP_WIDTH && (anyBitCount || [4, 8, 24, 32].includes(view.getInt16(28, true)));
}

// How the picture was fitted, in words for the page's status line.
function fittingText(f, width, height, fill) {
  const from = `${width} × ${height}`;
  if (fill) {
    return `filled 640 × 480 from ${from} (scaled to ${f.scaledWidth} × ${f.scaledHeight}, ` +
           `${f.scaledWidth - 640 || f.scaledHeight - 480} ${f.scaledWidth > 640 ? 'columns' : 'rows'} cut away, ` +
           'centred)';
  }
  const to = `${f.scaledWidth} × ${f.scaledHeight}`;
  const centred = f.left > 0 ? `, centred between black bars of ${f.left} and ${640 - f.left - f.scaledWidth} columns` : '';
  if (f.wholeScale === 1) return `${from} at its own size${centred}`;
  if (f.wholeScale > 1) return `enlarged ×${f.wholeScale} from ${from} to ${to}, each pixel kept sharp${centred}`;
  return `fitted from ${from} to ${to}${centred}`;
}

// `original` (a file's bytes, its MIME type `type`) as a BMP for the viewer:
// {bytes, fitted}, and for a fitted picture also {width, height,
// sourceWidth, sourceHeight, fitting, description}, where `fit(width,
// height, fill)` gives the fitting (fit_picture's, as converterLink's worker
// has it). With `viewerRules` (the viewer view) every BMP 640 pixels wide
// stays as it is, whatever its bit count, so that the viewer refuses what it
// refuses; without (the converter, as bmp16-convert) only those the viewer
// draws do. Throws an Error with a message for the page when the browser
// cannot decode a picture it has to fit. Runs in the converter's worker.
async function pictureToBmp(original, type, {fill = false, viewerRules = true}, fit) {
  if (viewerReads(original, viewerRules)) return {bytes: original, fitted: false};
  let image;
  try {
    image = await createImageBitmap(new Blob([original], {type}));
  } catch (e) {
    // A bitmap the browser cannot decode either: the viewer says why.
    if (viewerReads(original, true)) return {bytes: original, fitted: false};
    throw new Error('this browser cannot read it as a picture');
  }
  try {
    const f = fit(image.width, image.height, fill);
    if (f.outputHeight < 1) throw new Error(`a picture of ${image.width} × ${image.height} cannot be fitted`);
    const canvas = new OffscreenCanvas(f.outputWidth, f.outputHeight);
    const ctx = canvas.getContext('2d', {willReadFrequently: true});
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.fillStyle = '#fff';
    const x = f.left - f.cutLeft;
    const y = f.top - f.cutTop;
    ctx.fillRect(Math.max(x, 0), Math.max(y, 0), Math.min(f.scaledWidth, canvas.width), Math.min(f.scaledHeight, canvas.height));
    // Each pixel a sharp square at a whole-number scale; smoothed otherwise.
    ctx.imageSmoothingEnabled = f.wholeScale === 0;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(image, x, y, f.scaledWidth, f.scaledHeight);
    return {
      bytes: rgbaToBmp24(ctx.getImageData(0, 0, canvas.width, canvas.height).data, canvas.height),
      fitted: true,
      width: canvas.width,
      height: canvas.height,
      sourceWidth: image.width,
      sourceHeight: image.height,
      fitting: f,
      description: fittingText(f, image.width, image.height, fill),
    };
  } finally {
    image.close();
  }
}

// pictureToBmp for a File on the page: a bitmap the viewer reads is taken as
// it is at once; any other picture is decoded and fitted in the converter's
// worker, away from the page's thread.
async function imageFileToBmp(file, options = {}) {
  const original = new Uint8Array(await file.arrayBuffer());
  if (viewerReads(original, options.viewerRules ?? true)) return {bytes: original, fitted: false};
  return converterLink.prepare(original, file.type, options);
}
