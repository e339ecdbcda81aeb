#include "match_tree.h"

#include <cstring>

#include "compiler.h"

namespace {

// The 8 bytes at p as one number whose order is the bytes' order (big-endian). memcpy is the
// portable unaligned load; it compiles to a single mov, and the swap to one bswap.
FORCE_INLINE std::uint64_t Load8(const std::uint8_t* p) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return __builtin_bswap64(x);
#elif defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return x;
#else
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
#endif
}

// Leading zero bits of a number that is not 0.
FORCE_INLINE int LeadingZeros(std::uint64_t x) {
#if defined(__GNUC__)
    return __builtin_clzll(x);
#else
    int n = 0;
    for (; (x & 0x8000000000000000ull) == 0; x <<= 1) ++n;
    return n;
#endif
}

}  // namespace

void MatchTree::Clear() {
    for (unsigned c = 0; c < 256; ++c) Child[RootSlot(static_cast<std::uint8_t>(c))][1] = NoNode;
    for (unsigned n = 0; n < RingSize; ++n) ParentOf[n] = NoNode;
    SplayCount = Deepest = 0;
}

// The walk compares the new string with each node on its way: all trees hold strings whose
// first bytes are equal, so bytes 1 to 17 decide, as three numbers (1-8, 9-16, 17). The node
// sends the walk to its right when the new string is greater, to its left when smaller; an
// equal string (all 18 bytes) is replaced by the new one.
void MatchTree::AddString(unsigned r) {
    const std::uint8_t* const text = Text;
    const std::uint8_t* key = text + r;
    const std::uint64_t key1 = Load8(key + 1);
    std::uint16_t(*const child)[2] = Child;
    // The best match so far as 8 times its length less 8 (the leading equal bits of the first
    // differing 8 bytes, for a difference in bytes 1 to 8), so that a step compares the count
    // of leading zero bits of a difference directly.
    int best = -8;
    unsigned steps = 1, position = 0;
    unsigned p = RootSlot(key[0]);
    unsigned side = 1;
    child[r][0] = child[r][1] = NoNode;
    for (unsigned next; (next = child[p][side]) != NoNode; ++steps) {
        p = next;
        const std::uint64_t node1 = Load8(text + p + 1);
        int bits;
        if (LIKELY(key1 != node1)) {
            bits = LeadingZeros(key1 ^ node1) & ~7;
            side = key1 > node1;
        } else {
            // Bytes 1 to 8 are equal: bytes 9 to 17 decide, or the strings are equal.
            const std::uint64_t key2 = Load8(key + 9), node2 = Load8(text + p + 9);
            if (key2 != node2) {
                bits = 64 + (LeadingZeros(key2 ^ node2) & ~7);
                side = key2 > node2;
            } else if (key[17] != text[p + 17]) {
                bits = 128;
                side = key[17] > text[p + 17];
            } else {
                Replace(r, p);
                Finish(r, steps, p, MaxMatch);
                return;
            }
        }
        // A tie keeps the match met first, nearer the root.
        const bool longer = bits > best;
        position = longer ? p : position;
        best = longer ? bits : best;
    }
    child[p][side] = static_cast<std::uint16_t>(r);
    ParentOf[r] = static_cast<std::uint16_t>(p);
    Finish(r, steps, position, static_cast<unsigned>(best + 8) / 8);
}

// Equal in all 18 bytes: r takes p's place, and p leaves the trees.
void MatchTree::Replace(unsigned r, unsigned p) {
    unsigned left = Child[p][0], right = Child[p][1], up = ParentOf[p];
    ParentOf[r] = static_cast<std::uint16_t>(up);
    Child[r][0] = static_cast<std::uint16_t>(left);
    Child[r][1] = static_cast<std::uint16_t>(right);
    ParentOf[left] = static_cast<std::uint16_t>(r);
    ParentOf[right] = static_cast<std::uint16_t>(r);
    Child[up][Child[up][1] == p] = static_cast<std::uint16_t>(r);
    ParentOf[p] = NoNode;
}

void MatchTree::Finish(unsigned r, unsigned steps, unsigned position, unsigned length) {
    Position = position;
    Length = length;
    StepCount = steps;
    if (UNLIKELY(steps >= SplayDepth)) {
        ++SplayCount;
        if (steps > Deepest) Deepest = steps;
        SplayToRoot(r);
    }
}

// Left and right links of a node, as the rotations name them.
#define L(n) Child[n][0]
#define R(n) Child[n][1]

void MatchTree::SplayToRoot(unsigned x) {
    std::uint16_t* P = ParentOf;
    const std::uint16_t xx = static_cast<std::uint16_t>(x);
    for (;;) {
        unsigned p = P[x];
        if (p > NoNode) return;  // x is the root
        unsigned g = P[p];
        if (g > NoNode) {
            // p is the root: one rotation.
            if (L(p) == x) {
                L(p) = R(x);
                P[R(x)] = static_cast<std::uint16_t>(p);
                R(x) = static_cast<std::uint16_t>(p);
            } else {
                R(p) = L(x);
                P[L(x)] = static_cast<std::uint16_t>(p);
                L(x) = static_cast<std::uint16_t>(p);
            }
            R(g) = xx;
            P[p] = xx;
            P[x] = static_cast<std::uint16_t>(g);
            return;
        }
        unsigned q = P[g];
        const std::uint16_t pp = static_cast<std::uint16_t>(p), gg = static_cast<std::uint16_t>(g);
        if (L(p) == x) {
            if (L(g) == p) {  // left-left: rotate g, then p
                L(g) = R(p);
                P[R(p)] = gg;
                L(p) = R(x);
                P[R(x)] = pp;
                R(p) = gg;
                R(x) = pp;
                P[g] = pp;
                P[p] = xx;
            } else {  // x left of p, p right of g: rotate p, then g
                R(g) = L(x);
                P[L(x)] = gg;
                L(p) = R(x);
                P[R(x)] = pp;
                L(x) = gg;
                R(x) = pp;
                P[p] = xx;
                P[g] = xx;
            }
        } else {
            if (R(g) == p) {  // right-right
                R(g) = L(p);
                P[L(p)] = gg;
                R(p) = L(x);
                P[L(x)] = pp;
                L(p) = gg;
                L(x) = pp;
                P[g] = pp;
                P[p] = xx;
            } else {  // x right of p, p left of g
                L(g) = R(x);
                P[R(x)] = gg;
                R(p) = L(x);
                P[L(x)] = pp;
                R(x) = gg;
                L(x) = pp;
                P[p] = xx;
                P[g] = xx;
            }
        }
        if (q > NoNode) R(q) = xx;
        else if (L(q) == g) L(q) = xx;
        else R(q) = xx;
        P[x] = static_cast<std::uint16_t>(q);
    }
}

void MatchTree::RemoveString(unsigned s) {
    std::uint16_t* P = ParentOf;
    if (P[s] == NoNode) return;
    unsigned q;
    if (R(s) == NoNode) {
        q = L(s);
    } else if (L(s) == NoNode) {
        q = R(s);
    } else {
        // Both children: the greatest node of the left subtree takes s's place.
        q = L(s);
        if (R(q) != NoNode) {
            do q = R(q);
            while (R(q) != NoNode);
            R(P[q]) = L(q);
            P[L(q)] = P[q];
            L(q) = L(s);
            P[L(s)] = static_cast<std::uint16_t>(q);
        }
        R(q) = R(s);
        P[R(s)] = static_cast<std::uint16_t>(q);
    }
    unsigned up = P[s];
    P[q] = static_cast<std::uint16_t>(up);
    if (R(up) == s) R(up) = static_cast<std::uint16_t>(q);
    else L(up) = static_cast<std::uint16_t>(q);
    P[s] = NoNode;
}

#undef L
#undef R
