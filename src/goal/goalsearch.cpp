// The optimal search to a goal: iterative deepening over the same move sequences as the plain
// search lists, pruned by the goal's tables (or, for dr, by the pruning table read with either
// corner parity), with the bounds from a given depth on split among threads in order.
#include "goal.h"

#include <atomic>
#include <vector>

#include "parallel/parallel.h"

// The moves of each metric as the plain search lists them, and a move's column in the goal's
// move tables.
struct GoalQuarter {
    static constexpr int N = N_MOVE;
    static constexpr int LEVEL = 2; // moves of a level of +N
    using Mask = uint16_t;
    static constexpr Mask ALL = 0x0FFF;
    static int next(Mask mask, int k) { return nextMove[mask][k]; }
    static Mask defaults(int m) { return movesDefault[m]; }
    static uint64_t fixing(int m) { return ESymmetries[m]; }
    static uint64_t keepingOrder(int m) { return GESymmetries[m]; }
    static int column(int m) { return 3 * (m / 2) + 2 * (m % 2); }
    static int conjugate(int m, int s) { return moveConjugate[m][s]; }
};

struct GoalHalf {
    static constexpr int N = N_HTM_MOVE;
    static constexpr int LEVEL = 1;
    using Mask = uint32_t;
    static constexpr Mask ALL = HTM_ALL_MOVES;
    static int next(Mask mask, int k) { return htmNextMove(mask, k); }
    static Mask defaults(int m) { return htmMovesDefault[m]; }
    static uint64_t fixing(int m) { return htmESymmetries[m]; }
    static uint64_t keepingOrder(int m) { return htmGESymmetries[m]; }
    static int column(int m) { return m; }
    static int conjugate(int m, int s) { return htmMoveConjugate[m][s]; }
};

// The bound of the goal's pattern databases: the largest of their distances. A child's
// coordinates are looked up in the move tables, and its entries in every table are fetched as
// soon as they are known: a node's children are all prepared before the first is looked at, so
// that their reads of the tables (far larger than the caches) overlap. (Reading only the tables
// whose distance could cut the child, or one table first and the others for the children it
// keeps, measured no faster: the reads then wait on each other.)
template <class M> struct PieceBound {
    struct Node {
        uint32_t v[MAX_GOAL_COORDS];
    };
    struct Table {
        const uint8_t *distance;
        int n;
        int coord[MAX_TABLE_COORDS];
        uint64_t stride[MAX_TABLE_COORDS];
    };
    int nCoords = 0, nTables = 0;
    const uint32_t *move[MAX_GOAL_COORDS];
    uint8_t column[MAX_GOAL_COORDS][M::N]; // of each move, conjugated by the coordinate's symmetry
    Table tables[MAX_GOAL_TABLES];

    explicit PieceBound(const PreparedGoal &g)
        : nCoords(static_cast<int>(g.coords.size())), nTables(static_cast<int>(g.tables.size())) {
        for (int i = 0; i < nCoords; i++) {
            move[i] = goalCoordMoves(g.coords[i]);
            for (int m = 0; m < M::N; m++)
                column[i][m] =
                    static_cast<uint8_t>(M::column(M::conjugate(m, g.coords[i].symmetry)));
        }
        for (int k = 0; k < nTables; k++) {
            const GoalTableUse &u = g.tables[k];
            Table &t = tables[k];
            t.distance = u.table->distance;
            t.n = static_cast<int>(u.coords.size());
            uint64_t s = 1;
            for (int i = t.n - 1; i >= 0; i--) {
                t.coord[i] = u.coords[i];
                t.stride[i] = s;
                s *= goalCoordSize(g.coords[u.coords[i]]);
            }
        }
    }
    static uint64_t index(const Table &t, const Node &n) {
        uint64_t i = 0;
        for (int k = 0; k < t.n; k++) i += n.v[t.coord[k]] * t.stride[k];
        return i;
    }
    Node root(const PreparedGoal &g, const CubieCube &cube) const {
        Node n;
        for (int i = 0; i < nCoords; i++) {
            const int s = g.coords[i].symmetry;
            n.v[i] = goalCoordValue(g.coords[i], cornerConjugate(edgeConjugate(cube, s), s));
        }
        return n;
    }
    int distance(const Node &n) const {
        int d = 0;
        for (int k = 0; k < nTables; k++)
            d = std::max(d, static_cast<int>(tables[k].distance[index(tables[k], n)]));
        return d;
    }
    struct Child {
        Node node;
        const uint8_t *entry[MAX_GOAL_TABLES];
    };
    void prepare(const Node &p, int m, Child &c) const {
        for (int i = 0; i < nCoords; i++) c.node.v[i] = move[i][p.v[i] * N_HTM_MOVE + column[i][m]];
        for (int k = 0; k < nTables; k++) {
            c.entry[k] = tables[k].distance + index(tables[k], c.node);
            __builtin_prefetch(c.entry[k]);
        }
    }
    // Whether no table puts the child beyond `most` moves; for a child that is kept, the rows of
    // the move tables that its own children read are fetched.
    bool fits(const Child &c, int most) const {
        for (int k = 0; k < nTables; k++)
            if (*c.entry[k] > most) return false;
        for (int i = 0; i < nCoords; i++) __builtin_prefetch(move[i] + c.node.v[i] * N_HTM_MOVE);
        return true;
    }
};

// The bound of dr: the pruning table's distance of the flip-slice class and twist with either
// corner parity, the smaller of the two. A move sequence changes the corner parity in the same
// way from every state, so it brings the state to the target with one parity exactly when it
// brings the state with the other parity to the target with the other: the distance to the
// subgroup, whose states have either parity, is the smaller one. In the quarter-turn metric the
// table gives the moves closer, so both distances are carried down the path.
template <class M> struct DominoBound;

template <> struct DominoBound<GoalQuarter> {
    struct Node {
        int32_t symFlipSlice;
        uint16_t twist;
        int8_t dist[2];     // with corner parity 0 and 1
        uint16_t closer[2]; // the moves that bring each one step closer
    };
    explicit DominoBound(const PreparedGoal &) {}
    static uint16_t closerOf(int32_t sfs, int twist, int q) {
        int s = sfs & 15;
        return moveBitsConjugate[*movesCloserEntry(sfs >> 4, s, twist, q)][s];
    }
    Node root(const PreparedGoal &, const CubieCube &cube) const {
        CoordCube cc = cubieCubeToCoordCube(cube);
        Node n{cc.symFlipSlice, static_cast<uint16_t>(cc.twist), {}, {}};
        for (int q = 0; q < 2; q++) {
            cc.cornerParity = static_cast<int16_t>(q);
            n.dist[q] = static_cast<int8_t>(distanceToTarget(cc));
            n.closer[q] = closerOf(n.symFlipSlice, n.twist, q);
        }
        return n;
    }
    int distance(const Node &n) const { return std::min(n.dist[0], n.dist[1]); }
    struct Child {
        Node node;
    };
    void prepare(const Node &p, int m, Child &c) const {
        Node &n = c.node;
        for (int q = 0; q < 2; q++)
            n.dist[1 - q] = static_cast<int8_t>(p.dist[q] + ((p.closer[q] >> m & 1) ? -1 : 1));
        n.symFlipSlice = symFlipSliceMove(p.symFlipSlice, m);
        n.twist = twistMove[p.twist][m];
        for (int q = 0; q < 2; q++) n.closer[q] = closerOf(n.symFlipSlice, n.twist, q);
    }
    bool fits(const Child &c, int most) const { return distance(c.node) <= most; }
};

template <> struct DominoBound<GoalHalf> {
    struct Node {
        int32_t symFlipSlice;
        uint16_t twist;
    };
    explicit DominoBound(const PreparedGoal &) {}
    static int distanceOf(int32_t sfs, int twist, int q) {
        return htmEntryDistance(*htmMovesCloserEntry(sfs >> 4, sfs & 15, twist, q));
    }
    Node root(const PreparedGoal &, const CubieCube &cube) const {
        CoordCube cc = cubieCubeToCoordCube(cube);
        return {cc.symFlipSlice, static_cast<uint16_t>(cc.twist)};
    }
    int distance(const Node &n) const {
        return std::min(distanceOf(n.symFlipSlice, n.twist, 0),
                        distanceOf(n.symFlipSlice, n.twist, 1));
    }
    struct Child {
        Node node;
    };
    void prepare(const Node &p, int m, Child &c) const {
        c.node.symFlipSlice = htmSymFlipSliceMove(p.symFlipSlice, m);
        c.node.twist = htmTwistMove[p.twist][m];
    }
    bool fits(const Child &c, int most) const { return distance(c.node) <= most; }
};

// ---- the walk ----

struct GoalCounts {
    uint64_t nodes = 0, tests = 0;
};

// From this depth bound on, with several threads, a bound is split below the first level from
// SPLIT_LEVEL_MIN on that gives TASKS_PER_THREAD subtrees for each thread (at most
// MAX_SPLIT_LEVEL, and SPLIT_DEPTH_LEFT moves above the bound), and no deeper once a level gives
// no more.
static const int PARALLEL_MIN_DEPTH = 7;
static const int SPLIT_LEVEL_MIN = 2;
static const int MAX_SPLIT_LEVEL = 6;
static const int SPLIT_DEPTH_LEFT = 3;
static const size_t TASKS_PER_THREAD = 64;

// The subtree below a node of the split level, its results combined in the order of the tasks.
template <class M, class B> struct GoalTask {
    typename B::Node node;
    int8_t prefix[MAX_SPLIT_LEVEL];
    uint64_t symmetries;
    typename M::Mask allowed;
    uint64_t prefixNodes = 0; // the nodes of the levels above entered since the task before
    GoalCounts counts;
    std::vector<int8_t> solutions;
};

// The depth-first walk of one depth bound d, or of one task of it.
template <class M, class B> struct GoalWalk {
    using Node = typename B::Node;
    const B &bound;
    const SearchOptions &opt;
    const int d;
    int8_t path[MAX_DEPTH + 1];
    GoalCounts counts;
    std::vector<int8_t> *out = nullptr;
    bool found = false; // stopped at its first solution (first-solution mode)
    // Enumerating the split: the level of the tasks, and where they go.
    int splitLevel = -1;
    std::vector<GoalTask<M, B>> *tasks = nullptr;
    uint64_t nodesSinceTask = 0;
    // A task is given up once an earlier one has solved the cube (first-solution mode).
    const std::atomic<int> *firstSolved = nullptr;
    int task = 0;
    uint32_t sinceCheck = 0;

    GoalWalk(const B &b, const SearchOptions &o, int depth) : bound(b), opt(o), d(depth) {}

    // Every 4096 nodes: the progress counter, and whether to give up or stop.
    bool givenUp() {
        if (++sinceCheck < 4096) return false;
        sinceCheck = 0;
        if (opt.progress) opt.progress->fetch_add(4096, std::memory_order_relaxed);
        return (firstSolved && firstSolved->load(std::memory_order_relaxed) < task) ||
               (opt.stop && opt.stop->load(std::memory_order_relaxed));
    }

    // Below node n at depth p, with d - p >= 1 moves left; true when the walk ends (at its
    // first solution in that mode, or given up).
    bool below(const Node &n, int p, typename M::Mask allowed, uint64_t symmetries) {
        const int r = d - p;
        if (opt.symRed == 1)
            for (int m = M::next(allowed, 0); m >= 0; m = M::next(allowed, m + 1))
                if (symmetries & ~M::keepingOrder(m))
                    allowed &= static_cast<typename M::Mask>(~(1u << m));
        // Three equal quarter turns are one turn the other way.
        if constexpr (M::LEVEL == 2)
            if (p >= 2 && path[p - 1] == path[p - 2])
                allowed &= static_cast<typename M::Mask>(~(1u << path[p - 1]));
        typename B::Child child[M::N];
        for (int m = M::next(allowed, 0); m >= 0; m = M::next(allowed, m + 1))
            bound.prepare(n, m, child[m]);
        for (int m = M::next(allowed, 0); m >= 0; m = M::next(allowed, m + 1)) {
            const Node &c = child[m].node;
            if (r == 1) {
                counts.tests++;
                if (!bound.fits(child[m], 0)) continue;
                path[p] = static_cast<int8_t>(m);
                out->insert(out->end(), path, path + d);
                if (opt.subOptLev == -1) return found = true;
                continue;
            }
            if (!bound.fits(child[m], r - 1)) continue;
            path[p] = static_cast<int8_t>(m);
            counts.nodes++;
            if (p + 1 == splitLevel) {
                GoalTask<M, B> t;
                t.node = c;
                std::copy(path, path + splitLevel, t.prefix);
                t.symmetries = symmetries & M::fixing(m);
                t.allowed = M::defaults(m);
                t.prefixNodes = counts.nodes - nodesSinceTask;
                nodesSinceTask = counts.nodes;
                tasks->push_back(std::move(t));
                continue;
            }
            if (givenUp()) return true;
            if (below(c, p + 1, M::defaults(m), symmetries & M::fixing(m))) return true;
        }
        return false;
    }
};

struct GoalDepth {
    GoalCounts counts;
    bool solved = false;
    size_t tasks = 0;
    std::vector<int8_t> solutions;
};

static bool stopRequested(const SearchOptions &opt) {
    return opt.stop && opt.stop->load(std::memory_order_relaxed);
}

// Depth bound d below the root: on one thread, or split into the subtrees below a level, which
// the threads take in order and whose results are put together in that order, so that the
// counts and solutions are those of the single walk.
template <class M, class B>
static GoalDepth searchDepth(const B &bound, const typename B::Node &root, uint64_t symmetries,
                             int d, const SearchOptions &opt) {
    GoalDepth res;
    if (opt.threads <= 1 || d < PARALLEL_MIN_DEPTH) {
        GoalWalk<M, B> w(bound, opt, d);
        w.out = &res.solutions;
        w.below(root, 0, M::ALL, symmetries);
        res.counts = w.counts;
        res.solved = w.found;
        return res;
    }
    std::vector<GoalTask<M, B>> tasks;
    uint64_t tailNodes = 0;
    int level = 0;
    for (int l = SPLIT_LEVEL_MIN; l <= MAX_SPLIT_LEVEL && l + SPLIT_DEPTH_LEFT <= d; l++) {
        std::vector<GoalTask<M, B>> found;
        GoalWalk<M, B> w(bound, opt, d);
        w.splitLevel = l;
        w.tasks = &found;
        w.below(root, 0, M::ALL, symmetries);
        if (level && found.size() <= tasks.size()) break;
        tasks = std::move(found);
        tailNodes = w.counts.nodes - w.nodesSinceTask;
        level = l;
        if (tasks.size() >= TASKS_PER_THREAD * static_cast<size_t>(opt.threads)) break;
    }
    res.tasks = tasks.size();
    const bool first = opt.subOptLev == -1;
    const int n = static_cast<int>(tasks.size());
    std::atomic<int> firstSolved{n}, nextTask{0};
    parallelFor(opt.threads, opt.threads, 1, [&](int64_t, int64_t) {
        for (;;) {
            const int i = nextTask.fetch_add(1);
            if (i >= n || (first && firstSolved.load() < i) || stopRequested(opt)) return;
            GoalTask<M, B> &t = tasks[i];
            GoalWalk<M, B> w(bound, opt, d);
            std::copy(t.prefix, t.prefix + level, w.path);
            w.out = &t.solutions;
            w.task = i;
            w.firstSolved = first ? &firstSolved : nullptr;
            w.below(t.node, level, t.allowed, t.symmetries);
            t.counts = w.counts;
            if (w.found)
                for (int cur = firstSolved.load();
                     i < cur && !firstSolved.compare_exchange_weak(cur, i);) {
                }
        }
    });
    const int last = first ? firstSolved.load() : n - 1;
    for (int i = 0; i <= last && i < n; i++) {
        res.counts.nodes += tasks[i].prefixNodes + tasks[i].counts.nodes;
        res.counts.tests += tasks[i].counts.tests;
        res.solutions.insert(res.solutions.end(), tasks[i].solutions.begin(),
                             tasks[i].solutions.end());
    }
    res.solved = first && firstSolved.load() < n;
    if (!res.solved) res.counts.nodes += tailNodes;
    return res;
}

template <class M, class B>
static SearchStats solveWith(const CubieCube &cube, const PreparedGoal &goal,
                             const SearchOptions &options, SearchEvents &events, int depthLimit) {
    const uint64_t symmetries = getSymmetries(cube) & goal.symmetries;
    events.started(symmetries);
    const B bound(goal);
    const typename B::Node root = bound.root(goal, cube);
    uint64_t nodes = 0, tests = 0;
    int shortest = 99, d = bound.distance(root);
    if (d == 0) {
        // The goal is reached: the empty sequence, before any search.
        events.solution(nullptr, 0);
        if (options.subOptLev == -1) {
            events.firstSolutionFound(0);
            return {nodes, tests, false};
        }
        events.depthCompleted(0, nodes, tests);
        shortest = 0;
        d = 1;
        if (shortest + M::LEVEL * options.subOptLev < d) return {nodes, tests, false};
    }
    for (;;) {
        if (d > depthLimit) {
            events.depthLimitReached(d, depthLimit);
            return {nodes, tests, true};
        }
        events.depthStarted(d, nodes);
        GoalDepth res = searchDepth<M, B>(bound, root, symmetries, d, options);
        if (stopRequested(options))
            return {nodes + res.counts.nodes, tests + res.counts.tests, false, true};
        if (res.tasks > 0) events.depthSplit(d, res.tasks);
        nodes += res.counts.nodes;
        tests += res.counts.tests;
        // The bound's solutions, which a stop may cut short (+N can give millions).
        for (size_t i = 0; i < res.solutions.size(); i += d) {
            if (stopRequested(options)) return {nodes, tests, false, true};
            events.solution(&res.solutions[i], d);
        }
        if (res.solved) {
            events.firstSolutionFound(d);
            return {nodes, tests, false};
        }
        if (!res.solutions.empty() && d < shortest) shortest = d;
        events.depthCompleted(d, nodes, tests);
        d++;
        if (shortest + M::LEVEL * options.subOptLev < d) return {nodes, tests, false};
    }
}

template <class M>
static SearchStats solveIn(const CubieCube &cube, const PreparedGoal &goal,
                           const SearchOptions &options, SearchEvents &events, int depthLimit) {
    if (goal.goal.kind == GoalKind::domino)
        return solveWith<M, DominoBound<M>>(cube, goal, options, events, depthLimit);
    return solveWith<M, PieceBound<M>>(cube, goal, options, events, depthLimit);
}

SearchStats solveGoalUpTo(CubieCube cube, const PreparedGoal &goal, const SearchOptions &options,
                          SearchEvents &events, int depthLimit) {
    if (goal.goal.kind == GoalKind::whole)
        return solveOptimalUpTo(relativeTo(cube, goal.goal.target), options, events, depthLimit);
    return options.metric == Metric::half
               ? solveIn<GoalHalf>(cube, goal, options, events, depthLimit)
               : solveIn<GoalQuarter>(cube, goal, options, events, depthLimit);
}

SearchStats solveGoal(CubieCube cube, const PreparedGoal &goal, const SearchOptions &options,
                      SearchEvents &events) {
    return solveGoalUpTo(cube, goal, options, events, MAX_DEPTH);
}
