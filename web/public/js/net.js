// The 2D net of the 54 facelets, drawn in SVG: the surface to paint on, and the only view of
// the cube where WebGL is missing. U above F, L R B to its right and left, D below, each face in
// the facelet order (row by row as seen from outside).

import { FACES, STICKERS } from './cube.js';

export const COLOURS = {
  U: '#f4f4f4', R: '#c8102e', F: '#009b48', D: '#ffd500', L: '#ff6a13', B: '#0046ad', '?': '#8a8f98',
};
export const COLOUR_NAMES = {
  U: 'white', R: 'red', F: 'green', D: 'yellow', L: 'orange', B: 'blue', '?': 'unknown',
};
// A sticker that the chosen goal leaves open is drawn as one the page does not know.
export const GREY = COLOURS['?'];

const FACE_CELL = { U: [1, 0], L: [0, 1], F: [1, 1], R: [2, 1], B: [3, 1], D: [1, 2] };
const SIZE = 30; // one sticker, in SVG units
const GAP = 3;
const FACE_SPAN = 3 * SIZE + 4 * GAP;
const SVG_NS = 'http://www.w3.org/2000/svg';

// A net in `parent`; onPaint(index, face) is called when a sticker that is no centre is clicked
// (face undefined: the chosen colour) or painted from the keyboard. The net is one stop of the
// Tab key: the arrows go from sticker to sticker as they lie in the net, a face letter or a
// digit (the palette's order) paints the sticker in focus, Space or Enter with the chosen colour.
export function createNet(parent, onPaint) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', `0 0 ${4 * FACE_SPAN} ${3 * FACE_SPAN}`);
  svg.setAttribute('class', 'net');
  svg.setAttribute('role', 'group');
  svg.setAttribute('aria-label', 'net of the cube: the arrow keys go from sticker to sticker, ' +
    'a face letter or a digit from 1 to 6 paints one, Space paints it with the chosen colour');
  const rects = [];
  const at = new Map(); // "column,row" of the net's 12 by 9 places -> sticker
  let focused = 4; // the sticker that takes the focus: U's centre at first
  let enabled = true;
  STICKERS.forEach((s, i) => {
    const [fx, fy] = FACE_CELL[s.face];
    const within = i % 9;
    const column = fx * 3 + (within % 3);
    const row = fy * 3 + Math.floor(within / 3);
    at.set(`${column},${row}`, i);
    const x = fx * FACE_SPAN + GAP + (within % 3) * (SIZE + GAP);
    const y = fy * FACE_SPAN + GAP + Math.floor(within / 3) * (SIZE + GAP);
    const r = document.createElementNS(SVG_NS, 'rect');
    Object.entries({ x, y, width: SIZE, height: SIZE, rx: 4, 'data-index': i }).forEach(([k, v]) =>
      r.setAttribute(k, v));
    const centre = within === 4;
    r.setAttribute('class', centre ? 'sticker centre' : 'sticker');
    r.setAttribute('role', 'button');
    r.setAttribute('tabindex', i === focused ? 0 : -1);
    r.dataset.column = column;
    r.dataset.row = row;
    r.dataset.place = `${s.face} face, row ${Math.floor(within / 3) + 1}, column ${within % 3 + 1}`;
    if (centre) {
      r.setAttribute('aria-disabled', 'true');
      const label = document.createElementNS(SVG_NS, 'text');
      label.setAttribute('x', x + SIZE / 2);
      label.setAttribute('y', y + SIZE / 2 + 5);
      label.setAttribute('class', 'face-label');
      label.textContent = s.face;
      svg.append(r, label);
    } else {
      r.addEventListener('click', () => {
        focus(i, false);
        if (enabled) onPaint(i);
      });
      svg.append(r);
    }
    rects.push(r);
  });
  parent.append(svg);

  function focus(i, move = true) {
    rects[focused].setAttribute('tabindex', -1);
    focused = i;
    rects[i].setAttribute('tabindex', 0);
    if (move) rects[i].focus();
  }

  // The sticker focused last keeps the Tab key's stop, however it got the focus.
  svg.addEventListener('focusin', (e) => {
    const i = rects.indexOf(e.target);
    if (i >= 0 && i !== focused) focus(i, false);
  });

  const STEPS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  svg.addEventListener('keydown', (e) => {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    const r = rects[focused];
    if (STEPS[e.key]) {
      e.preventDefault();
      const [dx, dy] = STEPS[e.key];
      // The next sticker that way, over the gaps of the net; none at its edge.
      for (let c = +r.dataset.column + dx, w = +r.dataset.row + dy;
        c >= 0 && c < 12 && w >= 0 && w < 9; c += dx, w += dy) {
        if (at.has(`${c},${w}`)) {
          focus(at.get(`${c},${w}`));
          break;
        }
      }
      return;
    }
    let face = null;
    if (FACES.includes(e.key.toUpperCase())) face = e.key.toUpperCase();
    else if (/^[1-6]$/.test(e.key)) face = FACES[Number(e.key) - 1];
    else if (e.key !== ' ' && e.key !== 'Enter') return;
    e.preventDefault();
    if (enabled && focused % 9 !== 4) onPaint(focused, face ?? undefined);
  });

  return {
    // facelets: 54 letters, or null when the page does not know the cube (centres still shown);
    // the facelets in grey are drawn grey, though they keep their letter.
    show(facelets, grey = []) {
      const greyed = new Set(grey);
      rects.forEach((r, i) => {
        const letter = facelets ? facelets[i] : i % 9 === 4 ? FACES[Math.floor(i / 9)] : '?';
        r.setAttribute('fill', greyed.has(i) ? GREY : COLOURS[letter]);
        r.classList.toggle('grey', greyed.has(i));
        r.dataset.letter = letter;
        r.setAttribute('aria-label', `${r.dataset.place}: ${letter}, ${COLOUR_NAMES[letter]}` +
          (greyed.has(i) ? ', which the goal leaves open' : ''));
      });
    },
    // Stickers named by a refusal, outlined until the next call.
    mark(indices) {
      const set = new Set(indices);
      rects.forEach((r, i) => r.classList.toggle('faulty', set.has(i)));
    },
    // The stickers of a turning layer, outlined while the 2D view "turns" it.
    highlight(indices) {
      const set = new Set(indices);
      rects.forEach((r, i) => r.classList.toggle('turning', set.has(i)));
    },
    // Whether the stickers may be painted (not during a search).
    enable(on) {
      enabled = on;
      svg.classList.toggle('disabled', !on);
      rects.forEach((r, i) => {
        if (i % 9 !== 4) r.setAttribute('aria-disabled', String(!on));
      });
    },
  };
}
