// The key rules of web/keys.js, run with node: node web/keys_test.js
// Each case is a sequence of keyboard events and the presses the viewer
// gets from them.
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');
vm.runInThisContext(fs.readFileSync(path.join(__dirname, 'keys.js'), 'utf8'));

// 'down KEY' / 'up KEY', with modifiers held: 'down c ctrl', 'down Enter alt', 'down a repeat'.
function event(text) {
  const [type, key, ...flags] = text.split(' ');
  return {
    type,
    key: key === 'Space' ? ' ' : key,
    ctrlKey: flags.includes('ctrl'),
    altKey: flags.includes('alt'),
    metaKey: flags.includes('meta'),
    repeat: flags.includes('repeat'),
    isComposing: flags.includes('composing'),
  };
}

// [what, events, presses (character codes), page actions]
const cases = [
  ['a letter', ['down a', 'up a'], [97], []],
  ['Enter, Backspace, Esc', ['down Enter', 'down Backspace', 'down Escape'], [13, 8, 27], []],
  ['Shift+A is one key, the capital', ['down Shift', 'down A', 'up A', 'up Shift'], [65], []],
  ['a lone Shift is a key without a character', ['down Shift', 'up Shift'], [0], []],
  ['a lone Ctrl, pressed twice', ['down Control', 'up Control', 'down Control', 'up Control'], [0, 0], []],
  ['Ctrl+C: a key without a character', ['down Control', 'down c ctrl', 'up c', 'up Control'], [0], []],
  ['AltGr (Ctrl+Alt) types its character', ['down AltGraph', 'down @ ctrl alt', 'up AltGraph'], [64], []],
  ['arrows and function keys: no character', ['down ArrowLeft', 'down F5'], [0, 0], []],
  ['Latin-1 letters come through, others do not', ['down é', 'down €', 'down ÿ'], [0xe9, 0, 0xff], []],
  ['a held key repeats nothing', ['down x', 'down x repeat', 'down x repeat', 'up x'], [120], []],
  ['Alt+Enter is full screen, no key; Alt gives none either',
    ['down Alt', 'down Enter alt', 'up Enter', 'up Alt'], [], ['fullscreen']],
  ['Tab and F11 are the browser\'s', ['down Tab', 'down F11'], [], ['page', 'page']],
  ['a dead key gives nothing, its character comes with the next', ['down Dead', 'down ê'], [0xea], []],
  ['a space', ['down Space'], [32], []],
];

let failed = 0;
for (const [what, events, wantPresses, wantActions] of cases) {
  const keys = new KeyPresses();
  const presses = [];
  const actions = [];
  for (const e of events.map(event)) {
    if (e.type === 'down') {
      const {press, action} = keys.down(e);
      if (press !== null) presses.push(press);
      if (action !== null) actions.push(action);
    } else {
      const press = keys.up(e);
      if (press !== null) presses.push(press);
    }
  }
  const ok = JSON.stringify(presses) === JSON.stringify(wantPresses) &&
             JSON.stringify(actions) === JSON.stringify(wantActions);
  if (!ok) {
    failed += 1;
    console.log(`FAIL  ${what}: presses ${JSON.stringify(presses)} actions ${JSON.stringify(actions)}, ` +
                `wanted ${JSON.stringify(wantPresses)} ${JSON.stringify(wantActions)}`);
  }
}
console.log(`${cases.length - failed} of ${cases.length} key cases passed`);
process.exit(failed === 0 ? 0 : 1);
