// The move-mask tables, the distance walk down the pruning table, and the optimal search:
// iterative deepening over move sequences, pruned in three views of the cube at once.
#include "search.h"

#include <atomic>
#include <vector>

#include "parallel/parallel.h"

const uint16_t movesDefault[N_MOVE] = {0x0FFD, 0x0FFC, 0x0FF7, 0x0FF3, 0x0FDF, 0x0FCF,
                                       0x0F7C, 0x0F3C, 0x0DF3, 0x0CF3, 0x07CF, 0x03CF};
int8_t nextMove[4096][N_MOVE + 1];
uint16_t moveBitsConjugate[4096][N_SYM];

void initMoveBitsConjugate() {
    for (int mask = 0; mask < 4096; mask++)
        for (int s = 0; s < N_SYM; s++) {
            uint16_t r = 0;
            for (int m = 0; m < N_MOVE; m++)
                if (mask & (1 << m))
                    r |= static_cast<uint16_t>(1u << moveConjugate[m][invSymIdx[s]]);
            moveBitsConjugate[mask][s] = r;
        }
}

void initNextMove() {
    for (int mask = 0; mask < 4096; mask++)
        for (int k = 0; k <= N_MOVE; k++) nextMove[mask][k] = -1;
    for (int mask = 0; mask < 4096; mask++)
        for (int k = 0; k < N_MOVE; k++)
            for (int l = k; l < N_MOVE; l++)
                if (mask & (1 << l)) {
                    nextMove[mask][k] = static_cast<int8_t>(l);
                    break;
                }
}

int32_t distanceToTarget(CoordCube cc) {
    int32_t sfs = cc.symFlipSlice;
    int32_t tw = cc.twist, parity = cc.cornerParity, count = 0;
    for (;;) {
        int32_t s = sfs & 15;
        uint16_t e = *movesCloserEntry(sfs >> 4, s, tw, parity);
        if (e == 0) return count;
        int32_t m = nextMove[moveBitsConjugate[e][s]][0];
        sfs = symFlipSliceMove(sfs, m);
        tw = twistMove[tw][m];
        parity ^= 1;
        count++;
    }
}

// The search's functions are compiled for each metric, their parameter M: its moves, masks,
// move tables and pruning table. In the quarter-turn metric every move changes the corner
// parity and with it the distance's parity, so a child is one step closer or one step farther
// and the depth bounds go up by two; in the half-turn metric a move may leave the distance as
// it is, so the table's entries hold the distance, and the bounds go up by one.
struct QuarterTurns {
    static constexpr int N = N_MOVE;
    static constexpr int STEP = 2;
    using Mask = uint16_t;
    using Entry = uint16_t;
    static constexpr Mask ALL = 0x0FFF;
    static int next(Mask mask, int k) { return nextMove[mask][k]; }
    static int32_t flipSliceMove(int32_t p, int m) { return symFlipSliceMove(p, m); }
    static void prefetchFlipSliceMove(int32_t p) { prefetchSymFlipSliceMove(p); }
    static uint16_t twistMoved(int t, int m) { return twistMove[t][m]; }
    static int conjugate(int m, int s) { return moveConjugate[m][s]; }
    static const Entry *entry(int32_t c, int32_t s, int32_t tw, int32_t p) {
        return movesCloserEntry(c, s, tw, p);
    }
    static Mask closer(Entry e, int s) { return moveBitsConjugate[e][s]; }
    static int parityAfter(int p, int) { return 1 - p; }
    static Mask defaults(int m) { return movesDefault[m]; }
    static uint64_t fixing(int m) { return ESymmetries[m]; }
    static uint64_t keepingOrder(int m) { return GESymmetries[m]; }
    static uint16_t corn6PosMoved(int v, int m) { return corn6PosMove[v][m]; }
    static uint16_t edge4PosMoved(int v, int m) { return edge4PosMove[v][m]; }
    static int32_t edge6PosMoved(int v, int m) { return edge6PosMove[v][m]; }
    static const PackedCube *inverseMove(int m) { return &packedInverseMove[m]; }
    static bool turnsUD(int m) { return m == 0 || m == 1 || m == 6 || m == 7; }
};

struct HalfTurns {
    static constexpr int N = N_HTM_MOVE;
    static constexpr int STEP = 1;
    using Mask = uint32_t;
    using Entry = uint32_t;
    static constexpr Mask ALL = HTM_ALL_MOVES;
    static int next(Mask mask, int k) { return htmNextMove(mask, k); }
    static int32_t flipSliceMove(int32_t p, int m) { return htmSymFlipSliceMove(p, m); }
    static void prefetchFlipSliceMove(int32_t p) { prefetchHtmSymFlipSliceMove(p); }
    static uint16_t twistMoved(int t, int m) { return htmTwistMove[t][m]; }
    static int conjugate(int m, int s) { return htmMoveConjugate[m][s]; }
    static const Entry *entry(int32_t c, int32_t s, int32_t tw, int32_t p) {
        return htmMovesCloserEntry(c, s, tw, p);
    }
    static Mask closer(Entry e, int s) { return htmMaskConjugate(htmEntryMoves(e), s); }
    static int parityAfter(int p, int m) { return htmIsHalfTurn(m) ? p : 1 - p; }
    static Mask defaults(int m) { return htmMovesDefault[m]; }
    static uint64_t fixing(int m) { return htmESymmetries[m]; }
    static uint64_t keepingOrder(int m) { return htmGESymmetries[m]; }
    static uint16_t corn6PosMoved(int v, int m) { return htmCorn6PosMove[v][m]; }
    static uint16_t edge4PosMoved(int v, int m) { return htmEdge4PosMove[v][m]; }
    static int32_t edge6PosMoved(int v, int m) { return htmEdge6PosMove[v][m]; }
    static const PackedCube *inverseMove(int m) { return &htmPackedInverseMove[m]; }
    static bool turnsUD(int m) { return m / 3 == 0 || m / 3 == 3; }
};

template <class M> struct SearchNode {
    int32_t symFlipSlice[3];
    uint16_t cornerParity;
    uint16_t twist[3];
    uint16_t corn6Pos;
    uint16_t edge4Pos;
    int32_t edge6Pos;
    typename M::Mask movesCloser[3]; // and distance: the pruning table's, when used (enterChild)
    typename M::Mask movesAllowed;
    int16_t move;
    int16_t distance[3];
    uint64_t symmetries;
    BigNode big; // with the big table only
};

// The frame in which view x of a cube with flip-slice symmetry s reads its table entry:
// view x is the cube conjugated x times by the diagonal rotation.
static inline int viewFrame(int s, int x) {
    return x == 0 ? s : symIdxMultiply[s][SYM_DIAGONAL * x];
}

// The cube moves that bring view x of a node one step closer: the table entry in the frame of
// the class representative, carried into the cube's frame.
template <class M> static inline typename M::Mask movesCloserOf(const SearchNode<M> &n, int x) {
    int32_t s = n.symFlipSlice[x] & 15;
    typename M::Entry e = *M::entry(n.symFlipSlice[x] >> 4, s, n.twist[x], n.cornerParity);
    return M::closer(e, viewFrame(s, x));
}

// The search's functions are compiled for each kind of table in use, their parameter Big: 0
// without the big table, else the number of flips of its second factor (1 for factors without
// them, 2 for -b's slice order parity, N_S3 for -B's class: the only groups of flips there are),
// so that the path of each applies the flips as cheaply as it can.

// The three views' coordinates of the child of a node for one move, and where the child's
// pruning-table entries lie. They are computed for all moves to try as soon as a node is
// entered, and the entries fetched ahead, so that the memory reads of its children overlap.
// With the big table, the entries are found only for the children that it does not cut.
template <class M> struct ChildCoords {
    int32_t symFlipSlice[3];
    uint16_t twist[3];
    const typename M::Entry *entry[3];
    BigChild big;
};

template <class M>
static inline void childEntries(const SearchNode<M> &p, int m, ChildCoords<M> &c) {
    for (int x = 0; x < 3; x++)
        c.entry[x] = M::entry(c.symFlipSlice[x] >> 4, c.symFlipSlice[x] & 15, c.twist[x],
                              M::parityAfter(p.cornerParity, m));
}

// The move m as view x sees it.
template <class M> static inline int viewMove(int m, int x) {
    for (; x > 0; x--) m = M::conjugate(m, SYM_DIAGONAL);
    return m;
}

// For each move of the metric: the view in which it turns the U or D face, and its inverse as
// each view sees it; and the moves of each view's U-D axis.
template <class M> struct MoveViews {
    int8_t axis[M::N];
    const PackedCube *inverse[M::N][3];
    typename M::Mask ofAxis[3] = {0, 0, 0};
};

template <class M> static const MoveViews<M> &moveViews() {
    static const MoveViews<M> views = [] {
        MoveViews<M> v;
        for (int m = 0; m < M::N; m++)
            for (int x = 0; x < 3; x++) {
                int mx = viewMove<M>(m, x);
                v.inverse[m][x] = M::inverseMove(mx);
                if (M::turnsUD(mx)) {
                    v.axis[m] = static_cast<int8_t>(x);
                    v.ofAxis[x] |= static_cast<typename M::Mask>(1u << m);
                }
            }
        return v;
    }();
    return views;
}

// Whether the inverse's views can cut a child with r moves left: their bounds reach base + 3,
// base + 5 with the parity rule and the cut of equal views. (They are read one level higher as
// well, where they cut next to nothing: the view of the axis of the next move keeps its bound.)
static inline bool inverseCuts(int r) {
    return r <= bigTable.base + 4;
}

// The moves that no solution of r + 1 moves from node p starts with: a solution's first move
// is its inverse's last, and in the view in which that move turns the U or D face the inverse
// before it is at distance 0; so where that view's bound exceeds the r moves left after it,
// no move of that axis starts one.
template <class M>
static inline typename M::Mask inverseAxesCut(const SearchNode<M> &p, int r,
                                              const MoveViews<M> &views) {
    typename M::Mask cut = 0;
    for (int x = 0; x < 3; x++)
        if (bigBound<M::STEP == 2>(p.big.inverseDistance[x], 1 - p.cornerParity) > r)
            cut |= views.ofAxis[x];
    return cut;
}

// View x of the child for move m.
template <class M, int Big>
static inline void childView(const SearchNode<M> &p, int m, int x, ChildCoords<M> &c) {
    int mx = viewMove<M>(m, x);
    int32_t v = M::flipSliceMove(p.symFlipSlice[x], mx);
    uint16_t tw = M::twistMoved(p.twist[x], mx);
    c.symFlipSlice[x] = v;
    c.twist[x] = tw;
    if constexpr (Big) {
        bigChildView<Big, M::N>(p.big, x, mx, v, c.big);
    } else {
        c.entry[x] = M::entry(v >> 4, v & 15, tw, M::parityAfter(p.cornerParity, m));
        __builtin_prefetch(c.entry[x]);
        M::prefetchFlipSliceMove(v);
    }
}

template <class M, int Big>
static inline void childCoords(const SearchNode<M> &p, int m, ChildCoords<M> &c) {
    for (int x = 0; x < 3; x++) childView<M, Big>(p, m, x, c);
}

// The big table's cut of the children of node p, which has r moves left, in three steps, each
// ending with the memory reads that the next needs started, so that other work can be done
// while they are under way: only the kept children's pruning-table entries are fetched, and
// without the masks (see enterChild) only those of children one move above the leaves. A child
// can be cut by a view only if p is as far as r in it, so each child is computed and its code
// fetched first in one such view, and the other views only for the children that this one view
// does not cut: the memory reads, not the nodes, bound the speed with the big table.

// Computes the children in a view in which p is as far as r and fetches their codes; returns
// that view, or -1 when there is none, when it computes and fetches all views. A view whose
// distance is r itself is preferred to one that only the parity rule brings to r: its children
// are cut about three times as often (74% against 25% on random positions with -B), so fewer
// children need the other views. The coordinates are all computed before the first read is
// started: table loads that wait behind the reads of the codes were measured to cost more than
// the reads' head start gains.
template <class M, int Big>
static inline int bigFetchFirst(const SearchNode<M> &p, int r, ChildCoords<M> *cache) {
    int f = -1;
    for (int x = 0; x < 3; x++)
        if (bigBound<M::STEP == 2>(p.big.distance[x], p.cornerParity) == r &&
            (f < 0 || (p.big.distance[x] == r && p.big.distance[f] != r)))
            f = x;
    for (int m = M::next(p.movesAllowed, 0); m >= 0; m = M::next(p.movesAllowed, m + 1))
        for (int x = 0; x < 3; x++)
            if (f < 0 || x == f) childView<M, Big>(p, m, x, cache[m]);
    for (int m = M::next(p.movesAllowed, 0); m >= 0; m = M::next(p.movesAllowed, m + 1))
        for (int x = 0; x < 3; x++)
            if (f < 0 || x == f) bigPrefetch(cache[m].big, x);
    return f;
}

// The moves to the children that view f does not cut, whose other views it computes and
// fetches.
template <class M, int Big>
static inline typename M::Mask bigCutFirst(const SearchNode<M> &p, int r, int f,
                                           ChildCoords<M> *cache) {
    if (f < 0) return p.movesAllowed;
    typename M::Mask moves = p.movesAllowed, keep = 0;
    for (int m = M::next(moves, 0); m >= 0; m = M::next(moves, m + 1)) {
        if (bigViewCut<M::STEP == 2>(p.big, cache[m].big, f, M::parityAfter(p.cornerParity, m),
                                     r - 1))
            continue;
        keep |= static_cast<typename M::Mask>(1u << m);
        for (int x = 0; x < 3; x++)
            if (x != f) childView<M, Big>(p, m, x, cache[m]);
    }
    for (int m = M::next(keep, 0); m >= 0; m = M::next(keep, m + 1))
        for (int x = 0; x < 3; x++)
            if (x != f) bigPrefetch(cache[m].big, x);
    return keep;
}

// The moves to the children that the three views do not cut, whose entries and flip-slice
// move-table rows it fetches.
template <class M>
static inline typename M::Mask bigCutRest(const SearchNode<M> &p, int r, bool masks,
                                          ChildCoords<M> *cache) {
    typename M::Mask moves = p.movesAllowed, keep = 0;
    for (int m = M::next(moves, 0); m >= 0; m = M::next(moves, m + 1)) {
        if (bigCut<M::STEP == 2>(p.big, cache[m].big, M::parityAfter(p.cornerParity, m), r - 1))
            continue;
        keep |= static_cast<typename M::Mask>(1u << m);
        for (int x = 0; x < 3; x++) M::prefetchFlipSliceMove(cache[m].symFlipSlice[x]);
        if (masks || r == 2) {
            childEntries(p, m, cache[m]);
            for (int x = 0; x < 3; x++) __builtin_prefetch(cache[m].entry[x]);
        }
    }
    return keep;
}

// The inverse's views of the children that the cube's views keep, with their codes fetched.
// The reads are started together once every index is computed, as in bigFetchFirst: a read
// of a line whose page the core has no translation for holds up the instructions after it
// until the page is found, so reads started between the indices' computations wait for each
// other, where reads started together wait for their pages at the same time.
template <class M, int Big>
static inline void bigInverseFetch(const SearchNode<M> &p, const MoveViews<M> &views,
                                   ChildCoords<M> *cache) {
    for (int m = M::next(p.movesAllowed, 0); m >= 0; m = M::next(p.movesAllowed, m + 1))
        bigInverseChild(p.big, views.axis[m], views.inverse[m], cache[m].big);
    for (int m = M::next(p.movesAllowed, 0); m >= 0; m = M::next(p.movesAllowed, m + 1))
        bigInverseIndex<Big>(views.axis[m], cache[m].big);
    for (int m = M::next(p.movesAllowed, 0); m >= 0; m = M::next(p.movesAllowed, m + 1))
        bigInversePrefetch(views.axis[m], cache[m].big);
}

// The inverse's views of the children that the cube's views keep, where they cannot cut them.
template <class M>
static inline void bigInverseCarry(const SearchNode<M> &p, const MoveViews<M> &views,
                                   ChildCoords<M> *cache) {
    for (int m = M::next(p.movesAllowed, 0); m >= 0; m = M::next(p.movesAllowed, m + 1))
        bigInverseCarry(p.big, views.axis[m], views.inverse[m], cache[m].big);
}

// The moves to the children that the inverse's views do not cut either.
template <class M>
static inline typename M::Mask bigInverseKeep(const SearchNode<M> &p, int r,
                                              const MoveViews<M> &views, ChildCoords<M> *cache) {
    typename M::Mask keep = p.movesAllowed;
    for (int m = M::next(keep, 0); m >= 0; m = M::next(keep, m + 1))
        if (bigInverseCut<M::STEP == 2>(cache[m].big, views.axis[m],
                                        M::parityAfter(p.cornerParity, m), r - 1))
            keep &= static_cast<typename M::Mask>(~(1u << m));
    return keep;
}

// Whether the nodes below the root carry the pruning table's masks (see enterChild). In the
// half-turn metric the big table's coordinate with the twist does not quite cover the pruning
// table's (which has the corner parity, and there is no parity rule), but the pruning table cuts
// so few of the children that the big table keeps that its reads do not pay: the search without
// them finds the same solutions, with a few more nodes. So it is with the states that the table
// has only at most at its base, which nearDistance bounds: the masks there measured slower.
template <class M, int Big> static inline bool usesMasks() {
    if constexpr (M::STEP == 1) return !Big || !(bigTable.a.isTwist || bigTable.b.isTwist);
    return !Big || !bigTableCoversPruning(bigTable);
}

// Fills child q of node p for move m, given q's remaining depth r and the child's
// coordinates: distances, parity, symmetries, closer moves and the moves to try.
// Without the masks, a big table that covers the pruning table's cut (bigTableCoversPruning)
// cuts every child they would, and q carries no distances and closer moves of the pruning
// table. Only a child one move above the leaves, whose moves to test the big table does not
// cut, takes them from all three views' entries: its distance with parity is 1 in every view
// of the big table, and so it is in the pruning table, whose distance is no greater and odd.
//
// In the half-turn metric the child's distances are its entries' (and childFits has made sure
// that none exceeds r).
template <class M>
static inline void enterChild(const SearchNode<M> &p, SearchNode<M> &q, int m, int r, bool masks,
                              const ChildCoords<M> &c) {
    q.cornerParity = static_cast<uint16_t>(M::parityAfter(p.cornerParity, m));
    q.symmetries = p.symmetries & M::fixing(m);
    q.movesAllowed = M::defaults(m);
    if (!masks) {
        for (int x = 0; x < 3; x++) {
            q.symFlipSlice[x] = c.symFlipSlice[x];
            q.twist[x] = c.twist[x];
            if (r != 1) continue;
            // In the half-turn metric a view of distance 0 may stay there (a turn of its U-D
            // axis), so only views of distance 1 name the moves to test, and one beyond 1 none.
            if constexpr (M::STEP == 1) {
                int d = htmEntryDistance(*c.entry[x]);
                if (d == 0) continue;
                if (d > 1) q.movesAllowed = 0;
            }
            q.movesAllowed &= M::closer(*c.entry[x], viewFrame(c.symFlipSlice[x] & 15, x));
        }
        return;
    }
    for (int x = 0; x < 3; x++) {
        if constexpr (M::STEP == 2)
            q.distance[x] = static_cast<int16_t>((p.movesCloser[x] >> m) & 1 ? p.distance[x] - 1
                                                                             : p.distance[x] + 1);
        else
            q.distance[x] = static_cast<int16_t>(htmEntryDistance(*c.entry[x]));
        q.symFlipSlice[x] = c.symFlipSlice[x];
        q.twist[x] = c.twist[x];
        q.movesCloser[x] = M::closer(*c.entry[x], viewFrame(c.symFlipSlice[x] & 15, x));
        if (q.distance[x] == r) q.movesAllowed &= q.movesCloser[x];
    }
}

// Whether no view's distance of the child puts it beyond its r moves left: in the half-turn
// metric, where the parent's masks do not make sure of it (a move may keep the distance).
template <class M> static inline bool childFits(const ChildCoords<M> &c, int r, bool masks) {
    if constexpr (M::STEP == 2) return true;
    if (!masks) return true;
    for (int x = 0; x < 3; x++)
        if (htmEntryDistance(*c.entry[x]) > r) return false;
    return true;
}

template <class M>
static inline void movePermutations(const SearchNode<M> &p, SearchNode<M> &q, int m) {
    q.corn6Pos = M::corn6PosMoved(p.corn6Pos, m);
    q.edge4Pos = M::edge4PosMoved(p.edge4Pos, m);
    q.edge6Pos = M::edge6PosMoved(p.edge6Pos, m);
}

struct Counts {
    uint64_t nodes = 0, tests = 0;
};

// Below this depth bound, or with one thread, a depth is searched in one piece. Otherwise it
// is split below the first level from SPLIT_LEVEL_MIN on that gives TASKS_PER_THREAD tasks for
// each thread, so that the threads stay busy to the end also when pruning or the cube's
// symmetries leave few nodes near the root. The level leaves at least SPLIT_DEPTH_LEFT moves
// below it, is at most MAX_SPLIT_LEVEL, and goes no deeper once that gives no more tasks.
static const int PARALLEL_MIN_DEPTH = 9;
static const int SPLIT_LEVEL_MIN = 4;
static const int MAX_SPLIT_LEVEL = 7;
static const int SPLIT_DEPTH_LEFT = 5;
static const size_t TASKS_PER_THREAD = 64;
// With the big table, each thread advances this many tasks' walks by turns (see Walk); with the
// children's move-table rows fetched ahead, two measured faster than one, three or four, and
// with the inverse's codes fetched together (bigInverseFetch), three faster than two or four.
static const int WALKS_PER_THREAD = 3;

// A piece of one depth's search: the subtree below a node at the split level, named by the
// moves that lead to it. Its results are combined in task order.
struct Task {
    int8_t prefix[MAX_SPLIT_LEVEL];
    uint64_t prefixNodes = 0;      // nodes of the split levels entered since the previous task
    Counts counts;                 // of the subtree, or up to its first solution in that mode
    std::vector<int8_t> solutions; // the moves of each solution found, one after the other
};

// Where the node loop stops: the level below which a task's subtree lies (when the split is
// enumerated), and the task it runs for, which it gives up once an earlier task has solved
// the cube in first-solution mode.
struct LoopControl {
    int splitLevel = -1;
    std::vector<Task> *tasks = nullptr;
    uint64_t *nodesSinceTask = nullptr;
    const std::atomic<int> *firstSolved = nullptr;
    int task = 0;
};

// The node loop below node[k], whose `move` is -1, for depth bound d, until node[k] has no
// further move, as a walk that can be advanced in steps. Nodes entered and tests are added to
// counts, the moves of each solution to out. With the big table, a step ends whenever the
// expansion of a node has started memory reads, so that a thread can advance several walks by
// turns and the reads of each overlap the work of the others.
template <class M> struct Walk {
    SearchNode<M> *node;
    int k, d, p, r;
    // The permutation coordinates are needed only for the tests one move above the leaves, a
    // small share of the nodes, so they are carried down the path only when a test needs them:
    // node[i] has them for i <= permsValid.
    int permsValid;
    int phase = 0;  // with the big table: 1 to 3 while a step of node[p]'s expansion is pending
    int first = -1; // the view that step 1 reads
    bool masks;
    const MoveViews<M> *views;
    // 1 when it stopped at the first solution (first-solution mode), 0 when the subtree is
    // done or the task was given up, -1 while it runs.
    int result = -1;
    uint64_t sinceCheck = 0;
    Counts *counts;
    std::vector<int8_t> *out;
    LoopControl ctl;
    ChildCoords<M> cache[MAX_DEPTH + 1][M::N];
};

// Starts the expansion of node[p] of w, which has r moves left (r >= 2).
// With the big table, the moves to children below which no solution lies are then dropped, in
// the steps above: the moves and their order stay those of the masks.
template <class M, int Big> static inline void walkExpand(Walk<M> &w, int p, int r) {
    SearchNode<M> &n = w.node[p];
    if constexpr (Big) {
        if (inverseCuts(r - 1)) n.movesAllowed &= ~inverseAxesCut(n, r - 1, *w.views);
        w.first = bigFetchFirst<M, Big>(n, r, w.cache[p]);
        w.phase = 1;
    } else {
        for (int m = M::next(n.movesAllowed, 0); m >= 0; m = M::next(n.movesAllowed, m + 1))
            childCoords<M, Big>(n, m, w.cache[p][m]);
    }
}

template <class M, int Big>
static void startWalk(Walk<M> &w, SearchNode<M> *node, int k, int d, Counts &counts,
                      std::vector<int8_t> &out, const LoopControl &ctl) {
    w.node = node;
    w.k = w.p = w.permsValid = k;
    w.d = d;
    w.r = d - k;
    w.phase = 0;
    w.result = -1;
    w.sinceCheck = 0;
    w.masks = usesMasks<M, Big>();
    w.views = &moveViews<M>();
    w.counts = &counts;
    w.out = &out;
    w.ctl = ctl;
    if (w.r >= 2) walkExpand<M, Big>(w, k, w.r);
}

static bool stopRequested(const SearchOptions &opt) {
    return opt.stop && opt.stop->load(std::memory_order_relaxed);
}

template <class M, int Big> static void walkStep(Walk<M> &w, const SearchOptions &opt) {
    SearchNode<M> *const node = w.node;
    const int k = w.k, d = w.d;
    int p = w.p, r = w.r;
    if constexpr (Big) {
        if (w.phase == 1) {
            node[p].movesAllowed = bigCutFirst<M, Big>(node[p], r, w.first, w.cache[p]);
            w.phase = 2;
            return;
        }
        if (w.phase == 2) {
            node[p].movesAllowed = bigCutRest(node[p], r, w.masks, w.cache[p]);
            w.phase = 0;
            if (inverseCuts(r - 1)) {
                bigInverseFetch<M, Big>(node[p], *w.views, w.cache[p]);
                w.phase = 3;
                return;
            }
            bigInverseCarry(node[p], *w.views, w.cache[p]);
        }
        if (w.phase == 3) {
            node[p].movesAllowed = bigInverseKeep(node[p], r, *w.views, w.cache[p]);
            w.phase = 0;
        }
    }
    // Every 4096 nodes the loop looks whether an earlier task has solved the cube or the caller
    // has stopped the search, and adds to the progress counter.
    std::atomic<uint64_t> *const progress = opt.progress;
    const LoopControl &ctl = w.ctl;
    const std::atomic<int> *const firstSolved = ctl.firstSolved;
    const bool check = firstSolved || progress || opt.stop;
    Counts &counts = *w.counts;
    for (;;) {
        SearchNode<M> &P = node[p];
        int m = M::next(P.movesAllowed, P.move + 1);
        P.move = static_cast<int16_t>(m);
        if (m < 0) {
            if (p == k) {
                w.result = 0;
                return;
            }
            r++;
            p--;
            continue;
        }
        if (opt.symRed == 1 && (P.symmetries & ~M::keepingOrder(m))) continue;
        if constexpr (M::STEP == 2)
            if (p >= 2 && node[p - 1].move == m && node[p - 2].move == m) continue;

        SearchNode<M> &Q = node[p + 1];
        if (r == 1) {
            for (; w.permsValid < p; w.permsValid++)
                movePermutations(node[w.permsValid], node[w.permsValid + 1],
                                 node[w.permsValid].move);
            movePermutations(P, Q, m);
            counts.tests++;
            if (Q.corn6Pos == 0 && Q.edge6Pos == 0 && Q.edge4Pos == 0) {
                for (int i = 0; i < d; i++) w.out->push_back(static_cast<int8_t>(node[i].move));
                if (opt.subOptLev == -1) {
                    w.result = 1;
                    return;
                }
            }
            continue;
        }
        if (!childFits(w.cache[p][m], r - 1, w.masks)) continue;
        r--;
        if (w.permsValid > p) w.permsValid = p;
        enterChild(P, Q, m, r, w.masks, w.cache[p][m]);
        if constexpr (Big) bigEnter(Q.big, w.cache[p][m].big);
        counts.nodes++;
        p++;
        if (p == ctl.splitLevel) {
            Task t;
            for (int i = 0; i < p; i++) t.prefix[i] = static_cast<int8_t>(node[i].move);
            t.prefixNodes = counts.nodes - *ctl.nodesSinceTask;
            *ctl.nodesSinceTask = counts.nodes;
            ctl.tasks->push_back(std::move(t));
            r++;
            p--;
            continue;
        }
        if (check && ++w.sinceCheck == 4096) {
            w.sinceCheck = 0;
            if (progress) progress->fetch_add(4096, std::memory_order_relaxed);
            if ((firstSolved && firstSolved->load(std::memory_order_relaxed) < ctl.task) ||
                stopRequested(opt)) {
                w.result = 0;
                return;
            }
        }
        // Three equal quarter turns are one turn the other way: the move that led here twice
        // is dropped before the children are computed (the test above remains for the nodes
        // that the split of a depth enters).
        if constexpr (M::STEP == 2)
            if (p >= 2 && node[p - 2].move == m)
                Q.movesAllowed &= static_cast<uint16_t>(~(1u << m));
        if (r >= 2) {
            walkExpand<M, Big>(w, p, r);
            if constexpr (Big) {
                w.p = p;
                w.r = r;
                return;
            }
        }
    }
}

// The whole walk below node[k] on this thread: true when it stopped at the first solution.
template <class M, int Big>
static bool searchBelow(SearchNode<M> *node, int k, int d, const SearchOptions &opt, Counts &counts,
                        std::vector<int8_t> &out, const LoopControl &ctl) {
    Walk<M> w;
    startWalk<M, Big>(w, node, k, d, counts, out, ctl);
    while (w.result < 0) walkStep<M, Big>(w, opt);
    return w.result == 1;
}

struct DepthResult {
    Counts counts;
    bool solved = false;           // the first-solution mode found its solution
    size_t tasks = 0;              // subtrees the threads searched, 0 when not split
    std::vector<int8_t> solutions; // the moves of each solution, in order
};

// Searches depth bound d below the root node[0]: on one thread, or split into the subtrees
// below the nodes of the split level, which threads take in order and whose results are
// added up in that order, so that counts and solutions are those of the single loop.
template <class M, int Big>
static DepthResult searchDepth(SearchNode<M> *node, int d, const SearchOptions &opt) {
    DepthResult res;
    if (opt.threads <= 1 || d < PARALLEL_MIN_DEPTH) {
        res.solved = searchBelow<M, Big>(node, 0, d, opt, res.counts, res.solutions, LoopControl());
        return res;
    }

    std::vector<Task> tasks;
    uint64_t tailNodes = 0;
    int level = 0;
    for (int l = SPLIT_LEVEL_MIN; l <= MAX_SPLIT_LEVEL && l + SPLIT_DEPTH_LEFT <= d; l++) {
        std::vector<Task> found;
        uint64_t nodesSinceTask = 0;
        LoopControl enumerate;
        enumerate.splitLevel = l;
        enumerate.tasks = &found;
        enumerate.nodesSinceTask = &nodesSinceTask;
        SearchNode<M> top[MAX_SPLIT_LEVEL + 1];
        for (auto &n : top) n.move = -1;
        top[0] = node[0];
        Counts splitCounts;
        std::vector<int8_t> none;
        searchBelow<M, Big>(top, 0, d, opt, splitCounts, none, enumerate);
        // A deeper level that pruning leaves no more nodes on is no better.
        if (level && found.size() <= tasks.size()) break;
        tasks = std::move(found);
        tailNodes = splitCounts.nodes - nodesSinceTask;
        level = l;
        if (tasks.size() >= TASKS_PER_THREAD * static_cast<size_t>(opt.threads)) break;
    }
    res.tasks = tasks.size();

    const bool first = opt.subOptLev == -1;
    std::atomic<int> firstSolved{static_cast<int>(tasks.size())};
    // Each thread takes the next task in order whenever one of its walks is done.
    const int n = static_cast<int>(tasks.size());
    std::atomic<int> nextTask{0};
    struct TaskWalk {
        SearchNode<M> stack[MAX_DEPTH + 1];
        Walk<M> w;
        int task = -1;
    };
    auto begin = [&](TaskWalk &tw) {
        int i = nextTask.fetch_add(1);
        tw.task = -1;
        if (i >= n || (first && firstSolved.load() < i) || stopRequested(opt)) return false;
        Task &t = tasks[i];
        SearchNode<M> *stack = tw.stack;
        for (int j = 0; j <= MAX_DEPTH; j++) stack[j].move = -1;
        stack[0] = node[0];
        for (int j = 0; j < level; j++) {
            int m = t.prefix[j];
            stack[j].move = static_cast<int16_t>(m);
            ChildCoords<M> child;
            childCoords<M, Big>(stack[j], m, child);
            if constexpr (Big) childEntries(stack[j], m, child);
            movePermutations(stack[j], stack[j + 1], m);
            enterChild(stack[j], stack[j + 1], m, d - j - 1, usesMasks<M, Big>(), child);
            if constexpr (Big) {
                bigCut<M::STEP == 2>(stack[j].big, child.big, stack[j + 1].cornerParity, d - j - 1);
                // The inverse's views as the walk carries them, read only where it reads them.
                const MoveViews<M> &views = moveViews<M>();
                if (inverseCuts(d - j - 1)) {
                    bigInverseChild(stack[j].big, views.axis[m], views.inverse[m], child.big);
                    bigInverseIndex<Big>(views.axis[m], child.big);
                    bigInverseCut<M::STEP == 2>(child.big, views.axis[m],
                                                stack[j + 1].cornerParity, d - j - 1);
                } else {
                    bigInverseCarry(stack[j].big, views.axis[m], views.inverse[m], child.big);
                }
                bigEnter(stack[j + 1].big, child.big);
            }
        }
        stack[level].move = -1;
        LoopControl ctl;
        ctl.firstSolved = first ? &firstSolved : nullptr;
        ctl.task = i;
        startWalk<M, Big>(tw.w, stack, level, d, t.counts, t.solutions, ctl);
        tw.task = i;
        return true;
    };
    // A thread runs several walks only with the big table, for a cube whose only symmetry is
    // the identity (with more, as for the superflip, several walks measured slower) and when
    // the split gave its full number of tasks; a walk that is done takes another task only
    // while enough remain for every thread's walks, or when it is the thread's last, so that at
    // the end of a depth each walk runs alone at full speed.
    const int walksPerThread =
        Big && symCount(node[0].symmetries) == 1 &&
                tasks.size() >= TASKS_PER_THREAD * static_cast<size_t>(opt.threads)
            ? WALKS_PER_THREAD
            : 1;
    parallelFor(opt.threads, opt.threads, 1, [&](int64_t, int64_t) {
        std::vector<TaskWalk> walks(walksPerThread);
        int active = 0;
        for (auto &tw : walks) active += begin(tw);
        while (active > 0)
            for (auto &tw : walks) {
                if (tw.task < 0) continue;
                walkStep<M, Big>(tw.w, opt);
                if (tw.w.result < 0) continue;
                if (tw.w.result == 1)
                    for (int cur = firstSolved.load();
                         tw.task < cur && !firstSolved.compare_exchange_weak(cur, tw.task);) {
                    }
                bool more = active == 1 || n - nextTask.load() > opt.threads * walksPerThread;
                if (more && begin(tw)) continue;
                tw.task = -1;
                active--;
            }
    });

    int last = first ? firstSolved.load() : static_cast<int>(tasks.size()) - 1;
    for (int i = 0; i <= last && i < static_cast<int>(tasks.size()); i++) {
        res.counts.nodes += tasks[i].prefixNodes + tasks[i].counts.nodes;
        res.counts.tests += tasks[i].counts.tests;
        res.solutions.insert(res.solutions.end(), tasks[i].solutions.begin(),
                             tasks[i].solutions.end());
    }
    res.solved = first && firstSolved.load() < static_cast<int>(tasks.size());
    if (!res.solved) res.counts.nodes += tailNodes;
    return res;
}

// The exact distance of a view in the pruning table, which the half-turn table holds.
template <class M> static int rootDistance(const CoordCube &cc) {
    if constexpr (M::STEP == 2) return distanceToTarget(cc);
    int32_t s = cc.symFlipSlice & 15;
    return htmEntryDistance(*M::entry(cc.symFlipSlice >> 4, s, cc.twist, cc.cornerParity));
}

template <class M>
static SearchStats solveIn(CubieCube cube, const SearchOptions &options, SearchEvents &events,
                           int depthLimit) {
    uint64_t cubeSymmetries = getSymmetries(cube);
    events.started(cubeSymmetries);

    CoordCube view[3];
    CubieCube viewCube[3] = {cube};
    view[0] = cubieCubeToCoordCube(cube);
    for (int x = 1; x < 3; x++) {
        CubieCube &c = viewCube[x];
        c = cornerConjugate(edgeConjugate(viewCube[x - 1], SYM_DIAGONAL), SYM_DIAGONAL);
        view[x] = cubieCubeToCoordCube(c);
    }

    SearchNode<M> node[MAX_DEPTH + 1];
    for (auto &n : node) n.move = -1;
    SearchNode<M> &root = node[0];
    for (int x = 0; x < 3; x++) {
        root.symFlipSlice[x] = view[x].symFlipSlice;
        root.twist[x] = static_cast<uint16_t>(view[x].twist);
        root.distance[x] = static_cast<int16_t>(rootDistance<M>(view[x]));
    }
    root.cornerParity = static_cast<uint16_t>(view[0].cornerParity);
    root.corn6Pos = view[0].corn6Pos;
    root.edge4Pos = view[0].edge4Pos;
    root.edge6Pos = view[0].edge6Pos;
    for (int x = 0; x < 3; x++) root.movesCloser[x] = movesCloserOf(root, x);
    root.movesAllowed = M::ALL;
    root.symmetries = cubeSymmetries;
    const bool big = options.bigTable && bigTable.codes && bigTable.moves == M::N;
    if (big) root.big = bigRoot(viewCube, root.symFlipSlice, root.distance);

    int d = 0;
    for (int x = 0; x < 3; x++)
        if (root.distance[x] > d) d = root.distance[x];
    if (d == 0)
        d = M::STEP;
    else
        for (int x = 0; x < 3; x++)
            if (root.distance[x] == d) root.movesAllowed &= root.movesCloser[x];

    uint64_t nodes = 0, tests = 0;
    int shortest = 99;
    if (cube == idCube) {
        // The empty sequence solves it, before any search; the loop below starts at depth 2.
        events.solution(nullptr, 0);
        if (options.subOptLev == -1) {
            events.firstSolutionFound(0);
            return {nodes, tests, false};
        }
        events.depthCompleted(0, nodes, tests);
        shortest = 0;
        if (shortest + M::STEP * options.subOptLev < d) return {nodes, tests, false};
    }
    for (;;) {
        if (d > depthLimit) {
            events.depthLimitReached(d, depthLimit);
            return {nodes, tests, true};
        }
        events.depthStarted(d, nodes);
        DepthResult res = !big                    ? searchDepth<M, 0>(node, d, options)
                          : bigTable.b.flips == 1 ? searchDepth<M, 1>(node, d, options)
                          : bigTable.b.flips == 2 ? searchDepth<M, 2>(node, d, options)
                                                  : searchDepth<M, N_S3>(node, d, options);
        // A stopped bound may have missed solutions and counts: nothing of it is reported.
        if (stopRequested(options))
            return {nodes + res.counts.nodes, tests + res.counts.tests, false, true};
        if (res.tasks > 0) events.depthSplit(d, res.tasks);
        nodes += res.counts.nodes;
        tests += res.counts.tests;
        for (size_t i = 0; i < res.solutions.size(); i += d) events.solution(&res.solutions[i], d);
        if (res.solved) {
            events.firstSolutionFound(d);
            return {nodes, tests, false};
        }
        if (!res.solutions.empty() && d < shortest) shortest = d;
        events.depthCompleted(d, nodes, tests);
        d += M::STEP;
        if (shortest + M::STEP * options.subOptLev < d) return {nodes, tests, false};
        // Only the first bound can equal a view's distance, which narrowed the root's moves.
        root.movesAllowed = M::ALL;
    }
}

SearchStats solveOptimalUpTo(CubieCube cube, const SearchOptions &options, SearchEvents &events,
                             int depthLimit) {
    return options.metric == Metric::half
               ? solveIn<HalfTurns>(cube, options, events, depthLimit)
               : solveIn<QuarterTurns>(cube, options, events, depthLimit);
}

SearchStats solveOptimal(CubieCube cube, const SearchOptions &options, SearchEvents &events) {
    return solveOptimalUpTo(cube, options, events, MAX_DEPTH);
}
