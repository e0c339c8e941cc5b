// The list of solutions, in pages of PAGE_SIZE rows: a search may find tens of thousands, and
// only the rows of the page shown are in the document. Rows are added as they arrive and drawn
// once an animation frame, by appending to the page shown, so that a stream of solutions costs
// the page little whatever its length.

export const PAGE_SIZE = 100;

const formatCount = (n) => Number(n).toLocaleString('en-US');

// A list in `holder` (an <ol>) with its page controls `pager`: {prev, next, label} buttons and
// text. unit() gives the letter after a length ("q", "f"); onChoose(i) is called when a row is
// chosen, onCopy(i, button) when its copy button is pressed.
export function createSolutionList(holder, pager, { unit, onChoose, onCopy }) {
  let solutions = [];
  let chosen = -1;
  let page = 0;
  let drawn = { list: null, page: -1, rows: 0 }; // what the document shows
  let frame = 0;

  const pages = () => Math.max(1, Math.ceil(solutions.length / PAGE_SIZE));

  function row(i) {
    const s = solutions[i];
    const li = document.createElement('li');
    li.className = 'solution';
    li.dataset.index = i;
    const pick = document.createElement('button');
    pick.className = 'choose';
    pick.textContent = i + 1;
    pick.title = 'play this solution';
    const moves = document.createElement('span');
    moves.className = 'moves';
    moves.textContent = s.length ? s.moves : '(already solved)';
    const length = document.createElement('span');
    length.className = 'length';
    length.textContent = `${s.length}${unit()}`;
    pick.setAttribute('aria-label', `solution ${i + 1}: ${moves.textContent}, ${length.textContent}`);
    pick.setAttribute('aria-pressed', i === chosen);
    const copy = document.createElement('button');
    copy.className = 'copy';
    copy.textContent = 'Copy';
    copy.title = 'copy the moves as one line';
    copy.setAttribute('aria-label', `copy solution ${i + 1}`);
    li.classList.toggle('chosen', i === chosen);
    li.append(pick, moves, length);
    if (s.length) li.append(copy); // the empty solution has nothing to copy
    return li;
  }

  function draw() {
    frame = 0;
    const first = page * PAGE_SIZE;
    const end = Math.min(solutions.length, first + PAGE_SIZE);
    if (drawn.list !== solutions || drawn.page !== page || drawn.rows > end - first) {
      holder.replaceChildren();
      drawn = { list: solutions, page, rows: 0 };
      holder.start = first + 1;
    }
    const rows = [];
    for (let i = first + drawn.rows; i < end; i++) rows.push(row(i));
    if (rows.length) holder.append(...rows);
    drawn.rows = end - first;
    const paged = solutions.length > PAGE_SIZE;
    pager.holder.hidden = !paged;
    if (paged) {
      pager.label.textContent =
        `${formatCount(first + 1)}–${formatCount(end)} of ${formatCount(solutions.length)}`;
      pager.prev.disabled = page === 0;
      pager.next.disabled = page >= pages() - 1;
    }
  }

  function update() {
    if (!frame) frame = requestAnimationFrame(draw);
  }

  function showPage(p) {
    page = Math.max(0, Math.min(pages() - 1, p));
    update();
  }

  holder.addEventListener('click', (e) => {
    const li = e.target.closest('li.solution');
    if (!li) return;
    const i = Number(li.dataset.index);
    if (e.target.closest('button.copy')) {
      onCopy(i, e.target.closest('button.copy'));
      return;
    }
    // A click that ends a selection of the moves is for copying them, not for choosing.
    if (!e.target.closest('button.choose') && !document.getSelection().isCollapsed) return;
    onChoose(i);
  });
  // Up and Down go from row to row, also across pages.
  holder.addEventListener('keydown', (e) => {
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    const li = e.target.closest('li.solution');
    if (!li) return;
    const i = Number(li.dataset.index) + (e.key === 'ArrowDown' ? 1 : -1);
    if (i < 0 || i >= solutions.length) return;
    e.preventDefault();
    const kind = e.target.closest('button.copy') ? 'copy' : 'choose';
    showPage(Math.floor(i / PAGE_SIZE));
    draw();
    holder.querySelector(`li[data-index="${i}"] button.${kind}`)?.focus();
  });
  pager.prev.addEventListener('click', () => showPage(page - 1));
  pager.next.addEventListener('click', () => showPage(page + 1));

  return {
    // The solutions shown from now on; the page goes back to the first.
    set(list) {
      solutions = list;
      page = 0;
      update();
    },
    // The list given to set has grown.
    grown: update,
    // Marks solution i (or none, -1) as chosen and shows its page.
    choose(i) {
      chosen = i;
      for (const li of holder.children) {
        const mine = Number(li.dataset.index) === i;
        li.classList.toggle('chosen', mine);
        li.querySelector('button.choose').setAttribute('aria-pressed', mine);
      }
      if (i >= 0) showPage(Math.floor(i / PAGE_SIZE));
    },
    page: () => page,
  };
}
