// The page's wiring: the painted or typed position, the search through the API, the playback
// of a solution, the URL that reproduces the page, and a read-only hook for tests.

import {
  FACES, SOLVED, applyMove, faultyFacelets, greyFacelets, inverseMove, layerFacelets, parseMove,
  quarterTurns, readLine,
} from './cube.js';
import { COLOURS, COLOUR_NAMES, createNet } from './net.js';
import { createSolutionList } from './list.js';
import * as api from './api.js';

const $ = (id) => document.getElementById(id);
const TURN_MS = 320; // a quarter turn; a half turn takes half as long again
const MAX_PLUS = 9; // the console's "+N" takes N from 1 to 9
const MAX_LINE = 255; // bytes of a line the console reads at a time

// The two metrics, as the page names them: the letter after a length (as the console writes
// it), what a length counts, what a half turn is, and the size of its pruning table.
const METRICS = {
  quarter: { unit: 'q', turns: 'quarter turns', name: 'the quarter-turn metric',
    halfTurn: 'a half turn is two moves (U U)', size: '538 MB' },
  half: { unit: 'f', turns: 'face turns', name: 'the half-turn metric',
    halfTurn: 'a half turn (U2) is one move', size: '1.1 GB' },
};
// The server's metric, which a request that names none is solved in, and the metrics whose
// tables it has made. It is asked for first, as the box's line is counted in the metric; a
// server that does not say is a quarter-turn one.
const info = await api.serverInfo().catch(() => ({}));
const SERVER_METRIC = info.metric === 'half' ? 'half' : 'quarter';
const loaded = new Set(info.loaded ?? [SERVER_METRIC]);
let metric = SERVER_METRIC; // the metric asked for
let answered = metric; // the metric of the listed solutions
// The server's named goals, [{name, meaning, pattern}] (no pattern for eo and dr), and the
// choice of the goal's selector that stands for a typed pattern.
const GOALS = info.goals ?? [];
const PATTERN = 'pattern';
// The goal and the position to reach as the fields give them ('' for none), with what the
// server read of each: the stickers the goal looks at and the position's facelets, or the
// reason it refuses them. The listed solutions' answer keeps its own, from its cube event.
let target = { goal: '', to: '', stickers: null, toFacelets: null, goalError: '', toError: '' };
let answerTarget = null;

// The position the box and the net describe (null while only the solver can read the box's
// line), and the cube shown now: the position, or where the playback has taken it.
let position = SOLVED;
let shown = SOLVED;
// The last position known to be reachable, against which a refused painting is compared.
let lastGood = SOLVED;
let paintColour = 'U';
let solving = null; // the AbortController of the running solve
let solvesEnded = 0;
let solvedFrom = null; // the position the listed solutions start from
let solutions = [];
let wanted = null; // the moves of the solution to choose once listed: a link's, or the last chosen
let refusalText = '';
let marked = [];
const play = { chosen: -1, step: 0, current: -1, playing: false, animating: false };
let view3d = null;
let viewKind = 'loading';

const net = createNet($('net-holder'), paint);
const list = createSolutionList($('solutions'),
  { holder: $('solution-pages'), prev: $('page-prev'), next: $('page-next'), label: $('page-label') },
  { unit: () => METRICS[answered].unit, onChoose: choose, onCopy: copySolution });

// ---- showing ----

// The stickers the goal leaves open are grey: the chosen goal's, or during the playback of a
// solution that of its answer.
function showCube(facelets) {
  shown = facelets;
  const t = answerTarget && (play.step > 0 || play.current >= 0) ? answerTarget : target;
  const grey = greyFacelets(facelets, t.stickers, t.toFacelets ?? undefined);
  net.show(facelets, grey);
  if (view3d) view3d.show(facelets, grey);
}

function setProgress(text) {
  $('progress').textContent = text;
  announce(text);
}

// What a screen reader is told of the search: the progress line, at most once a second (the
// line itself changes four times a second).
let announced = -Infinity;
let announceTimer = 0;
let toAnnounce = '';
function announce(text) {
  toAnnounce = text;
  if (announceTimer) return;
  announceTimer = setTimeout(() => {
    announceTimer = 0;
    announced = performance.now();
    $('announce').textContent = toAnnounce;
  }, Math.max(0, announced + 1000 - performance.now()));
}

// A refusal of the cube, or (subject) of what it is solved to; the positions that a refusal of
// a goal names are the pattern's, not the net's, and are not marked.
const CUBE = 'solve this cube';
function setRefusal(text, format, subject = CUBE) {
  refusalText = text;
  let message = text ? `The solver cannot ${subject}: ${text}.` : '';
  // The positions a reason names are marked. A reason about the cube as a whole (a twisted
  // corner, a flipped edge, a swap) names none; then the stickers painted since the last
  // reachable position are the ones to check, when they are few.
  marked = text && subject === CUBE ? faultyFacelets(text) : [];
  if (text && marked.length === 0 && format === 'facelets' && position && lastGood) {
    const changed = [...position].flatMap((c, i) => (c !== lastGood[i] ? [i] : []));
    if (changed.length > 0 && changed.length <= 12) {
      marked = changed;
      message += ' Marked: the stickers changed since the last solvable position.';
    }
  }
  $('refusal').hidden = !text;
  $('refusal').textContent = message;
  net.mark(marked);
  if (view3d) view3d.mark(marked);
}

// The length of a move sequence in the metric asked for, as the server counts it.
function movesLength(moves) {
  return metric === 'half' ? moves.length : moves.reduce((n, m) => n + quarterTurns(m), 0);
}

function lineNote(read) {
  if (read.format === 'moves')
    return read.moves.length
      ? `a move sequence of ${movesLength(read.moves)} ${METRICS[metric].turns}` : 'the solved cube';
  if (read.format === 'facelets') return 'a facelet string of 54 letters';
  return 'the solver reads this line…';
}

// The bytes of the line as the server counts them (UTF-8), where the box counts characters.
const lineBytes = (line) => new TextEncoder().encode(line).length;
const tooLong = (bytes) => `the line has ${bytes} bytes (in UTF-8); the solver reads at most ` +
  `${MAX_LINE} as one line`;

function formatCount(n) {
  return Number(n).toLocaleString('en-US');
}

function formatRate(r) {
  if (r >= 1e6) return `${(r / 1e6).toFixed(1)} M`;
  if (r >= 1e3) return `${(r / 1e3).toFixed(1)} k`;
  return `${Math.round(r)}`;
}

// ---- the position: painting, typing, random, reset ----

// Any change of the position ends what was shown for the old one, a turn under way included.
let positionChanges = 0;
function newPosition(facelets, { line, note } = {}) {
  positionChanges++;
  stopPlaying();
  position = facelets;
  solutions = [];
  solvedFrom = null;
  answerTarget = null;
  Object.assign(play, { chosen: -1, step: 0, current: -1 });
  renderSolutions();
  renderMoves();
  setRefusal('');
  setProgress('');
  showCube(facelets);
  if (line !== undefined) $('line').value = line;
  setLineNote(note ?? '');
  wanted = null;
  $('stop-other').hidden = true;
  saveUrl();
}

function setLineNote(text, invalid = false) {
  $('line-note').textContent = text;
  $('line').setAttribute('aria-invalid', invalid);
}

// face: the colour to paint with, which the palette then shows as chosen; else the palette's.
function paint(index, face) {
  if (solving) return;
  if (face) selectColour(face);
  const base = shown || SOLVED;
  const facelets = base.slice(0, index) + paintColour + base.slice(index + 1);
  newPosition(facelets, { line: facelets, note: 'a facelet string, as painted' });
}

function typed() {
  const line = $('line').value;
  const read = readLine(line);
  if (read.format === 'moves') lastGood = read.facelets;
  newPosition(read.format ? read.facelets : null, { note: lineNote(read) });
  const bytes = lineBytes(line);
  if (bytes > MAX_LINE) setLineNote(tooLong(bytes), true);
  else if (!read.format && line.trim()) readOnServer(line);
}

// A line the page cannot read by itself is read by the server a moment after the last key
// stroke: a Singmaster position shows on the net, a line the solver refuses says why at once.
let readTimer = 0;
function readOnServer(line) {
  clearTimeout(readTimer);
  readTimer = setTimeout(async () => {
    let head;
    try {
      head = await api.readCube(line);
    } catch (e) {
      if ($('line').value === line) setLineNote(e.message);
      return;
    }
    if ($('line').value !== line || position) return; // typed on, or solved meanwhile
    if (head.error) {
      setLineNote(`the solver cannot read this line: ${head.error}`, true);
      marked = faultyFacelets(head.error);
      net.mark(marked);
      if (view3d) view3d.mark(marked);
      return;
    }
    position = lastGood = head.facelets;
    showCube(position);
    setLineNote({ singmaster: 'a position in Singmaster notation', moves: 'a move sequence',
      facelets: 'a facelet string' }[head.format] ?? '');
  }, 250);
}

function buildPalette() {
  [...FACES].forEach((f, k) => {
    const label = document.createElement('label');
    label.className = 'swatch';
    label.style.background = COLOURS[f];
    label.dataset.face = f;
    label.title = `paint with the colour of the ${f} centre (on the net also the key ${f} or ${k + 1})`;
    const input = document.createElement('input');
    input.type = 'radio';
    input.name = 'paint-colour';
    input.value = f;
    input.setAttribute('aria-label', `${f}, ${COLOUR_NAMES[f]}`);
    input.addEventListener('change', () => { paintColour = f; });
    label.append(input, f);
    $('palette').append(label);
  });
  selectColour('U');
}

function selectColour(f) {
  paintColour = f;
  for (const input of $('palette').querySelectorAll('input')) input.checked = input.value === f;
}

// ---- the search ----

function mode() {
  return $('mode').value;
}

async function solve() {
  if (solving) return;
  stopPlaying();
  // Fields typed a moment ago and not read yet: the grey of their goal comes with the reading.
  if (goalText() !== target.goal || toText() !== target.to) readTarget();
  const line = $('line').value.trim() ? $('line').value : position || SOLVED;
  if (lineBytes(line) > MAX_LINE) {
    setRefusal(tooLong(lineBytes(line)));
    return;
  }
  // The solution chosen before (a link's) is chosen again once the search lists it.
  if (play.chosen >= 0 && solutions[play.chosen]) wanted = solutions[play.chosen].moves;
  solutions = [];
  answerTarget = null;
  renderSolutions();
  setRefusal('');
  $('stop-other').hidden = true;
  solvedFrom = position;
  Object.assign(play, { chosen: -1, step: 0, current: -1 });
  if (position) showCube(position); // not the cube a playback left
  renderMoves();
  solving = new AbortController();
  setButtons();
  const request = { cube: line, mode: mode(), symmetry: $('symmetry').checked, metric,
    goal: goalText() || undefined, to: toText() || undefined };
  // The first search in a metric whose tables the server has not made waits for them.
  setProgress(!loaded.has(metric)
    ? `loading the tables of ${METRICS[metric].name} for its first search (${METRICS[metric].size}` +
      ' from disk, or made anew where there is no file)…'
    : request.goal ? 'starting the search (the first search of a goal makes its tables, for ' +
      'the larger goals in seconds)…' : 'starting the search…');
  let last = '';
  let nodes = 0; // the most nodes a progress or depth event has told
  let ended = false;
  try {
    await api.solve(request, (name, d) => {
      if (name === 'cube') {
        answered = d.metric === 'half' ? 'half' : 'quarter';
        loaded.add(answered);
        showMetric();
        answerTarget = { goal: d.goal ?? '', to: d.to ?? '', stickers: d.goalStickers ?? null,
          toFacelets: d.toFacelets ?? null };
        showAnswerTarget();
        if (d.error) {
          setRefusal(d.error, d.format);
        } else if (d.facelets) {
          lastGood = d.facelets;
          if (d.facelets !== position) {
            // A line only the solver reads (or one read differently than here): its reading
            // becomes the position.
            position = solvedFrom = d.facelets;
            showCube(d.facelets);
          }
        }
      } else if (name === 'symmetries') {
        last = d.symmetries > 1 ? `the cube has ${d.symmetries} symmetries` : 'the cube has no symmetry';
        setProgress(last);
      } else if (name === 'depth') {
        last = `depth ${d.depth} completed: ${formatCount(d.nodes)} nodes, ${formatCount(d.tests)} tests`;
        nodes = Math.max(nodes, d.nodes);
        setProgress(last);
      } else if (name === 'progress') {
        nodes = Math.max(nodes, d.nodes);
        setProgress(`depth ${d.depth}: ${formatCount(d.nodes)} nodes, ${formatRate(d.rate)} nodes/s, ` +
          `${Number(d.seconds).toFixed(1)} s`);
      } else if (name === 'solution') {
        solutions.push(d);
        list.grown();
        if (play.chosen < 0) {
          $('no-solutions').hidden = true;
          choose(0);
        } else if (d.moves === wanted && play.step === 0 && !play.playing) {
          choose(solutions.length - 1);
        }
      } else if (name === 'stopped') {
        last = `stopped (${d.reason})`;
        setProgress(last);
      } else if (name === 'done') {
        ended = true;
        finished(d, last, nodes);
      }
    }, solving.signal);
    if (!ended) setProgress('the server ended the stream before the search was done');
  } catch (e) {
    if (e.status === 400) {
      // The goal or the position is refused, as the command line refuses them.
      setProgress('');
      setRefusal(e.message, null, /for "to"|^"to"/.test(e.message) ? 'solve to this position'
        : 'solve to this goal');
    } else if (e.status === 503) {
      // Another page or client is searching: this one may end it.
      setProgress('the server is busy with another search (from another page or client)');
      $('stop-other').hidden = false;
    } else if (e.name !== 'AbortError') {
      setProgress(e.message);
    }
  } finally {
    solving = null;
    solvesEnded++;
    setButtons();
  }
}

// The search's end: what it found and, for a search that was stopped, what it proved (every
// solution up to the last completed bound is listed, none of them when there is none).
function finished(d, last, nodes) {
  if (d.error) {
    setProgress('');
    return;
  }
  // The streamed solutions are the object's, but for those of a bound that a stop cut short.
  if (d.solutions.length !== solutions.length) {
    solutions = d.solutions;
    renderSolutions();
    const again = solutions.findIndex((s) => s.moves === wanted);
    if (solutions.length) choose(again >= 0 ? again : 0);
  }
  const n = solutions.length;
  const turns = METRICS[answered].turns;
  const lengths = [...new Set(solutions.map((s) => s.length))];
  let what = n === 0 ? 'no solution'
    : `${formatCount(n)} solution${n > 1 ? 's' : ''} of ${lengths.join(', ')} ${turns}`;
  if (n && lengths.length === 1 && lengths[0] === 0) {
    what = !answerTarget || !(answerTarget.goal || answerTarget.to) ? 'the cube is solved already'
      : `the cube is at the ${answerTarget.goal ? 'goal' : 'position'} already`;
  }
  const bound = d.depths.length ? d.depths.at(-1).depth : -1;
  if (last.startsWith('stopped')) {
    what = bound < 0 ? `${last} before the first depth was completed`
      : n === 0 ? `${last}: no solution of up to ${bound} ${turns}`
        : `${last}: ${what}; the list holds every solution of up to ${bound} ${turns}`;
  }
  const counted = Math.max(nodes, d.depths.length ? d.depths.at(-1).nodes : 0);
  setProgress(`${what} in ${Number(d.seconds).toFixed(2)} s` +
    (counted ? `, ${formatCount(counted)} nodes` : ''));
}

async function stop() {
  try {
    await api.stopSearch();
  } catch (e) {
    // the stream's own end still tells how the search ended; a failed stop ends it for sure
    if (solving) solving.abort();
  }
}

function renderSolutions() {
  $('no-solutions').hidden = solutions.length > 0;
  list.set(solutions);
  list.choose(play.chosen);
  showAnswerTarget();
}

// What the listed solutions solve to, when it is not the solved cube: a goal with what it
// means, a pattern, a position.
function targetWords(goal, to) {
  const named = GOALS.find((g) => g.name === goal);
  const g = !goal ? '' : named ? `the goal ${goal} (${named.meaning})` : `the pattern ${goal}`;
  if (!to) return g;
  return g ? `${g}, its pieces placed as the position ${to} has them` : `the position ${to}`;
}

function showAnswerTarget() {
  const t = answerTarget;
  const words = t ? targetWords(t.goal, t.to) : '';
  $('answer-target').hidden = !words;
  $('answer-target').textContent = words ? `Solutions to ${words}.` : '';
}

// The moves as one line, on the clipboard; where the page is no secure context (a server
// reached by another address than the loopback one) the clipboard API is missing, and the
// document's copy command does it.
async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    const box = document.createElement('textarea');
    box.value = text;
    box.setAttribute('readonly', '');
    box.style.position = 'fixed';
    box.style.opacity = '0';
    document.body.append(box);
    box.select();
    const done = document.execCommand('copy');
    box.remove();
    return done;
  }
}

async function copySolution(i, button) {
  const done = await copyText(solutions[i].moves);
  button.textContent = done ? 'Copied' : 'Not copied';
  setTimeout(() => { button.textContent = 'Copy'; }, 1500);
}

// ---- playback ----

function chosenMoves() {
  const s = solutions[play.chosen];
  return s && s.moves ? s.moves.split(' ') : [];
}

function choose(i) {
  if (play.animating) return;
  stopPlaying();
  play.chosen = i;
  play.step = 0;
  play.current = -1;
  if (solvedFrom) showCube(solvedFrom);
  list.choose(i);
  renderMoves();
  saveUrl();
}

function renderMoves() {
  const list = $('moves');
  list.replaceChildren();
  chosenMoves().forEach((m, i) => {
    const li = document.createElement('li');
    li.textContent = m;
    li.classList.toggle('done', i < play.step);
    li.classList.toggle('current', i === play.current);
    list.append(li);
  });
  const n = chosenMoves().length;
  $('net-note').textContent = play.chosen >= 0 && play.step > 0
    ? `played to move ${play.step} of ${n}; painting starts from this cube` : '';
  setButtons();
}

// One face turn of the shown cube, animated in 3D or by marking the layer on the net.
// Resolves to false when the position changed during the turn, which is then not applied.
async function turn(move) {
  const after = applyMove(shown, move);
  const changes = positionChanges;
  const { face, turns } = parseMove(move);
  const ms = turns === 2 ? 1.5 * TURN_MS : TURN_MS;
  play.animating = true;
  net.highlight(layerFacelets(face));
  if (view3d) await view3d.turn(move, ms);
  else await new Promise((r) => setTimeout(r, ms));
  net.highlight([]);
  play.animating = false;
  const applied = changes === positionChanges;
  showCube(applied ? after : shown);
  return applied;
}

async function stepForward() {
  const moves = chosenMoves();
  if (play.animating || !solvedFrom || play.step >= moves.length) return;
  play.current = play.step;
  renderMoves();
  if (!(await turn(moves[play.step]))) return;
  play.step++;
  renderMoves();
}

async function stepBack() {
  const moves = chosenMoves();
  if (play.animating || !solvedFrom || play.step === 0) return;
  play.current = play.step - 1;
  renderMoves();
  if (!(await turn(inverseMove(moves[play.step - 1])))) return;
  play.step--;
  play.current = play.step - 1;
  renderMoves();
}

async function playAll() {
  if (play.playing) {
    stopPlaying();
    return;
  }
  if (play.animating) return;
  if (play.step >= chosenMoves().length) choose(play.chosen);
  play.playing = true;
  setButtons();
  while (play.playing && play.step < chosenMoves().length) await stepForward();
  play.playing = false;
  setButtons();
}

function stopPlaying() {
  play.playing = false;
  setButtons();
}

function toStart() {
  if (play.animating) return;
  choose(play.chosen);
}

function setButtons() {
  const n = chosenMoves().length;
  const have = play.chosen >= 0 && !!solvedFrom;
  $('play').disabled = !have || n === 0;
  $('play').textContent = play.playing ? '❚❚ Pause' : '▶ Play';
  $('play').title = play.playing ? 'pause' : 'play';
  $('step-forward').disabled = !have || play.playing || play.step >= n;
  $('step-back').disabled = !have || play.playing || play.step === 0;
  $('to-start').disabled = !have || play.playing || play.step === 0;
  $('solve').disabled = !!solving;
  $('stop').disabled = !solving;
  $('random').disabled = $('reset').disabled = !!solving;
  $('line').readOnly = $('pattern').readOnly = $('to').readOnly = !!solving;
  $('goal').disabled = !!solving;
  // Nothing is painted during a search: the palette and the net say so.
  for (const input of $('palette').querySelectorAll('input')) input.disabled = !!solving;
  net.enable(!solving);
}

// The arrows, Space and Home play the chosen solution wherever they have no other use: not in
// the box, the mode's list, the net or the palette, nor Space on a button.
function playbackKey(e) {
  if (e.altKey || e.ctrlKey || e.metaKey || e.defaultPrevented || play.chosen < 0) return;
  const t = e.target;
  if (t.closest('input, select, textarea, svg.net, #palette')) return;
  if (e.key === ' ' && t.closest('button, a, label')) return;
  const action = { ArrowRight: stepForward, ArrowLeft: stepBack, Home: toStart, ' ': playAll }[e.key];
  if (!action) return;
  e.preventDefault();
  action();
}

// ---- the goal and the position to reach ----

// The goal's text as a request gives it: a name, or the typed pattern without its blanks.
function goalText() {
  const v = $('goal').value;
  return v === PATTERN ? $('pattern').value.replace(/\s+/g, '') : v;
}
const toText = () => ($('to').value.trim() ? $('to').value : '');

function buildGoals() {
  for (const g of GOALS) {
    const o = new Option(g.name, g.name);
    o.title = g.meaning;
    $('goal').append(o);
  }
  $('goal').append(new Option('a pattern of stickers…', PATTERN));
}

function showGoalChoice() {
  $('pattern-field').hidden = $('goal').value !== PATTERN;
}

// The goal chosen last by name: a pattern starts from its pattern.
let lastNamed = '';
function goalChosen() {
  const v = $('goal').value;
  if (v === PATTERN && !$('pattern').value) {
    const from = GOALS.find((g) => g.name === lastNamed && g.pattern) ?? GOALS.find((g) => g.pattern);
    $('pattern').value = from ? from.pattern : '';
  }
  if (v !== PATTERN) lastNamed = v;
  targetChanged(0);
  if (v === PATTERN) $('pattern').focus();
}

// A change of the fields: the cube shows the position again (not what a playback left) in the
// new goal's grey once the server has read the fields, a moment after the last key stroke.
let targetTimer = 0;
function targetChanged(delay) {
  clearTimeout(targetTimer);
  showGoalChoice();
  if (play.step > 0 && !play.animating) choose(play.chosen);
  saveUrl();
  targetTimer = setTimeout(readTarget, delay);
}

// The server reads the goal and the position apart, each with the cube solved, so that each
// field's refusal is its own; the last read to be asked for wins.
let targetReads = 0;
async function readTarget() {
  clearTimeout(targetTimer);
  const goal = goalText();
  const to = toText();
  const n = ++targetReads;
  // The fields' texts count at once (a solve, a link's solution); what the server reads of them
  // comes when it comes.
  target = { ...target, goal, to };
  const read = (fields) => api.readCube(SOLVED, fields).catch((e) => ({ refused: e.message }));
  const [g, t] = await Promise.all([goal ? read({ goal }) : {}, to ? read({ to }) : {}]);
  if (n !== targetReads) return;
  target = { goal, to, stickers: g.goalStickers ?? null, goalError: g.refused ?? '',
    toFacelets: t.toFacelets ?? null, toError: t.refused ?? '' };
  showTargetNotes();
  showCube(shown);
}

function showTargetNotes() {
  const named = GOALS.find((g) => g.name === target.goal);
  const pattern = $('goal').value === PATTERN;
  let note = target.goalError;
  if (!note && named) {
    note = `${named.meaning[0].toUpperCase()}${named.meaning.slice(1)}; the stickers it leaves ` +
      'open are grey.';
  } else if (!note && pattern) {
    note = target.goal ? 'The stickers the pattern leaves open (its dots) are grey, and follow ' +
      'their pieces as the cube turns.'
      : "A face letter where a sticker must show that face's colour, a dot where it may show anything.";
  }
  $('goal-note').textContent = note;
  $('goal').setAttribute('aria-invalid', !pattern && !!target.goalError);
  $('pattern').setAttribute('aria-invalid', pattern && !!target.goalError);
  $('to-note').textContent = target.toError || (!target.to ? ''
    : target.goal ? "The goal's pieces go where this position has them."
      : 'The solutions bring the cube to this position.');
  $('to').setAttribute('aria-invalid', !!target.toError);
}

// ---- the URL: the line in the box, the mode, the symmetry switch, the goal, the position to
// reach and the chosen solution ----

// Written a moment after the last change: browsers throttle a page that rewrites its URL at
// every key stroke or click, and then drop the rewrites.
let urlTimer = 0;
function saveUrl() {
  clearTimeout(urlTimer);
  urlTimer = setTimeout(writeUrl, 250);
}

function writeUrl() {
  const p = new URLSearchParams();
  if ($('line').value) p.set('cube', $('line').value);
  if (mode() !== 'optimal') p.set('mode', mode());
  if (!$('symmetry').checked) p.set('symmetry', 'off');
  if (metric !== SERVER_METRIC) p.set('metric', metric);
  if (goalText()) p.set('goal', goalText());
  if (toText()) p.set('to', toText());
  const chosen = solutions[play.chosen];
  if (chosen && chosen.moves) p.set('solution', chosen.moves);
  const hash = p.toString();
  history.replaceState(null, '', hash ? `#${hash}` : location.pathname);
}

function loadUrl() {
  if (solving) solving.abort(); // a link opened in this tab replaces the page
  const p = new URLSearchParams(location.hash.slice(1));
  const m = p.get('mode');
  $('mode').value = [...$('mode').options].some((o) => o.value === m) ? m : 'optimal';
  $('symmetry').checked = p.get('symmetry') !== 'off';
  setMetric(METRICS[p.get('metric')] ? p.get('metric') : SERVER_METRIC);
  answered = metric;
  const goal = p.get('goal') || '';
  const named = !goal || GOALS.some((g) => g.name === goal);
  $('goal').value = named ? goal : PATTERN;
  $('pattern').value = named ? '' : goal;
  if (named && goal) lastNamed = goal;
  $('to').value = p.get('to') || '';
  showGoalChoice();
  readTarget();
  $('line').value = p.get('cube') || '';
  typed();
  showLinkedSolution(p.get('solution'));
}

// A link's solution is listed alone, ready to play, when it solves the position the page reads
// from the link's line; Solve lists them all, and chooses it again among them.
function showLinkedSolution(text) {
  const moves = (text || '').trim().split(/\s+/).filter((m) => m);
  if (!moves.length) return;
  wanted = moves.join(' ');
  // The page checks a solution to the solved cube or to a position it reads itself; one to a
  // goal is listed once Solve finds it.
  const end = target.goal ? null : target.to ? readLine(target.to).facelets : SOLVED;
  let solves = false;
  try {
    solves = !!position && !!end && moves.reduce(applyMove, position) === end;
  } catch {
    // not moves as the solver writes them
  }
  if (!solves) return;
  solutions = [{ moves: wanted, length: movesLength(moves) }];
  solvedFrom = position;
  answerTarget = { goal: '', to: target.to, stickers: null, toFacelets: end };
  renderSolutions();
  choose(0);
  setProgress('the solution of the link; Solve lists every one');
}

// ---- the metric ----

// The metric asked for names the modes, the count of the box's line and the page's heading;
// the listed solutions keep the metric of their answer.
function setMetric(m) {
  metric = m;
  for (const input of $('metric').querySelectorAll('input')) input.checked = input.value === m;
  // In the quarter-turn metric a level is two moves, as a length keeps its parity; the
  // half-turn metric has no parity, and +N is N moves.
  for (let n = 1; n <= MAX_PLUS; n++) {
    $('mode').querySelector(`option[value="+${n}"]`).textContent = m === 'half'
      ? `all up to ${n} move${n > 1 ? 's' : ''} longer`
      : `all up to ${n} level${n > 1 ? 's' : ''} (${2 * n} moves) longer`;
  }
  $('metric-name').textContent = METRICS[m].turns;
  document.title = `qtmsolve: optimal solutions in ${METRICS[m].turns}`;
  const read = readLine($('line').value);
  if (read.format === 'moves') setLineNote(lineNote(read));
  showMetric();
  saveUrl();
}

function showMetric() {
  const m = METRICS[metric];
  $('metric-note').textContent = `In ${m.name} ${m.halfTurn}.` + (loaded.has(metric) ? ''
    : ` The server makes its tables (${m.size}) for its first search in it.`);
}

// ---- start-up ----

for (let n = 1; n <= MAX_PLUS; n++) {
  const o = document.createElement('option');
  o.value = `+${n}`;
  $('mode').append(o);
}
for (const input of $('metric').querySelectorAll('input')) {
  input.addEventListener('change', () => {
    if (input.checked) setMetric(input.value);
  });
}
setMetric(SERVER_METRIC);
buildPalette();
buildGoals();
$('goal').addEventListener('change', goalChosen);
for (const id of ['pattern', 'to']) {
  $(id).addEventListener('input', () => targetChanged(250));
  $(id).addEventListener('keydown', (e) => {
    if (e.key === 'Enter') solve();
  });
}
$('line').addEventListener('input', typed);
$('line').addEventListener('keydown', (e) => {
  if (e.key === 'Enter') solve();
});
$('mode').addEventListener('change', saveUrl);
$('symmetry').addEventListener('change', saveUrl);
$('solve').addEventListener('click', solve);
$('stop').addEventListener('click', stop);
$('random').addEventListener('click', async () => {
  try {
    const r = await api.randomCube();
    lastGood = r.facelets;
    newPosition(r.facelets, { line: r.facelets, note: 'a random position' });
  } catch (e) {
    setProgress(`no random position: ${e.message}`);
  }
});
$('reset').addEventListener('click', () => {
  lastGood = SOLVED;
  newPosition(SOLVED, { line: '', note: '' });
});
$('stop-other').addEventListener('click', async () => {
  $('stop-other').hidden = true;
  try {
    await api.stopSearch();
  } catch (e) {
    setProgress(e.message);
    return;
  }
  solve();
});
document.addEventListener('keydown', playbackKey);
// The moves, each its own box, are copied as one line, as a solution is written.
$('moves').addEventListener('copy', (e) => {
  const text = document.getSelection().toString().split(/\s+/).filter((m) => m).join(' ');
  e.clipboardData.setData('text/plain', text);
  e.preventDefault();
});
$('play').addEventListener('click', playAll);
$('step-forward').addEventListener('click', stepForward);
$('step-back').addEventListener('click', stepBack);
$('to-start').addEventListener('click', toStart);
window.addEventListener('hashchange', loadUrl);
loadUrl();

// The 3D view loads apart, so that a missing three.js or WebGL leaves the net working.
try {
  const { createView3d } = await import('./view3d.js');
  view3d = createView3d($('view'));
  showCube(shown);
  view3d.mark(marked);
  viewKind = '3d';
  $('view-reset').hidden = false;
  $('view-reset').addEventListener('click', () => view3d.resetView());
} catch (e) {
  viewKind = '2d';
  $('view').hidden = true;
  // The net is the view now: it moves, with its palette, to where the cube would be.
  $('view').after($('net-holder'), $('palette'));
  $('view-note').hidden = false;
  $('view-note').textContent = `No 3D view here (${e.message}); the net shows the cube and its turns.`;
  document.body.classList.add('no-3d');
}

// For tests: what the page's own cube model says, read-only.
window.qtmPage = Object.freeze({
  view: () => viewKind,
  metric: () => metric,
  answerMetric: () => answered,
  facelets: () => shown,
  position: () => position,
  isSolved: () => shown === SOLVED,
  solving: () => !!solving,
  solvesEnded: () => solvesEnded,
  solutions: () => solutions.map((s) => ({ ...s })),
  playback: () => ({ ...play, length: chosenMoves().length }),
  refusal: () => refusalText,
  marked: () => [...marked],
  lineNote: () => $('line-note').textContent,
  target: () => ({ ...target }),
  answerTarget: () => answerTarget && { ...answerTarget },
  // Where the 3D view draws facelet i's sticker, on its canvas.
  stickerPoint: (i) => view3d && view3d.stickerPoint(i),
  viewTurned: () => !!view3d && view3d.turned(),
});
