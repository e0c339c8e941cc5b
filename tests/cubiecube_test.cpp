// Tests of the cubiecube module: the product, the inverse, the move cubes, the
// conversions between cubies, facelets and text, the parser of the input line,
// and the refusal of descriptions that no moves can reach (cubeStringError).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cubiecube/cubiecube.h"
#include "symmetry/symmetry.h"
#include "tables.h"

namespace {

class CubieCubeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { initStartUpTables(); }
};

const char *const kSolved = "UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR";

// A cube reached by a random sequence of quarter turns, with the sequence in text form.
struct RandomCube {
    CubieCube cube;
    std::string moves;
};

RandomCube randomScramble(std::mt19937 &rng, int length) {
    RandomCube r{idCube, ""};
    for (int i = 0; i < length; i++) {
        int m = static_cast<int>(rng() % 12);
        r.cube = applyMoves(r.cube, {m});
        if (!r.moves.empty()) r.moves += ' ';
        r.moves += mv[m];
    }
    return r;
}

// stringToCubieCube on a copy of the text (it cuts the text in place).
CubieCube parse(const std::string &text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    return stringToCubieCube(buf.data());
}

// cubeStringError on the text as the console hands it over: after stringToCubieCube.
std::string refusal(const std::string &text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    stringToCubieCube(buf.data());
    return cubeStringError(buf.data());
}

std::string toString(const CubieCube &c) {
    char out[68];
    std::memset(out, '#', sizeof out);
    cubieCubeToString(c, out);
    return std::string(out);
}

bool contains(const std::string &s, const std::string &part) {
    return s.find(part) != std::string::npos;
}

std::string lower(std::string s) {
    for (char &ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

std::string withoutBlanks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

std::string doubledBlanks(const std::string &s) {
    std::string r;
    for (char ch : s) {
        r += ch;
        if (ch == ' ') r += ' ';
    }
    return r;
}

// Each slot holds a cubie in range, each cubie exactly once, orientations in range.
bool isWellFormed(const CubieCube &c) {
    bool seenC[8] = {}, seenE[12] = {};
    for (const auto &s : c.corners) {
        if (s.cubie > 7 || seenC[s.cubie] || s.orientation < 0 || s.orientation > 2) return false;
        seenC[s.cubie] = true;
    }
    for (const auto &s : c.edges) {
        if (s.cubie > 11 || seenE[s.cubie] || s.orientation < 0 || s.orientation > 1) return false;
        seenE[s.cubie] = true;
    }
    return true;
}

// ---- the cubie cube and the move algebra ----

// Facelets (U1..U9, R1..R9, F1..F9, D1..D9, L1..L9, B1..B9) of the solved cube, of the six
// clockwise turns and of R then U, worked out on a real cube: a turn carries the stickers of
// its layer on to the next face round, so R brings F's right column up to U. Both conversions
// must agree with them.
TEST_F(CubieCubeTest, FaceletsOfTheTurns) {
    struct Case {
        const char *name;
        std::vector<int> moves;
        const char *facelets;
    };
    const Case cases[] = {
        {"solved", {}, "UUUUUUUUURRRRRRRRRFFFFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB"},
        {"U", {0}, "UUUUUUUUUBBBRRRRRRRRRFFFFFFDDDDDDDDDFFFLLLLLLLLLBBBBBB"},
        {"R", {2}, "UUFUUFUUFRRRRRRRRRFFDFFDFFDDDBDDBDDBLLLLLLLLLUBBUBBUBB"},
        {"F", {4}, "UUUUUULLLURRURRURRFFFFFFFFFRRRDDDDDDLLDLLDLLDBBBBBBBBB"},
        {"D", {6}, "UUUUUUUUURRRRRRFFFFFFFFFLLLDDDDDDDDDLLLLLLBBBBBBBBBRRR"},
        {"L", {8}, "BUUBUUBUURRRRRRRRRUFFUFFUFFFDDFDDFDDLLLLLLLLLBBDBBDBBD"},
        {"B", {10}, "RRRUUUUUURRDRRDRRDFFFFFFFFFDDDDDDLLLULLULLULLBBBBBBBBB"},
        // The product means "first R, then U".
        {"R U", {2, 0}, "UUUUUUFFFUBBRRRRRRRRRFFDFFDDDBDDBDDBFFDLLLLLLLLLUBBUBB"},
    };
    for (const Case &c : cases) {
        CubieCube cube = applyMoves(idCube, c.moves);
        FaceletCube want;
        for (int i = 0; i < 54; i++)
            want.f[i] = static_cast<int32_t>(std::strchr("URFDLB", c.facelets[i]) - "URFDLB");
        FaceletCube got = cubieCubeToFaceletCube(cube);
        for (int i = 0; i < 54; i++) EXPECT_EQ(got.f[i], want.f[i]) << c.name << " facelet " << i;
        EXPECT_EQ(faceletCubeToCubieCube(want), cube) << c.name;
    }
    for (int f = 0; f < 6; f++) EXPECT_EQ(moveCube[2 * f], basicCubeMove[f]) << "face " << f;
}

TEST_F(CubieCubeTest, IdCubeIsNeutralOnBothSides) {
    std::mt19937 rng(11);
    for (int n = 0; n < 50; n++) {
        CubieCube x = randomScramble(rng, 30).cube;
        EXPECT_EQ(product(idCube, x), x);
        EXPECT_EQ(product(x, idCube), x);
    }
    EXPECT_EQ(product(idCube, idCube), idCube);
}

TEST_F(CubieCubeTest, MoveCubesUndoEachOther) {
    for (int f = 0; f < 6; f++) {
        EXPECT_EQ(product(moveCube[2 * f], moveCube[2 * f + 1]), idCube) << "face " << f;
        EXPECT_EQ(product(moveCube[2 * f + 1], moveCube[2 * f]), idCube) << "face " << f;
        CubieCube c = idCube;
        for (int i = 0; i < 4; i++) {
            if (i > 0) {
                EXPECT_NE(c, idCube) << "face " << f << " after " << i << " turns";
            }
            c = product(c, moveCube[2 * f]);
        }
        EXPECT_EQ(c, idCube) << "face " << f;
        EXPECT_EQ(invCubieCube(moveCube[2 * f]), moveCube[2 * f + 1]) << "face " << f;
        EXPECT_EQ(invCubieCube(moveCube[2 * f + 1]), moveCube[2 * f]) << "face " << f;
    }
}

// Orientation of corner slot 0 of a·b when a's slot 0 has oa and b's slot 0 has ob.
int productOrientation(int oa, int ob) {
    CubieCube a = idCube, b = idCube, out = idCube;
    a.corners[URF].orientation = static_cast<int8_t>(oa);
    b.corners[URF].orientation = static_cast<int8_t>(ob);
    cornerMultiply(a, b, out);
    return out.corners[URF].orientation;
}

// Two pairs from each branch of the product's table: rotations (0..2) and mirrored
// orientations (3..5) on either side.
TEST_F(CubieCubeTest, ProductOrientationPairs) {
    struct Case {
        int oa, ob, result;
    };
    const Case cases[] = {{2, 2, 1}, {1, 4, 5}, {2, 5, 4}, {4, 2, 5},
                          {3, 1, 5}, {3, 5, 1}, {5, 3, 2}, {5, 5, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(productOrientation(c.oa, c.ob), c.result) << "(" << c.oa << ", " << c.ob << ")";
}

// The six orientations form a group under the product: 0 is neutral, each has exactly one
// inverse, and the product is associative. With the pairs above this fixes all 36 entries.
TEST_F(CubieCubeTest, ProductOrientationsFormAGroup) {
    for (int a = 0; a < 6; a++) {
        EXPECT_EQ(productOrientation(0, a), a);
        EXPECT_EQ(productOrientation(a, 0), a);
        int inverses = 0;
        for (int b = 0; b < 6; b++) {
            int ab = productOrientation(a, b);
            ASSERT_TRUE(ab >= 0 && ab < 6) << "(" << a << ", " << b << ") gives " << ab;
            inverses += ab == 0;
            for (int c = 0; c < 6; c++)
                EXPECT_EQ(productOrientation(ab, c),
                          productOrientation(a, productOrientation(b, c)))
                    << a << " " << b << " " << c;
        }
        EXPECT_EQ(inverses, 1) << a;
    }
}

TEST_F(CubieCubeTest, ProductIsAssociativeAndFollowsTheMoves) {
    std::mt19937 rng(13);
    for (int n = 0; n < 50; n++) {
        RandomCube a = randomScramble(rng, 20), b = randomScramble(rng, 20),
                   c = randomScramble(rng, 20);
        EXPECT_EQ(product(product(a.cube, b.cube), c.cube),
                  product(a.cube, product(b.cube, c.cube)));
        // The product is the cube of the concatenated move sequences.
        EXPECT_EQ(product(a.cube, b.cube), parse(a.moves + " " + b.moves));
    }
}

TEST_F(CubieCubeTest, HalfProductsLeaveTheOtherHalf) {
    std::mt19937 rng(14);
    CubieCube a = randomScramble(rng, 30).cube, b = randomScramble(rng, 30).cube;
    CubieCube full = product(a, b);
    CubieCube c = idCube;
    cornerMultiply(a, b, c);
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(c.edges[i].cubie, idCube.edges[i].cubie);
        EXPECT_EQ(c.edges[i].orientation, 0);
    }
    edgeMultiply(a, b, c);
    EXPECT_EQ(c, full);
    CubieCube e = idCube;
    edgeMultiply(a, b, e);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(e.corners[i].cubie, idCube.corners[i].cubie);
        EXPECT_EQ(e.corners[i].orientation, 0);
    }
}

TEST_F(CubieCubeTest, InverseOfRandomCubes) {
    std::mt19937 rng(15);
    for (int n = 0; n < 100; n++) {
        CubieCube x = randomScramble(rng, 30).cube;
        CubieCube inv = invCubieCube(x);
        EXPECT_EQ(product(x, inv), idCube);
        EXPECT_EQ(product(inv, x), idCube);
        EXPECT_EQ(invCubieCube(inv), x);
    }
    EXPECT_EQ(invCubieCube(idCube), idCube);
}

TEST_F(CubieCubeTest, InverseKeepsMirroredOrientations) {
    EXPECT_EQ(invCubieCube(basicSymCube[3]), basicSymCube[3]);
    // A reflection times its inverse is the identity.
    for (int s = 1; s < 48; s += 2)
        EXPECT_EQ(product(symCube[s], invCubieCube(symCube[s])), idCube);
}

TEST_F(CubieCubeTest, MarkerValuesOfTheFirstFactorPassThrough) {
    // DRB and BR hold the marker; R brings the content of DRB to DFR and of BR to DR.
    CubieCube a = idCube;
    a.corners[DRB].cubie = 255;
    a.edges[BR].cubie = 255;
    CubieCube p = product(a, moveCube[2]);
    EXPECT_EQ(p.corners[DFR].cubie, 255u);
    EXPECT_EQ(p.edges[DR].cubie, 255u);
    for (int i = 0; i < 8; i++)
        if (i != DFR) {
            EXPECT_NE(p.corners[i].cubie, 255u) << "corner slot " << i;
        }
    for (int i = 0; i < 12; i++)
        if (i != DR) {
            EXPECT_NE(p.edges[i].cubie, 255u) << "edge slot " << i;
        }
    // A turn that does not touch the marked slots leaves the marker where it was.
    CubieCube q = product(a, moveCube[0]);
    EXPECT_EQ(q.corners[DRB].cubie, 255u);
    EXPECT_EQ(q.edges[BR].cubie, 255u);
}

// ---- facelets and text ----

TEST_F(CubieCubeTest, FaceletRoundTripOfRandomCubes) {
    std::mt19937 rng(21);
    for (int n = 0; n < 200; n++) {
        CubieCube x = randomScramble(rng, 1 + n % 40).cube;
        EXPECT_EQ(faceletCubeToCubieCube(cubieCubeToFaceletCube(x)), x);
    }
}

TEST_F(CubieCubeTest, CubieCubeToStringOfSolvedAndR) {
    EXPECT_EQ(toString(idCube), kSolved);
    EXPECT_EQ(toString(moveCube[2]),
              "UF FR UB UL DF BR DB DL DR FL UR BL FDR FRU UBL ULF BRD DFL DLB BUR");
}

TEST_F(CubieCubeTest, StringRoundTripOfRandomCubes) {
    std::mt19937 rng(22);
    for (int n = 0; n < 300; n++) {
        CubieCube x = randomScramble(rng, 1 + n % 50).cube;
        std::string s = toString(x);
        ASSERT_EQ(s.size(), 67u);
        EXPECT_EQ(parse(s), x) << s;
        EXPECT_EQ(parse(withoutBlanks(s)), x) << withoutBlanks(s);
        EXPECT_EQ(parse(doubledBlanks(s)), x) << doubledBlanks(s);
        EXPECT_EQ(parse(lower(s)), x) << lower(s);
        EXPECT_EQ(parse(lower(withoutBlanks(s))), x) << lower(withoutBlanks(s));
    }
}

// Input lines and the moves of the cube that each one gives.
struct ParseCase {
    const char *line;
    std::vector<int> moves;
};

TEST_F(CubieCubeTest, ParserTableOfInputLines) {
    const int U = 0, Ui = 1, R = 2, Ri = 3, L = 8, F = 4;
    const ParseCase cases[] = {
        {"R U R' U'", {R, U, Ri, Ui}},
        {"r u r- u3", {R, U, Ri, Ui}},
        {"RUR'U'", {R, U, Ri, Ui}},
        {"R2", {R, R}},
        {"R 2", {R}},
        {"R2'", {R, R}},
        {"R'2", {R, R, R}},
        {"R U (2q*)", {R, U}},
        {"R U // note", {R, U}},
        {"", {}},
        {"a-c-e", {}},
        {"hello", {L, L}},
        {"U R", {U, R}}, // a face letter at the end is one quarter turn
        {"F", {F}},
        {"R3", {R, R, R}},
        {"R-", {R, R, R}},
        {"R'", {R, R, R}},
        {"RR", {R, R}},
        {"R U R' U'  (4q*)", {R, U, Ri, Ui}},
        {"R // U ( F", {R}}, // cut at "(" first, then at "//"
        {"R ( U // F", {R}},
        {"R U//(F", {R, U}},
        {"x R", {R}},
        {"X R U", {R, U}},
        // Solution lines read back as their moves.
        {"U R U' R'  (4q*)", {U, R, Ui, Ri}},
        {"U U R  (3q)", {U, U, R}},
    };
    for (const ParseCase &c : cases)
        EXPECT_EQ(parse(c.line), applyMoves(idCube, c.moves)) << "line \"" << c.line << "\"";
}

TEST_F(CubieCubeTest, ParserCutsCommentsInPlace) {
    char a[] = "R U (2q*) // x";
    stringToCubieCube(a);
    EXPECT_STREQ(a, "R U ");
    char b[] = "R U // note ";
    stringToCubieCube(b);
    EXPECT_STREQ(b, "R U ");
    char c[] = "R U";
    stringToCubieCube(c);
    EXPECT_STREQ(c, "R U");
}

// The letters of a text as clockwise quarter turns, one a letter.
std::vector<int> lettersAsTurns(const std::string &text) {
    std::vector<int> moves;
    for (char ch : text) {
        const char *p = std::strchr("URFDLB", std::toupper(static_cast<unsigned char>(ch)));
        if (ch != 0 && p) moves.push_back(2 * static_cast<int>(p - "URFDLB"));
    }
    return moves;
}

TEST_F(CubieCubeTest, SingmasterDecisionCountsLettersAndSuffixes) {
    // Eight of each letter and no suffix: Singmaster, whatever else stands around.
    EXPECT_EQ(parse(kSolved), idCube);
    EXPECT_EQ(parse(lower(kSolved)), idCube);
    EXPECT_EQ(parse(std::string("  ") + kSolved + " - 3 ."), idCube);
    EXPECT_EQ(parse(std::string(kSolved) + " (2q*)"), idCube);
    // The same letters with a "'" are a move sequence: 47 quarter turns and a final R'.
    std::vector<int> turns = lettersAsTurns(kSolved);
    std::vector<int> quoted = turns;
    quoted.back() = 3;
    EXPECT_EQ(parse(std::string(kSolved) + "'"), applyMoves(idCube, quoted));
    // With a "2" after a blank: 48 quarter turns (the "2" follows no letter).
    EXPECT_EQ(parse(std::string(kSolved) + " 2"), applyMoves(idCube, turns));
    EXPECT_NE(applyMoves(idCube, turns), idCube);
    // Seven U and eight of every other letter: a move sequence.
    std::string fewer = kSolved;
    fewer.erase(fewer.find('U'), 1);
    EXPECT_EQ(parse(fewer), applyMoves(idCube, lettersAsTurns(fewer)));
}

TEST_F(CubieCubeTest, EightTimesURFDLBIsReadAsSingmaster) {
    std::string text;
    for (int i = 0; i < 8; i++) text += "URFDLB";
    CubieCube c = parse(text);
    // Read as 48 moves it would be U R F D L B eight times.
    std::vector<int> moves;
    for (int i = 0; i < 8; i++)
        for (int f = 0; f < 6; f++) moves.push_back(2 * f);
    EXPECT_NE(c, applyMoves(idCube, moves));
    EXPECT_FALSE(isWellFormed(c));
    EXPECT_NE(refusal(text), "");
    EXPECT_NE(refusal(lower(text)), "");
}

// ---- cubeStringError ----

TEST_F(CubieCubeTest, ValidDescriptionsAreAccepted) {
    EXPECT_EQ(refusal(kSolved), "");
    EXPECT_EQ(refusal(lower(kSolved)), "");
    EXPECT_EQ(refusal(withoutBlanks(kSolved)), "");
    EXPECT_EQ(refusal("UF FR UB UL DF BR DB DL DR FL UR BL FDR FRU UBL ULF BRD DFL DLB BUR"), "");
    EXPECT_EQ(refusal(std::string(kSolved) + " (solved) // yes"), "");
    std::mt19937 rng(31);
    for (int n = 0; n < 300; n++) {
        std::string s = toString(randomScramble(rng, 1 + n % 50).cube);
        EXPECT_EQ(refusal(s), "") << s;
        EXPECT_EQ(refusal(withoutBlanks(s)), "") << s;
        EXPECT_EQ(refusal(doubledBlanks(s)), "") << s;
        EXPECT_EQ(refusal(lower(s)), "") << s;
    }
}

TEST_F(CubieCubeTest, MoveSequencesAreNeverRefused) {
    const char *const lines[] = {"",
                                 "R U R' U'",
                                 "r u r- u3",
                                 "hello",
                                 "a-c-e",
                                 "R 2",
                                 "X R U",
                                 "U2 D2 F2 B2 L2 R2",
                                 "UUUUUUUUUUUUUUUUUUUUUUUUU"};
    for (const char *line : lines) EXPECT_EQ(refusal(line), "") << line;
    // Eight of each letter, but a suffix: a move sequence.
    std::string eight;
    for (int i = 0; i < 8; i++) eight += "URFDLB";
    EXPECT_EQ(refusal(eight + "'"), "");
    EXPECT_EQ(refusal(eight + "2"), "");
    EXPECT_EQ(refusal(std::string(kSolved) + "'"), "");
    std::mt19937 rng(32);
    for (int n = 0; n < 300; n++) {
        std::string s = randomScramble(rng, 1 + n % 60).moves;
        EXPECT_EQ(refusal(s), "") << s;
        EXPECT_EQ(refusal(withoutBlanks(s)), "") << s;
        EXPECT_EQ(refusal(lower(s)), "") << s;
    }
}

// Descriptions that are refused, each with the parts that the message must hold.
struct RefusalCase {
    const char *what;
    const char *text;
    std::vector<const char *> parts;
};

TEST_F(CubieCubeTest, RefusedDescriptionsNameWhatIsWrong) {
    const RefusalCase cases[] = {
        {"edge group UU",
         "UU FR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR",
         {"first group", "\"UU\"", "edge"}},
        {"edge group FB (opposite colours)",
         "UF UR UB UL DF DR DB DL FB RL BR FL UFR URB UBL ULF DRF DFL DLB DBR",
         {"ninth group", "\"FB\"", "edge"}},
        {"corner with neither U nor D",
         "UF UR UB UL DF DR DB DL FR FL BR BL FFR URB UBL ULF DRU DFL DLB DBR",
         {"thirteenth group", "\"FFR\"", "neither the U nor the D"}},
        {"mirrored corner U, F, R clockwise",
         "UF UR UB UL DF DR DB DL FR FL BR BL URF URB UBL ULF DRF DFL DLB DBR",
         {"thirteenth group", "\"URF\"", "corner"}},
        {"mirrored corner in the last group",
         "UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DRB",
         {"twentieth group", "\"DRB\"", "corner"}},
        {"edge twice",
         "UF UF UB UL DR DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR",
         {"twice", "UF", "first group", "second group"}},
        {"corner twice",
         "UF UR UB UL DF DR DB DL FR FL BR BL UFR UFR UBL ULF DBR DFL DLB DBR",
         {"twice", "URF", "thirteenth group", "fourteenth group"}},
        {"one twisted corner",
         "UF UR UB UL DF DR DB DL FR FL BR BL FRU URB UBL ULF DRF DFL DLB DBR",
         {"twisted"}},
        {"one twisted corner, other way",
         "UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB RDB",
         {"twisted"}},
        {"one flipped edge",
         "FU UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR",
         {"flipped"}},
        {"one flipped slice edge",
         "UF UR UB UL DF DR DB DL FR FL BR LB UFR URB UBL ULF DRF DFL DLB DBR",
         {"flipped"}},
        {"two swapped edges",
         "UR UF UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR",
         {"swapped"}},
        {"two swapped corners",
         "UF UR UB UL DF DR DB DL FR FL BR BL URB UFR UBL ULF DRF DFL DLB DBR",
         {"swapped"}},
    };
    for (const RefusalCase &c : cases) {
        std::string msg = refusal(c.text);
        EXPECT_NE(msg, "") << c.what;
        for (const char *part : c.parts)
            EXPECT_TRUE(contains(msg, part))
                << c.what << ": \"" << msg << "\" lacks \"" << part << "\"";
        // Blanks do not matter, and lower case is refused all the same.
        EXPECT_EQ(refusal(withoutBlanks(c.text)), msg) << c.what;
        EXPECT_EQ(refusal(doubledBlanks(c.text)), msg) << c.what;
        EXPECT_NE(refusal(lower(c.text)), "") << c.what;
    }
}

TEST_F(CubieCubeTest, RefusalsOfTheSameKindAreToldApart) {
    // The group messages name the position; the three reachability messages differ.
    std::string twisted =
        refusal("UF UR UB UL DF DR DB DL FR FL BR BL FRU URB UBL ULF DRF DFL DLB DBR");
    std::string flipped =
        refusal("FU UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR");
    std::string swapped =
        refusal("UR UF UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR");
    EXPECT_NE(twisted, flipped);
    EXPECT_NE(flipped, swapped);
    EXPECT_NE(twisted, swapped);
    EXPECT_FALSE(contains(twisted, "group"));
    EXPECT_TRUE(
        contains(refusal("UU FR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR"),
                 "position UF"));
    EXPECT_TRUE(
        contains(refusal("UF UR UB UL DF DR DB DL FR FL BR BL FFR URB UBL ULF DRU DFL DLB DBR"),
                 "position UFR"));
}

TEST_F(CubieCubeTest, RefusedDescriptionWithComment) {
    // The comment is cut before the check, so its letters do not count.
    EXPECT_NE(
        refusal("FU UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR (flipped UF)"),
        "");
    EXPECT_EQ(refusal(std::string(kSolved) + " // U R F D L B"), "");
}

} // namespace

namespace {

// ---- parseCube ----

// parseCube on a copy of the line (it cuts the line in place).
ParsedCube read(const std::string &line) {
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back(0);
    return parseCube(buf.data());
}

const char *formatName(CubeFormat f) {
    return f == CubeFormat::moves        ? "moves"
           : f == CubeFormat::singmaster ? "singmaster"
                                         : "facelets";
}

// The 54-letter facelet string of a cube, U1..U9 to B9.
const char *const kSolvedFacelets = "UUUUUUUUURRRRRRRRRFFFFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB";

// A line, how parseCube must read it, and either the whole reason for its refusal or, when
// accepted, the moves whose cube it must give.
struct ReadCase {
    std::string line;
    CubeFormat format;
    std::string error;
    std::vector<int> moves;
};

void expectRead(const ReadCase &c) {
    ParsedCube r = read(c.line);
    EXPECT_EQ(formatName(r.format), std::string(formatName(c.format)))
        << "line \"" << c.line << "\"";
    EXPECT_EQ(r.error, c.error) << "line \"" << c.line << "\"";
    if (c.error.empty())
        EXPECT_EQ(r.cube, applyMoves(idCube, c.moves)) << "line \"" << c.line << "\"";
    else
        EXPECT_EQ(r.cube, idCube) << "a refused line gives the solved cube: \"" << c.line << "\"";
}

const int U = 0, Ui = 1, R = 2, Ri = 3, F = 4, Li = 9;
const CubeFormat kMoves = CubeFormat::moves, kSingmaster = CubeFormat::singmaster,
                 kFacelets = CubeFormat::facelets;

TEST_F(CubieCubeTest, ParseCubeReadsMoveSequences) {
    const ReadCase cases[] = {
        // Every form that was read before is read the same way.
        {"R U R' U'", kMoves, "", {R, U, Ri, Ui}},
        {"r u r- u3", kMoves, "", {R, U, Ri, Ui}},
        {"RUR'U'", kMoves, "", {R, U, Ri, Ui}},
        {"R2", kMoves, "", {R, R}},
        {"R2'", kMoves, "", {R, R}},
        {"F\tR  U ", kMoves, "", {F, R, U}},
        {"R U (2q*)", kMoves, "", {R, U}},
        {"R U // note", kMoves, "", {R, U}},
        {"U R U' R'  (4q*)", kMoves, "", {U, R, Ui, Ri}},
        {"F (R U R' U') // F", kMoves, "", {F}},
        {"R U (Rw, x and ’ in a comment)", kMoves, "", {R, U}},
        {"r' U", kMoves, "", {Ri, U}}, // a lower-case letter is a face turn, not a wide one
        // The solved cube by moves, and lines with nothing to read.
        {"R R R R", kMoves, "", {}},
        {"U U'", kMoves, "", {}},
        {"(nothing)", kMoves, "", {}},
        {"", kMoves, "", {}},
        {" \t ", kMoves, "", {}},
        // Eight of each letter and a suffix: a move sequence, as before, the last turn R'.
        {std::string(kSolved) + "'", kMoves, "",
         [] {
             std::vector<int> m = lettersAsTurns(kSolved);
             m.back() = Ri;
             return m;
         }()},
        // A suffix inside a group makes a move sequence of it, as before.
        {"UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL UL' DRF DFL DLB DBR", kMoves, "",
         [] {
             std::vector<int> m = lettersAsTurns(
                 "UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL UL DRF DFL DLB DBR");
             m[34] = Li;
             return m;
         }()},
        {"UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL D2B DBR", kMoves, "",
         lettersAsTurns("UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DDB DBR")},
        // The turns of other notations are named.
        {"Rw U Rw'", kMoves, "the wide turn \"Rw\" at column 1 is not a face turn", {}},
        {"U Rw'", kMoves, "the wide turn \"Rw'\" at column 3 is not a face turn", {}},
        {"  uW2 R", kMoves, "the wide turn \"uW2\" at column 3 is not a face turn", {}},
        {"M U M'", kMoves, "the slice turn \"M\" at column 1 is not a face turn", {}},
        {"R E2 S'", kMoves, "the slice turn \"E2\" at column 3 is not a face turn", {}},
        {"R x U", kMoves, "the rotation \"x\" at column 3 is not a face turn", {}},
        {"X R U", kMoves, "the rotation \"X\" at column 1 is not a face turn", {}},
        {"R y2' z", kMoves, "the rotation \"y2'\" at column 3 is not a face turn", {}},
        // Any other character, and a suffix that follows no face letter.
        {"hello world", kMoves, "the character \"h\" at column 1 is not a face turn", {}},
        {"a-c-e", kMoves, "the character \"a\" at column 1 is not a face turn", {}},
        {"m U", kMoves, "the character \"m\" at column 1 is not a face turn", {}},
        {"[R, U]", kMoves, "the character \"[\" at column 1 is not a face turn", {}},
        {"R4", kMoves, "the character \"4\" at column 2 is not a face turn", {}},
        {"U 2", kMoves, "the character \"2\" at column 3 is not a face turn", {}},
        {"U''", kMoves, "the character \"'\" at column 3 is not a face turn", {}},
        {"R'2", kMoves, "the character \"2\" at column 3 is not a face turn", {}},
        {"R2-", kMoves, "the character \"-\" at column 3 is not a face turn", {}},
        {std::string(kSolved) + " 2",
         kMoves,
         "the character \"2\" at column 69 is not a face turn",
         {}},
        // Characters beyond ASCII count one column each and are quoted whole; bytes that are no
        // UTF-8 (stray, truncated, overlong, a surrogate) and control characters are not quoted.
        {"R U R’ U’", kMoves, "the character \"’\" (U+2019) at column 6 is not a face turn", {}},
        {"R\xC2\xA0U",
         kMoves,
         "the character \"\xC2\xA0\" (U+00A0) at column 2 is not a face turn",
         {}},
        {"R \xF0\x9F\x98\x80",
         kMoves,
         "the character \"\xF0\x9F\x98\x80\" (U+1F600) at column 3 is not a face turn",
         {}},
        {"R\xFFU", kMoves, "the byte \\xFF (not UTF-8) at column 2 is not a face turn", {}},
        {"R \xE2\x80", kMoves, "the byte \\xE2 (not UTF-8) at column 3 is not a face turn", {}},
        {"R \x80", kMoves, "the byte \\x80 (not UTF-8) at column 3 is not a face turn", {}},
        {"R \xC0\xAF", kMoves, "the byte \\xC0 (not UTF-8) at column 3 is not a face turn", {}},
        {"R \xED\xA0\x80", kMoves, "the byte \\xED (not UTF-8) at column 3 is not a face turn", {}},
        {"R \xF4\x90\x80\x80",
         kMoves,
         "the byte \\xF4 (not UTF-8) at column 3 is not a face turn",
         {}},
        {"R U\r", kMoves, "the control character U+000D at column 4 is not a face turn", {}},
        {"R\xC2\x85", kMoves, "the control character U+0085 at column 2 is not a face turn", {}},
    };
    for (const ReadCase &c : cases) expectRead(c);
}

TEST_F(CubieCubeTest, ParseCubeReadsSingmasterTextsAsBefore) {
    std::string eight;
    for (int i = 0; i < 8; i++) eight += "URFDLB";
    const ReadCase cases[] = {
        {kSolved, kSingmaster, "", {}},
        {lower(kSolved), kSingmaster, "", {}},
        {withoutBlanks(kSolved), kSingmaster, "", {}},
        {"UF,UR,UB,UL,DF,DR,DB,DL,FR,FL,BR,BL,UFR,URB,UBL,ULF,DRF,DFL,DLB,DBR",
         kSingmaster,
         "",
         {}},
        {std::string("  ") + kSolved + " - 3 .", kSingmaster, "", {}},
        {std::string(kSolved) + " (solved) // U", kSingmaster, "", {}},
        {"UF FR UB UL DF BR DB DL DR FL UR BL FDR FRU UBL ULF BRD DFL DLB BUR",
         kSingmaster,
         "",
         {R}},
        {eight,
         kSingmaster,
         "the thirteenth group \"URF\" (position UFR) shows colours that no corner has",
         {}},
    };
    for (const ReadCase &c : cases) expectRead(c);
}

TEST_F(CubieCubeTest, ParseCubeRefusesSingmasterLayoutsThatFailTheTest) {
    const ReadCase cases[] = {
        {"UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBU",
         kSingmaster,
         "U occurs 9 times and R 7 times; each face letter occurs 8 times in a position",
         {}},
        {"uf ur ub ul df dr db dl fr fl br bl ufr urb ubl ulf drf dfl dlb dbu",
         kSingmaster,
         "U occurs 9 times and R 7 times; each face letter occurs 8 times in a position",
         {}},
        {"UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB FFF",
         kSingmaster,
         "R occurs 7 times, F 11 times, D 7 times and B 7 times; each face letter occurs 8 times "
         "in a position",
         {}},
        {"UF UR UB UL DF XY DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR",
         kSingmaster,
         "the sixth group \"XY\" (position DR) holds \"X\", which is no face letter (U, R, F, D, L "
         "or B)",
         {}},
        {" UF\tUR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DxR ",
         kSingmaster,
         "the twentieth group \"DxR\" (position DBR) holds \"x\", which is no face letter (U, R, "
         "F, "
         "D, L or B)",
         {}},
        // A letter left out or typed twice in one group.
        {"UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DB",
         kSingmaster,
         "the twentieth group \"DB\" (position DBR) has 2 letters, but a corner has 3",
         {}},
        {"UF UR UB UL D DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR",
         kSingmaster,
         "the fifth group \"D\" (position DF) has 1 letter, but an edge has 2",
         {}},
        {"UF UR UB UL DF DR DB DL FR FL BRR BL UFR URB UBL ULF DRF DFL DLB DBR",
         kSingmaster,
         "the eleventh group \"BRR\" (position BR) has 3 letters, but an edge has 2",
         {}},
        // Further from the layout, the face letters are read as moves as before: two groups
        // of the wrong length, and 19 groups.
        {"UF UR UB UL D DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DB", kMoves, "",
         lettersAsTurns("UF UR UB UL D DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DB")},
        {"UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB", kMoves, "",
         lettersAsTurns("UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB")},
    };
    for (const ReadCase &c : cases) expectRead(c);
}

TEST_F(CubieCubeTest, ParseCubeReadsFaceletStrings) {
    const ReadCase cases[] = {
        {kSolvedFacelets, kFacelets, "", {}},
        {std::string(" \t") + kSolvedFacelets + " (solved)", kFacelets, "", {}},
        // Written out by hand: R brings F up to U's right column, U down to B's left one.
        {"UUFUUFUUFRRRRRRRRRFFDFFDFFDDDBDDBDDBLLLLLLLLLUBBUBBUBB", kFacelets, "", {R}},
        {"UUUUUUUUUBBBRRRRRRRRRFFFFFFDDDDDDDDDFFFLLLLLLLLLBBBBBB", kFacelets, "", {U}},
        // Lower case, or blanks inside: a move sequence of 54 quarter turns, as before.
        {lower(kSolvedFacelets), kMoves, "", lettersAsTurns(kSolvedFacelets)},
        {"UUUUUUUUU RRRRRRRRR FFFFFFFFF DDDDDDDDD LLLLLLLLL BBBBBBBBB", kMoves, "",
         lettersAsTurns(kSolvedFacelets)},
        // The letter counts and the centres are checked first.
        {"RUUUUUUUURRRRRRRRRFFFFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB",
         kFacelets,
         "U occurs 8 times and R 10 times; each face letter occurs 9 times in a facelet string",
         {}},
        {"UUUURUUUURRRRURRRRFFFFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB",
         kFacelets,
         "the centres (letters 5, 14, 23, 32, 41 and 50) read \"RUFDLB\", not \"URFDLB\": a "
         "facelet string gives the faces in the order U, R, F, D, L, B, nine letters each",
         {}},
    };
    for (const ReadCase &c : cases) expectRead(c);
}

// The same facelets as a Singmaster text and as a facelet string: the two are refused for the
// same fault, in the words of their own form, and the Singmaster texts exactly as before.
struct SharedRefusal {
    const char *singmaster, *facelets;
    const char *singmasterError, *faceletError;
};

TEST_F(CubieCubeTest, SingmasterTextsAndFaceletStringsShareTheirChecks) {
    const SharedRefusal cases[] = {
        {"UU FR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR",
         "UUUUUFUUURRRRRRRRRFUFFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB",
         "the first group \"UU\" (position UF) shows colours that no edge has",
         "the edge at position UF shows the colours \"UU\", which no edge has"},
        {"UF UR UB UL DF DR DB DL FR FL BR BL FFR URB UBL ULF DRU DFL DLB DBR",
         "UUUUUUUUFRRRRRRRRRFFFFFFFFUDDDDDDDDDLLLLLLLLLBBBBBBBBB",
         "the thirteenth group \"FFR\" (position UFR) has neither the U nor the D colour, which "
         "every corner has",
         "the corner at position UFR shows the colours \"FFR\": neither the U nor the D colour, "
         "which every corner has"},
        {"UF UR UB UL DF DR DB DL FR FL BR BL URF URB UBL ULF DRF DFL DLB DBR",
         "UUUUUUUUUFRRRRRRRRFFRFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB",
         "the thirteenth group \"URF\" (position UFR) shows colours that no corner has",
         "the corner at position UFR shows the colours \"URF\", which no corner has"},
        {"UF UF UB UL DR DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR",
         "UUUUUUUUURFRRRRRRRFFFFFFFRFDDDDDDDDDLLLLLLLLLBBBBBBBBB",
         "the edge UF occurs twice, in the first group \"UF\" (position UF) and in the second "
         "group "
         "\"UF\" (position UR), so another edge is missing",
         "the edge UF occurs twice, at position UF and at position UR, so another edge is missing"},
        {"UF UR UB UL DF DR DB DL FR FL BR BL UFR UFR UBL ULF DBR DFL DLB DBR",
         "UUUUUUUUURRFRRRBRRFFFFFFFFRDDDDDDDDDLLLLLLLLLRBBBBBBBB",
         "the corner URF occurs twice, in the thirteenth group \"UFR\" (position UFR) and in the "
         "fourteenth group \"UFR\" (position URB), so another corner is missing",
         "the corner URF occurs twice, at position UFR and at position URB, so another corner is "
         "missing"},
        {"UF UR UB UL DF DR DB DL FR FL BR BL FRU URB UBL ULF DRF DFL DLB DBR",
         "UUUUUUUUFURRRRRRRRFFRFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB",
         "a corner is twisted in its place (the corner twists add up to 1 modulo 3, not 0); no "
         "moves can reach this position",
         nullptr},
        {"uf ur ub ul df dr db dl fr fl br bl ufr urb ubl ulf drf dfl dlb rdb",
         "UUUUUUUUURRRRRRRRBFFFFFFFFFDDDDDDDDRLLLLLLLLLBBBBBBDBB",
         "a corner is twisted in its place (the corner twists add up to 2 modulo 3, not 0); no "
         "moves can reach this position",
         nullptr},
        {"FU UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR",
         "UUUUUUUFURRRRRRRRRFUFFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB",
         "an edge is flipped in its place (the edge flips add up to an odd number); no moves can "
         "reach this position",
         nullptr},
        {"UR UF UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR",
         "UUUUUUUUURFRRRRRRRFRFFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB",
         "two cubies are swapped (the corner and edge permutations have different parity); no "
         "moves can reach this position",
         nullptr},
        {"UF UR UB UL DF DR DB DL FR FL BR BL URB UFR UBL ULF DRF DFL DLB DBR",
         "UUUUUUUUUBRFRRRRRRFFRFFFFFFDDDDDDDDDLLLLLLLLLRBBBBBBBB",
         "two cubies are swapped (the corner and edge permutations have different parity); no "
         "moves can reach this position",
         nullptr},
    };
    for (const SharedRefusal &c : cases) {
        // The faults of the whole cube are worded alike in both forms.
        const char *faceletError = c.faceletError ? c.faceletError : c.singmasterError;
        expectRead({c.singmaster, kSingmaster, c.singmasterError, {}});
        expectRead({withoutBlanks(c.singmaster), kSingmaster, c.singmasterError, {}});
        EXPECT_EQ(refusal(c.singmaster), c.singmasterError);
        expectRead({c.facelets, kFacelets, faceletError, {}});
    }
}

TEST_F(CubieCubeTest, FaceletStringsOfRandomCubesReadBack) {
    std::mt19937 rng(41);
    for (int n = 0; n < 300; n++) {
        CubieCube x = randomScramble(rng, 1 + n % 50).cube;
        std::string s = cubieCubeToFacelets(x);
        ASSERT_EQ(s.size(), 54u);
        ParsedCube r = read(s);
        EXPECT_EQ(r.format, CubeFormat::facelets) << s;
        EXPECT_EQ(r.error, "") << s;
        EXPECT_EQ(r.cube, x) << s;
        EXPECT_EQ(read(" " + s + "\t").cube, x) << s;
    }
}

// Random move sequences in every accepted form: a face letter in either case, any suffix,
// any blanks or none between turns.
std::string randomMoveText(std::mt19937 &rng, int length) {
    const char *const suffixes[] = {"", "2", "2'", "'", "-", "3"};
    const char *const gaps[] = {"", " ", "\t", "  "};
    std::string s;
    for (int i = 0; i < length; i++) {
        char face = "URFDLB"[rng() % 6];
        s += rng() % 2 ? face : static_cast<char>(std::tolower(face));
        s += suffixes[rng() % 6];
        s += gaps[rng() % 4];
    }
    return s;
}

TEST_F(CubieCubeTest, ParseCubeAgreesWithTodaysReadingOnEveryAcceptedForm) {
    // Move sequences and Singmaster texts of random cubes in every layout: the same cube (or
    // the same refusal) as stringToCubieCube and cubeStringError give.
    std::mt19937 rng(42);
    std::vector<std::string> lines;
    for (int n = 0; n < 300; n++) {
        lines.push_back(randomMoveText(rng, 1 + n % 60));
        std::string s = toString(randomScramble(rng, 1 + n % 50).cube);
        for (const std::string &t : {s, withoutBlanks(s), doubledBlanks(s), lower(s)})
            lines.push_back(t);
    }
    for (const std::string &line : lines) {
        ParsedCube r = read(line);
        EXPECT_EQ(r.error, refusal(line)) << line;
        if (r.error.empty()) {
            EXPECT_EQ(r.cube, parse(line)) << line;
        }
    }
}

TEST_F(CubieCubeTest, ParseCubeCutsTheCommentInPlace) {
    char line[] = "R U (2q*) // x";
    EXPECT_EQ(parseCube(line).cube, applyMoves(idCube, {R, U}));
    EXPECT_STREQ(line, "R U ");
    char refused[] = "R x // y";
    EXPECT_NE(parseCube(refused).error, "");
    EXPECT_STREQ(refused, "R x ");
}

// Random cubes are cubes that moves reach, and uniform: every cubie with every orientation is
// as likely in a slot, the first and the last (whose orientation the others decide), and half of
// the cubes have odd permutations. Each count is within five standard deviations.
TEST_F(CubieCubeTest, RandomCubesAreReachableAndUniform) {
    std::mt19937_64 rng(20);
    const int n = 24000;
    int corner[2][24] = {}, edge[2][24] = {}, odd = 0;
    for (int k = 0; k < n; k++) {
        CubieCube c = randomCubieCube(rng);
        char text[68];
        cubieCubeToString(c, text);
        ASSERT_EQ(cubeStringError(text), "") << text;
        ASSERT_EQ(parseCube(text).cube, c) << text;
        for (int end = 0; end < 2; end++) {
            const CornerSlot &cs = c.corners[end ? 7 : 0];
            const EdgeSlot &es = c.edges[end ? 11 : 0];
            corner[end][cs.cubie * 3 + cs.orientation]++;
            edge[end][es.cubie * 2 + es.orientation]++;
        }
        odd += cornerParity(c);
    }
    const double mean = n / 24.0, band = 5 * std::sqrt(mean);
    for (int end = 0; end < 2; end++)
        for (int i = 0; i < 24; i++) {
            EXPECT_NEAR(corner[end][i], mean, band) << "corner " << end << " " << i;
            EXPECT_NEAR(edge[end][i], mean, band) << "edge " << end << " " << i;
        }
    EXPECT_NEAR(odd, n / 2.0, 5 * std::sqrt(n / 4.0));
}

} // namespace
