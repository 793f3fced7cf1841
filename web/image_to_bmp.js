// Pictures other than BMP, as the viewer can show them: any picture the
// browser can decode (PNG, JPEG, GIF, WebP, ...) becomes a 24-bit BMP 640
// pixels wide, scaled to that width with its aspect ratio kept, transparent
// parts on white.
'use strict';

const BMP_WIDTH = 640;
// Taller pictures would take a canvas larger than browsers draw.
const BMP_MAX_HEIGHT = 16384;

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

// Decodes `file` and makes the BMP: {bytes, width, height, sourceWidth,
// sourceHeight}. Throws an Error with a message for the page when the
// browser cannot decode it or it would be too tall.
async function imageFileToBmp(file) {
  let image;
  try {
    image = await createImageBitmap(file);
  } catch (e) {
    throw new Error('this browser cannot read it as a picture');
  }
  const height = Math.max(1, Math.round(image.height * BMP_WIDTH / image.width));
  if (height > BMP_MAX_HEIGHT) {
    image.close();
    throw new Error(`at 640 pixels wide it would be ${height} rows high (at most ${BMP_MAX_HEIGHT})`);
  }
  const canvas = document.createElement('canvas');
  canvas.width = BMP_WIDTH;
  canvas.height = height;
  const ctx = canvas.getContext('2d', {willReadFrequently: true});
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, BMP_WIDTH, height);
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(image, 0, 0, BMP_WIDTH, height);
  const result = {
    bytes: rgbaToBmp24(ctx.getImageData(0, 0, BMP_WIDTH, height).data, height),
    width: BMP_WIDTH,
    height,
    sourceWidth: image.width,
    sourceHeight: image.height,
  };
  image.close();
  return result;
}
