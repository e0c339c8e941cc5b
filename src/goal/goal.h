// Goals other than the solved cube: what a goal asks for (named goals and patterns of pieces,
// with the reasons a pattern is refused), the symmetries that keep it, the pattern databases
// over its pieces with their files, and the optimal search to any state the goal accepts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "search/search.h"

// What a goal asks of a cube.
enum class GoalKind {
    pieces,      // the pieces of the pattern in its places and orientations, the others anywhere
    orientation, // eo: every edge oriented (flip 0)
    domino,      // dr: corner twist, edge flip and the middle-layer edges' layer solved
    whole,       // a pattern of every piece: one position, solved by the plain search
};

struct Goal {
    GoalKind kind = GoalKind::whole;
    std::string name; // the goal's name, or the pattern as given
    // pieces and whole: the slots the pattern gives, and a cube it accepts that moves reach
    // (for whole the position itself), which holds the pieces of those slots.
    bool cornerGiven[8] = {}, edgeGiven[12] = {};
    CubieCube target = idCube;
};

struct NamedGoal {
    const char *name;
    const char *meaning; // for the help text
};
const int N_NAMED_GOALS = 8;
extern const NamedGoal namedGoals[N_NAMED_GOALS];

// The pattern of a named goal of pieces (54 characters, "." for the stickers left open), or
// empty for the goals that are subgroups (eo, dr) and for no name.
std::string namedGoalPattern(const std::string &name);

// The stickers of the solved cube that the goal looks at, as 54 letters in the facelet order
// with "." for the others (the centres always given): for a goal of pieces those of its
// cubies, wherever the goal puts them; for eo the edges' U, D, F and B stickers, which tell how
// each edge is turned; for dr the U and D stickers and the middle-layer edges' F and B ones;
// for a position every sticker. A page greys the others, following them as the cube turns.
std::string goalStickers(const Goal &goal);

// Reads a goal: a name of namedGoals or a pattern, 54 characters in the order of a facelet
// string, a face letter for a sticker that must show that face's colour and "." for one that
// may show anything (a centre is its face's letter or "."). Returns empty when accepted, else
// the reason, for the line "invalid goal '<text>': <reason>".
std::string parseGoal(const std::string &text, Goal &goal);

bool goalReached(const Goal &goal, const CubieCube &c); // whether the goal accepts c
uint64_t goalSymmetries(const Goal &goal); // the symmetries s with s·G·s⁻¹ = G for its states G

// The cube whose solutions bring `cube` to `to`: to⁻¹·cube, since cube·M = to exactly when
// to⁻¹·cube·M is solved. A goal with a target position is reached from cube exactly when it is
// reached from this cube relative to the goal's own frame (see solveGoal).
CubieCube relativeTo(const CubieCube &cube, const CubieCube &to);

// ---- the tables ----

// A coordinate of the goal's pieces: where k tracked cubies of one kind (k <= 4) are and how
// they are turned, as ranks of the slots in order and the orientations; or, for all eight
// corners, the corner permutation and the twist; or the edge flip. A search may read it on the
// cube conjugated by a symmetry s, s·c·s⁻¹: a table of pieces then gives the distance to the
// pieces that s⁻¹ carries them to, so that one table serves each image of its pieces under the
// symmetries that keep the goal.
enum class CoordKind : uint8_t { cornerPieces, edgePieces, cornerPermutation, twist, flip };
struct GoalCoord {
    CoordKind kind;
    int8_t pieces = 0;     // k for the kinds of pieces
    int8_t cubies[4] = {}; // the cubies tracked, for the kinds of pieces
    int8_t symmetry = 0;   // the conjugation of the cube it is read on (0: none)
};
bool operator==(const GoalCoord &a, const GoalCoord &b);
uint32_t goalCoordSize(const GoalCoord &c);
uint32_t goalCoordValue(const GoalCoord &c, const CubieCube &cube); // symmetry not applied
// The move table of the coordinate's kind (and k): [value * N_HTM_MOVE + move], the moves of the
// half-turn metric (a quarter turn's is its clockwise or anticlockwise column). Filled on first
// use, once per process.
const uint32_t *goalCoordMoves(const GoalCoord &c);

// A pattern database: for every value of its coordinates (the first one most significant),
// the number of moves of its metric to their values in the goal, or NO_STATE for values that
// no cube has (two tracked cubies in one slot).
struct GoalTable {
    Metric metric = Metric::quarter;
    std::vector<GoalCoord> shape; // its coordinates, cubies left out: the table depends on
                                  // the kinds, the number of pieces and the goal's values
    uint64_t target = 0;          // the index of the goal's values
    uint64_t entries = 0;
    std::vector<uint64_t> levels; // the states at each distance
    uint64_t noStates = 0;        // the entries of no state
    uint64_t hash = 0;            // of the content, for the file
    const uint8_t *distance = nullptr;
    // Its memory, whole 64-bit words of entries: a block of its own (asked for as huge pages,
    // as the entries are read at random) or, for a table loaded from its file, the file mapped.
    void *mapping = nullptr;
    uint64_t mappedBytes = 0;
    ~GoalTable();
};
const uint8_t NO_STATE = 0xFE;

// The tables of a goal with the coordinates each reads (indices into PreparedGoal::coords).
struct GoalTableUse {
    std::shared_ptr<const GoalTable> table;
    std::vector<int> coords;
};

// The most coordinates and table readings a goal's search carries, and coordinates a table has.
const int MAX_GOAL_COORDS = 32;
const int MAX_GOAL_TABLES = 16;
const int MAX_TABLE_COORDS = 8;

// A goal made ready for its searches in one metric: its coordinates and tables, which it
// shares with other prepared goals that use the same tables.
struct PreparedGoal {
    Goal goal;
    Metric metric = Metric::quarter;
    uint64_t symmetries = 0; // goalSymmetries
    std::vector<GoalCoord> coords;
    std::vector<GoalTableUse> tables;
};

// The steps of making a goal's tables, each one table at a time; the bytes are the table's.
struct GoalTableEvents {
    virtual ~GoalTableEvents() = default;
    virtual void loading(const std::string & /*path*/, uint64_t /*bytes*/) {}
    virtual void loaded() {}
    virtual void refused(const std::string & /*why: then it is generated*/) {}
    virtual void generating(uint64_t /*bytes*/, int /*threads*/) {}
    virtual void generated(uint64_t /*bytes*/, double /*seconds*/, int /*levels*/) {}
    virtual void saving(const std::string & /*path*/) {}
    virtual void saved(const std::string & /*error: empty when saved*/) {}
};

// Where and how the tables are made.
struct GoalTableOptions {
    std::string directory; // where the files of the larger tables are, "" the working directory
    int32_t threads = 1;
    Metric metric = Metric::quarter;
};

// Tables of at least this many entries are kept in files: they take seconds to generate.
const uint64_t GOAL_FILE_ENTRIES = uint64_t(1) << 22;

// Makes the goal's tables: the ones already made in this process and still in use are shared,
// the larger ones are loaded from their files in `directory` or generated on all threads and
// saved there, the smaller ones generated. Needs the start-up's tables of the metric (dr reads
// the pruning table). Empty on success, else why it failed.
std::string prepareGoal(const Goal &goal, const GoalTableOptions &options, GoalTableEvents &events,
                        PreparedGoal &prepared);

// The bytes of memory that the goal's tables take.
uint64_t goalTableBytes(const PreparedGoal &prepared);

// The name of a table's file: pruntable-goal-<hash of its metric, shape and target>.
std::string goalTableFile(const GoalTable &table);

// Generates a table of the given shape and target on `threads` threads (for the tests and the
// benchmark; prepareGoal calls it for the tables it does not load).
std::shared_ptr<GoalTable> generateGoalTable(Metric metric, const std::vector<GoalCoord> &shape,
                                             uint64_t target, int32_t threads);

// ---- the search ----

// Every shortest move sequence (in the options' mode, metric and threads) that brings the cube
// to a state the goal accepts, reported as solveOptimal reports, with the symmetries of the
// cube that also keep the goal (none with symRed 0). The depth bounds go up by one move in both
// metrics, as the goal may leave the parity of the corners open; a level of +N is two quarter
// turns or one face turn, as for the solved cube. A goal of kind whole is the plain search on
// relativeTo(cube, goal.target).
SearchStats solveGoal(CubieCube cube, const PreparedGoal &goal, const SearchOptions &options,
                      SearchEvents &events);
SearchStats solveGoalUpTo(CubieCube cube, const PreparedGoal &goal, const SearchOptions &options,
                          SearchEvents &events, int depthLimit);
