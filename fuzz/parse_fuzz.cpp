// Fuzz target of the input path: arbitrary bytes are read as the front end reads standard
// input (lines of at most 255 characters, the line end cut, a line starting with "x" ends the
// input), and each line is parsed and checked as the solver would before its search. Every
// text that is not refused must give a cube that moves can reach, with every coordinate in
// the range of its tables, and a Singmaster text that describes such a cube must not be refused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "coordcube/coordcube.h"
#include "flipslice/flipslice.h"
#include "qtm/qtm.h"

static const char *currentLine = "";

static void fail(const char *what) {
    std::fprintf(stderr, "fault: %s\nline: \"%s\"\n", what, currentLine);
    std::abort();
}

static void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

// 1 for an odd permutation of the n cubies, which must all be below n and distinct.
static int parityOf(const uint32_t *cubie, int n) {
    int s = 0;
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) s += cubie[i] > cubie[j];
    return s & 1;
}

// Every slot holds a cubie in range, each cubie once, orientations in range with a twist sum
// divisible by 3 and an even flip sum, and both permutations of one parity.
static bool reachable(const CubieCube &c) {
    uint32_t corners[8], edges[12];
    bool seenC[8] = {}, seenE[12] = {};
    int twistSum = 0, flipSum = 0;
    for (int i = 0; i < 8; i++) {
        const CornerSlot &s = c.corners[i];
        if (s.cubie >= 8 || seenC[s.cubie] || s.orientation < 0 || s.orientation > 2) return false;
        seenC[s.cubie] = true;
        corners[i] = s.cubie;
        twistSum += s.orientation;
    }
    for (int i = 0; i < 12; i++) {
        const EdgeSlot &s = c.edges[i];
        if (s.cubie >= 12 || seenE[s.cubie] || s.orientation < 0 || s.orientation > 1) return false;
        seenE[s.cubie] = true;
        edges[i] = s.cubie;
        flipSum += s.orientation;
    }
    return twistSum % 3 == 0 && flipSum % 2 == 0 && parityOf(corners, 8) == parityOf(edges, 12);
}

static void checkCoordinates(const CubieCube &c) {
    check(twist(c) < 2187, "twist out of range");
    check(flip(c) < 2048, "flip out of range");
    check(slice(c) < 495, "slice out of range");
    check(corn6Pos(c) < 20160, "corn6Pos out of range");
    check(edge6Pos(c) >= 0 && edge6Pos(c) < 665280, "edge6Pos out of range");
    check(edge4Pos(c) >= 0 && edge4Pos(c) < 11880, "edge4Pos out of range");
    check(cornerParity(c) == edgeParity(c), "corner and edge parity differ");
    check(cornerParity(c) == 0 || cornerParity(c) == 1, "cornerParity out of range");
    // The search starts from three views, conjugated by the diagonal rotation.
    CubieCube view = c;
    for (int v = 0; v < 3; v++) {
        CoordCube cc = cubieCubeToCoordCube(view);
        check(cc.symFlipSlice >= 0 && cc.symFlipSlice < N_FLIPSLICE_CLASS * 16,
              "symFlipSlice out of range");
        check(cc.twist >= 0 && cc.twist < 2187, "CoordCube twist out of range");
        check(cc.corn6Pos < 20160 && cc.edge4Pos < 11880, "CoordCube position out of range");
        check(cc.edge6Pos >= 0 && cc.edge6Pos < 665280, "CoordCube edge6Pos out of range");
        check(cc.cornerParity == 0 || cc.cornerParity == 1, "CoordCube parity out of range");
        check(reachable(view), "a view of the cube is not reachable");
        view = cornerConjugate(edgeConjugate(view, 16), 16);
    }
}

// The colours that a Singmaster text gives its 48 facelets, or false when the text is no
// Singmaster text (each face letter eight times, neither "'" nor "2").
static bool singmasterColours(const char *text, int colour[48]) {
    static const char faces[] = "URFDLB";
    int count[6] = {}, suffix = 0, k = 0;
    for (const char *p = text; *p; p++) {
        unsigned char ch = static_cast<unsigned char>(*p);
        if (ch == '\'' || ch == '2') suffix++;
        if (ch >= 'a' && ch <= 'z') ch = static_cast<unsigned char>(ch - 'a' + 'A');
        const char *f = ch ? std::strchr(faces, ch) : nullptr;
        if (!f) continue;
        if (k < 48) colour[k] = static_cast<int>(f - faces);
        k++;
        count[f - faces]++;
    }
    for (int f = 0; f < 6; f++)
        if (count[f] != 8) return false;
    return suffix == 0;
}

static void checkLine(char *line) {
    currentLine = line;
    char text[256];
    std::memcpy(text, line, std::strlen(line) + 1);
    CubieCube c = stringToCubieCube(text);
    std::string error = cubeStringError(text);
    int colour[48];
    bool singmaster = singmasterColours(text, colour);
    if (!singmaster) check(error.empty(), "a move sequence was refused");
    if (!error.empty()) {
        // A refusal is wrong when the text names exactly the facelets of a reachable cube.
        if (!reachable(c)) return;
        FaceletCube fc = cubieCubeToFaceletCube(c);
        for (int k = 0; k < 48; k++)
            if (fc.f[SingmasterToFacelet[k]] != colour[k]) return;
        fail(("a reachable cube was refused: " + error).c_str());
    }
    check(reachable(c), "an accepted text gives a cube that moves cannot reach");
    checkCoordinates(c);
    if (singmaster) {
        FaceletCube fc = cubieCubeToFaceletCube(c);
        for (int k = 0; k < 48; k++)
            check(fc.f[SingmasterToFacelet[k]] == colour[k],
                  "the cube shows other colours than the text");
    }
    // The cube written out reads back as itself.
    char written[68];
    cubieCubeToString(c, written);
    check(stringToCubieCube(written) == c,
          "the Singmaster text of the cube reads back differently");
    check(cubeStringError(written).empty(), "the Singmaster text of a reachable cube is refused");
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // symFlipSlice and the conjugations need the start-up tables; the pruning table is not used.
    StartUpOptions options;
    options.pruningTable = false;
    StartUpEvents quiet;
    startUp(options, quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // The bytes as a stream, read exactly as the front end reads standard input.
    FILE *in = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!in) return 0;
    char line[256];
    size_t consumed = 0;
    while (std::fgets(line, sizeof line, in)) {
        size_t got = static_cast<size_t>(std::ftell(in)) - consumed;
        consumed += got;
        check(got >= 1 && got <= 255, "a read took more than 255 characters");
        check(std::memchr(line, '\n', got) == nullptr || line[got - 1] == '\n',
              "a read went past the line end");
        if (line[0] == 'x') break;
        cutLineEnd(line);
        check(std::strchr(line, '\n') == nullptr, "the line end was not cut");
        if (line[0] == 0) continue;
        checkLine(line);
    }
    std::fclose(in);
    return 0;
}
