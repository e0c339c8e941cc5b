// What a goal asks for: the named goals, the reading of a pattern with its refusals, whether a
// cube is at the goal, and the symmetries that map the goal onto itself.
#include "goal.h"

#include <cstring>

#include "coordcube/coordcube.h"
#include "symmetry/symmetry.h"

const NamedGoal namedGoals[N_NAMED_GOALS] = {
    {"cross", "the D cross: the edges DF, DR, DB and DL"},
    {"xcross", "the cross, the DFR corner and the FR edge"},
    {"2x2x2", "the DLB corner and the DL, DB and BL edges"},
    {"2x2x3", "the DLB and DFL corners, the DL, DB, DF, BL and FL edges"},
    {"f2l", "the first two layers: the D corners, the D edges and the middle-layer edges"},
    {"corners", "all eight corners"},
    {"eo", "every edge oriented for the F/B axis (F and B quarter turns flip four edges, U, "
           "D, R and L none), the places of the pieces free"},
    {"dr", "domino reduction: the cube in the group of U, D, R2, L2, F2 and B2 (each corner's "
           "U or D sticker on U or D, the edges oriented as for eo, the middle-layer edges in "
           "the middle layer)"},
};

// The slots that the named goals of pieces give, in the solved cube's places.
struct NamedPieces {
    const char *name;
    std::vector<int> corners, edges;
};

static const NamedPieces namedPieces[] = {
    {"cross", {}, {DF, DR, DB, DL}},
    {"xcross", {DFR}, {DF, DR, DB, DL, FR}},
    {"2x2x2", {DBL}, {DL, DB, BL}},
    {"2x2x3", {DBL, DLF}, {DL, DB, DF, BL, FL}},
    {"f2l", {DFR, DLF, DBL, DRB}, {DR, DF, DL, DB, FR, FL, BL, BR}},
    {"corners", {URF, UFL, ULB, UBR, DFR, DLF, DBL, DRB}, {}},
};

std::string namedGoalPattern(const std::string &name) {
    for (const NamedPieces &n : namedPieces) {
        if (name != n.name) continue;
        std::string p(54, '.');
        for (int f = 0; f < 6; f++) p[9 * f + 4] = ColorToChar[f];
        for (int c : n.corners)
            for (int k = 0; k < 3; k++)
                p[cornerFacelet[c][k]] = ColorToChar[faceletToColor[cornerFacelet[c][k]]];
        for (int e : n.edges)
            for (int k = 0; k < 2; k++)
                p[edgeFacelet[e][k]] = ColorToChar[faceletToColor[edgeFacelet[e][k]]];
        return p;
    }
    return "";
}

std::string goalStickers(const Goal &goal) {
    std::string s(54, '.');
    auto colour = [](int facelet) { return ColorToChar[faceletToColor[facelet]]; };
    auto show = [&](int facelet) { s[facelet] = colour(facelet); };
    for (int f = 0; f < 6; f++) show(9 * f + 4);
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++) {
            int f = cornerFacelet[i][k];
            bool upDown = colour(f) == 'U' || colour(f) == 'D';
            if (goal.kind == GoalKind::whole || (goal.kind == GoalKind::domino && upDown) ||
                (goal.kind == GoalKind::pieces && goal.cornerGiven[i]))
                show(cornerFacelet[goal.target.corners[i].cubie][k]);
        }
    for (int i = 0; i < 12; i++)
        for (int k = 0; k < 2; k++) {
            int f = edgeFacelet[i][k];
            bool upDown = colour(f) == 'U' || colour(f) == 'D';
            bool frontBack = colour(f) == 'F' || colour(f) == 'B';
            if (goal.kind == GoalKind::whole ||
                (goal.kind == GoalKind::pieces && goal.edgeGiven[i]) ||
                (goal.kind == GoalKind::orientation && (upDown || frontBack)) ||
                (goal.kind == GoalKind::domino && (upDown || (frontBack && i >= FR))))
                show(edgeFacelet[goal.target.edges[i].cubie][k]);
        }
    return s;
}

// The slots of one kind that are not given, filled in order with the cubies that no given slot
// holds.
template <class Slot> static std::vector<int> fillFree(Slot *slots, int n, const bool *given) {
    bool used[12] = {};
    std::vector<int> free;
    for (int i = 0; i < n; i++)
        if (given[i])
            used[slots[i].cubie] = true;
        else
            free.push_back(i);
    for (size_t i = 0, j = 0; i < free.size(); i++, j++) {
        while (used[j]) j++;
        slots[free[i]] = {static_cast<uint32_t>(j), 0};
    }
    return free;
}

// A cube that the given pieces of `c` allow, the other slots filled with the cubies left over:
// when the twist, the flip or the permutation parity comes out wrong, a corner or edge that is
// not given is turned or two of them swapped, where there are such. Whatever is still wrong
// then is so for every cube with the given pieces.
static CubieCube completion(CubieCube c, const bool cornerGiven[8], const bool edgeGiven[12]) {
    const std::vector<int> freeCorners = fillFree(c.corners, 8, cornerGiven);
    const std::vector<int> freeEdges = fillFree(c.edges, 12, edgeGiven);
    int twist = 0, flip = 0;
    for (const CornerSlot &s : c.corners) twist += s.orientation;
    for (const EdgeSlot &s : c.edges) flip += s.orientation;
    if (!freeCorners.empty())
        c.corners[freeCorners[0]].orientation = static_cast<int8_t>((3 - twist % 3) % 3);
    if (!freeEdges.empty()) c.edges[freeEdges[0]].orientation = static_cast<int8_t>(flip % 2);
    if (cornerParity(c) != edgeParity(c)) {
        if (freeCorners.size() >= 2)
            std::swap(c.corners[freeCorners[0]].cubie, c.corners[freeCorners[1]].cubie);
        else if (freeEdges.size() >= 2)
            std::swap(c.edges[freeEdges[0]].cubie, c.edges[freeEdges[1]].cubie);
    }
    return c;
}

static bool isPatternChar(char ch) {
    return ch == '.' || (ch && std::strchr(ColorToChar, ch));
}

static std::string namesList() {
    std::string list;
    for (int i = 0; i < N_NAMED_GOALS; i++)
        list += std::string(i == 0                   ? ""
                            : i + 1 == N_NAMED_GOALS ? " or "
                                                     : ", ") +
                namedGoals[i].name;
    return list;
}

// Reads a pattern of 54 characters into goal.
static std::string parsePattern(const std::string &p, Goal &goal) {
    for (size_t i = 0; i < p.size(); i++)
        if (!isPatternChar(p[i]))
            return "the character \"" + p.substr(i, 1) + "\" at position " + std::to_string(i + 1) +
                   " is neither a face letter (U, R, F, D, L, B) nor \".\"";
    for (int f = 0; f < 6; f++) {
        char c = p[9 * f + 4];
        if (c != '.' && c != ColorToChar[f])
            return std::string("the centre of the ") + ColorToChar[f] + " face (position " +
                   std::to_string(9 * f + 5) + ") is \"" + c +
                   "\"; a centre is its face's letter " + "or \".\"";
    }
    // Whole pieces or none, in the order of the Singmaster groups, as a reader meets them.
    FaceletCube fc;
    for (int i = 0; i < 54; i++)
        fc.f[i] = p[i] == '.' ? -1 : static_cast<int>(std::strchr(ColorToChar, p[i]) - ColorToChar);
    for (int g = 0; g < 20; g++) {
        const int *facelets = SingmasterToFacelet + (g < 12 ? 2 * g : 24 + 3 * (g - 12));
        int n = g < 12 ? 2 : 3, given = 0;
        std::string shown;
        for (int k = 0; k < n; k++) {
            shown += p[facelets[k]];
            given += p[facelets[k]] != '.';
        }
        if (given != 0 && given != n)
            return std::string("the ") + (g < 12 ? "edge" : "corner") + " at position " +
                   groupName[g] + " is given in part (\"" + shown + "\"): give all of its " +
                   "stickers or none";
        (g < 12 ? goal.edgeGiven : goal.cornerGiven)[groupSlot[g]] = given == n;
    }
    std::string error = faceletPiecesError(fc, goal.cornerGiven, goal.edgeGiven);
    if (!error.empty()) return error;
    for (int i = 0; i < 54; i++)
        if (fc.f[i] < 0) fc.f[i] = faceletToColor[i];
    goal.target = completion(faceletCubeToCubieCube(fc), goal.cornerGiven, goal.edgeGiven);
    error = unreachableReason(goal.target);
    if (!error.empty()) return "no cube matches the pattern: " + error;
    int given = 0;
    for (bool g : goal.cornerGiven) given += g;
    for (bool g : goal.edgeGiven) given += g;
    if (given == 0) return "the pattern gives no piece; every cube matches it";
    // Seven corners or eleven edges leave only one place and orientation for the last.
    int corners = 0, edges = 0;
    for (bool g : goal.cornerGiven) corners += g;
    for (bool g : goal.edgeGiven) edges += g;
    if (corners == 7)
        for (bool &g : goal.cornerGiven) g = true;
    if (edges == 11)
        for (bool &g : goal.edgeGiven) g = true;
    goal.kind = corners >= 7 && edges >= 11 ? GoalKind::whole : GoalKind::pieces;
    return "";
}

std::string parseGoal(const std::string &text, Goal &goal) {
    goal = Goal();
    goal.name = text;
    if (text == "eo" || text == "dr") {
        goal.kind = text == "eo" ? GoalKind::orientation : GoalKind::domino;
        return "";
    }
    std::string named = namedGoalPattern(text);
    if (!named.empty()) return parsePattern(named, goal);
    if (text.size() == 54) return parsePattern(text, goal);
    return "it is neither a goal's name (" + namesList() + ") nor a pattern of 54 characters " +
           "(it has " + std::to_string(text.size()) + ")";
}

bool goalReached(const Goal &goal, const CubieCube &c) {
    switch (goal.kind) {
    case GoalKind::orientation:
        return flip(c) == 0;
    case GoalKind::domino:
        return flip(c) == 0 && twist(c) == 0 && slice(c) == slice(idCube);
    default:
        for (int i = 0; i < 8; i++)
            if (goal.cornerGiven[i] &&
                (c.corners[i].cubie != goal.target.corners[i].cubie ||
                 c.corners[i].orientation != goal.target.corners[i].orientation))
                return false;
        for (int i = 0; i < 12; i++)
            if (goal.edgeGiven[i] && (c.edges[i].cubie != goal.target.edges[i].cubie ||
                                      c.edges[i].orientation != goal.target.edges[i].orientation))
                return false;
        return true;
    }
}

static CubieCube conjugated(const CubieCube &c, int s) {
    return cornerConjugate(edgeConjugate(c, s), s);
}

// A subgroup is kept by s when s carries its generators into it: U and D, and the other faces'
// quarter turns for eo (R and L) or half turns (dr, and F and B for eo).
static bool keepsSubgroup(const Goal &goal, int s) {
    for (int f = 0; f < 6; f++) {
        bool quarter = f == 0 || f == 3 || (goal.kind == GoalKind::orientation && f != 2 && f != 5);
        CubieCube g = basicCubeMove[f];
        if (!quarter) multiply(basicCubeMove[f], basicCubeMove[f], g);
        if (!goalReached(goal, conjugated(g, s))) return false;
    }
    return true;
}

// The slot of s·c·s⁻¹ at i holds what c holds at the slot symCube[s⁻¹] names there, turned
// and renamed: the pattern is kept when those slots are given wherever the pattern gives i, and
// the conjugate of a cube that matches it matches it there.
static bool keepsPieces(const Goal &goal, int s) {
    const CubieCube &back = symCube[invSymIdx[s]];
    for (int i = 0; i < 8; i++)
        if (goal.cornerGiven[i] && !goal.cornerGiven[back.corners[i].cubie]) return false;
    for (int i = 0; i < 12; i++)
        if (goal.edgeGiven[i] && !goal.edgeGiven[back.edges[i].cubie]) return false;
    return goalReached(goal, conjugated(goal.target, s));
}

uint64_t goalSymmetries(const Goal &goal) {
    uint64_t set = 0;
    for (int s = 0; s < N_SYM; s++)
        if (goal.kind == GoalKind::orientation || goal.kind == GoalKind::domino
                ? keepsSubgroup(goal, s)
                : keepsPieces(goal, s))
            set |= uint64_t(1) << s;
    return set;
}

CubieCube relativeTo(const CubieCube &cube, const CubieCube &to) {
    CubieCube r;
    multiply(invCubieCube(to), cube, r);
    return r;
}
