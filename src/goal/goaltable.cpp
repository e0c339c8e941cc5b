// The goal's coordinates with their move tables, the choice of pattern databases for a goal,
// their generation by breadth-first levels on all threads, their files, and the making of a
// goal's tables with the tables of this process shared between goals.
#include "goal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "coordcube/coordcube.h"
#include "parallel/parallel.h"
#include "tablefile/tablefile.h"

// ---- moves of single pieces ----

// The cube of each move of the half-turn metric: a face's clockwise turn, taken once, twice or
// three times.
static CubieCube htmMoveCube(int m) {
    CubieCube c = basicCubeMove[m / 3], t;
    for (int k = 0; k < m % 3; k++) {
        multiply(c, basicCubeMove[m / 3], t);
        c = t;
    }
    return c;
}

// Where a cubie at slot i with orientation o goes, as the value slot * orientations + o, for
// corners and edges: a move's slot j receives what its cubie names there, turned by its
// orientation.
struct PieceMoves {
    uint8_t corner[24][N_HTM_MOVE], edge[24][N_HTM_MOVE];
    PieceMoves() {
        for (int m = 0; m < N_HTM_MOVE; m++) {
            CubieCube c = htmMoveCube(m);
            for (int j = 0; j < 8; j++)
                for (int o = 0; o < 3; o++)
                    corner[c.corners[j].cubie * 3 + o][m] =
                        static_cast<uint8_t>(j * 3 + (o + c.corners[j].orientation) % 3);
            for (int j = 0; j < 12; j++)
                for (int o = 0; o < 2; o++)
                    edge[c.edges[j].cubie * 2 + o][m] =
                        static_cast<uint8_t>(j * 2 + (o + c.edges[j].orientation) % 2);
        }
    }
};

static const PieceMoves &pieceMoves() {
    static const PieceMoves moves;
    return moves;
}

// ---- ranks ----

// The rank of k distinct values below n in order, 0 .. n!/(n-k)! - 1.
static uint32_t orderRank(const int *v, int k, int n) {
    uint32_t rank = 0, used = 0;
    for (int i = 0; i < k; i++) {
        rank = rank * (n - i) + (v[i] - __builtin_popcount(used & ((1u << v[i]) - 1)));
        used |= 1u << v[i];
    }
    return rank;
}

static void orderUnrank(uint32_t rank, int k, int n, int *v) {
    int digit[12];
    for (int i = k - 1; i >= 0; i--) {
        digit[i] = static_cast<int>(rank % (n - i));
        rank /= n - i;
    }
    uint32_t used = 0;
    for (int i = 0; i < k; i++) {
        int s = 0;
        for (int left = digit[i];; s++)
            if (!(used >> s & 1) && left-- == 0) break;
        v[i] = s;
        used |= 1u << s;
    }
}

static uint32_t permutations(int n, int k) {
    uint32_t p = 1;
    for (int i = 0; i < k; i++) p *= n - i;
    return p;
}

static uint32_t power(int b, int e) {
    uint32_t p = 1;
    for (int i = 0; i < e; i++) p *= b;
    return p;
}

// The kinds of pieces: slots and orientations.
static bool isPieces(CoordKind k) {
    return k == CoordKind::cornerPieces || k == CoordKind::edgePieces;
}
static int slotsOf(CoordKind k) {
    return k == CoordKind::cornerPieces ? 8 : 12;
}
static int orientationsOf(CoordKind k) {
    return k == CoordKind::cornerPieces ? 3 : 2;
}

// The value of k pieces at the given slots and orientations.
static uint32_t piecesValue(CoordKind kind, int k, const int *slot, const int *ori) {
    uint32_t o = 0;
    for (int i = 0; i < k; i++) o = o * orientationsOf(kind) + ori[i];
    return orderRank(slot, k, slotsOf(kind)) * power(orientationsOf(kind), k) + o;
}

static void piecesOfValue(CoordKind kind, int k, uint32_t v, int *slot, int *ori) {
    const uint32_t orients = power(orientationsOf(kind), k);
    uint32_t o = v % orients;
    for (int i = k - 1; i >= 0; i--) {
        ori[i] = static_cast<int>(o % orientationsOf(kind));
        o /= orientationsOf(kind);
    }
    orderUnrank(v / orients, k, slotsOf(kind), slot);
}

bool operator==(const GoalCoord &a, const GoalCoord &b) {
    return a.kind == b.kind && a.pieces == b.pieces && a.symmetry == b.symmetry &&
           std::equal(a.cubies, a.cubies + a.pieces, b.cubies);
}

uint32_t goalCoordSize(const GoalCoord &c) {
    switch (c.kind) {
    case CoordKind::cornerPermutation:
        return 40320;
    case CoordKind::twist:
        return N_TWIST;
    case CoordKind::flip:
        return N_FLIP;
    default:
        return permutations(slotsOf(c.kind), c.pieces) * power(orientationsOf(c.kind), c.pieces);
    }
}

uint32_t goalCoordValue(const GoalCoord &c, const CubieCube &cube) {
    switch (c.kind) {
    case CoordKind::cornerPermutation: {
        int cubie[8];
        for (int i = 0; i < 8; i++) cubie[i] = static_cast<int>(cube.corners[i].cubie);
        return orderRank(cubie, 8, 8);
    }
    case CoordKind::twist:
        return twist(cube);
    case CoordKind::flip:
        return flip(cube);
    default: {
        int slot[4] = {}, ori[4] = {};
        const bool corner = c.kind == CoordKind::cornerPieces;
        for (int i = 0; i < c.pieces; i++)
            for (int j = 0; j < slotsOf(c.kind); j++) {
                const uint32_t cubie = corner ? cube.corners[j].cubie : cube.edges[j].cubie;
                if (cubie != static_cast<uint32_t>(c.cubies[i])) continue;
                slot[i] = j;
                ori[i] = corner ? cube.corners[j].orientation : cube.edges[j].orientation;
            }
        return piecesValue(c.kind, c.pieces, slot, ori);
    }
    }
}

// The cube of a value of a coordinate that reads the cubies' slots (the permutation, the
// twist, the flip), as far as the coordinate reads it.
static CubieCube cubeOfValue(CoordKind kind, uint32_t v) {
    if (kind == CoordKind::twist) return invTwist(static_cast<uint16_t>(v));
    if (kind == CoordKind::flip) return invFlip(static_cast<uint16_t>(v));
    CubieCube c = idCube;
    int cubie[8];
    orderUnrank(v, 8, 8, cubie);
    for (int i = 0; i < 8; i++) c.corners[i].cubie = static_cast<uint32_t>(cubie[i]);
    return c;
}

static std::vector<uint32_t> makeMoveTable(CoordKind kind, int k) {
    GoalCoord c{kind, static_cast<int8_t>(k)};
    const uint32_t size = goalCoordSize(c);
    std::vector<uint32_t> table(static_cast<size_t>(size) * N_HTM_MOVE);
    const PieceMoves &pm = pieceMoves();
    CubieCube moveCube[N_HTM_MOVE];
    for (int m = 0; m < N_HTM_MOVE; m++) moveCube[m] = htmMoveCube(m);
    for (uint32_t v = 0; v < size; v++) {
        uint32_t *row = &table[static_cast<size_t>(v) * N_HTM_MOVE];
        if (isPieces(kind)) {
            int slot[4], ori[4], s2[4], o2[4];
            piecesOfValue(kind, k, v, slot, ori);
            const int o = orientationsOf(kind);
            for (int m = 0; m < N_HTM_MOVE; m++) {
                for (int i = 0; i < k; i++) {
                    int to = (kind == CoordKind::cornerPieces ? pm.corner
                                                              : pm.edge)[slot[i] * o + ori[i]][m];
                    s2[i] = to / o;
                    o2[i] = to % o;
                }
                row[m] = piecesValue(kind, k, s2, o2);
            }
            continue;
        }
        CubieCube c = cubeOfValue(kind, v);
        for (int m = 0; m < N_HTM_MOVE; m++) {
            CubieCube d = c;
            if (kind == CoordKind::flip)
                edgeMultiply(c, moveCube[m], d);
            else
                cornerMultiply(c, moveCube[m], d);
            row[m] = goalCoordValue(GoalCoord{kind}, d);
        }
    }
    return table;
}

const uint32_t *goalCoordMoves(const GoalCoord &c) {
    // [kind][k]: k = 0 for the coordinates that are no pieces.
    static std::vector<uint32_t> tables[5][5];
    static std::once_flag made[5][5];
    const int kind = static_cast<int>(c.kind), k = isPieces(c.kind) ? c.pieces : 0;
    std::call_once(made[kind][k], [&] { tables[kind][k] = makeMoveTable(c.kind, k); });
    return tables[kind][k].data();
}

// ---- which tables ----

// The most entries of one table (a byte each): a table of the cross edges, one corner and one
// edge, 109 million, is the largest that the named goals use.
static const uint64_t TABLE_BUDGET = 120000000;

static uint64_t entriesOf(const std::vector<GoalCoord> &shape) {
    uint64_t n = 1;
    for (const GoalCoord &c : shape) n *= goalCoordSize(c);
    return n;
}

static GoalCoord piecesCoord(CoordKind kind, const std::vector<int> &cubies) {
    GoalCoord c{kind, static_cast<int8_t>(cubies.size())};
    for (size_t i = 0; i < cubies.size(); i++) c.cubies[i] = static_cast<int8_t>(cubies[i]);
    return c;
}

// A tracked cubie: its kind and the slot the goal puts it in.
struct Piece {
    CoordKind kind;
    int cubie, slot;
};

// Whether an edge slot lies next to a corner slot, as the pair of an F2L slot does.
static bool besideCorner(int cornerSlot, int edgeSlot) {
    int shared = 0;
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 3; j++)
            shared += faceletToColor[edgeFacelet[edgeSlot][k]] ==
                      faceletToColor[cornerFacelet[cornerSlot][j]];
    return shared == 2;
}

// The coordinates of the pieces, four of a kind to a coordinate, all eight corners as the
// permutation and the twist.
static std::vector<GoalCoord> coordsOf(const std::vector<Piece> &pieces) {
    std::vector<int> corners, edges;
    for (const Piece &p : pieces)
        (p.kind == CoordKind::cornerPieces ? corners : edges).push_back(p.cubie);
    std::vector<GoalCoord> coords;
    if (corners.size() == 8) {
        coords.push_back({CoordKind::cornerPermutation});
        coords.push_back({CoordKind::twist});
        corners.clear();
    }
    for (auto *list : {&corners, &edges})
        for (size_t i = 0; i < list->size(); i += 4)
            coords.push_back(
                piecesCoord(list == &corners ? CoordKind::cornerPieces : CoordKind::edgePieces,
                            std::vector<int>(list->begin() + i,
                                             list->begin() + std::min(list->size(), i + 4))));
    return coords;
}

// The tables of the pieces: one exact table when it fits; else tables that share the largest
// coordinate (four edges, say) and add what fits of the other pieces one at a time, a corner
// with the edge beside it first, until every piece is in a table; pieces that fit beside no
// coordinate get tables of their own.
static void planPieces(const std::vector<Piece> &pieces,
                       std::vector<std::vector<GoalCoord>> &plan) {
    std::vector<GoalCoord> all = coordsOf(pieces);
    if (entriesOf(all) <= TABLE_BUDGET) {
        plan.push_back(all);
        return;
    }
    // The permutation and the twist of the corners go together.
    auto unit = [](const GoalCoord &c) -> std::vector<GoalCoord> {
        if (c.kind == CoordKind::cornerPermutation || c.kind == CoordKind::twist)
            return {{CoordKind::cornerPermutation}, {CoordKind::twist}};
        return {c};
    };
    std::vector<GoalCoord> base = unit(all[0]);
    for (const GoalCoord &c : all)
        if (entriesOf(unit(c)) > entriesOf(base)) base = unit(c);
    std::vector<Piece> rest;
    for (const Piece &p : pieces) {
        bool inBase = false;
        for (const GoalCoord &c : base)
            inBase =
                inBase ||
                (c.kind == CoordKind::cornerPermutation && p.kind == CoordKind::cornerPieces) ||
                (c.kind == p.kind &&
                 std::find(c.cubies, c.cubies + c.pieces, p.cubie) != c.cubies + c.pieces);
        if (!inBase) rest.push_back(p);
    }
    // Each corner followed by an edge beside it.
    std::vector<Piece> order;
    std::vector<bool> taken(rest.size());
    for (size_t i = 0; i < rest.size(); i++) {
        if (taken[i] || rest[i].kind != CoordKind::cornerPieces) continue;
        taken[i] = true;
        order.push_back(rest[i]);
        for (size_t j = 0; j < rest.size(); j++)
            if (!taken[j] && rest[j].kind == CoordKind::edgePieces &&
                besideCorner(rest[i].slot, rest[j].slot)) {
                taken[j] = true;
                order.push_back(rest[j]);
                break;
            }
    }
    for (size_t i = 0; i < rest.size(); i++)
        if (!taken[i]) order.push_back(rest[i]);
    std::vector<Piece> alone;
    for (size_t i = 0; i < order.size();) {
        std::vector<Piece> extra;
        while (i < order.size()) {
            std::vector<Piece> more = extra;
            more.push_back(order[i]);
            std::vector<GoalCoord> shape = base, add = coordsOf(more);
            shape.insert(shape.end(), add.begin(), add.end());
            if (entriesOf(shape) > TABLE_BUDGET) break;
            extra = more;
            i++;
        }
        if (extra.empty()) {
            alone.push_back(order[i++]);
            continue;
        }
        std::vector<GoalCoord> shape = base, add = coordsOf(extra);
        shape.insert(shape.end(), add.begin(), add.end());
        plan.push_back(shape);
    }
    // The base's own pieces need a table where nothing fits beside them.
    if (alone.size() == order.size()) plan.push_back(base);
    if (!alone.empty()) planPieces(alone, plan);
}

// The tables of f2l beyond those of its pieces' plan, chosen by measurement: the middle-layer
// edges with two D corners beside each other, and the cross with them (in the half-turn metric
// they cut the nodes of all optimal solutions of random positions by 68%; the middle-layer
// edges with the D corners taken diagonally, or the cross with those, cut 10% more for a third
// more tables).
struct SlotsOfPieces {
    std::vector<int> corners, edges;
};
static const SlotsOfPieces f2lExtra[] = {
    {{DFR, DLF}, {FR, FL, BL, BR}},
    {{DFR, DLF}, {DR, DF, DL, DB}},
};

// A table's pieces and the symmetries it is read with.
struct PlannedTable {
    std::vector<GoalCoord> shape;
    std::vector<int> symmetries;
};

// The slots a table's coordinates track, corners in the low byte and edges above.
static uint32_t slotsOf(const std::vector<GoalCoord> &shape, const Goal &goal) {
    uint32_t slots = 0;
    for (const GoalCoord &c : shape) {
        if (!isPieces(c.kind)) return c.kind == CoordKind::flip ? 0xFFF00u : 0xFFu;
        for (int k = 0; k < c.pieces; k++)
            for (int i = 0; i < slotsOf(c.kind); i++)
                if (c.kind == CoordKind::cornerPieces
                        ? goal.target.corners[i].cubie == uint32_t(c.cubies[k])
                        : goal.target.edges[i].cubie == uint32_t(c.cubies[k]))
                    slots |= 1u << (i + (c.kind == CoordKind::edgePieces ? 8 : 0));
    }
    return slots;
}

// The slots that s⁻¹ carries the given ones to: the table of pieces read on s·c·s⁻¹ measures
// the distance to those slots' pieces, as s⁻¹·c·s holds at slot i what c holds at the slot
// that symCube[s] names there.
static uint32_t slotsThrough(uint32_t slots, int s) {
    uint32_t image = 0;
    for (int i = 0; i < 8; i++)
        if (slots >> symCube[s].corners[i].cubie & 1) image |= 1u << i;
    for (int i = 0; i < 12; i++)
        if (slots >> (8 + symCube[s].edges[i].cubie) & 1) image |= 1u << (8 + i);
    return image;
}

// The tables of a goal; with `shared`, each is read with the symmetries of the goal that carry
// its pieces to those of tables of the plan left out.
static std::vector<PlannedTable> tablePlan(const Goal &goal, bool shared) {
    std::vector<std::vector<GoalCoord>> shapes;
    if (goal.kind == GoalKind::orientation) shapes.push_back({{CoordKind::flip}});
    std::vector<Piece> pieces;
    for (int i = 0; i < 8 && goal.kind == GoalKind::pieces; i++)
        if (goal.cornerGiven[i])
            pieces.push_back(
                {CoordKind::cornerPieces, static_cast<int>(goal.target.corners[i].cubie), i});
    for (int i = 0; i < 12 && goal.kind == GoalKind::pieces; i++)
        if (goal.edgeGiven[i])
            pieces.push_back(
                {CoordKind::edgePieces, static_cast<int>(goal.target.edges[i].cubie), i});
    if (!pieces.empty()) planPieces(pieces, shapes);
    Goal f2l;
    parseGoal("f2l", f2l);
    if (goal.kind == GoalKind::pieces &&
        std::equal(goal.cornerGiven, goal.cornerGiven + 8, f2l.cornerGiven) &&
        std::equal(goal.edgeGiven, goal.edgeGiven + 12, f2l.edgeGiven))
        for (const SlotsOfPieces &extra : f2lExtra) {
            std::vector<Piece> more;
            for (int c : extra.corners)
                more.push_back(
                    {CoordKind::cornerPieces, static_cast<int>(goal.target.corners[c].cubie), c});
            for (int e : extra.edges)
                more.push_back(
                    {CoordKind::edgePieces, static_cast<int>(goal.target.edges[e].cubie), e});
            shapes.push_back(coordsOf(more));
        }
    // A table's coordinates in one order, so that tables of the same pieces are one file.
    for (std::vector<GoalCoord> &shape : shapes)
        std::sort(shape.begin(), shape.end(), [](const GoalCoord &a, const GoalCoord &b) {
            if (a.kind != b.kind) return a.kind < b.kind;
            if (a.pieces != b.pieces) return a.pieces > b.pieces;
            return std::lexicographical_compare(a.cubies, a.cubies + a.pieces, b.cubies,
                                                b.cubies + b.pieces);
        });
    // Each table is read with every symmetry of the goal that gives it pieces no table read
    // before has; a table whose pieces are such an image is left out.
    const uint64_t symmetries = shared ? goalSymmetries(goal) : 1;
    std::vector<uint32_t> covered;
    std::vector<PlannedTable> plan;
    for (const std::vector<GoalCoord> &shape : shapes) {
        PlannedTable t{shape, {}};
        const uint32_t slots = slotsOf(shape, goal);
        for (int s = 0; s < N_SYM; s++) {
            if (!(symmetries >> s & 1)) continue;
            uint32_t image = slotsThrough(slots, s);
            if (std::find(covered.begin(), covered.end(), image) != covered.end()) continue;
            covered.push_back(image);
            t.symmetries.push_back(s);
        }
        if (!t.symmetries.empty()) plan.push_back(t);
    }
    return plan;
}

// ---- generation ----

// The moves of a metric as columns of the move tables.
static int metricMoves(Metric metric, int *column) {
    if (metric == Metric::half) {
        for (int m = 0; m < N_HTM_MOVE; m++) column[m] = m;
        return N_HTM_MOVE;
    }
    for (int m = 0; m < N_MOVE; m++) column[m] = 3 * (m / 2) + 2 * (m % 2);
    return N_MOVE;
}

// An index of a table taken apart into its coordinates' values and put together again.
struct TableIndex {
    int n = 0;
    uint32_t size[8];
    uint64_t stride[8];
    const uint32_t *move[8];
    explicit TableIndex(const std::vector<GoalCoord> &shape) : n(static_cast<int>(shape.size())) {
        uint64_t s = 1;
        for (int i = n - 1; i >= 0; i--) {
            size[i] = goalCoordSize(shape[i]);
            stride[i] = s;
            s *= size[i];
            move[i] = goalCoordMoves(shape[i]);
        }
    }
    void values(uint64_t index, uint32_t *v) const {
        for (int i = n - 1; i >= 0; i--) {
            v[i] = static_cast<uint32_t>(index % size[i]);
            index /= size[i];
        }
    }
    uint64_t moved(const uint32_t *v, int column) const {
        uint64_t index = 0;
        for (int i = 0; i < n; i++) index += move[i][v[i] * N_HTM_MOVE + column] * stride[i];
        return index;
    }
};

// Whether values of the coordinates put two tracked cubies of a kind in one slot.
static bool collides(const std::vector<GoalCoord> &shape, const uint32_t *v) {
    uint32_t used[2] = {0, 0};
    for (size_t i = 0; i < shape.size(); i++) {
        if (!isPieces(shape[i].kind)) continue;
        int slot[4], ori[4];
        piecesOfValue(shape[i].kind, shape[i].pieces, v[i], slot, ori);
        uint32_t &u = used[shape[i].kind == CoordKind::edgePieces];
        for (int k = 0; k < shape[i].pieces; k++) {
            if (u >> slot[k] & 1) return true;
            u |= 1u << slot[k];
        }
    }
    return false;
}

static const uint8_t UNSEEN = 0xFF;

// A zero-filled block for the entries of t, whole 64-bit words, as t's memory; null when the
// memory cannot be had.
static uint8_t *allocateEntries(GoalTable &t) {
    const uint64_t bytes = (t.entries + 7) / 8 * 8;
    void *block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    madvise(block, bytes, MADV_HUGEPAGE);
    t.mapping = block;
    t.mappedBytes = bytes;
    return static_cast<uint8_t *>(block);
}
static const int64_t CHUNK = 1 << 16;

static uint8_t loadEntry(const uint8_t *e) {
    return __atomic_load_n(e, __ATOMIC_RELAXED);
}

// Level by level from the target: a level either expands the states of the one before, or,
// once those are many, looks at every state not yet reached for a move to the level before,
// whichever reads fewer states.
std::shared_ptr<GoalTable> generateGoalTable(Metric metric, const std::vector<GoalCoord> &shape,
                                             uint64_t target, int32_t threads) {
    auto t = std::make_shared<GoalTable>();
    t->metric = metric;
    for (const GoalCoord &c : shape) t->shape.push_back({c.kind, c.pieces});
    t->target = target;
    t->entries = entriesOf(shape);
    uint8_t *dist = allocateEntries(*t);
    if (!dist) return nullptr;
    parallelFor(threads, static_cast<int64_t>(t->entries), CHUNK * 64,
                [&](int64_t b, int64_t e) { std::memset(dist + b, UNSEEN, e - b); });
    const TableIndex ix(t->shape);
    int column[N_HTM_MOVE];
    const int moves = metricMoves(metric, column);

    int kinds[2] = {0, 0};
    for (const GoalCoord &c : shape)
        if (isPieces(c.kind)) kinds[c.kind == CoordKind::edgePieces]++;
    std::atomic<uint64_t> none{0};
    if (kinds[0] > 1 || kinds[1] > 1)
        parallelFor(threads, static_cast<int64_t>(t->entries), CHUNK, [&](int64_t b, int64_t e) {
            uint32_t v[8];
            uint64_t n = 0;
            for (int64_t i = b; i < e; i++) {
                ix.values(i, v);
                if (collides(t->shape, v)) dist[i] = NO_STATE, n++;
            }
            none += n;
        });
    dist[target] = 0;
    t->levels = {1};
    uint64_t reached = 1;
    const uint64_t states = t->entries - none;
    for (int d = 0; reached < states && d < NO_STATE - 1; d++) {
        const bool expand = t->levels[d] * moves < states - reached;
        std::atomic<uint64_t> added{0};
        parallelFor(threads, static_cast<int64_t>(t->entries), CHUNK, [&](int64_t b, int64_t e) {
            uint32_t v[8];
            uint64_t n = 0;
            const uint8_t next = static_cast<uint8_t>(d + 1);
            for (int64_t i = b; i < e; i++) {
                const uint8_t x = loadEntry(dist + i);
                if (expand ? x != d : x != UNSEEN) continue;
                ix.values(i, v);
                for (int m = 0; m < moves; m++) {
                    uint8_t *to = dist + ix.moved(v, column[m]);
                    if (expand) {
                        uint8_t unseen = UNSEEN;
                        n += __atomic_compare_exchange_n(to, &unseen, next, false, __ATOMIC_RELAXED,
                                                         __ATOMIC_RELAXED);
                    } else if (loadEntry(to) == d) {
                        __atomic_store_n(dist + i, next, __ATOMIC_RELAXED);
                        n++;
                        break;
                    }
                }
            }
            added += n;
        });
        if (added == 0) break;
        t->levels.push_back(added);
        reached += added;
    }
    t->noStates = none;
    t->distance = dist;
    t->hash = contentHash(dist, t->mappedBytes / 8, uint64_t(1) << 20, t->entries, threads);
    return t;
}

GoalTable::~GoalTable() {
    if (mapping) unmapTableFile(mapping, mappedBytes);
}

// ---- the file ----

// The header: "QTMGOAL1", then 64-bit fields at these offsets: the metric's moves, the number of
// coordinates and each one's kind, pieces and size, the target, the entries, the entries of no
// state, the content hash and the number of levels, the level counts from H_LEVELS on, the rest
// of the 4096 bytes zero; the entries follow, padded with zeros to whole 64-bit words.
enum GoalHeaderField {
    H_MOVES = 8,
    H_COORDS = 16,
    H_SHAPE = 24, // 8 fields
    H_TARGET = 88,
    H_ENTRIES = 96,
    H_NO_STATES = 104,
    H_HASH = 112,
    H_NLEVELS = 120,
    H_LEVELS = 128
};
static const uint64_t HEADER_BYTES = 4096;
static const char MAGIC[8] = {'Q', 'T', 'M', 'G', 'O', 'A', 'L', '1'};
static const uint64_t MAX_LEVELS = (HEADER_BYTES - H_LEVELS) / 8;

// The header of a table whose entries are not read yet: all but the hash and the levels.
static void putShape(char *h, const GoalTable &t) {
    std::memset(h, 0, HEADER_BYTES);
    std::memcpy(h, MAGIC, 8);
    putHeaderField(h, H_MOVES, t.metric == Metric::half ? N_HTM_MOVE : N_MOVE);
    putHeaderField(h, H_COORDS, t.shape.size());
    for (size_t i = 0; i < t.shape.size(); i++)
        putHeaderField(h, static_cast<int>(H_SHAPE + 8 * i),
                       static_cast<uint64_t>(t.shape[i].kind) |
                           static_cast<uint64_t>(t.shape[i].pieces) << 8 |
                           static_cast<uint64_t>(goalCoordSize(t.shape[i])) << 32);
    putHeaderField(h, H_TARGET, t.target);
    putHeaderField(h, H_ENTRIES, t.entries);
}

static uint64_t fileBytes(const GoalTable &t) {
    return HEADER_BYTES + (t.entries + 7) / 8 * 8;
}

std::string goalTableFile(const GoalTable &t) {
    char h[HEADER_BYTES];
    putShape(h, t);
    uint64_t key = 0x9e3779b97f4a7c15ull;
    for (int at = 8; at < H_NO_STATES; at += 8) key = mixHash(key ^ headerField(h, at)) + at;
    char name[40];
    std::snprintf(name, sizeof name, "pruntable-goal-%016llx",
                  static_cast<unsigned long long>(key));
    return name;
}

static std::string saveGoalTable(const GoalTable &t, const std::string &path) {
    if (t.levels.size() > MAX_LEVELS) return "the table has too many levels for the header";
    std::vector<char> file(fileBytes(t));
    putShape(file.data(), t);
    putHeaderField(file.data(), H_NO_STATES, t.noStates);
    putHeaderField(file.data(), H_HASH, t.hash);
    putHeaderField(file.data(), H_NLEVELS, t.levels.size());
    for (size_t l = 0; l < t.levels.size(); l++)
        putHeaderField(file.data(), static_cast<int>(H_LEVELS + 8 * l), t.levels[l]);
    std::memcpy(file.data() + HEADER_BYTES, t.distance, t.mappedBytes);
    return writeTableFile(path, file.data(), file.size());
}

// Loads the table of t's shape and target from path into t, mapped where the file can be
// mapped: empty when loaded, else why it was refused. The
// file must have the header of this shape, its entries must hash to the header's hash and
// count up to its levels, distance by distance, and the target must be at distance 0.
static std::string loadGoalTable(GoalTable &t, const std::string &path, int threads) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return errno == ENOENT ? "missing"
                               : "cannot open it (" + std::string(std::strerror(errno)) + ")";
    char header[HEADER_BYTES], expected[HEADER_BYTES];
    putShape(expected, t);
    struct stat st;
    std::string why;
    if (fstat(fd, &st) != 0 ||
        pread(fd, header, HEADER_BYTES, 0) != static_cast<ssize_t>(HEADER_BYTES))
        why = "it cannot be read";
    else if (static_cast<uint64_t>(st.st_size) != fileBytes(t))
        why = "it has " + std::to_string(st.st_size) + " bytes instead of " +
              std::to_string(fileBytes(t));
    else if (std::memcmp(header, expected, H_NO_STATES) != 0)
        why = "its header names another table";
    else if (headerField(header, H_NLEVELS) == 0 || headerField(header, H_NLEVELS) > MAX_LEVELS)
        why = "its header has no valid number of levels";
    if (!why.empty()) {
        close(fd);
        return why;
    }
    t.noStates = headerField(header, H_NO_STATES);
    t.hash = headerField(header, H_HASH);
    t.levels.resize(headerField(header, H_NLEVELS));
    for (size_t l = 0; l < t.levels.size(); l++)
        t.levels[l] = headerField(header, static_cast<int>(H_LEVELS + 8 * l));

    const uint64_t bytes = fileBytes(t), words = (bytes - HEADER_BYTES) / 8;
    const uint64_t block = uint64_t(8) << 20;
    const void *map = mapTableFile(fd, bytes, block, threads, [](uint64_t, uint64_t, bool) {});
    const uint8_t *entries;
    bool complete = true;
    if (map) {
        entries = static_cast<const uint8_t *>(map) + HEADER_BYTES;
    } else {
        uint8_t *to = allocateEntries(t);
        complete = to && readTableFile(fd, to, bytes - HEADER_BYTES, HEADER_BYTES, block, threads,
                                       [](uint64_t, uint64_t, bool) {});
        entries = to;
    }
    close(fd);
    auto refuse = [&](const char *reason) {
        if (map) unmapTableFile(map, bytes);
        return std::string(reason);
    };
    if (!complete) return refuse("it could not be read in full");
    // The blocks' hashes and the distances' counts, on all threads.
    const uint64_t blockWords = uint64_t(1) << 20;
    std::vector<uint64_t> hashes((words + blockWords - 1) / blockWords);
    std::vector<std::vector<uint64_t>> counts(hashes.size(), std::vector<uint64_t>(256));
    parallelFor(threads, static_cast<int64_t>(hashes.size()), 1, [&](int64_t k, int64_t) {
        uint64_t begin = k * blockWords, end = std::min(words, begin + blockWords);
        hashes[k] = blockHash(entries + 8 * begin, end - begin);
        for (uint64_t i = 8 * begin; i < std::min(8 * end, t.entries); i++) counts[k][entries[i]]++;
    });
    if (foldBlockHashes(t.entries, hashes) != t.hash)
        return refuse("its content does not match its hash");
    std::vector<uint64_t> count(256);
    for (const auto &c : counts)
        for (int v = 0; v < 256; v++) count[v] += c[v];
    for (int v = 0; v < 256; v++) {
        uint64_t want = v < static_cast<int>(t.levels.size()) ? t.levels[v]
                        : v == NO_STATE                       ? t.noStates
                                                              : 0;
        if (count[v] != want) return refuse("its entries do not count up to its levels");
    }
    if (entries[t.target] != 0) return refuse("the target has a distance");
    t.distance = entries;
    if (map) {
        t.mapping = const_cast<void *>(map);
        t.mappedBytes = bytes;
    }
    return "";
}

// ---- the tables of a goal ----

// The tables of this process that goals still use, by file name: a table is freed with the
// last goal that uses it.
static std::mutex storeLock;
static std::map<std::string, std::weak_ptr<const GoalTable>> store;

static std::string directoryPath(const std::string &directory, const std::string &file) {
    if (directory.empty()) return file;
    return directory.back() == '/' ? directory + file : directory + "/" + file;
}

// The table of the shape and target: shared, loaded or generated (and saved).
static std::string makeTable(Metric metric, const std::vector<GoalCoord> &shape, uint64_t target,
                             const GoalTableOptions &options, GoalTableEvents &events,
                             std::shared_ptr<const GoalTable> &table) {
    auto t = std::make_shared<GoalTable>();
    t->metric = metric;
    for (const GoalCoord &c : shape) t->shape.push_back({c.kind, c.pieces});
    t->target = target;
    t->entries = entriesOf(shape);
    const std::string name = goalTableFile(*t);
    std::lock_guard<std::mutex> g(storeLock);
    if ((table = store[name].lock())) return "";
    const std::string path = directoryPath(options.directory, name);
    const bool inFile = t->entries >= GOAL_FILE_ENTRIES;
    struct stat st;
    if (inFile && stat(path.c_str(), &st) == 0) {
        events.loading(path, fileBytes(*t) - HEADER_BYTES);
        std::string why = loadGoalTable(*t, path, options.threads);
        if (why.empty()) {
            events.loaded();
            store[name] = table = t;
            return "";
        }
        events.refused(why);
    }
    events.generating(fileBytes(*t) - HEADER_BYTES, options.threads);
    auto start = std::chrono::steady_clock::now();
    std::shared_ptr<GoalTable> made = generateGoalTable(metric, shape, target, options.threads);
    if (!made)
        return "out of memory: cannot allocate " + std::to_string(fileBytes(*t) - HEADER_BYTES) +
               " bytes for a table of the goal";
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    events.generated(made->mappedBytes, took.count(), static_cast<int>(made->levels.size()));
    if (inFile) {
        events.saving(path);
        events.saved(saveGoalTable(*made, path));
    }
    store[name] = table = made;
    return "";
}

// The readings of a plan's tables: each coordinate with its symmetry once, and for each
// reading the table's place in the plan and the coordinates it reads.
struct Readings {
    std::vector<GoalCoord> coords;
    std::vector<std::pair<size_t, std::vector<int>>> uses;
    bool fit() const { return uses.size() <= MAX_GOAL_TABLES && coords.size() <= MAX_GOAL_COORDS; }
};

static Readings readingsOf(const std::vector<PlannedTable> &plan) {
    Readings r;
    for (size_t t = 0; t < plan.size(); t++)
        for (int s : plan[t].symmetries) {
            std::vector<int> coords;
            for (GoalCoord c : plan[t].shape) {
                c.symmetry = static_cast<int8_t>(s);
                auto at = std::find(r.coords.begin(), r.coords.end(), c);
                coords.push_back(static_cast<int>(at - r.coords.begin()));
                if (at == r.coords.end()) r.coords.push_back(c);
            }
            r.uses.push_back({t, coords});
        }
    return r;
}

std::string prepareGoal(const Goal &goal, const GoalTableOptions &options, GoalTableEvents &events,
                        PreparedGoal &prepared) {
    prepared = PreparedGoal();
    prepared.goal = goal;
    prepared.metric = options.metric;
    prepared.symmetries = goalSymmetries(goal);
    // A goal whose images under its symmetries need more readings than the search holds reads
    // each table once.
    std::vector<PlannedTable> plan = tablePlan(goal, true);
    Readings readings = readingsOf(plan);
    if (!readings.fit()) readings = readingsOf(plan = tablePlan(goal, false));
    if (!readings.fit()) return "the goal needs more tables than its search can read";
    std::vector<std::shared_ptr<const GoalTable>> tables(plan.size());
    for (size_t t = 0; t < plan.size(); t++) {
        uint64_t target = 0;
        for (const GoalCoord &c : plan[t].shape)
            target = target * goalCoordSize(c) + goalCoordValue(c, goal.target);
        std::string error =
            makeTable(options.metric, plan[t].shape, target, options, events, tables[t]);
        if (!error.empty()) return error;
    }
    prepared.coords = readings.coords;
    for (const auto &use : readings.uses)
        prepared.tables.push_back({tables[use.first], use.second});
    return "";
}

uint64_t goalTableBytes(const PreparedGoal &prepared) {
    uint64_t bytes = 0;
    for (size_t i = 0; i < prepared.tables.size(); i++) {
        bool before = false;
        for (size_t j = 0; j < i; j++)
            before = before || prepared.tables[j].table == prepared.tables[i].table;
        if (!before) bytes += prepared.tables[i].table->mappedBytes;
    }
    return bytes;
}
