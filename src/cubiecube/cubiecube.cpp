// Cubie cubes: the solved cube, the six face turns, the product and inverse, the twelve
// move cubes, the conversions between cubies, facelets and text, random cubes, and the reader
// of an input line, which refuses what it cannot read with the reason in words.
#include "cubiecube.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

bool operator==(const CubieCube &a, const CubieCube &b) {
    for (int i = 0; i < 8; i++)
        if (a.corners[i].cubie != b.corners[i].cubie ||
            a.corners[i].orientation != b.corners[i].orientation)
            return false;
    for (int i = 0; i < 12; i++)
        if (a.edges[i].cubie != b.edges[i].cubie ||
            a.edges[i].orientation != b.edges[i].orientation)
            return false;
    return true;
}

const CubieCube idCube = {
    {{URF, 0}, {UFL, 0}, {ULB, 0}, {UBR, 0}, {DFR, 0}, {DLF, 0}, {DBL, 0}, {DRB, 0}},
    {{UR, 0},
     {UF, 0},
     {UL, 0},
     {UB, 0},
     {DR, 0},
     {DF, 0},
     {DL, 0},
     {DB, 0},
     {FR, 0},
     {FL, 0},
     {BL, 0},
     {BR, 0}}};

const CubieCube basicCubeMove[6] = {
    // U
    {{{UBR, 0}, {URF, 0}, {UFL, 0}, {ULB, 0}, {DFR, 0}, {DLF, 0}, {DBL, 0}, {DRB, 0}},
     {{UB, 0},
      {UR, 0},
      {UF, 0},
      {UL, 0},
      {DR, 0},
      {DF, 0},
      {DL, 0},
      {DB, 0},
      {FR, 0},
      {FL, 0},
      {BL, 0},
      {BR, 0}}},
    // R
    {{{DFR, 2}, {UFL, 0}, {ULB, 0}, {URF, 1}, {DRB, 1}, {DLF, 0}, {DBL, 0}, {UBR, 2}},
     {{FR, 0},
      {UF, 0},
      {UL, 0},
      {UB, 0},
      {BR, 0},
      {DF, 0},
      {DL, 0},
      {DB, 0},
      {DR, 0},
      {FL, 0},
      {BL, 0},
      {UR, 0}}},
    // F
    {{{UFL, 1}, {DLF, 2}, {ULB, 0}, {UBR, 0}, {URF, 2}, {DFR, 1}, {DBL, 0}, {DRB, 0}},
     {{UR, 0},
      {FL, 1},
      {UL, 0},
      {UB, 0},
      {DR, 0},
      {FR, 1},
      {DL, 0},
      {DB, 0},
      {UF, 1},
      {DF, 1},
      {BL, 0},
      {BR, 0}}},
    // D
    {{{URF, 0}, {UFL, 0}, {ULB, 0}, {UBR, 0}, {DLF, 0}, {DBL, 0}, {DRB, 0}, {DFR, 0}},
     {{UR, 0},
      {UF, 0},
      {UL, 0},
      {UB, 0},
      {DF, 0},
      {DL, 0},
      {DB, 0},
      {DR, 0},
      {FR, 0},
      {FL, 0},
      {BL, 0},
      {BR, 0}}},
    // L
    {{{URF, 0}, {ULB, 1}, {DBL, 2}, {UBR, 0}, {DFR, 0}, {UFL, 2}, {DLF, 1}, {DRB, 0}},
     {{UR, 0},
      {UF, 0},
      {BL, 0},
      {UB, 0},
      {DR, 0},
      {DF, 0},
      {FL, 0},
      {DB, 0},
      {FR, 0},
      {UL, 0},
      {DL, 0},
      {BR, 0}}},
    // B
    {{{URF, 0}, {UFL, 0}, {UBR, 1}, {DRB, 2}, {DFR, 0}, {DLF, 0}, {ULB, 2}, {DBL, 1}},
     {{UR, 0},
      {UF, 0},
      {UL, 0},
      {BR, 1},
      {DR, 0},
      {DF, 0},
      {DL, 0},
      {BL, 1},
      {FR, 0},
      {FL, 0},
      {UB, 1},
      {DB, 1}}},
};

CubieCube moveCube[N_MOVE];

const char *const mv[N_MOVE] = {"U", "U'", "R", "R'", "F", "F'", "D", "D'", "L", "L'", "B", "B'"};

// Orientation of the product of two corner slots; values 3..5 are the mirrored orientations
// that reflections carry.
static int8_t cornerOrientationProduct(int8_t oa, int8_t ob) {
    int8_t o;
    if (oa < 3 && ob < 3) {
        o = oa + ob;
        if (o > 2) o -= 3;
    } else if (oa < 3) {
        o = oa + ob;
        if (o > 5) o -= 3;
    } else if (ob < 3) {
        o = oa - ob;
        if (o < 3) o += 3;
    } else {
        o = oa - ob;
        if (o < 0) o += 3;
    }
    return o;
}

void cornerMultiply(const CubieCube &a, const CubieCube &b, CubieCube &out) {
    for (int i = 0; i < 8; i++) {
        uint32_t j = b.corners[i].cubie;
        out.corners[i].cubie = a.corners[j].cubie;
        out.corners[i].orientation =
            cornerOrientationProduct(a.corners[j].orientation, b.corners[i].orientation);
    }
}

void edgeMultiply(const CubieCube &a, const CubieCube &b, CubieCube &out) {
    for (int i = 0; i < 12; i++) {
        uint32_t j = b.edges[i].cubie;
        out.edges[i].cubie = a.edges[j].cubie;
        out.edges[i].orientation = (a.edges[j].orientation + b.edges[i].orientation) % 2;
    }
}

void multiply(const CubieCube &a, const CubieCube &b, CubieCube &out) {
    cornerMultiply(a, b, out);
    edgeMultiply(a, b, out);
}

CubieCube invCubieCube(CubieCube c) {
    CubieCube r;
    for (int i = 0; i < 12; i++) r.edges[c.edges[i].cubie].cubie = i;
    for (int i = 0; i < 12; i++) r.edges[i].orientation = c.edges[r.edges[i].cubie].orientation;
    for (int i = 0; i < 8; i++) r.corners[c.corners[i].cubie].cubie = i;
    for (int i = 0; i < 8; i++) {
        int8_t o = c.corners[r.corners[i].cubie].orientation;
        if (o <= 2) {
            o = -o;
            if (o < 0) o += 3;
        }
        r.corners[i].orientation = o;
    }
    return r;
}

CubieCube cubeAxMove(CubieCube c, int ax) {
    CubieCube r;
    multiply(c, basicCubeMove[ax], r);
    return r;
}

void initMoveCubes() {
    for (int f = 0; f < 6; f++) {
        moveCube[2 * f] = basicCubeMove[f];
        CubieCube x;
        multiply(basicCubeMove[f], basicCubeMove[f], x);
        multiply(x, basicCubeMove[f], moveCube[2 * f + 1]);
    }
}

// Counts the pairs of slots whose cubies stand in decreasing order.
static int32_t permutationParity(const uint32_t *cubie, int n) {
    int s = 0;
    for (int i = n - 1; i >= 1; i--)
        for (int j = i - 1; j >= 0; j--)
            if (cubie[j] > cubie[i]) s++;
    return s % 2;
}

int32_t cornerParity(CubieCube X) {
    uint32_t cubie[8];
    for (int i = 0; i < 8; i++) cubie[i] = X.corners[i].cubie;
    return permutationParity(cubie, 8);
}

int32_t edgeParity(CubieCube X) {
    uint32_t cubie[12];
    for (int i = 0; i < 12; i++) cubie[i] = X.edges[i].cubie;
    return permutationParity(cubie, 12);
}

// ---- facelets and text ----

const char ColorToChar[7] = "URFDLB";

const int faceletToColor[54] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                                4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5};

const int cornerFacelet[8][3] = {{8, 9, 20},   {6, 18, 38},  {0, 36, 47},  {2, 45, 11},
                                 {29, 26, 15}, {27, 44, 24}, {33, 53, 42}, {35, 17, 51}};

const int edgeFacelet[12][2] = {{5, 10},  {7, 19},  {3, 37},  {1, 46},  {32, 16}, {28, 25},
                                {30, 43}, {34, 52}, {23, 12}, {21, 41}, {50, 39}, {48, 14}};

const int SingmasterToFacelet[48] = {
    7, 19, 5, 10, 1,  46, 3, 37, 28, 25, 32, 16, 34, 52, 30, 43, 23, 12, 21, 41, 48, 14, 50, 39,
    8, 20, 9, 2,  11, 45, 0, 47, 36, 6,  38, 18, 29, 15, 26, 27, 24, 44, 33, 42, 53, 35, 51, 17};

FaceletCube cubieCubeToFaceletCube(CubieCube c) {
    FaceletCube fc;
    for (int i = 0; i < 8; i++) {
        uint32_t j = c.corners[i].cubie;
        uint8_t o = static_cast<uint8_t>(c.corners[i].orientation);
        for (int n = 0; n < 3; n++)
            fc.f[cornerFacelet[i][(o + n) % 3]] = faceletToColor[cornerFacelet[j][n]];
    }
    for (int i = 0; i < 12; i++) {
        uint32_t j = c.edges[i].cubie;
        uint8_t o = static_cast<uint8_t>(c.edges[i].orientation);
        for (int n = 0; n < 2; n++)
            fc.f[edgeFacelet[i][(o + n) % 2]] = faceletToColor[edgeFacelet[j][n]];
    }
    for (int face = 0; face < 6; face++) fc.f[9 * face + 4] = face;
    return fc;
}

// A slot whose colours match no cubie keeps the solved cube's cubie; a corner slot without
// the U or D colour gets orientation 3. Such descriptions are refused by cubeStringError.
CubieCube faceletCubeToCubieCube(FaceletCube f) {
    CubieCube c = idCube;
    for (int i = 0; i < 8; i++) {
        int ori = 0;
        while (ori < 3 && f.f[cornerFacelet[i][ori]] != 0 && f.f[cornerFacelet[i][ori]] != 3) ori++;
        int col1 = f.f[cornerFacelet[i][(ori + 1) % 3]];
        int col2 = f.f[cornerFacelet[i][(ori + 2) % 3]];
        for (int j = 0; j < 8; j++) {
            if (faceletToColor[cornerFacelet[j][1]] == col1 &&
                faceletToColor[cornerFacelet[j][2]] == col2) {
                c.corners[i].cubie = j;
                c.corners[i].orientation = static_cast<int8_t>(ori);
                break;
            }
        }
    }
    for (int i = 0; i < 12; i++) {
        int c0 = f.f[edgeFacelet[i][0]], c1 = f.f[edgeFacelet[i][1]];
        for (int j = 0; j < 12; j++) {
            int e0 = faceletToColor[edgeFacelet[j][0]], e1 = faceletToColor[edgeFacelet[j][1]];
            if (c0 == e0 && c1 == e1) {
                c.edges[i].cubie = j;
                c.edges[i].orientation = 0;
                break;
            }
            if (c0 == e1 && c1 == e0) {
                c.edges[i].cubie = j;
                c.edges[i].orientation = 1;
                break;
            }
        }
    }
    return c;
}

// Face index of a letter in either case, or -1. Bytes above 0x7F are no letters.
static int faceOf(unsigned char ch) {
    if (ch >= 0x80) return -1;
    const char *p = std::strchr(ColorToChar, std::toupper(ch));
    return (p && *p) ? static_cast<int>(p - ColorToChar) : -1;
}

// Cuts a comment off the text: everything from the first "(", then from the first "//".
static void cutComment(char *text) {
    if (char *p = std::strchr(text, '(')) *p = 0;
    if (char *p = std::strstr(text, "//")) *p = 0;
}

// A text is read as Singmaster notation when each face letter occurs exactly eight times and
// neither "'" nor "2" occurs.
static bool isSingmaster(const char *text) {
    int count[6] = {0, 0, 0, 0, 0, 0}, suffix = 0;
    for (const char *p = text; *p; p++) {
        int f = faceOf(static_cast<unsigned char>(*p));
        if (f >= 0) count[f]++;
        if (*p == '\'' || *p == '2') suffix++;
    }
    for (int f = 0; f < 6; f++)
        if (count[f] != 8) return false;
    return suffix == 0;
}

// The colours of the 48 facelets that a Singmaster text names, in text order; the other six
// (centres) stay as on the solved cube.
static FaceletCube singmasterFacelets(const char *text) {
    FaceletCube fc;
    for (int i = 0; i < 54; i++) fc.f[i] = faceletToColor[i];
    int k = 0;
    for (const char *p = text; *p && k < 48; p++) {
        int f = faceOf(static_cast<unsigned char>(*p));
        if (f >= 0) fc.f[SingmasterToFacelet[k++]] = f;
    }
    return fc;
}

CubieCube stringToCubieCube(char *text) {
    cutComment(text);
    if (isSingmaster(text)) return faceletCubeToCubieCube(singmasterFacelets(text));
    CubieCube cube = idCube;
    for (const char *p = text; *p; p++) {
        int f = faceOf(static_cast<unsigned char>(*p));
        if (f < 0) continue;
        int turns = 1;
        if (p[1] == '2')
            turns = 2;
        else if (p[1] == '\'' || p[1] == '-' || p[1] == '3')
            turns = 3;
        for (int t = 0; t < turns; t++) {
            CubieCube next;
            multiply(cube, basicCubeMove[f], next);
            cube = next;
        }
    }
    return cube;
}

void cubieCubeToString(CubieCube c, char *out) {
    FaceletCube fc = cubieCubeToFaceletCube(c);
    char *p = out;
    for (int k = 0; k < 48; k++) {
        *p++ = ColorToChar[fc.f[SingmasterToFacelet[k]]];
        if ((k < 24 && k % 2 == 1) || (k >= 24 && (k - 24) % 3 == 2)) *p++ = ' ';
    }
    p[-1] = 0;
}

std::string cubieCubeToFacelets(CubieCube c) {
    FaceletCube fc = cubieCubeToFaceletCube(c);
    std::string s(54, ' ');
    for (int i = 0; i < 54; i++) s[i] = ColorToChar[fc.f[i]];
    return s;
}

// ---- random cubes ----

CubieCube randomCubieCube(std::mt19937_64 &rng) {
    CubieCube c = idCube;
    // Fisher-Yates, so that every permutation is equally likely.
    auto shuffle = [&rng](auto &slots, int n) {
        for (int i = n - 1; i > 0; i--) {
            int j = std::uniform_int_distribution<int>(0, i)(rng);
            std::swap(slots[i].cubie, slots[j].cubie);
        }
    };
    shuffle(c.corners, 8);
    shuffle(c.edges, 12);
    // Swapping two edges maps the pairs of unequal parity one to one onto those of equal
    // parity, so that each reachable pair is still equally likely.
    if (cornerParity(c) != edgeParity(c)) std::swap(c.edges[0].cubie, c.edges[1].cubie);
    std::uniform_int_distribution<int> twist(0, 2), flip(0, 1);
    int twists = 0, flips = 0;
    for (int i = 0; i < 7; i++) {
        c.corners[i].orientation = static_cast<int8_t>(twist(rng));
        twists += c.corners[i].orientation;
    }
    for (int i = 0; i < 11; i++) {
        c.edges[i].orientation = static_cast<int8_t>(flip(rng));
        flips += c.edges[i].orientation;
    }
    c.corners[7].orientation = static_cast<int8_t>((3 - twists % 3) % 3);
    c.edges[11].orientation = static_cast<int8_t>(flips % 2);
    return c;
}

// ---- refusing descriptions of no reachable cube ----

const char *const groupName[20] = {"UF",  "UR",  "UB",  "UL",  "DF",  "DR",  "DB",
                                   "DL",  "FR",  "FL",  "BR",  "BL",  "UFR", "URB",
                                   "UBL", "ULF", "DRF", "DFL", "DLB", "DBR"};
static const char *const ordinal[20] = {
    "first",     "second",    "third",       "fourth",     "fifth",      "sixth",      "seventh",
    "eighth",    "ninth",     "tenth",       "eleventh",   "twelfth",    "thirteenth", "fourteenth",
    "fifteenth", "sixteenth", "seventeenth", "eighteenth", "nineteenth", "twentieth"};
static const char *const cornerName[8] = {"URF", "UFL", "ULB", "UBR", "DFR", "DLF", "DBL", "DRB"};
static const char *const edgeName[12] = {"UR", "UF", "UL", "UB", "DR", "DF",
                                         "DL", "DB", "FR", "FL", "BL", "BR"};

const int groupSlot[20] = {UF, UR, UB,  UL,  DF,  DR,  DB,  DL,  FR,  FL,
                           BR, BL, URF, UBR, ULB, UFL, DFR, DLF, DBL, DRB};

static int groupLength(int g) {
    return g < 12 ? 2 : 3;
}

// The facelets of the g-th group, in the order of the letters of its name.
static const int *groupFacelets(int g) {
    return SingmasterToFacelet + (g < 12 ? 2 * g : 24 + 3 * (g - 12));
}

// "the sixth group "UX" (position DR)".
static std::string groupPhrase(int g, const std::string &written) {
    return std::string("the ") + ordinal[g] + " group \"" + written + "\" (position " +
           groupName[g] + ")";
}

// The g-th group of a text that passes the Singmaster test, quoted by its face letters as
// typed: the text need not separate its groups, so they are counted off letter by letter.
static std::string groupText(const char *text, int g) {
    int first = g < 12 ? 2 * g : 24 + 3 * (g - 12), len = groupLength(g);
    std::string written;
    int k = 0;
    for (const char *p = text; *p && k < first + len; p++) {
        if (faceOf(static_cast<unsigned char>(*p)) < 0) continue;
        if (k >= first) written += *p;
        k++;
    }
    return groupPhrase(g, written);
}

// What keeps the cubies that a facelet cube shows from being a cube that moves reach. Singmaster
// texts and facelet strings share these checks but name the places in their own words, so the
// fault is returned as a record for each of them to put into words.
enum class Fault { none, noEdge, noUDColour, noCorner, twice, twist, flip, parity };
struct CubieFault {
    Fault fault = Fault::none;
    int group = 0;          // the group of the position at fault, for noEdge..twice
    int firstGroup = 0;     // twice: the group where the cubie was seen first
    const char *cubie = ""; // twice: the name of the cubie
    int twist = 0;          // twist: the sum of the corner twists modulo 3
};

// The faults of the cube as a whole, of cubies that form a permutation.
static CubieFault wholeCubeFault(const CubieCube &c) {
    CubieFault r;
    int twist = 0, flip = 0;
    for (int i = 0; i < 8; i++) twist += c.corners[i].orientation;
    for (int i = 0; i < 12; i++) flip += c.edges[i].orientation;
    r.twist = twist % 3;
    if (twist % 3 != 0)
        r.fault = Fault::twist;
    else if (flip % 2 != 0)
        r.fault = Fault::flip;
    else if (cornerParity(c) != edgeParity(c))
        r.fault = Fault::parity;
    return r;
}

// The positions are checked in the order of the Singmaster groups, so that the fault named is
// the first one a reader of the description meets. With `given`, only the groups it marks are
// read and the cube as a whole is not judged: a pattern leaves the other pieces open.
static CubieFault findCubieFault(const FaceletCube &fc, const bool *given = nullptr) {
    CubieFault r;
    // Every group must show the three (two) colours of one cubie, in the right cyclic order.
    for (int g = 0; g < 20; g++) {
        if (given && !given[g]) continue;
        int slot = groupSlot[g];
        r.group = g;
        if (g < 12) {
            int c0 = fc.f[edgeFacelet[slot][0]], c1 = fc.f[edgeFacelet[slot][1]];
            bool found = false;
            for (int j = 0; j < 12 && !found; j++) {
                int e0 = faceletToColor[edgeFacelet[j][0]], e1 = faceletToColor[edgeFacelet[j][1]];
                found = (c0 == e0 && c1 == e1) || (c0 == e1 && c1 == e0);
            }
            if (!found) {
                r.fault = Fault::noEdge;
                return r;
            }
        } else {
            int col[3];
            for (int n = 0; n < 3; n++) col[n] = fc.f[cornerFacelet[slot][n]];
            int ud = 0;
            while (ud < 3 && col[ud] != 0 && col[ud] != 3) ud++;
            if (ud == 3) {
                r.fault = Fault::noUDColour;
                return r;
            }
            bool found = false;
            for (int j = 0; j < 8 && !found; j++) {
                found = true;
                for (int n = 0; n < 3; n++)
                    if (faceletToColor[cornerFacelet[j][n]] != col[(ud + n) % 3]) found = false;
            }
            if (!found) {
                r.fault = Fault::noCorner;
                return r;
            }
        }
    }

    CubieCube c = faceletCubeToCubieCube(fc);
    int cornerGroup[8], edgeGroup[12];
    for (int i = 0; i < 8; i++) cornerGroup[i] = -1;
    for (int i = 0; i < 12; i++) edgeGroup[i] = -1;
    for (int g = 0; g < 20; g++) {
        if (given && !given[g]) continue;
        int slot = groupSlot[g];
        int &seen = g < 12 ? edgeGroup[c.edges[slot].cubie] : cornerGroup[c.corners[slot].cubie];
        if (seen >= 0) {
            r.fault = Fault::twice;
            r.group = g;
            r.firstGroup = seen;
            r.cubie = g < 12 ? edgeName[c.edges[slot].cubie] : cornerName[c.corners[slot].cubie];
            return r;
        }
        seen = g;
    }
    return given ? CubieFault() : wholeCubeFault(c);
}

// The words for the faults of the cube as a whole, which no single position shows.
static std::string wholeCubeError(const CubieFault &f) {
    switch (f.fault) {
    case Fault::twist:
        return "a corner is twisted in its place (the corner twists add up to " +
               std::to_string(f.twist) + " modulo 3, not 0); no moves can reach this position";
    case Fault::flip:
        return "an edge is flipped in its place (the edge flips add up to an odd number); no "
               "moves can reach this position";
    case Fault::parity:
        return "two cubies are swapped (the corner and edge permutations have different "
               "parity); no moves can reach this position";
    default:
        return "";
    }
}

static const char *pieceKind(int g) {
    return g < 12 ? "edge" : "corner";
}

// The refusal of a text that passes the Singmaster test, empty when it describes a cube that
// moves reach.
static std::string singmasterError(const char *text) {
    CubieFault f = findCubieFault(singmasterFacelets(text));
    switch (f.fault) {
    case Fault::noEdge:
        return groupText(text, f.group) + " shows colours that no edge has";
    case Fault::noUDColour:
        return groupText(text, f.group) + " has neither the U nor the D colour, which every " +
               "corner has";
    case Fault::noCorner:
        return groupText(text, f.group) + " shows colours that no corner has";
    case Fault::twice:
        return std::string("the ") + pieceKind(f.group) + " " + f.cubie + " occurs twice, in " +
               groupText(text, f.firstGroup) + " and in " + groupText(text, f.group) +
               ", so another " + pieceKind(f.group) + " is missing";
    default:
        return wholeCubeError(f);
    }
}

std::string cubeStringError(const char *text) {
    if (!isSingmaster(text)) return "";
    return singmasterError(text);
}

// "U occurs 9 times and F 7 times; each face letter occurs 8 times in a position": every face
// letter whose count is not the wanted one, in face order.
static std::string countError(const int count[6], int wanted, const char *where) {
    std::vector<std::string> wrong;
    for (int f = 0; f < 6; f++) {
        if (count[f] == wanted) continue;
        std::string times = count[f] == 1 ? "once" : std::to_string(count[f]) + " times";
        wrong.push_back(std::string(1, ColorToChar[f]) + (wrong.empty() ? " occurs " : " ") +
                        times);
    }
    std::string list;
    for (size_t i = 0; i < wrong.size(); i++) {
        if (i > 0) list += i + 1 == wrong.size() ? " and " : ", ";
        list += wrong[i];
    }
    return list + "; each face letter occurs " + std::to_string(wanted) + " times in " + where;
}

// ---- the readers of an input line ----

static bool isBlank(char ch) {
    return ch == ' ' || ch == '\t';
}

// The 54 letters of a facelet string, or null when the text is none: exactly 54 upper-case
// face letters in one run, with blanks around them allowed. Lower case and blanks inside are
// left to the move reader, since such texts are move sequences as well.
static const char *faceletLetters(const char *text) {
    const char *p = text;
    while (isBlank(*p)) p++;
    const char *start = p;
    while (*p && std::strchr(ColorToChar, *p)) p++;
    if (p - start != 54) return nullptr;
    while (isBlank(*p)) p++;
    return *p ? nullptr : start;
}

// "the edge at position DR shows the colours "FB"", the colours in the order of the letters
// of the position's name, as its Singmaster group would give them.
static std::string faceletPlace(const FaceletCube &fc, int g) {
    std::string shown;
    for (int n = 0; n < groupLength(g); n++) shown += ColorToChar[fc.f[groupFacelets(g)[n]]];
    return std::string("the ") + pieceKind(g) + " at position " + groupName[g] +
           " shows the colours \"" + shown + "\"";
}

// A fault of a facelet string or, with `pattern`, of a pattern in words: a pattern may leave a
// cubie out, so one given twice does not tell that another is missing.
static std::string faceletFaultText(const FaceletCube &fc, const CubieFault &f, bool pattern) {
    switch (f.fault) {
    case Fault::noEdge:
        return faceletPlace(fc, f.group) + ", which no edge has";
    case Fault::noUDColour:
        return faceletPlace(fc, f.group) + ": neither the U nor the D colour, which every corner " +
               "has";
    case Fault::noCorner:
        return faceletPlace(fc, f.group) + ", which no corner has";
    case Fault::twice:
        return std::string("the ") + pieceKind(f.group) + " " + f.cubie +
               " occurs twice, at position " + groupName[f.firstGroup] + " and at position " +
               groupName[f.group] +
               (pattern ? "" : std::string(", so another ") + pieceKind(f.group) + " is missing");
    default:
        return wholeCubeError(f);
    }
}

// The refusal of a facelet string, empty when it shows a cube that moves reach.
static std::string faceletError(const FaceletCube &fc) {
    int count[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 54; i++) count[fc.f[i]]++;
    for (int f = 0; f < 6; f++)
        if (count[f] != 9) return countError(count, 9, "a facelet string");
    std::string centres;
    for (int f = 0; f < 6; f++) centres += ColorToChar[fc.f[9 * f + 4]];
    if (centres != ColorToChar)
        return "the centres (letters 5, 14, 23, 32, 41 and 50) read \"" + centres +
               "\", not \"URFDLB\": a facelet string gives the faces in the order U, R, F, D, L, "
               "B, nine letters each";
    return faceletFaultText(fc, findCubieFault(fc), false);
}

std::string faceletPiecesError(const FaceletCube &fc, const bool cornerGiven[8],
                               const bool edgeGiven[12]) {
    bool given[20];
    for (int g = 0; g < 20; g++)
        given[g] = g < 12 ? edgeGiven[groupSlot[g]] : cornerGiven[groupSlot[g]];
    return faceletFaultText(fc, findCubieFault(fc, given), true);
}

std::string unreachableReason(const CubieCube &c) {
    return wholeCubeError(wholeCubeFault(c));
}

// Letters of any kind may stand in a group, so that a description with a wrong letter in it is
// still recognised as one; a suffix "'" or "2" makes a move sequence of the text.
static bool isGroupChar(unsigned char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

// The groups of a text laid out as a Singmaster description.
struct SingmasterLayout {
    const char *group[20];
    int length[20];
};

// Finds the groups of a text laid out as a Singmaster description: 20 groups separated by
// blanks, twelve of two characters and then eight of three. One group may be a character
// short or long, as a letter left out or typed twice leaves it; a move sequence is never
// written that way. False for any other layout.
static bool singmasterLayout(const char *text, SingmasterLayout &layout) {
    int g = 0, misfits = 0;
    for (const char *p = text;;) {
        while (isBlank(*p)) p++;
        if (!*p) break;
        const char *start = p;
        for (; *p && !isBlank(*p); p++)
            if (!isGroupChar(static_cast<unsigned char>(*p))) return false;
        if (g == 20) return false;
        int len = static_cast<int>(p - start), off = len - groupLength(g);
        if (off != 0 && (off < -1 || off > 1 || ++misfits > 1)) return false;
        layout.group[g] = start;
        layout.length[g++] = len;
    }
    return g == 20;
}

// The refusal of a text laid out as a Singmaster description that fails the Singmaster test:
// a group of the wrong length, else the first group with a character that is no face letter,
// else the letter counts.
static std::string singmasterLayoutError(const SingmasterLayout &layout) {
    for (int g = 0; g < 20; g++)
        if (layout.length[g] != groupLength(g))
            return groupPhrase(g, std::string(layout.group[g], layout.length[g])) + " has " +
                   std::to_string(layout.length[g]) +
                   (layout.length[g] == 1 ? " letter" : " letters") + ", but " +
                   (g < 12 ? "an edge has 2" : "a corner has 3");
    int count[6] = {0, 0, 0, 0, 0, 0};
    for (int g = 0; g < 20; g++)
        for (int n = 0; n < groupLength(g); n++) {
            int f = faceOf(static_cast<unsigned char>(layout.group[g][n]));
            if (f < 0)
                return groupPhrase(g, std::string(layout.group[g], groupLength(g))) + " holds \"" +
                       layout.group[g][n] + "\", which is no face letter (U, R, F, D, L or B)";
            count[f]++;
        }
    return countError(count, 8, "a position");
}

// Length of the valid UTF-8 character at u with its code point, or 0 when u starts none (a
// stray continuation byte, a truncated sequence, an overlong form, a surrogate or a value past
// U+10FFFF). The terminating NUL is no continuation byte, so no read goes past it.
static int utf8Character(const unsigned char *u, uint32_t &cp) {
    int len;
    uint32_t least;
    if (u[0] >= 0xC2 && u[0] <= 0xDF) {
        len = 2, cp = u[0] & 0x1F, least = 0x80;
    } else if (u[0] >= 0xE0 && u[0] <= 0xEF) {
        len = 3, cp = u[0] & 0x0F, least = 0x800;
    } else if (u[0] >= 0xF0 && u[0] <= 0xF4) {
        len = 4, cp = u[0] & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    for (int i = 1; i < len; i++) {
        if ((u[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (u[i] & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return static_cast<int>(len);
}

// The character at p in words that print safely: quoted as typed, with its code point when it
// is not ASCII (a pasted no-break space looks like a blank); a control character by its code
// point alone; a byte that starts no UTF-8 character as \xNN, so the message stays valid UTF-8.
static std::string characterName(const char *p) {
    const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
    char code[16];
    if (u[0] < 0x80) {
        if (u[0] >= 0x20 && u[0] != 0x7F) return std::string("the character \"") + p[0] + "\"";
        std::snprintf(code, sizeof code, "U+%04X", u[0]);
        return std::string("the control character ") + code;
    }
    uint32_t cp;
    int len = utf8Character(u, cp);
    if (len == 0) {
        std::snprintf(code, sizeof code, "\\x%02X", u[0]);
        return std::string("the byte ") + code + " (not UTF-8)";
    }
    std::snprintf(code, sizeof code, "U+%04X", cp);
    if (cp < 0xA0) return std::string("the control character ") + code;
    return "the character \"" + std::string(p, len) + "\" (" + code + ")";
}

// Length of the suffix of a turn at p: "2", "2'" (a half turn either way is the same turn),
// "'", "-" or "3"; 0 when none follows.
static int suffixLength(const char *p) {
    if (p[0] == '2') return p[1] == '\'' ? 2 : 1;
    return (p[0] == '\'' || p[0] == '-' || p[0] == '3') ? 1 : 0;
}

// What the text at p seems to be, which is no face turn: the turns of other notations are
// named, so that the person sees why the line was not read.
static std::string notAFaceTurn(const char *p) {
    if (faceOf(static_cast<unsigned char>(p[0])) >= 0 && (p[1] == 'w' || p[1] == 'W'))
        return "the wide turn \"" + std::string(p, 2 + suffixLength(p + 2)) + "\"";
    if (p[0] == 'M' || p[0] == 'E' || p[0] == 'S')
        return "the slice turn \"" + std::string(p, 1 + suffixLength(p + 1)) + "\"";
    if (p[0] && std::strchr("xyzXYZ", p[0]))
        return "the rotation \"" + std::string(p, 1 + suffixLength(p + 1)) + "\"";
    return characterName(p);
}

// Applies a move sequence to the solved cube; the refusal of the first thing that is no face
// turn, or empty.
static std::string readMoves(const char *text, CubieCube &cube) {
    cube = idCube;
    for (const char *p = text; *p;) {
        if (isBlank(*p)) {
            p++;
            continue;
        }
        int f = faceOf(static_cast<unsigned char>(*p));
        if (f < 0 || p[1] == 'w' || p[1] == 'W')
            // Everything before p is ASCII, or it would have been refused, so the byte offset
            // is the column.
            return notAFaceTurn(p) + " at column " + std::to_string(p - text + 1) +
                   " is not a face turn";
        int suffix = suffixLength(p + 1);
        int turns = suffix == 0 ? 1 : p[1] == '2' ? 2 : 3;
        for (int t = 0; t < turns; t++) cube = cubeAxMove(cube, f);
        p += 1 + suffix;
    }
    return "";
}

ParsedCube parseCube(char *text) {
    cutComment(text);
    ParsedCube r{idCube, CubeFormat::singmaster, ""};
    // Whatever passes the Singmaster test is read as before, however it is laid out.
    if (isSingmaster(text)) {
        r.error = singmasterError(text);
        if (r.error.empty()) r.cube = faceletCubeToCubieCube(singmasterFacelets(text));
        return r;
    }
    if (const char *letters = faceletLetters(text)) {
        r.format = CubeFormat::facelets;
        FaceletCube fc;
        for (int i = 0; i < 54; i++) fc.f[i] = faceOf(static_cast<unsigned char>(letters[i]));
        r.error = faceletError(fc);
        if (r.error.empty()) r.cube = faceletCubeToCubieCube(fc);
        return r;
    }
    SingmasterLayout layout;
    if (singmasterLayout(text, layout)) {
        r.error = singmasterLayoutError(layout);
        return r;
    }
    r.format = CubeFormat::moves;
    CubieCube cube;
    r.error = readMoves(text, cube);
    if (r.error.empty()) r.cube = cube;
    return r;
}
