// The coordinates of a cube and their inverses, and the four coordinate move tables.
#include "coordcube.h"

#include "parallel/parallel.h"

// Multiplies and divides in turn; the division is exact because s is itself a binomial coefficient
// after each step. Cnk(5, 3) becomes Cnk(5, 2): 5, then 5 * 4 / 2 = 10. The 0 for n < k matters to
// the decoders below, which take a slot when the rest is at least the coefficient.
int32_t Cnk(uint8_t n, uint8_t k) {
    if (n < k) return 0;
    if (k > n / 2) k = n - k;
    int32_t s = 1;
    for (int i = n, j = 1; i != n - k; i--, j++) s = s * i / j;
    return s;
}

void rotateLeft(int32_t *a, int l, int r) {
    int32_t t = a[l];
    for (int i = l; i < r; i++) a[i] = a[i + 1];
    a[r] = t;
}

void rotateRight(int32_t *a, int l, int r) {
    int32_t t = a[r];
    for (int i = r; i > l; i--) a[i] = a[i - 1];
    a[l] = t;
}

// Reads the orientations as base 3 digits, slot 0 the highest: a lone 1 in slot 6 gives 1, in slot
// 0 it gives 729. Slot 7 is left out because the twists of a reachable cube add up to a multiple
// of 3.
uint16_t twist(CubieCube X) {
    int t = 0;
    for (int i = 0; i < 7; i++) t = 3 * t + X.corners[i].orientation;
    return static_cast<uint16_t>(t);
}

CubieCube invTwist(uint16_t t) {
    CubieCube c = idCube;
    int sum = 0;
    for (int i = 6; i >= 0; i--) {
        c.corners[i].orientation = static_cast<int8_t>(t % 3);
        sum += t % 3;
        t /= 3;
    }
    // The last corner makes the sum a multiple of 3: t = 1 puts 1 in slot 6 and 2 here. The outer
    // % 3 turns a 3 into 0 when the sum already fits.
    c.corners[DRB].orientation = static_cast<int8_t>((3 - sum % 3) % 3);
    return c;
}

uint16_t flip(CubieCube X) {
    int f = 0;
    for (int i = 0; i < 11; i++) f = 2 * f + X.edges[i].orientation;
    return static_cast<uint16_t>(f);
}

CubieCube invFlip(uint16_t f) {
    CubieCube c = idCube;
    int sum = 0;
    for (int i = 10; i >= 0; i--) {
        c.edges[i].orientation = static_cast<int8_t>(f % 2);
        sum += f % 2;
        f /= 2;
    }
    // The last edge makes the number of flips even, which is why flip can leave it out.
    c.edges[BR].orientation = static_cast<int8_t>((2 - sum % 2) % 2);
    return c;
}

// Numbers the set of slots by a sum of binomial coefficients, counted from slot 11 down. Slice
// edges in slots 8..11 give 0; in slots 0..3 they give 8 + 36 + 120 + 330 = 494. Their order among
// themselves has no effect.
uint16_t slice(CubieCube X) {
    int s = 0, x = 0;
    for (int i = 11; i >= 0; i--)
        if (X.edges[i].cubie >= FR && X.edges[i].cubie <= BR) {
            x++;
            s += Cnk(static_cast<uint8_t>(11 - i), static_cast<uint8_t>(x));
        }
    return static_cast<uint16_t>(s);
}

// Places the slice edges perm[0..3] into the slots of combination a (0..494), in increasing
// slot order, and the edges 0..7 into the remaining slots.
static CubieCube placeSliceEdges(int a, const int32_t *perm) {
    CubieCube c = idCube;
    for (int i = 0; i < 12; i++) c.edges[i].cubie = 255;
    int j = 3;
    for (int i = 0; i < 12; i++) {
        int v = Cnk(static_cast<uint8_t>(11 - i), static_cast<uint8_t>(j + 1));
        // Takes the largest coefficient that fits, undoing the sum in slice. After the fourth edge
        // a is 0 and j is -1, and Cnk(n, 0) = 1 keeps further slots from being taken.
        if (a >= v) {
            c.edges[i].cubie = perm[3 - j];
            j--;
            a -= v;
        }
    }
    for (int i = 0, e = 0; i < 12; i++)
        if (c.edges[i].cubie == 255) c.edges[i].cubie = e++;
    return c;
}

CubieCube invSlice(uint16_t s) {
    // The lowest slot taken receives BR, then BL, FL and FR.
    const int32_t perm[4] = {BR, BL, FL, FR};
    return placeSliceEdges(s, perm);
}

// Number of left rotations of perm[0..k] that bring value want to position k. A value that is
// missing (a cube that is no permutation) counts as found after k + 1 rotations, which keeps
// the loop finite.
static int rotationsUntil(int32_t *perm, int k, int32_t want) {
    int n = 0;
    while (perm[k] != want && n <= k) {
        rotateLeft(perm, 0, k);
        n++;
    }
    return n;
}

// Combines the slot set a (0..27) with the order b (0..719). Each k from 5 down to 1 adds a digit
// 0..k, the rotations that bring corner k to position k, so later steps work on what earlier ones
// left. Solved gives 0; swapping the first two corners gives b = 1.
uint16_t corn6Pos(CubieCube X) {
    int32_t perm[8];
    int a = 0, x = 0;
    for (int i = 0; i < 8; i++)
        if (X.corners[i].cubie <= DLF && x < 6) {
            x++;
            a += Cnk(static_cast<uint8_t>(i), static_cast<uint8_t>(x));
            perm[x - 1] = static_cast<int32_t>(X.corners[i].cubie);
        }
    // Fills the places of missing corners with a value that no search wants.
    for (int i = x; i < 6; i++) perm[i] = -1;
    int b = 0;
    for (int k = 5; k >= 1; k--) b = (k + 1) * b + rotationsUntil(perm, k, k);
    return static_cast<uint16_t>(720 * a + b);
}

CubieCube invCorn6Pos(uint16_t x) {
    int a = x / 720, b = x % 720;
    int32_t perm[6] = {0, 1, 2, 3, 4, 5};
    // Undoes the rotations in reverse order: the digit for k = 1 was added last, so it comes off b
    // first.
    for (int k = 1; k <= 5; k++) {
        int r = b % (k + 1);
        b /= k + 1;
        while (r-- > 0) rotateRight(perm, 0, k);
    }
    CubieCube c = idCube;
    // The two slots left at 255 make this cube fit as the left factor of cornerMultiply, which
    // just copies them; as the right factor they would index past the corners.
    for (int i = 0; i < 8; i++) c.corners[i].cubie = 255;
    int j = 5;
    for (int i = 7; i >= 0; i--) {
        int v = Cnk(static_cast<uint8_t>(i), static_cast<uint8_t>(j + 1));
        if (a >= v) {
            c.corners[i].cubie = perm[j];
            j--;
            a -= v;
        }
    }
    return c;
}

// Works as corn6Pos does, over 12 slots: 924 slot sets times 720 orders reach 665279, too large
// for 16 bits.
int32_t edge6Pos(CubieCube X) {
    int32_t perm[12];
    int a = 0, x = 0;
    for (int i = 0; i < 12; i++)
        if (X.edges[i].cubie <= DF && x < 6) {
            x++;
            a += Cnk(static_cast<uint8_t>(i), static_cast<uint8_t>(x));
            perm[x - 1] = static_cast<int32_t>(X.edges[i].cubie);
        }
    for (int i = x; i < 6; i++) perm[i] = -1;
    int b = 0;
    for (int k = 5; k >= 1; k--) b = (k + 1) * b + rotationsUntil(perm, k, k);
    return 720 * a + b;
}

CubieCube invEdge6Pos(int32_t x) {
    int a = x / 720, b = x % 720;
    int32_t perm[6] = {0, 1, 2, 3, 4, 5};
    for (int k = 1; k <= 5; k++) {
        int r = b % (k + 1);
        b /= k + 1;
        while (r-- > 0) rotateRight(perm, 0, k);
    }
    CubieCube c = idCube;
    // As in invCorn6Pos, the 255 in the six other slots restricts the cube to the left side of
    // edgeMultiply.
    for (int i = 0; i < 12; i++) c.edges[i].cubie = 255;
    int j = 5;
    for (int i = 11; i >= 0; i--) {
        int v = Cnk(static_cast<uint8_t>(i), static_cast<uint8_t>(j + 1));
        if (a >= v) {
            c.edges[i].cubie = perm[j];
            j--;
            a -= v;
        }
    }
    return c;
}

int32_t edge4Pos(CubieCube X) {
    int32_t perm[4] = {-1, -1, -1, -1};
    int a = 0, x = 0;
    for (int i = 11; i >= 0; i--)
        if (X.edges[i].cubie >= FR && X.edges[i].cubie <= BR && x < 4) {
            x++;
            a += Cnk(static_cast<uint8_t>(11 - i), static_cast<uint8_t>(x));
            // The scan runs from slot 11 down, so perm is filled from its end to stand in
            // increasing slot order.
            perm[4 - x] = static_cast<int32_t>(X.edges[i].cubie);
        }
    int b = 0;
    // The wanted cubies are 9, 10 and 11, and the digits make 6 * r3 + 2 * r2 + r1, at most 23. As
    // a is summed the way slice does it, dividing the result by 24 gives the slice coordinate of
    // the same cube.
    for (int k = 3; k >= 1; k--) b = (k + 1) * b + rotationsUntil(perm, k, 8 + k);
    return 24 * a + b;
}

CubieCube invEdge4Pos(int32_t x) {
    int a = x / 24, b = x % 24;
    int32_t perm[4] = {FR, FL, BL, BR};
    for (int k = 1; k <= 3; k++) {
        int r = b % (k + 1);
        b /= k + 1;
        while (r-- > 0) rotateRight(perm, 0, k);
    }
    // Unlike invEdge6Pos this yields a full edge permutation, since the other slots receive edges
    // 0..7.
    return placeSliceEdges(a, perm);
}

// ---- coordinate move tables ----

uint16_t twistMove[N_TWIST][N_MOVE];
uint16_t corn6PosMove[N_CORN6POS][N_MOVE];
uint16_t edge4PosMove[N_EDGE4POS][N_MOVE];
// Entries need 32 bits here, as edge6Pos goes beyond 65535; the other three coordinates fit in 16.
int32_t edge6PosMove[N_EDGE6POS][N_MOVE];

void initTwistMove() {
    for (int v = 0; v < N_TWIST; v++)
        fillMoveRow(twistMove[v], invTwist(static_cast<uint16_t>(v)), twist, true);
}

void initCorn6PosMove() {
    for (int v = 0; v < N_CORN6POS; v++)
        fillMoveRow(corn6PosMove[v], invCorn6Pos(static_cast<uint16_t>(v)), corn6Pos, true);
}

void initEdge4PosMove() {
    for (int v = 0; v < N_EDGE4POS; v++)
        fillMoveRow(edge4PosMove[v], invEdge4Pos(v), edge4Pos, false);
}

// The two large tables are filled on several threads, in blocks with one progress dot each.
void initEdge6PosMove(int32_t threads) {
    // Each row depends on its own v and constant cubes, and the blocks write separate rows, so the
    // threads need no lock. 665280 values in blocks of 40000 make 17 blocks, the last one shorter.
    parallelFor(threads, N_EDGE6POS, 40000, [](int64_t begin, int64_t end) {
        pp();
        for (int64_t v = begin; v < end; v++)
            fillMoveRow(edge6PosMove[v], invEdge6Pos(static_cast<int32_t>(v)), edge6Pos, false);
    });
}
