#!/usr/bin/python3
"""Prints COUNT random cube positions (each reachable position equally likely) in Singmaster
notation, one per line, as input for qtmbatch: random_positions.py COUNT [SEED]."""
import random
import sys

EDGES = "UF UR UB UL DF DR DB DL FR FL BR BL".split()
CORNERS = "UFR URB UBL ULF DRF DFL DLB DBR".split()


def parity(perm):
    """0 for an even permutation, 1 for an odd one: a cycle of length n is n - 1 swaps."""
    seen, cycles = set(), 0
    for i in range(len(perm)):
        if i not in seen:
            cycles += 1
            j = i
            while j not in seen:
                seen.add(j)
                j = perm[j]
    return (len(perm) - cycles) % 2


def position(rng):
    edges, corners = list(range(12)), list(range(8))
    rng.shuffle(edges)
    rng.shuffle(corners)
    if parity(edges) != parity(corners):
        edges[0], edges[1] = edges[1], edges[0]
    flips = [rng.randrange(2) for _ in range(11)]
    flips.append(sum(flips) % 2)
    twists = [rng.randrange(3) for _ in range(7)]
    twists.append(-sum(twists) % 3)
    # Each slot shows its cubie's colours turned by its orientation, in the slot's face order.
    text = [EDGES[e][f:] + EDGES[e][:f] for e, f in zip(edges, flips)]
    text += [CORNERS[c][t:] + CORNERS[c][:t] for c, t in zip(corners, twists)]
    return " ".join(text)


def main():
    count = int(sys.argv[1])
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else None)
    for _ in range(count):
        print(position(rng))


if __name__ == "__main__":
    main()
