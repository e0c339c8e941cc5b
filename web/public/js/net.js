// The 2D net of the 54 facelets, drawn in SVG: the surface to paint on, and the only view of
// the cube where WebGL is missing. U above F, L R B to its right and left, D below, each face in
// the facelet order (row by row as seen from outside).

import { FACES, STICKERS } from './cube.js';

export const COLOURS = {
  U: '#f4f4f4', R: '#c8102e', F: '#009b48', D: '#ffd500', L: '#ff6a13', B: '#0046ad', '?': '#8a8f98',
};

const FACE_CELL = { U: [1, 0], L: [0, 1], F: [1, 1], R: [2, 1], B: [3, 1], D: [1, 2] };
const SIZE = 30; // one sticker, in SVG units
const GAP = 3;
const FACE_SPAN = 3 * SIZE + 4 * GAP;
const SVG_NS = 'http://www.w3.org/2000/svg';

// A net in `parent`; onPaint(index) is called when a sticker that is no centre is clicked.
export function createNet(parent, onPaint) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', `0 0 ${4 * FACE_SPAN} ${3 * FACE_SPAN}`);
  svg.setAttribute('class', 'net');
  svg.setAttribute('role', 'img');
  svg.setAttribute('aria-label', 'net of the cube');
  const rects = [];
  STICKERS.forEach((s, i) => {
    const [fx, fy] = FACE_CELL[s.face];
    const within = i % 9;
    const x = fx * FACE_SPAN + GAP + (within % 3) * (SIZE + GAP);
    const y = fy * FACE_SPAN + GAP + Math.floor(within / 3) * (SIZE + GAP);
    const r = document.createElementNS(SVG_NS, 'rect');
    Object.entries({ x, y, width: SIZE, height: SIZE, rx: 4, 'data-index': i }).forEach(([k, v]) =>
      r.setAttribute(k, v));
    const centre = within === 4;
    r.setAttribute('class', centre ? 'sticker centre' : 'sticker');
    if (centre) {
      const label = document.createElementNS(SVG_NS, 'text');
      label.setAttribute('x', x + SIZE / 2);
      label.setAttribute('y', y + SIZE / 2 + 5);
      label.setAttribute('class', 'face-label');
      label.textContent = s.face;
      svg.append(r, label);
    } else {
      r.addEventListener('click', () => onPaint(i));
      svg.append(r);
    }
    rects.push(r);
  });
  parent.append(svg);

  return {
    // facelets: 54 letters, or null when the page does not know the cube (centres still shown).
    show(facelets) {
      rects.forEach((r, i) => {
        const letter = facelets ? facelets[i] : i % 9 === 4 ? FACES[Math.floor(i / 9)] : '?';
        r.setAttribute('fill', COLOURS[letter]);
        r.dataset.letter = letter;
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
  };
}
