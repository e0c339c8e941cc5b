// The solver's HTTP API as the page uses it. A solve answers with Server-Sent Events on the
// POST's own response; EventSource can only GET, so the stream is read with fetch.

// The message of a refused request: the server's JSON {"error": ...}, or its text.
async function refusal(response) {
  const text = await response.text();
  let message = text;
  try {
    const body = JSON.parse(text);
    message = body.error || body.message || text;
  } catch {
    // not JSON: the text as it is
  }
  const e = new Error(message.trim() || `${response.status} ${response.statusText}`);
  e.status = response.status;
  e.retryAfter = response.headers.get('Retry-After');
  throw e;
}

const GONE = 'the server does not answer: is qtmsolve --serve still running?';

// A request, and its answer when it is no refusal; fetch's own failure ("Failed to fetch")
// means that no server answered at all.
async function call(path, init) {
  let r;
  try {
    r = await fetch(path, init);
  } catch (e) {
    if (e.name === 'AbortError') throw e;
    throw new Error(GONE);
  }
  if (!r.ok) await refusal(r);
  return r;
}

const postJson = (body, signal) => ({
  method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body), signal,
});

// What the server solves: {metric: 'quarter' | 'half', loaded: [metrics whose tables are made],
// goals: [{name, meaning}]}.
export async function serverInfo() {
  return (await call('/api/info')).json();
}

export async function randomCube() {
  return (await call('/api/random')).json();
}

export async function stopSearch() {
  return (await call('/api/stop', { method: 'POST' })).json();
}

// The server's reading of an input line, without a search: the first event of a solve,
// {input, format, facelets, singmaster} or {input, format, error}; with a goal or a position
// to reach (`target`: {goal, to}) also {goalStickers, toFacelets}, or a refusal of either
// (an error with status 400).
export async function readCube(cube, target = {}) {
  return (await call('/api/read', postJson({ cube, ...target }))).json();
}

// Solves one input line, to the goal and the position when given; onEvent(name, data) gets
// every event of the stream as it comes. Resolves once the stream ends. `signal` aborts it,
// which the server takes as a disconnect and ends the search.
export async function solve({ cube, mode, symmetry, metric, goal, to }, onEvent, signal) {
  const r = await call('/api/solve', postJson({ cube, mode, symmetry, metric, goal, to }, signal));
  const reader = r.body.pipeThrough(new TextDecoderStream()).getReader();
  let buffer = '';
  let searched = 0; // the buffer's first characters, which hold no line end
  let event = { name: 'message', data: [] };
  let yielded = performance.now();
  for (;;) {
    // Chunks that are there already are handed over without a pause between them: a long
    // stream pauses now and then, so that the page draws and answers meanwhile.
    if (performance.now() - yielded > 15) {
      await new Promise((resolve) => setTimeout(resolve));
      yielded = performance.now();
    }
    let chunk;
    try {
      chunk = await reader.read();
    } catch (e) {
      if (e.name === 'AbortError') throw e;
      throw new Error('the connection to the server was lost before the search ended');
    }
    const { value, done } = chunk;
    if (done) break;
    buffer += value;
    // An event is a run of "field: value" lines ended by an empty line; chunks may cut a line
    // anywhere, so only whole lines are taken from the buffer, and what is left of it is cut
    // once a chunk (a chunk holds thousands of lines when many solutions come at once, and the
    // last event, which lists them all again, spans many chunks).
    let start = 0;
    let nl;
    while ((nl = buffer.indexOf('\n', Math.max(start, searched))) >= 0) {
      const line = buffer.slice(start, nl).replace(/\r$/, '');
      start = nl + 1;
      if (line === '') {
        if (event.data.length) onEvent(event.name, JSON.parse(event.data.join('\n')));
        event = { name: 'message', data: [] };
      } else if (line.startsWith('event:')) {
        event.name = line.slice(6).trim();
      } else if (line.startsWith('data:')) {
        event.data.push(line.slice(5).replace(/^ /, ''));
      } // comments (":...") and other fields are of no use here
    }
    buffer = buffer.slice(start);
    searched = buffer.length;
  }
}
