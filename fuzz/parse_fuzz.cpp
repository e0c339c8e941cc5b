// Fuzz target of the input path: arbitrary bytes are read as the front end reads standard
// input (lines of at most 255 characters, the line end cut, a line starting with "x" ends the
// input), and each line is read by parseCube as the solver reads it before its search. Every
// line that is not refused must give a cube that moves can reach, with every coordinate in the
// range of its tables; a Singmaster text or facelet string must give exactly the colours it
// names, and one that names a reachable cube must not be refused; a move sequence may hold
// only face turns; a refused line gives the solved cube and a reason. The first line is also
// split into words and read as the command line, whose options must come out in range or be
// refused with a reason.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// The 54 letters of a facelet string: the text without blanks around it.
static std::string faceletText(const char *text) {
    std::string t = text;
    size_t a = t.find_first_not_of(" \t"), b = t.find_last_not_of(" \t");
    return a == std::string::npos ? "" : t.substr(a, b - a + 1);
}

static ParsedCube read(const char *line) {
    char text[256];
    std::snprintf(text, sizeof text, "%s", line);
    return parseCube(text);
}

// The characters of a move sequence: face letters, suffixes and blanks.
static bool onlyFaceTurns(const char *text) {
    for (const char *p = text; *p; p++)
        if (!std::strchr("URFDLBurfdlb2'-3 \t", *p)) return false;
    return true;
}

static void checkLine(char *line) {
    currentLine = line;
    char text[256];
    std::memcpy(text, line, std::strlen(line) + 1);
    ParsedCube r = parseCube(text); // text is cut at its comment
    ParsedCube again = read(line);
    check(again.cube == r.cube && again.error == r.error && again.format == r.format,
          "the same line read twice gives different results");
    if (!r.error.empty()) {
        check(r.cube == idCube, "a refused line gives another cube than the solved one");
        check(r.error.find('\0') == std::string::npos && r.error.find('\n') == std::string::npos,
              "a refusal holds a line end or a NUL");
        return; // whether it is right, checkRefusalIsRight tells
    }
    const CubieCube &c = r.cube;
    check(reachable(c), "an accepted text gives a cube that moves cannot reach");
    checkCoordinates(c);
    switch (r.format) {
    case CubeFormat::singmaster: {
        int colour[48];
        check(singmasterColours(text, colour), "a text read as Singmaster fails its test");
        FaceletCube fc = cubieCubeToFaceletCube(c);
        for (int k = 0; k < 48; k++)
            check(fc.f[SingmasterToFacelet[k]] == colour[k],
                  "the cube shows other colours than the text");
        break;
    }
    case CubeFormat::facelets:
        check(cubieCubeToFacelets(c) == faceletText(text),
              "the cube shows other facelets than the string");
        break;
    case CubeFormat::moves:
        check(onlyFaceTurns(text),
              "a move sequence with other characters than face turns was read");
        break;
    }
    // The cube written out reads back as itself, as Singmaster text and as facelets.
    char written[68];
    cubieCubeToString(c, written);
    ParsedCube back = read(written);
    check(back.error.empty() && back.format == CubeFormat::singmaster && back.cube == c,
          "the Singmaster text of the cube reads back differently");
    back = read(cubieCubeToFacelets(c).c_str());
    check(back.error.empty() && back.format == CubeFormat::facelets && back.cube == c,
          "the facelet string of the cube reads back differently");
}

// A refused Singmaster text or facelet string that names a reachable cube: its colours are
// those of the cube that the facelets give, and that cube is reachable.
static void checkRefusalIsRight(const char *line) {
    ParsedCube r = read(line);
    if (r.error.empty() || r.format == CubeFormat::moves) return;
    char text[256];
    std::snprintf(text, sizeof text, "%s", line);
    char *cut = std::strchr(text, '(');
    if (cut) *cut = 0;
    if ((cut = std::strstr(text, "//"))) *cut = 0;
    std::string facelets;
    if (r.format == CubeFormat::facelets) {
        facelets = faceletText(text);
    } else {
        int colour[48];
        if (!singmasterColours(text, colour)) return; // refused for its layout
        FaceletCube fc = cubieCubeToFaceletCube(idCube);
        for (int k = 0; k < 48; k++) fc.f[SingmasterToFacelet[k]] = static_cast<int32_t>(colour[k]);
        for (int i = 0; i < 54; i++) facelets += ColorToChar[fc.f[i]];
    }
    if (facelets.size() != 54) return;
    // Whether the facelets are those of a reachable cube: read them as a cube and compare.
    FaceletCube fc;
    for (int i = 0; i < 54; i++)
        fc.f[i] = static_cast<int32_t>(std::strchr(ColorToChar, facelets[i]) - ColorToChar);
    CubieCube c = faceletCubeToCubieCube(fc);
    if (reachable(c) && cubieCubeToFacelets(c) == facelets)
        fail(("a reachable cube was refused: " + r.error).c_str());
}

// The first line as a command line: every option that is read is in range, and a refusal
// names the argument.
static void checkOptions(const char *line) {
    std::vector<std::string> words = {"qtmsolve"};
    std::string w;
    for (const char *p = line;; p++) {
        if (*p == ' ' || *p == '\t' || !*p) {
            if (!w.empty()) words.push_back(w);
            w.clear();
            if (!*p) break;
        } else {
            w += *p;
        }
    }
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ConsoleOptions o;
    std::string error = parseOptions(static_cast<int>(words.size()), argv.data(), o);
    if (!error.empty()) {
        check(error.find('\'') != std::string::npos, "an option refusal names no argument");
        return;
    }
    check(o.search.threads >= 1 && o.search.threads <= 1024, "thread count out of range");
    check(o.search.subOptLev >= -1 && o.search.subOptLev <= 9, "subOptLev out of range");
    check(o.search.symRed == 0 || o.search.symRed == 1, "symRed out of range");
    // No --table leaves the path empty for the lookup; a --table that was read names a path.
    bool named = false;
    for (const std::string &word : words) named = named || word.rfind("--table", 0) == 0;
    check(named != o.tablePath.empty(), "a table path without --table, or an empty one with it");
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
        if (consumed == got) checkOptions(line);
        checkLine(line);
        checkRefusalIsRight(line);
    }
    std::fclose(in);
    return 0;
}
