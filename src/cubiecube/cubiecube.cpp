// Cubie cubes: the solved cube, the six face turns, the product and inverse, the twelve
// move cubes, and the conversions between cubies, facelets and text.
#include "cubiecube.h"

#include <cctype>
#include <cstring>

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

// ---- refusing descriptions of no reachable cube ----

static const char *const groupName[20] = {"UF",  "UR",  "UB",  "UL",  "DF",  "DR",  "DB",
                                          "DL",  "FR",  "FL",  "BR",  "BL",  "UFR", "URB",
                                          "UBL", "ULF", "DRF", "DFL", "DLB", "DBR"};
static const char *const ordinal[20] = {
    "first",     "second",    "third",       "fourth",     "fifth",      "sixth",      "seventh",
    "eighth",    "ninth",     "tenth",       "eleventh",   "twelfth",    "thirteenth", "fourteenth",
    "fifteenth", "sixteenth", "seventeenth", "eighteenth", "nineteenth", "twentieth"};
static const char *const cornerName[8] = {"URF", "UFL", "ULB", "UBR", "DFR", "DLF", "DBL", "DRB"};
static const char *const edgeName[12] = {"UR", "UF", "UL", "UB", "DR", "DF",
                                         "DL", "DB", "FR", "FL", "BL", "BR"};

// Slot of the cube that the g-th group describes: the edge groups and corner groups name
// the positions in a different order than the cubie numbering.
static const int groupSlot[20] = {UF, UR, UB,  UL,  DF,  DR,  DB,  DL,  FR,  FL,
                                  BR, BL, URF, UBR, ULB, UFL, DFR, DLF, DBL, DRB};

// "the sixth group, written "UX"".
static std::string groupText(const char *text, int g) {
    int first = g < 12 ? 2 * g : 24 + 3 * (g - 12), len = g < 12 ? 2 : 3;
    std::string written;
    int k = 0;
    for (const char *p = text; *p && k < first + len; p++) {
        if (faceOf(static_cast<unsigned char>(*p)) < 0) continue;
        if (k >= first) written += *p;
        k++;
    }
    return std::string("the ") + ordinal[g] + " group \"" + written + "\" (position " +
           groupName[g] + ")";
}

std::string cubeStringError(const char *text) {
    if (!isSingmaster(text)) return "";
    FaceletCube fc = singmasterFacelets(text);

    // Every group must show the three (two) colours of one cubie, in the right cyclic order.
    for (int g = 0; g < 20; g++) {
        int slot = groupSlot[g];
        if (g < 12) {
            int c0 = fc.f[edgeFacelet[slot][0]], c1 = fc.f[edgeFacelet[slot][1]];
            bool found = false;
            for (int j = 0; j < 12 && !found; j++) {
                int e0 = faceletToColor[edgeFacelet[j][0]], e1 = faceletToColor[edgeFacelet[j][1]];
                found = (c0 == e0 && c1 == e1) || (c0 == e1 && c1 == e0);
            }
            if (!found) return groupText(text, g) + " shows colours that no edge has";
        } else {
            int col[3];
            for (int n = 0; n < 3; n++) col[n] = fc.f[cornerFacelet[slot][n]];
            int ud = 0;
            while (ud < 3 && col[ud] != 0 && col[ud] != 3) ud++;
            if (ud == 3)
                return groupText(text, g) + " has neither the U nor the D colour, which every " +
                       "corner has";
            bool found = false;
            for (int j = 0; j < 8 && !found; j++) {
                found = true;
                for (int n = 0; n < 3; n++)
                    if (faceletToColor[cornerFacelet[j][n]] != col[(ud + n) % 3]) found = false;
            }
            if (!found) return groupText(text, g) + " shows colours that no corner has";
        }
    }

    CubieCube c = faceletCubeToCubieCube(fc);
    int cornerGroup[8], edgeGroup[12];
    for (int i = 0; i < 8; i++) cornerGroup[i] = -1;
    for (int i = 0; i < 12; i++) edgeGroup[i] = -1;
    for (int g = 0; g < 20; g++) {
        int slot = groupSlot[g];
        int &seen = g < 12 ? edgeGroup[c.edges[slot].cubie] : cornerGroup[c.corners[slot].cubie];
        const char *name =
            g < 12 ? edgeName[c.edges[slot].cubie] : cornerName[c.corners[slot].cubie];
        if (seen >= 0)
            return std::string("the ") + (g < 12 ? "edge " : "corner ") + name +
                   " occurs twice, in " + groupText(text, seen) + " and in " + groupText(text, g) +
                   ", so another " + (g < 12 ? "edge" : "corner") + " is missing";
        seen = g;
    }

    int twist = 0, flip = 0;
    for (int i = 0; i < 8; i++) twist += c.corners[i].orientation;
    for (int i = 0; i < 12; i++) flip += c.edges[i].orientation;
    if (twist % 3 != 0)
        return "a corner is twisted in its place (the corner twists add up to " +
               std::to_string(twist % 3) + " modulo 3, not 0); no moves can reach this position";
    if (flip % 2 != 0)
        return "an edge is flipped in its place (the edge flips add up to an odd number); no "
               "moves can reach this position";
    if (cornerParity(c) != edgeParity(c))
        return "two cubies are swapped (the corner and edge permutations have different "
               "parity); no moves can reach this position";
    return "";
}

ParsedCube parseCube(char *text) {
    CubieCube cube = stringToCubieCube(text);
    CubeFormat format = isSingmaster(text) ? CubeFormat::singmaster : CubeFormat::moves;
    std::string error = cubeStringError(text);
    if (!error.empty()) cube = idCube;
    return {cube, format, error};
}
