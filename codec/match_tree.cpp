#include "match_tree.h"

#include <cstring>

#include "compiler.h"

namespace {

// Number of equal leading bytes of the strings at a and b, whose first bytes are known to be
// equal: 1 to 18. *order receives the sign of the first difference (a's byte minus b's).
FORCE_INLINE unsigned CommonLength(const std::uint8_t* a, const std::uint8_t* b, int* order) {
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight bytes at a time: the lowest set bit of the XOR is the first differing byte.
    // memcpy is the portable unaligned load; it compiles to a single mov.
    for (unsigned i = 1; i < 17; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (std::uint64_t diff = x ^ y) {
            unsigned k = i + static_cast<unsigned>(__builtin_ctzll(diff)) / 8;
            *order = a[k] - b[k];
            return k;
        }
    }
    *order = a[17] - b[17];
    return *order != 0 ? 17 : 18;
#else
    for (unsigned i = 1; i < MaxMatch; ++i) {
        if ((*order = a[i] - b[i]) != 0) return i;
    }
    *order = 0;
    return MaxMatch;
#endif
}

}  // namespace

void MatchTree::Clear() {
    for (unsigned c = 0; c < 256; ++c) RightChild[RootSlot(static_cast<std::uint8_t>(c))] = NoNode;
    for (unsigned n = 0; n < RingSize; ++n) ParentOf[n] = NoNode;
    SplayCount = Deepest = 0;
}

void MatchTree::AddString(unsigned r) {
    const std::uint8_t* key = Text + r;
    unsigned steps = 0, length = 0, position = 0;
    unsigned p = RootSlot(key[0]);
    int order = 1;
    LeftChild[r] = RightChild[r] = NoNode;
    for (;;) {
        ++steps;
        std::uint16_t* link = order >= 0 ? &RightChild[p] : &LeftChild[p];
        if (*link == NoNode) {
            *link = static_cast<std::uint16_t>(r);
            ParentOf[r] = static_cast<std::uint16_t>(p);
            break;
        }
        p = *link;
        unsigned i = CommonLength(key, Text + p, &order);
        if (i > length) {  // a tie keeps the match met first, nearer the root
            position = p;
            length = i;
        }
        if (i == MaxMatch) {
            // Equal in all 18 bytes: r takes p's place, and p leaves the trees.
            ParentOf[r] = ParentOf[p];
            LeftChild[r] = LeftChild[p];
            RightChild[r] = RightChild[p];
            ParentOf[LeftChild[p]] = static_cast<std::uint16_t>(r);
            ParentOf[RightChild[p]] = static_cast<std::uint16_t>(r);
            unsigned up = ParentOf[p];
            if (RightChild[up] == p) RightChild[up] = static_cast<std::uint16_t>(r);
            else LeftChild[up] = static_cast<std::uint16_t>(r);
            ParentOf[p] = NoNode;
            break;
        }
    }
    Position = position;
    Length = length;
    StepCount = steps;
    if (UNLIKELY(steps >= SplayDepth)) {
        ++SplayCount;
        if (steps > Deepest) Deepest = steps;
        SplayToRoot(r);
    }
}

void MatchTree::SplayToRoot(unsigned x) {
    std::uint16_t* L = LeftChild;
    std::uint16_t* R = RightChild;
    std::uint16_t* P = ParentOf;
    const std::uint16_t xx = static_cast<std::uint16_t>(x);
    for (;;) {
        unsigned p = P[x];
        if (p > NoNode) return;  // x is the root
        unsigned g = P[p];
        if (g > NoNode) {
            // p is the root: one rotation.
            if (L[p] == x) {
                L[p] = R[x];
                P[R[x]] = static_cast<std::uint16_t>(p);
                R[x] = static_cast<std::uint16_t>(p);
            } else {
                R[p] = L[x];
                P[L[x]] = static_cast<std::uint16_t>(p);
                L[x] = static_cast<std::uint16_t>(p);
            }
            R[g] = xx;
            P[p] = xx;
            P[x] = static_cast<std::uint16_t>(g);
            return;
        }
        unsigned q = P[g];
        const std::uint16_t pp = static_cast<std::uint16_t>(p), gg = static_cast<std::uint16_t>(g);
        if (L[p] == x) {
            if (L[g] == p) {  // left-left: rotate g, then p
                L[g] = R[p];
                P[R[p]] = gg;
                L[p] = R[x];
                P[R[x]] = pp;
                R[p] = gg;
                R[x] = pp;
                P[g] = pp;
                P[p] = xx;
            } else {  // x left of p, p right of g: rotate p, then g
                R[g] = L[x];
                P[L[x]] = gg;
                L[p] = R[x];
                P[R[x]] = pp;
                L[x] = gg;
                R[x] = pp;
                P[p] = xx;
                P[g] = xx;
            }
        } else {
            if (R[g] == p) {  // right-right
                R[g] = L[p];
                P[L[p]] = gg;
                R[p] = L[x];
                P[L[x]] = pp;
                L[p] = gg;
                L[x] = pp;
                P[g] = pp;
                P[p] = xx;
            } else {  // x right of p, p left of g
                L[g] = R[x];
                P[R[x]] = gg;
                R[p] = L[x];
                P[L[x]] = pp;
                R[x] = gg;
                L[x] = pp;
                P[p] = xx;
                P[g] = xx;
            }
        }
        if (q > NoNode) R[q] = xx;
        else if (L[q] == g) L[q] = xx;
        else R[q] = xx;
        P[x] = static_cast<std::uint16_t>(q);
    }
}

void MatchTree::RemoveString(unsigned s) {
    std::uint16_t* L = LeftChild;
    std::uint16_t* R = RightChild;
    std::uint16_t* P = ParentOf;
    if (P[s] == NoNode) return;
    unsigned q;
    if (R[s] == NoNode) {
        q = L[s];
    } else if (L[s] == NoNode) {
        q = R[s];
    } else {
        // Both children: the greatest node of the left subtree takes s's place.
        q = L[s];
        if (R[q] != NoNode) {
            do q = R[q];
            while (R[q] != NoNode);
            R[P[q]] = L[q];
            P[L[q]] = P[q];
            L[q] = L[s];
            P[L[s]] = static_cast<std::uint16_t>(q);
        }
        R[q] = R[s];
        P[R[s]] = static_cast<std::uint16_t>(q);
    }
    unsigned up = P[s];
    P[q] = static_cast<std::uint16_t>(up);
    if (R[up] == s) R[up] = static_cast<std::uint16_t>(q);
    else L[up] = static_cast<std::uint16_t>(q);
    P[s] = NoNode;
}
