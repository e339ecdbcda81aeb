// The encoder's match finder: binary search trees over the 18-byte strings of the ring.
//
// Every ring position whose string is still in reach is a node, standing for the 18 bytes that
// start there (the text's mirror lets them be read without a wrap). There is one tree per first
// byte, 256 in all, each ordered by bytes 1 to 17, compared as unsigned bytes. Adding a string
// walks down from its tree's root comparing at every level; the walk that finds the place of
// the new node also finds the longest earlier string that begins like it, and reports the one
// met first among equally long ones. A string equal in all 18 bytes to a node takes that node's
// place, so each distinct string is held once, at its most recent position.
//
// Input such as consecutive line numbers grows long chains in a plain tree. Whenever a new node
// lands 30 or more levels deep it is splayed to the root (bottom-up), which keeps the walks
// short. The splay, like the tie rule, decides which of several equally long matches is
// reported, and so the exact bytes of a packed file: the shape of the trees is part of the
// format's output, and both rules are kept exactly.
//
// Nodes are numbered by position in a text of Nodes bytes and its mirror: the string at
// stream position i is node (4078 + i) mod Nodes, its ring position plus a multiple of 4096,
// so that a match's ring position is its node number's low 12 bits. The encoder on one thread
// numbers them over the ring itself (RingTree, 4096). Its phases number them over eight rings
// (MatchTree, 32768), so that a node number is free again only 32768 positions later, long
// after its string has left the ring: the strings of a stretch of positions, and of the ring
// before it, all have numbers of their own, and the trees of such a stretch can be worked on
// apart (compress.cpp). Strings are added in the order of their positions, each after the one
// that leaves the ring before it has been removed.
//
// Links are 16-bit node numbers in arrays. NoNode (Nodes + 17) means no node; the 256 root
// slots after it hold each tree's root in their right link. The parent entry of NoNode is a sink
// that stores aimed at an empty child land in, so that no store needs a test first; it is never
// read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/format.h"

template <unsigned NodeCount>
class MatchTreeOf {
public:
    static constexpr unsigned Nodes = NodeCount;
    // The number just past the text and its mirror: a walk's look at a missing child reads
    // the text there, which is never written after the start, so that another thread may
    // store source bytes into the mirror while this one walks.
    static constexpr std::uint16_t NoNode = Nodes + MaxMatch - 1;
    // The text: Nodes bytes, a mirror of the first MaxMatch - 1, so that the 18 bytes of any
    // node's string lie side by side, and the 9 bytes of NoNode's place.
    static constexpr std::size_t TextSize = NoNode + 1 + 8;

    // The node of the string at stream position i (i >= -RingSize).
    static unsigned NodeOf(std::int64_t i) {
        return static_cast<unsigned>((static_cast<std::int64_t>(RingStart) + i) & (Nodes - 1));
    }
#ifdef YAL_WITHOUT_SPLAY
    static constexpr unsigned SplayDepth = ~0u;  // a build for measuring what the splay is worth
#else
    static constexpr unsigned SplayDepth = 30;
#endif

    // text: TextSize bytes. The tree only reads it; a string's bytes must not change while its
    // node is in a tree.
    explicit MatchTreeOf(const std::uint8_t* text) : Text(text) { Clear(); }

    // Empties all trees.
    void Clear();

    // Adds the string at position r and finds its longest earlier match in r's tree.
    void AddString(unsigned r);

    // AddString(r1), then AddString(r2), for two strings that go into different trees (their
    // first bytes differ). The results are r2's; the statistics count both.
    void AddStrings(unsigned r1, unsigned r2);

    // AddString and AddStrings for strings whose match is not looked at: the trees change
    // alike and Steps is set, but MatchPosition and MatchLength keep their values.
    void InsertString(unsigned r);
    void InsertStrings(unsigned r1, unsigned r2);

    // Takes the node s out of its tree; nothing happens when s is in no tree.
    void RemoveString(unsigned s);

    // Replays a list of operations in their order: removals, and additions whose results are
    // written one after the other to results, as Result(position, length), for those that
    // keep them. The list may hold the operations of any of the trees, each tree's in their
    // order; two additions close together that go into different trees are walked a step
    // each by turns, so that the loads of one overlap the other's.
    static constexpr std::uint32_t AddOp = 1u << 31;
    static constexpr std::uint32_t KeepOp = 1u << 30;  // an addition whose result is kept
    static std::uint32_t Remove(unsigned node) { return node; }
    static std::uint32_t Add(unsigned node, bool keep) {
        return AddOp | (keep ? KeepOp : 0) | node;
    }
    static std::uint32_t Result(unsigned position, unsigned length) {
        return (position & RingMask) | (length << 16);
    }
    void Replay(const std::uint32_t* ops, std::size_t count, std::uint32_t* results);

    // Takes over from other what it holds of node and of the tree of firstByte: for a tree that
    // another MatchTree over the same text has worked on so far.
    void CopyNode(const MatchTreeOf& other, unsigned node);
    void CopyRoot(const MatchTreeOf& other, std::uint8_t firstByte);
    // Adds other's splay counts to this one's.
    void CountSplays(const MatchTreeOf& other);

    // Results of the last AddString: where the longest match starts (a node), how many
    // leading bytes it shares (0 for an empty tree, 18 at most), and how many links the walk
    // followed, which is the depth at which the new node was placed.
    unsigned MatchPosition() const { return Position; }
    unsigned MatchLength() const { return Length; }
    unsigned Steps() const { return StepCount; }

    // Since the last Clear: how many new nodes were splayed, and the deepest level one of them
    // was placed at before its splay.
    unsigned Splays() const { return SplayCount; }
    unsigned DeepestSplay() const { return Deepest; }

    // The text and the links, for tests that check the shape.
    const std::uint8_t* Strings() const { return Text; }
    std::uint16_t Left(unsigned node) const { return Child[node][0]; }
    std::uint16_t Right(unsigned node) const { return Child[node][1]; }
    std::uint16_t Parent(unsigned node) const { return ParentOf[node]; }
    std::uint16_t Root(std::uint8_t firstByte) const { return Child[RootSlot(firstByte)][1]; }
    static unsigned RootSlot(std::uint8_t firstByte) { return NoNode + 1u + firstByte; }

private:
    struct Walk;
    std::uint32_t Links(std::size_t node) const;
    bool Start(Walk& w, unsigned r);
    bool RepeatsPrevious(unsigned r) const;
    unsigned Depth(unsigned node) const;
    template <bool WantMatch>
    bool Step(Walk& w);
    template <bool WantMatch>
    void Add(unsigned r);
    template <bool WantMatch>
    void Add2(unsigned r1, unsigned r2);
    template <bool WantA, bool WantB>
    void StepBoth(Walk& a, bool doneA, Walk& b, bool doneB);
    template <bool WantMatch>
    void Finish(const Walk& w);
    void Ended(const Walk& w);
    bool Begin(Walk& w, unsigned r);
    void Record(std::uint32_t op, const Walk& w, std::uint32_t*& results);
    void TakePlace(Walk& w, unsigned node);
    void Replace(unsigned r, unsigned p);
    void RemoveWithBothChildren(unsigned s, unsigned up, unsigned left, unsigned right);
    void SplayToRoot(unsigned x);
    void RotateUp(unsigned x, unsigned p, unsigned side);

    const std::uint8_t* Text;
    unsigned Position = 0;
    unsigned Length = 0;
    unsigned StepCount = 0;
    unsigned SplayCount = 0;
    unsigned Deepest = 0;
    // Child[n][0] is n's left child, Child[n][1] its right one, so that a walk takes the side
    // it compared to without a branch. The slot NoNode absorbs writes for a missing node; the
    // 256 slots after it hold the roots, as right children, one per first byte.
    std::uint16_t Child[NoNode + 1 + 256][2];
    std::uint16_t ParentOf[NoNode + 1];

    static_assert(NoNode + 1u + 256 <= 0x10000, "links are 16 bits");
    static_assert((NoNode & Nodes) != 0 && NoNode < 2 * Nodes,
                  "NoNode has the bit that no node number has");
    static_assert((Nodes & (Nodes - 1)) == 0 && Nodes % RingSize == 0,
                  "a node's low bits are its ring position");
};

// The trees of the encoder on one thread, whose nodes are the ring's positions (the walks of
// one thread stay in a ring-sized part of memory), and of the encoder's phases on several,
// whose nodes are numbered over eight rings.
using RingTree = MatchTreeOf<RingSize>;
using MatchTree = MatchTreeOf<8 * RingSize>;
extern template class MatchTreeOf<RingSize>;
extern template class MatchTreeOf<8 * RingSize>;

// The encoder's trees, for tests and benchmarks that read their statistics after a pack on
// this thread: the one-thread encoder's, and the phases' (with their threads' splays).
const RingTree& EncoderTree();
const MatchTree& ThreadedEncoderTree();
