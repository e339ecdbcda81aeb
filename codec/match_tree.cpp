#include "codec/match_tree.h"

#include <cstring>

#include "codec/compiler.h"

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

// The index of the highest set bit of a number that is not 0.
FORCE_INLINE int HighestBit(std::uint64_t x) {
#if defined(__GNUC__)
    return __builtin_clzll(x) ^ 63;  // one bsr
#else
    int n = 63;
    for (; (x & 0x8000000000000000ull) == 0; x <<= 1) --n;
    return n;
#endif
}

// x when c, else y, for each of the three pairs, without a branch: a compiler may turn ?:
// into one, which a walk would mispredict at every other step.
template <typename A, typename B, typename C>
FORCE_INLINE void Select(bool c, A x1, A& y1, B x2, B& y2, C x3, C& y3) {
#if YAL_X86_64_ASM
    asm("testb %[c], %[c]\n\t"
        "cmovnz %[x1], %[y1]\n\t"
        "cmovnz %[x2], %[y2]\n\t"
        "cmovnz %[x3], %[y3]"
        : [y1] "+r"(y1), [y2] "+r"(y2), [y3] "+r"(y3)
        : [x1] "r"(x1), [x2] "r"(x2), [x3] "r"(x3), [c] "q"(c)
        : "cc");
#else
    y1 ^= (x1 ^ y1) & (A{0} - static_cast<A>(c));
    y2 ^= (x2 ^ y2) & (B{0} - static_cast<B>(c));
    y3 ^= (x3 ^ y3) & (C{0} - static_cast<C>(c));
#endif
}

}  // namespace

template <unsigned N>
void MatchTreeOf<N>::Clear() {
    for (unsigned c = 0; c < 256; ++c) Child[RootSlot(static_cast<std::uint8_t>(c))][1] = NoNode;
    for (unsigned n = 0; n < Nodes; ++n) ParentOf[n] = NoNode;
    SplayCount = Deepest = 0;
}

// The walk compares the new string with each node on its way: all trees hold strings whose
// first bytes are equal, so bytes 1 to 17 decide, as two 8-byte numbers and a byte. The node
// sends the walk to its right when the new string is greater, to its left when smaller; an
// equal string (all 18 bytes) is replaced by the new one.
//
// A walk is a chain of loads, each waiting for the one before, so a step loads both children
// of its node, their links and their first 8 key bytes, before its comparison picks one: the
// loads of the next step then overlap this step's comparison. A missing child reads the
// NoNode slot and the text past the mirror, both of which exist, and is never followed.
//
// The best match so far is kept as a score: the index of the highest differing bit of the
// first differing 8 bytes, with its low three bits set, less 64 when bytes 1 to 8 were equal,
// so that a smaller score is a longer match at byte granularity and a step compares the bit
// index straight away. Where bytes 1 to 8 first differ in byte 1 + e, the bit is in the e-th
// byte from the top and the score 63 - 8 e, for a match of 1 + e bytes (byte 0 is the tree's):
// a match of n bytes scores ScoreOf(n) = 71 - 8 n, down to ScoreOf(18) for equal strings.
constexpr int ScoreBase = 63 + 8;  // the top bit's index, and the byte all strings of a tree share
constexpr int ScoreOf(unsigned length) { return ScoreBase - 8 * static_cast<int>(length); }
constexpr int SecondWord = 8 * 8;  // bytes 9 to 16 come 8 bytes after bytes 1 to 8
static_assert(ScoreOf(0) == 71 && ScoreOf(9) == (63 | 7) - SecondWord && ScoreOf(17) == -65 &&
                  ScoreOf(MaxMatch) == -73,
              "the scores of no match, of bytes 9 to 16, of byte 17 and of equal strings");
template <unsigned N>
struct MatchTreeOf<N>::Walk {
    const std::uint8_t* Key;
    std::uint64_t Key1;
    unsigned R;
    unsigned Node;           // the node compared next
    std::uint32_t Children;  // its links: left in the low half, right in the high one
    std::uint64_t NodeKey;   // bytes 1 to 8 of its string
    unsigned Steps, Position;
    int Best;

    // 0 when no node was met, up to 18.
    unsigned Length() const { return static_cast<unsigned>(ScoreBase - Best) / 8; }
};

// Both links of a node as one number, left in the low half.
template <unsigned N>
FORCE_INLINE std::uint32_t MatchTreeOf<N>::Links(std::size_t node) const {
    std::uint32_t links;
    std::memcpy(&links, Child[node], 4);
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    links = (links >> 16) | (links << 16);
#endif
    return links;
}

// Starts a walk for the string at r. Returns false when r's tree is empty and r is now its
// root; then the walk is over.
template <unsigned N>
FORCE_INLINE bool MatchTreeOf<N>::Start(Walk& w, unsigned r) {
    w.Key = Text + r;
    w.Key1 = Load8(Text + r + 1);
    w.R = r;
    w.Steps = 1;
    w.Position = 0;
    w.Best = ScoreOf(0);
    Child[r][0] = Child[r][1] = NoNode;
    const unsigned slot = RootSlot(Text[r]);
    const unsigned root = Child[slot][1];
    if (root == NoNode) {
        Child[slot][1] = static_cast<std::uint16_t>(r);
        ParentOf[r] = static_cast<std::uint16_t>(slot);
        return false;
    }
    w.Node = root;
    w.Children = Links(root);
    w.NodeKey = Load8(Text + root + 1);
    return true;
}

// The walk met a string equal in all 18 bytes: its new string takes that node's place, and the
// match is the whole string there.
template <unsigned N>
FORCE_INLINE void MatchTreeOf<N>::TakePlace(Walk& w, unsigned node) {
    Replace(w.R, node);
    w.Position = node;
    w.Best = ScoreOf(MaxMatch);
}

// One step of a walk: false while it goes on; true once r is in the tree, with the walk's
// results handed to Finish. A walk whose match is not asked for only finds r's place.
template <unsigned N>
template <bool WantMatch>
FORCE_INLINE bool MatchTreeOf<N>::Step(Walk& w) {
    const unsigned node = w.Node;
    // Indexes as wide as a pointer, so that the offsets fold into the loads' addresses.
    const std::size_t left = w.Children & 0xFFFF, right = w.Children >> 16;
    std::uint32_t nextLinks = Links(left);
    const std::uint32_t rightLinks = Links(right);
    std::uint64_t nextKey = Load8(Text + left + 1);
    const std::uint64_t rightKey = Load8(Text + right + 1);
    bool greater;
    int score = 0;
    if (LIKELY(w.Key1 != w.NodeKey)) {
        greater = w.Key1 > w.NodeKey;
        if (WantMatch) score = HighestBit(w.Key1 ^ w.NodeKey) | 7;
    } else {
        // Bytes 1 to 8 are equal: bytes 9 to 17 decide, or the strings are equal.
        const std::uint64_t key2 = Load8(w.Key + 9), node2 = Load8(Text + node + 9);
        if (key2 != node2) {
            score = (HighestBit(key2 ^ node2) | 7) - SecondWord;
            greater = key2 > node2;
        } else if (w.Key[17] != Text[node + 17]) {
            score = ScoreOf(17);
            greater = w.Key[17] > Text[node + 17];
        } else {
            TakePlace(w, node);
            return true;
        }
    }
    if (WantMatch) {
        // A tie keeps the match met first, nearer the root.
        const bool longer = score < w.Best;
        w.Position = longer ? node : w.Position;
        w.Best = longer ? score : w.Best;
    }
    ++w.Steps;
    std::size_t next = left;
    Select(greater, right, next, rightLinks, nextLinks, rightKey, nextKey);
    if (next == NoNode) {
        Child[node][greater] = static_cast<std::uint16_t>(w.R);
        ParentOf[w.R] = static_cast<std::uint16_t>(node);
        return true;
    }
    w.Node = static_cast<unsigned>(next);
    w.Children = nextLinks;
    w.NodeKey = nextKey;
    return false;
}

template <unsigned N>
template <bool WantMatch>
void MatchTreeOf<N>::Add(unsigned r) {
    Walk w;
    // Inside a run of one byte the string equals the one just added, at r - 1, and the walk
    // would end there: r takes its place at its depth, with a match of 18 bytes.
    if (Begin(w, r)) {
        while (!Step<WantMatch>(w)) {
        }
    }
    Finish<WantMatch>(w);
}

// Whether the string at r equals the one at r - 1 (the 19 bytes from r - 1 on are one byte
// repeated) and r - 1 is in a tree, where it is the node of that string: it was added last.
// Not looked for at position 0, whose r - 1 is the ring's end.
template <unsigned N>
FORCE_INLINE bool MatchTreeOf<N>::RepeatsPrevious(unsigned r) const {
    if (r == 0 || ParentOf[r - 1] == NoNode) return false;
    const std::uint8_t* p = Text + r - 1;
    std::uint64_t a, b, c, d, e, f;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 1, 8);
    std::memcpy(&c, p + 8, 8);
    std::memcpy(&d, p + 9, 8);
    std::memcpy(&e, p + 10, 8);
    std::memcpy(&f, p + 11, 8);
    return ((a ^ b) | (c ^ d) | (e ^ f)) == 0;
}

// How many links lead from its tree's root to node (1 for the root): the steps a walk takes
// to reach it.
template <unsigned N>
unsigned MatchTreeOf<N>::Depth(unsigned node) const {
    unsigned depth = 1;
    for (unsigned up = ParentOf[node]; up < NoNode; up = ParentOf[up]) ++depth;
    return depth;
}

template <unsigned N>
void MatchTreeOf<N>::AddString(unsigned r) {
    Add<true>(r);
}
template <unsigned N>
void MatchTreeOf<N>::InsertString(unsigned r) {
    Add<false>(r);
}

// Two walks in two trees touch no common node: taking their steps by turns lets the loads of
// one overlap the loads of the other. Either may be over already.
template <unsigned N>
template <bool WantA, bool WantB>
FORCE_INLINE void MatchTreeOf<N>::StepBoth(Walk& a, bool doneA, Walk& b, bool doneB) {
    while (!doneA && !doneB) {
        doneA = Step<WantA>(a);
        doneB = Step<WantB>(b);
    }
    while (!doneA) doneA = Step<WantA>(a);
    while (!doneB) doneB = Step<WantB>(b);
}

template <unsigned N>
template <bool WantMatch>
void MatchTreeOf<N>::Add2(unsigned r1, unsigned r2) {
    Walk a, b;
    const bool doneA = !Start(a, r1), doneB = !Start(b, r2);
    StepBoth<false, WantMatch>(a, doneA, b, doneB);
    Finish<false>(a);
    Finish<WantMatch>(b);
}

template <unsigned N>
void MatchTreeOf<N>::AddStrings(unsigned r1, unsigned r2) {
    Add2<true>(r1, r2);
}
template <unsigned N>
void MatchTreeOf<N>::InsertStrings(unsigned r1, unsigned r2) {
    Add2<false>(r1, r2);
}

template <unsigned N>
template <bool WantMatch>
void MatchTreeOf<N>::Finish(const Walk& w) {
    if (WantMatch) {
        Position = w.Position;
        Length = w.Length();
    }
    StepCount = w.Steps;
    Ended(w);
}

// A new node placed 30 or more levels deep is splayed to its tree's root.
template <unsigned N>
FORCE_INLINE void MatchTreeOf<N>::Ended(const Walk& w) {
    if (UNLIKELY(w.Steps >= SplayDepth)) {
        ++SplayCount;
        if (w.Steps > Deepest) Deepest = w.Steps;
        SplayToRoot(w.R);
    }
}

// Starts the walk that adds the string at r: false when it is over at once (r's tree was
// empty, or r takes the place of the string before it in a run of one byte).
template <unsigned N>
FORCE_INLINE bool MatchTreeOf<N>::Begin(Walk& w, unsigned r) {
    if (UNLIKELY(RepeatsPrevious(r))) {
        w.R = r;
        w.Steps = Depth(r - 1);
        TakePlace(w, r - 1);
        return false;
    }
    return Start(w, r);
}

template <unsigned N>
FORCE_INLINE void MatchTreeOf<N>::Record(std::uint32_t op, const Walk& w, std::uint32_t*& results) {
    // Written always, kept when asked for: whether it is follows no pattern.
    *results = Result(w.Position, w.Length());
    results += (op & KeepOp) != 0;
    Ended(w);
}

// A walk that Begin ends at once is never stepped, which the compiler can't see.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <unsigned N>
void MatchTreeOf<N>::Replay(const std::uint32_t* ops, std::size_t count, std::uint32_t* results) {
    const std::uint32_t* const end = ops + count;
    while (ops < end) {
        const std::uint32_t op = *ops++;
        const unsigned r1 = op & (Nodes - 1);
        if (!(op & AddOp)) {
            RemoveString(r1);
            continue;
        }
        // The next addition, after the removals before it: walked by turns with this one when
        // it goes into another tree and none of those removals is in this one's tree (doing
        // them first then changes neither).
        const std::uint32_t* at = ops;
        while (at < end && !(*at & AddOp) && Text[*at & (Nodes - 1)] != Text[r1]) ++at;
        Walk a, b;
        if (at < end && (*at & AddOp) && Text[*at & (Nodes - 1)] != Text[r1]) {
            for (; ops < at; ++ops) RemoveString(*ops & (Nodes - 1));
            const std::uint32_t op2 = *ops++;
            const unsigned r2 = op2 & (Nodes - 1);
            const bool doneA = !Begin(a, r1), doneB = !Begin(b, r2);
            StepBoth<true, true>(a, doneA, b, doneB);
            // The splays in the order of the additions: each stays in its own tree.
            Record(op, a, results);
            Record(op2, b, results);
            continue;
        }
        if (Begin(a, r1)) {
            while (!Step<true>(a)) {
            }
        }
        Record(op, a, results);
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

template <unsigned N>
void MatchTreeOf<N>::CopyNode(const MatchTreeOf& other, unsigned node) {
    Child[node][0] = other.Child[node][0];
    Child[node][1] = other.Child[node][1];
    ParentOf[node] = other.ParentOf[node];
}

template <unsigned N>
void MatchTreeOf<N>::CopyRoot(const MatchTreeOf& other, std::uint8_t firstByte) {
    Child[RootSlot(firstByte)][1] = other.Child[RootSlot(firstByte)][1];
}

template <unsigned N>
void MatchTreeOf<N>::CountSplays(const MatchTreeOf& other) {
    SplayCount += other.SplayCount;
    if (other.Deepest > Deepest) Deepest = other.Deepest;
}

// Equal in all 18 bytes: r takes p's place, and p leaves the trees.
template <unsigned N>
void MatchTreeOf<N>::Replace(unsigned r, unsigned p) {
    unsigned left = Child[p][0], right = Child[p][1], up = ParentOf[p];
    ParentOf[r] = static_cast<std::uint16_t>(up);
    Child[r][0] = static_cast<std::uint16_t>(left);
    Child[r][1] = static_cast<std::uint16_t>(right);
    ParentOf[left] = static_cast<std::uint16_t>(r);
    ParentOf[right] = static_cast<std::uint16_t>(r);
    Child[up][Child[up][1] == p] = static_cast<std::uint16_t>(r);
    ParentOf[p] = NoNode;
}

// Rotates x, the child of p on side s (0 left, 1 right), up into p's place: p becomes x's
// child on the other side and takes x's child there on side s. A link to NoNode stores only
// into the sink.
template <unsigned N>
FORCE_INLINE void MatchTreeOf<N>::RotateUp(unsigned x, unsigned p, unsigned s) {
    const unsigned up = ParentOf[p], inner = Child[x][s ^ 1];
    Child[p][s] = static_cast<std::uint16_t>(inner);
    ParentOf[inner] = static_cast<std::uint16_t>(p);
    Child[x][s ^ 1] = static_cast<std::uint16_t>(p);
    ParentOf[p] = static_cast<std::uint16_t>(x);
    ParentOf[x] = static_cast<std::uint16_t>(up);
    Child[up][Child[up][1] == p] = static_cast<std::uint16_t>(x);  // a root slot's is its right
}

// Bottom-up: while x has a grandparent, two rotations (the parent's first when x and its parent
// are children on the same side, x's twice otherwise); below the root, one.
template <unsigned N>
void MatchTreeOf<N>::SplayToRoot(unsigned x) {
    for (;;) {
        const unsigned p = ParentOf[x];
        if (p > NoNode) return;  // x is the root
        const unsigned side = Child[p][1] == x, g = ParentOf[p];
        if (g > NoNode) {
            RotateUp(x, p, side);
            return;
        }
        const unsigned parentSide = Child[g][1] == p;
        if (side == parentSide) {
            RotateUp(p, g, parentSide);
            RotateUp(x, p, side);
        } else {
            RotateUp(x, p, side);
            RotateUp(x, g, parentSide);
        }
    }
}

template <unsigned N>
void MatchTreeOf<N>::RemoveString(unsigned s) {
    std::uint16_t* P = ParentOf;
    const unsigned up = P[s], left = Child[s][0], right = Child[s][1];
    const bool inTree = up != NoNode;
    // A node with one child or none is replaced by that child (or by NoNode), chosen without
    // a branch: whether a string is still in a tree, and how many children it has, follow no
    // pattern a predictor could learn. A string no longer in a tree (an equal one took its
    // place) stores only into the NoNode sink; its links are stale and never followed.
    // Links are node numbers or NoNode, the one with bit Nodes set: one test for both.
    const unsigned simple = ((left | right) & Nodes) | static_cast<unsigned>(!inTree);
    if (LIKELY(simple != 0)) {
        // The child that is there, or NoNode.
        const unsigned q = ((left ^ right) & (0u - static_cast<unsigned>(inTree))) ^ NoNode;
        P[q] = static_cast<std::uint16_t>(up);
        Child[up][Child[up][1] == s] = static_cast<std::uint16_t>(q);
        P[s] = NoNode;
        return;
    }
    RemoveWithBothChildren(s, up, left, right);
}

// The greatest node of s's left subtree takes s's place.
template <unsigned N>
NOINLINE void MatchTreeOf<N>::RemoveWithBothChildren(unsigned s, unsigned up, unsigned left,
                                                     unsigned right) {
    std::uint16_t* P = ParentOf;
    unsigned q = left;
    if (Child[q][1] != NoNode) {
        do q = Child[q][1];
        while (Child[q][1] != NoNode);
        Child[P[q]][1] = Child[q][0];
        P[Child[q][0]] = P[q];
        Child[q][0] = static_cast<std::uint16_t>(left);
        P[left] = static_cast<std::uint16_t>(q);
    }
    Child[q][1] = static_cast<std::uint16_t>(right);
    P[right] = static_cast<std::uint16_t>(q);
    P[q] = static_cast<std::uint16_t>(up);
    Child[up][Child[up][1] == s] = static_cast<std::uint16_t>(q);
    P[s] = NoNode;
}

template class MatchTreeOf<RingSize>;
template class MatchTreeOf<8 * RingSize>;
