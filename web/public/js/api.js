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

// What the server solves: {metric: 'quarter' | 'half'}.
export async function serverInfo() {
  const r = await fetch('/api/info');
  if (!r.ok) await refusal(r);
  return r.json();
}

export async function randomCube() {
  const r = await fetch('/api/random');
  if (!r.ok) await refusal(r);
  return r.json();
}

export async function stopSearch() {
  const r = await fetch('/api/stop', { method: 'POST' });
  if (!r.ok) await refusal(r);
  return r.json();
}

// Solves one input line; onEvent(name, data) gets every event of the stream as it comes.
// Resolves once the stream ends. `signal` aborts it, which the server takes as a disconnect
// and ends the search.
export async function solve({ cube, mode, symmetry }, onEvent, signal) {
  const r = await fetch('/api/solve', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ cube, mode, symmetry }),
    signal,
  });
  if (!r.ok) await refusal(r);
  const reader = r.body.pipeThrough(new TextDecoderStream()).getReader();
  let buffer = '';
  let event = { name: 'message', data: [] };
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    buffer += value;
    // An event is a run of "field: value" lines ended by an empty line; chunks may cut a line
    // anywhere, so only whole lines are taken from the buffer.
    let nl;
    while ((nl = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, nl).replace(/\r$/, '');
      buffer = buffer.slice(nl + 1);
      if (line === '') {
        if (event.data.length) onEvent(event.name, JSON.parse(event.data.join('\n')));
        event = { name: 'message', data: [] };
      } else if (line.startsWith('event:')) {
        event.name = line.slice(6).trim();
      } else if (line.startsWith('data:')) {
        event.data.push(line.slice(5).replace(/^ /, ''));
      } // comments (":...") and other fields are of no use here
    }
  }
}
