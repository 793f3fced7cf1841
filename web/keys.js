// The viewer's key presses from the browser's keyboard events, by the rules
// of the desktop window:
// - A key that goes down gives one press: Enter 13, Backspace 8, Esc 27; a
//   key that types one printable Latin-1 character gives it; any other key
//   (arrows, function keys, characters beyond Latin-1) gives 0. With Ctrl
//   (not AltGr) or Meta held, a character key gives 0, as Ctrl+C does in the
//   window. Repeats of a held key give nothing.
// - Shift, Ctrl, Alt, Meta and AltGr give a press of their own (0) only when
//   they go up with no other key pressed while they were held: Shift+A is
//   one key, 'A'.
// - The page's own keys give no press: Alt+Enter (full screen), Tab and
//   Shift+Tab (they move the focus, so the page works with the keyboard
//   alone), F11 (the browser's full screen). A dead key gives nothing; the
//   character it composes comes with the next key.
'use strict';

const KEY_ENTER = 13;
const KEY_BACKSPACE = 8;
const KEY_ESC = 27;
const MODIFIER_KEYS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'OS', 'Hyper', 'Super']);

// The character code of `key` (a KeyboardEvent.key) when it is one printable
// Latin-1 character, else 0.
function latin1Character(key) {
  const code = key.codePointAt(0);
  if (code === undefined || String.fromCodePoint(code) !== key) return 0;
  return (code >= 0x20 && code < 0x7f) || (code >= 0xa0 && code <= 0xff) ? code : 0;
}

class KeyPresses {
  constructor() {
    // Modifiers held down: key -> whether another key went down meanwhile.
    this.held = new Map();
  }

  // For a keydown event: {press, action}. `press` is the character code
  // (0..255) or null for no press; `action` is 'fullscreen' for the page's
  // full-screen key, 'page' for another of the page's own keys, else null.
  down(event) {
    const key = event.key;
    if (MODIFIER_KEYS.has(key)) {
      if (!event.repeat && !this.held.has(key)) this.held.set(key, false);
      return {press: null, action: null};
    }
    for (const k of this.held.keys()) this.held.set(k, true);
    if (key === 'Enter' && event.altKey) return {press: null, action: event.repeat ? 'page' : 'fullscreen'};
    if (key === 'Tab' || key === 'F11') return {press: null, action: 'page'};
    if (event.repeat || key === 'Dead' || event.isComposing) return {press: null, action: null};
    if (key === 'Enter') return {press: KEY_ENTER, action: null};
    if (key === 'Backspace') return {press: KEY_BACKSPACE, action: null};
    if (key === 'Escape') return {press: KEY_ESC, action: null};
    const ctrlOnly = event.ctrlKey && !event.altKey;  // Ctrl+Alt is AltGr on some systems
    if (ctrlOnly || event.metaKey) return {press: 0, action: null};
    return {press: latin1Character(key), action: null};
  }

  // For a keyup event: the press it gives (0 for a lone modifier) or null.
  up(event) {
    const key = event.key;
    if (!this.held.has(key)) return null;
    const withOther = this.held.get(key);
    this.held.delete(key);
    return withOther ? null : 0;
  }

  // The page lost the keyboard: modifiers held now are released elsewhere.
  reset() {
    this.held.clear();
  }
}
