// The cube at cubie level: corner and edge slots, the product, the inverse, the twelve
// quarter-turn moves, the conversions between cubies, facelets and text, the reader of an
// input line, and random cubes.
#pragma once

#include <cstdint>
#include <random>
#include <string>

enum Corner { URF, UFL, ULB, UBR, DFR, DLF, DBL, DRB };
enum Edge { UR, UF, UL, UB, DR, DF, DL, DB, FR, FL, BL, BR };

struct CornerSlot {
    uint32_t cubie;
    int8_t orientation;
};

struct EdgeSlot {
    uint32_t cubie;
    int8_t orientation;
};

struct CubieCube {
    CornerSlot corners[8];
    EdgeSlot edges[12];
};

bool operator==(const CubieCube &a, const CubieCube &b);

const int N_MOVE = 12; // quarter turns: U, U', R, R', F, F', D, D', L, L', B, B'

extern const CubieCube idCube;           // the solved cube
extern const CubieCube basicCubeMove[6]; // clockwise quarter turns of U, R, F, D, L, B
extern CubieCube moveCube[N_MOVE];       // U, U', R, R', F, F', D, D', L, L', B, B'
extern const char *const mv[N_MOVE];     // move names in move-index order

void multiply(const CubieCube &a, const CubieCube &b, CubieCube &out);       // out = a·b
void cornerMultiply(const CubieCube &a, const CubieCube &b, CubieCube &out); // corners of a·b
void edgeMultiply(const CubieCube &a, const CubieCube &b, CubieCube &out);   // edges of a·b
CubieCube invCubieCube(CubieCube c);                                         // c⁻¹
CubieCube cubeAxMove(CubieCube c, int ax); // c followed by a clockwise turn of face ax
void initMoveCubes();                      // fills moveCube

// Parities of the corner and of the edge permutation, 0 or 1; the cubies must be in range.
int32_t cornerParity(CubieCube X);
int32_t edgeParity(CubieCube X);

// Facelets: U1..U9, R1..R9, F1..F9, D1..D9, L1..L9, B1..B9 numbered 0..53.
struct FaceletCube {
    int32_t f[54];
};

extern const char ColorToChar[7];         // "URFDLB"
extern const int faceletToColor[54];      // colour of each facelet on the solved cube
extern const int cornerFacelet[8][3];     // facelets of each corner position
extern const int edgeFacelet[12][2];      // facelets of each edge position
extern const int SingmasterToFacelet[48]; // facelet of the k-th Singmaster letter
// The Singmaster groups, twelve edges and then eight corners: the position each names ("UF",
// ..., "DBR", its letters in the order of its facelets in SingmasterToFacelet) and its slot.
extern const char *const groupName[20];
extern const int groupSlot[20];

FaceletCube cubieCubeToFaceletCube(CubieCube c);
CubieCube faceletCubeToCubieCube(FaceletCube f);
CubieCube stringToCubieCube(char *text);        // parses an input line, cutting comments in place
void cubieCubeToString(CubieCube c, char *out); // Singmaster text, out holds at least 68 bytes
std::string cubieCubeToFacelets(CubieCube c);   // the facelet string, 54 letters U..B

// A uniformly random cube that moves reach: random corner and edge permutations of equal
// parity, random twists and flips that add up to none.
CubieCube randomCubieCube(std::mt19937_64 &rng);

// Empty when text (as left by stringToCubieCube) describes a cube that moves can reach,
// otherwise the reason it does not, in words for the person who typed it.
std::string cubeStringError(const char *text);

// The refusal of a facelet pattern of which only the pieces marked given (by slot) are read,
// the other stickers holding anything: a given piece whose colours no cubie has, or a cubie
// given twice, in the words of a facelet string's refusal; empty when there is none.
std::string faceletPiecesError(const FaceletCube &fc, const bool cornerGiven[8],
                               const bool edgeGiven[12]);
// Why no moves reach a cube whose cubies are in range and each once (a twisted corner, a
// flipped edge, two swapped cubies), or empty when they do.
std::string unreachableReason(const CubieCube &c);

// How parseCube read a line.
enum class CubeFormat { moves, singmaster, facelets };

struct ParsedCube {
    CubieCube cube;    // the cube to solve; idCube when refused
    CubeFormat format; // how the line was read
    std::string error; // empty when accepted, else the reason, for the line "invalid cube: <error>"
};

// Reads one input line (its line end already cut), cutting the comment in place as
// stringToCubieCube does. A text that passes the Singmaster test is read and checked as
// stringToCubieCube and cubeStringError do; 54 upper-case face letters are a facelet string
// (U1..U9, R1..R9, F1..F9, D1..D9, L1..L9, B1..B9), checked like a Singmaster position; 20
// blank-separated groups of two and then three letters that fail the Singmaster test are
// refused as a description with a typo; anything else is a move sequence of face turns.
ParsedCube parseCube(char *text);
