// The viewer's strings are bytes, and its font draws each byte as the
// ISO-8859-1 character of that code: the glue's strings (file names between
// the page's file system and the viewer, the EM_JS arguments) are made one
// byte a character here, in place of UTF-8. So a file the page names
// "Été.bmp" is listed as the font draws it and opens when that name is typed
// at the prompt (É and é are single keys, one byte each). Characters beyond
// ISO-8859-1 cannot reach the viewer: they become '?'.
// (Linked after the emscripten glue, --post-js, whose functions these replace.)
UTF8ArrayToString = function latin1ArrayToString(heap, index, maxBytesToRead) {
  const end = maxBytesToRead === undefined ? heap.length : Math.min(heap.length, index + maxBytesToRead);
  let text = '';
  for (let i = index; i < end && heap[i] !== 0; ++i) text += String.fromCharCode(heap[i]);
  return text;
};
stringToUTF8Array = function stringToLatin1Array(text, heap, outIndex, maxBytesToWrite) {
  if (!(maxBytesToWrite > 0)) return 0;
  const start = outIndex;
  const last = outIndex + maxBytesToWrite - 1;
  for (let i = 0; i < text.length && outIndex < last; ++i) {
    const code = text.charCodeAt(i);
    heap[outIndex++] = code <= 0xff ? code : 0x3f;
  }
  heap[outIndex] = 0;
  return outIndex - start;
};
lengthBytesUTF8 = function lengthBytesLatin1(text) {
  return text.length;
};
