// The page's own cube: 54 facelet letters in the console's order (faces U, R, F, D, L, B, each
// read row by row from outside with U above F and D below it), the stickers' places in space,
// the face turns derived from those places, and the reading of the input lines that the page
// understands by itself (move sequences and facelet strings).

export const FACES = 'URFDLB';
export const SOLVED = 'UUUUUUUUURRRRRRRRRFFFFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB';

// Axes: x towards R, y towards U, z towards F (three.js's y-up, z-towards-the-viewer frame).
const NORMALS = {
  U: [0, 1, 0], R: [1, 0, 0], F: [0, 0, 1], D: [0, -1, 0], L: [-1, 0, 0], B: [0, 0, -1],
};

// Where the sticker in row r, column c of a face sits, as seen from outside that face.
function stickerPlace(face, r, c) {
  switch (face) {
    case 'U': return [c - 1, 1, r - 1]; // back row first
    case 'R': return [1, 1 - r, 1 - c]; // front column first
    case 'F': return [c - 1, 1 - r, 1];
    case 'D': return [c - 1, -1, 1 - r]; // front row first
    case 'L': return [-1, 1 - r, c - 1]; // back column first
    case 'B': return [1 - c, 1 - r, -1]; // right column first
  }
  throw new Error(face);
}

// STICKERS[i] = {face, pos, normal} for facelet i; pos is the cubie's place in {-1,0,1}^3.
export const STICKERS = [];
for (const face of FACES)
  for (let r = 0; r < 3; r++)
    for (let c = 0; c < 3; c++)
      STICKERS.push({ face, pos: stickerPlace(face, r, c), normal: NORMALS[face] });

const key = (p, n) => p.join(',') + '|' + n.join(',');
const INDEX = new Map(STICKERS.map((s, i) => [key(s.pos, s.normal), i]));

// A clockwise quarter turn seen from outside is a rotation by -90 degrees about the face's
// outward normal (right-hand rule); this gives the image of a vector under it.
function quarterTurn(v, axis) {
  const [x, y, z] = v;
  if (axis[0]) return axis[0] > 0 ? [x, z, -y] : [x, -z, y];
  if (axis[1]) return axis[1] > 0 ? [-z, y, x] : [z, y, -x];
  return axis[2] > 0 ? [y, -x, z] : [-y, x, z];
}

const onLayer = (pos, axis) => pos[0] * axis[0] + pos[1] * axis[1] + pos[2] * axis[2] === 1;

// PERM[face][i] = the facelet that sticker i moves to under the clockwise turn of face.
const PERM = {};
for (const face of FACES) {
  const axis = NORMALS[face];
  PERM[face] = STICKERS.map((s, i) =>
    onLayer(s.pos, axis) ? INDEX.get(key(quarterTurn(s.pos, axis), quarterTurn(s.normal, axis))) : i);
}

// The facelets on the layer that a turn of face moves (its own nine and the twelve around it).
export function layerFacelets(face) {
  return STICKERS.map((s, i) => i).filter((i) => onLayer(STICKERS[i].pos, NORMALS[face]));
}

export const faceNormal = (face) => NORMALS[face];

// A face turn as the solver prints it: a face letter, then nothing for a clockwise quarter turn,
// "2" for a half turn (in the half-turn metric) or "'" for an anticlockwise quarter turn; turns
// counts the clockwise quarter turns it is.
const SUFFIX_TURNS = new Map([['', 1], ['2', 2], ["'", 3]]);
export function parseMove(m) {
  const face = m[0];
  const turns = SUFFIX_TURNS.get(m.slice(1));
  if (!FACES.includes(face) || !turns) throw new Error(`not a face turn: ${m}`);
  return { face, turns };
}

export function inverseMove(m) {
  const { face, turns } = parseMove(m);
  return face + ['', "'", '2', ''][turns];
}

// The quarter turns a move is, as the quarter-turn metric counts it.
export const quarterTurns = (m) => (parseMove(m).turns === 2 ? 2 : 1);

// The facelets after a face turn ("U", "U2", "U'") of the cube given by its facelets.
export function applyMove(facelets, move) {
  const { face, turns } = parseMove(move);
  let f = facelets;
  for (let t = 0; t < turns; t++) {
    const out = new Array(54);
    for (let i = 0; i < 54; i++) out[PERM[face][i]] = f[i];
    f = out.join('');
  }
  return f;
}

export function applyMoves(facelets, moves) {
  return moves.reduce(applyMove, facelets);
}

export const isSolved = (facelets) => facelets === SOLVED;

// The facelets of each cubie place, keyed by the place's face letters in any order ("UFR",
// "FUR" and "RUF" all name one corner); this is how the solver's refusals name positions.
const PLACES = new Map();
const AXIS_FACES = [['L', 'R'], ['D', 'U'], ['B', 'F']];
STICKERS.forEach((s, i) => {
  const faces = s.pos.map((v, a) => (v ? AXIS_FACES[a][v > 0 ? 1 : 0] : '')).join('');
  if (faces.length < 2) return; // centres name no position
  const name = [...faces].sort().join('');
  if (!PLACES.has(name)) PLACES.set(name, []);
  PLACES.get(name).push(i);
});

// The sticker at facelet i of a cube, named by the colours of its cubie and its own ("FRU:R"),
// so that a sticker is known wherever moves have taken it; a centre is its colour.
const SLOT = STICKERS.map((s) => STICKERS.flatMap((t, j) => (t.pos.join() === s.pos.join() ? [j] : [])));
const stickerName = (facelets, i) =>
  SLOT[i].map((j) => facelets[j]).sort().join('') + ':' + facelets[i];
const CUBIE_STICKERS = new Set(STICKERS.map((s, i) => stickerName(SOLVED, i)));

// The facelets of a cube whose stickers a goal does not look at: `stickers` are those it looks
// at, 54 letters of the solved cube with "." for the others; relative to a position `to`, the
// goal looks at the stickers that position shows where the solved cube shows those. A centre,
// and a sticker of a painted cubie that no cube has, is never among them.
export function greyFacelets(facelets, stickers, to = SOLVED) {
  if (!facelets || !stickers) return [];
  const looked = new Set();
  for (let j = 0; j < 54; j++) if (stickers[j] !== '.') looked.add(stickerName(to, j));
  const grey = [];
  for (let i = 0; i < 54; i++) {
    const name = stickerName(facelets, i);
    if (i % 9 !== 4 && CUBIE_STICKERS.has(name) && !looked.has(name)) grey.push(i);
  }
  return grey;
}

export function placeFacelets(name) {
  return PLACES.get([...name.toUpperCase()].sort().join('')) || [];
}

// The facelets of the positions a refusal names ("the corner at position UFR ...", "at position
// DB and at position DF", "group "XY" (position DR)"). Reasons about the cube as a whole (a
// twisted corner, a flipped edge, a swap) name none.
export function faultyFacelets(reason) {
  const marked = new Set();
  for (const m of reason.matchAll(/\bposition ([URFDLB]{2,3})\b/g))
    for (const i of placeFacelets(m[1])) marked.add(i);
  return [...marked].sort((a, b) => a - b);
}

// ---- reading an input line as the console does, as far as the page can by itself ----

const isBlank = (ch) => ch === ' ' || ch === '\t';
const faceOf = (ch) => (ch && ch.length === 1 ? FACES.indexOf(ch.toUpperCase()) : -1);

function cutComment(text) {
  let t = text;
  const paren = t.indexOf('(');
  if (paren >= 0) t = t.slice(0, paren);
  const slashes = t.indexOf('//');
  if (slashes >= 0) t = t.slice(0, slashes);
  return t;
}

// The solver reads a text as a Singmaster position when each face letter occurs exactly eight
// times and neither "'" nor "2" occurs.
function looksSingmaster(text) {
  const count = [0, 0, 0, 0, 0, 0];
  for (const ch of text) {
    const f = faceOf(ch);
    if (f >= 0) count[f]++;
    if (ch === "'" || ch === '2') return false;
  }
  return count.every((c) => c === 8);
}

// Twenty blank-separated groups of letters, twelve of two and eight of three, one of them a
// letter short or long: the solver reads such a text as a (faulty) Singmaster description.
function looksSingmasterLayout(text) {
  const groups = text.split(/[ \t]+/).filter((g) => g);
  if (groups.length !== 20 || groups.some((g) => !/^[A-Za-z]+$/.test(g))) return false;
  let misfits = 0;
  for (let g = 0; g < 20; g++) {
    const off = groups[g].length - (g < 12 ? 2 : 3);
    if (off !== 0 && (Math.abs(off) > 1 || ++misfits > 1)) return false;
  }
  return true;
}

// The face turns of a move sequence in the console's grammar (face letters in either case,
// each followed by nothing, "2", "2'", "'", "-" or "3", blanks anywhere between) as the solver
// writes them ("U", "U2", "U'"), or null.
function readMoves(text) {
  const moves = [];
  for (let p = 0; p < text.length;) {
    if (isBlank(text[p])) { p++; continue; }
    const f = faceOf(text[p]);
    if (f < 0 || text[p + 1] === 'w' || text[p + 1] === 'W') return null;
    const face = FACES[f];
    const next = text[p + 1];
    if (next === '2') {
      moves.push(face + '2');
      p += text[p + 2] === "'" ? 3 : 2;
    } else if (next === "'" || next === '-' || next === '3') {
      moves.push(face + "'");
      p += 2;
    } else {
      moves.push(face);
      p += 1;
    }
  }
  return moves;
}

// What the page makes of an input line: {format: 'moves', moves, facelets} for a move sequence,
// {format: 'facelets', facelets} for a facelet string (read as painted, valid or not: the
// solver judges it), or {format: null} for anything the solver alone reads (Singmaster texts,
// and every line the solver refuses with its reason).
export function readLine(line) {
  const text = cutComment(line);
  if (looksSingmaster(text)) return { format: null };
  const letters = text.replace(/^[ \t]+|[ \t]+$/g, '');
  if (/^[URFDLB]{54}$/.test(letters)) return { format: 'facelets', facelets: letters };
  if (looksSingmasterLayout(text)) return { format: null };
  const moves = readMoves(text);
  if (!moves) return { format: null };
  return { format: 'moves', moves, facelets: applyMoves(SOLVED, moves) };
}
