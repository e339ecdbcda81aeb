// The match tree: what a search reports, the shape the rules give the trees, and that every
// change keeps them ordered and linked both ways.
#include "codec/match_tree.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "tests/support/test_files.h"

namespace {

constexpr unsigned NoNode = MatchTree::NoNode;

template <typename Tree>
void Walk(const Tree& tree, unsigned node, unsigned parent, std::vector<unsigned>& order,
          std::string& problem) {
    if (node == Tree::NoNode || !problem.empty()) return;
    if (tree.Parent(node) != parent)
        problem = "node " + std::to_string(node) + " has a wrong parent";
    if (order.size() > Tree::Nodes) problem = "a cycle";
    Walk(tree, tree.Left(node), node, order, problem);
    order.push_back(node);
    Walk(tree, tree.Right(node), node, order, problem);
}

// Walks every tree: in order, strictly increasing by bytes 1 to 17, children pointing back at
// their parents, each node in the tree of its first byte; and no node outside the trees claims
// a parent.
template <typename Tree>
::testing::AssertionResult Ordered(const Tree& tree) {
    const std::uint8_t* text = tree.Strings();
    std::set<unsigned> seen;
    for (unsigned c = 0; c < 256; ++c) {
        std::vector<unsigned> order;
        std::string problem;
        Walk(tree, tree.Root(static_cast<std::uint8_t>(c)),
             Tree::RootSlot(static_cast<std::uint8_t>(c)), order, problem);
        if (!problem.empty()) return ::testing::AssertionFailure() << problem;
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (text[order[i]] != c)
                return ::testing::AssertionFailure() << order[i] << " in the tree of " << c;
            if (i > 0 && std::memcmp(text + order[i - 1] + 1, text + order[i] + 1, 17) >= 0)
                return ::testing::AssertionFailure() << "out of order at node " << order[i];
            seen.insert(order[i]);
        }
    }
    for (unsigned n = 0; n < Tree::Nodes; ++n)
        if ((tree.Parent(n) != Tree::NoNode) != (seen.count(n) != 0))
            return ::testing::AssertionFailure() << "node " << n << " has a parent but no place";
    return ::testing::AssertionSuccess();
}

class MatchTreeTest : public ::testing::Test {
protected:
    MatchTreeTest() : Tree(Text) {}

    // Puts an 18-byte string at pos: first, then second, then zeros.
    void Put(unsigned pos, std::uint8_t first, std::uint8_t second, std::uint8_t third = 0) {
        std::memset(Text + pos, 0, MaxMatch);
        Text[pos] = first;
        Text[pos + 1] = second;
        Text[pos + 2] = third;
    }

    unsigned Depth(unsigned node) const {
        unsigned depth = 0;
        for (unsigned n = node; n < NoNode; n = Tree.Parent(n)) ++depth;
        return depth;
    }

    ::testing::AssertionResult Consistent() const { return Ordered(Tree); }

    // A right-leaning chain: node i (at position 20 i) is greater than all before it, so it
    // lands at depth i + 1.
    void Chain(unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            Put(20 * i, 'A', static_cast<std::uint8_t>(i + 1));
            Tree.AddString(20 * i);
            ASSERT_EQ(Tree.Steps(), i + 1);
        }
    }

    std::uint8_t Text[MatchTree::TextSize] = {};
    MatchTree Tree;
};

TEST_F(MatchTreeTest, FirstStringBecomesTheRoot) {
    Put(100, 'x', 'y');
    Tree.AddString(100);
    EXPECT_EQ(Tree.Root('x'), 100);
    EXPECT_EQ(Tree.Parent(100), MatchTree::RootSlot('x'));
    EXPECT_EQ(Tree.Steps(), 1u);
    EXPECT_EQ(Tree.MatchLength(), 0u);
}

TEST_F(MatchTreeTest, MatchLengthCountsEqualLeadingBytes) {
    Put(0, 'x', 'a', 'b');
    Tree.AddString(0);
    Put(40, 'x', 'z');
    Tree.AddString(40);
    EXPECT_EQ(Tree.MatchLength(), 1u) << "second byte differs from every string in the tree";
    EXPECT_EQ(Tree.MatchPosition(), 0u);
    Put(80, 'x', 'a', 'c');
    Tree.AddString(80);
    EXPECT_EQ(Tree.MatchLength(), 2u);
    EXPECT_EQ(Tree.MatchPosition(), 0u);
    Put(120, 'y', 'a', 'b');
    Tree.AddString(120);
    EXPECT_EQ(Tree.MatchLength(), 0u) << "another first byte is another tree";
    EXPECT_TRUE(Consistent());
}

TEST_F(MatchTreeTest, EqualStringReplacesTheOlderNode) {
    Put(0, 'm', 'm');
    Tree.AddString(0);
    Put(40, 'm', 'a');
    Tree.AddString(40);
    Put(80, 'm', 'z');
    Tree.AddString(80);
    Put(120, 'm', 'm');  // equal to node 0, the root with two children
    Tree.AddString(120);
    EXPECT_EQ(Tree.MatchLength(), 18u);
    EXPECT_EQ(Tree.MatchPosition(), 0u);
    EXPECT_EQ(Tree.Parent(0), NoNode) << "the older node has left the trees";
    EXPECT_EQ(Tree.Root('m'), 120);
    EXPECT_EQ(Tree.Left(120), 40);
    EXPECT_EQ(Tree.Right(120), 80);
    EXPECT_EQ(Tree.Parent(40), 120);
    EXPECT_EQ(Tree.Parent(80), 120);
    EXPECT_TRUE(Consistent());
}

TEST_F(MatchTreeTest, TieReportsTheStringNearerTheRoot) {
    Put(0, 'k', 'a', 'x');  // root
    Tree.AddString(0);
    Put(40, 'k', 'a', 'z');  // right of the root, one level deeper
    Tree.AddString(40);
    Put(80, 'k', 'a', 'y');  // shares 2 bytes with both; the walk meets 0 first
    Tree.AddString(80);
    EXPECT_EQ(Tree.MatchLength(), 2u);
    EXPECT_EQ(Tree.MatchPosition(), 0u);
}

TEST_F(MatchTreeTest, Depth29StaysAndDepth30IsSplayedToTheRoot) {
    Chain(29);
    EXPECT_EQ(Depth(20 * 28), 29u) << "placed at 29: not moved";
    EXPECT_EQ(Tree.Root('A'), 0);
    EXPECT_EQ(Tree.Splays(), 0u);

    Put(20 * 29, 'A', 30);
    Tree.AddString(20 * 29);
    EXPECT_EQ(Tree.Steps(), 30u);
    EXPECT_EQ(Tree.Root('A'), 20 * 29) << "placed at 30: splayed to the root";
    EXPECT_EQ(Tree.Splays(), 1u);
    EXPECT_EQ(Tree.DeepestSplay(), 30u);
    EXPECT_TRUE(Consistent());
    EXPECT_LE(Depth(0), 16u) << "the splay halves the chain";
}

// Each shape of the splay's double rotation: the new node placed at depth 30 as a left or a
// right child under a parent that is a left or a right child.
TEST_F(MatchTreeTest, SplayKeepsOrderInEveryRotation) {
    struct {
        const char* What;
        std::uint8_t Second, Third;
    } rows[] = {
        {"right child of a right child", 40, 0},
        {"left child of a right child", 28, 128},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        Tree.Clear();
        Chain(29);
        Put(3000, 'A', row.Second, row.Third);
        Tree.AddString(3000);
        EXPECT_EQ(Tree.Steps(), 30u);
        EXPECT_EQ(Tree.Root('A'), 3000);
        EXPECT_TRUE(Consistent());
    }
    // A left-leaning chain mirrors both.
    Tree.Clear();
    for (unsigned i = 0; i < 29; ++i) {
        Put(20 * i, 'B', static_cast<std::uint8_t>(200 - i));
        Tree.AddString(20 * i);
    }
    Put(3000, 'B', 170);
    Tree.AddString(3000);
    EXPECT_EQ(Tree.Root('B'), 3000);
    EXPECT_TRUE(Consistent());
    Tree.Clear();
    for (unsigned i = 0; i < 29; ++i) {
        Put(20 * i, 'B', static_cast<std::uint8_t>(200 - i));
        Tree.AddString(20 * i);
    }
    Put(3000, 'B', 172, 1);  // between the two deepest: right child of a left child
    Tree.AddString(3000);
    EXPECT_EQ(Tree.Root('B'), 3000);
    EXPECT_TRUE(Consistent());
}

TEST_F(MatchTreeTest, ARunOfOneByteReplacesThePreviousStringWhereItLies) {
    // A run's strings are all equal: each takes the place of the one before it, at that
    // one's depth, with a match of 18 bytes at the position before; at depth 30 the first
    // one is splayed, and the rest then replace the root.
    struct Case {
        unsigned chain, depth;
    } cases[] = {{20, 21}, {29, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        Tree.Clear();
        std::memset(Text, 0, sizeof Text);
        Chain(c.chain);
        std::memset(Text + 1000, 'A', 31);  // the strings at 1000 to 1013 are 18 times 'A'
        Tree.AddString(1000);               // greater than every chain string
        EXPECT_EQ(Tree.Steps(), c.chain + 1);
        for (unsigned r = 1001; r <= 1013; ++r) {
            Tree.AddString(r);
            EXPECT_EQ(Tree.Steps(), c.depth);
            EXPECT_EQ(Tree.MatchPosition(), r - 1);
            EXPECT_EQ(Tree.MatchLength(), 18u);
            EXPECT_EQ(Tree.Parent(r - 1), NoNode);
            EXPECT_EQ(Depth(r), c.depth);
        }
        EXPECT_TRUE(Consistent());
    }
}

TEST_F(MatchTreeTest, RemovingAStringInNoTreeChangesNothing) {
    Chain(5);
    // Node 40, in the middle of the chain, leaves the trees to an equal string: its links
    // still name nodes that are in the tree.
    Put(300, 'A', 3);
    Tree.AddString(300);
    ASSERT_EQ(Tree.Parent(40), NoNode);
    ASSERT_NE(Tree.Right(40), NoNode);
    std::vector<unsigned> before;
    for (unsigned n = 0; n < 400; ++n)
        before.push_back(Tree.Left(n) * 100000u + Tree.Right(n) * 10u + (Tree.Parent(n) != NoNode));
    Tree.RemoveString(7);
    Tree.RemoveString(20 * 10);
    Tree.RemoveString(40);
    for (unsigned n = 0; n < 400; ++n)
        EXPECT_EQ(before[n],
                  Tree.Left(n) * 100000u + Tree.Right(n) * 10u + (Tree.Parent(n) != NoNode))
            << n;
    EXPECT_EQ(Tree.Root('A'), 0);
    EXPECT_TRUE(Consistent());
}

TEST_F(MatchTreeTest, RemovingARootWhoseLeftChildHasNoRightChild) {
    Put(0, 'r', 'm');
    Tree.AddString(0);
    Put(40, 'r', 'c');
    Tree.AddString(40);
    Put(80, 'r', 'x');
    Tree.AddString(80);
    Put(120, 'r', 'a');  // left of 40
    Tree.AddString(120);
    Tree.RemoveString(0);
    EXPECT_EQ(Tree.Root('r'), 40);
    EXPECT_EQ(Tree.Left(40), 120);
    EXPECT_EQ(Tree.Right(40), 80);
    EXPECT_EQ(Tree.Parent(0), NoNode);
    EXPECT_TRUE(Consistent());
}

TEST_F(MatchTreeTest, RemovingANodeTakesThePredecessorFromDeepInTheLeft) {
    const std::uint8_t seconds[] = {'m', 'c', 'x', 'a', 'f', 'e', 'g'};
    for (unsigned i = 0; i < sizeof seconds; ++i) {
        Put(20 * i, 'q', seconds[i]);
        Tree.AddString(20 * i);
    }
    Tree.RemoveString(0);  // 'm': its predecessor is 'g', the rightmost of the left subtree
    EXPECT_EQ(Tree.Root('q'), 20 * 6);
    EXPECT_TRUE(Consistent());
    for (unsigned i = 1; i < sizeof seconds; ++i) {
        Tree.RemoveString(20 * i);
        EXPECT_TRUE(Consistent()) << i;
    }
    EXPECT_EQ(Tree.Root('q'), NoNode);
}

// The encoder's own sequence over a sliding ring: every added node that lands 30 deep, or
// replaces a node that deep, ends as its tree's root.
TEST_F(MatchTreeTest, DeepAdditionsEndAtTheRootOverASlidingRing) {
    // Line numbers grow deep trees; a block that repeats while its strings are still in the
    // ring replaces nodes at every depth.
    Bytes data = LineNumbers(2000);
    Bytes block = LineNumbers(550, 1451);
    for (int i = 0; i < 3; ++i) data.insert(data.end(), block.begin(), block.end());
    std::memset(Text, ' ', sizeof Text);
    Tree.Clear();
    unsigned r = RingStart, s = 0;
    for (unsigned i = 0; i < MaxMatch; ++i) Text[r + i] = data[i];
    for (unsigned i = 1; i <= MaxMatch; ++i) Tree.AddString(r - i);
    Tree.AddString(r);
    unsigned deepReplacements = 0;
    for (std::size_t i = MaxMatch; i < data.size(); ++i) {
        Tree.RemoveString(s);
        Text[s] = data[i];
        if (s < MaxMatch - 1) Text[RingSize + s] = data[i];
        s = (s + 1) & RingMask;
        r = (r + 1) & RingMask;
        Tree.AddString(r);
        if (Tree.Steps() >= MatchTree::SplayDepth) {
            ASSERT_EQ(Tree.Root(Text[r]), r) << "at byte " << i;
            if (Tree.MatchLength() == MaxMatch) ++deepReplacements;
        }
    }
    EXPECT_GT(Tree.Splays(), 0u);
    EXPECT_GT(deepReplacements, 0u) << "the data should replace nodes lying deep";
    EXPECT_LE(Tree.DeepestSplay(), 45u) << "the splay keeps additions close to 30 levels";
    EXPECT_TRUE(Consistent());
}

// After a whole pack of line numbers the encoder's trees are still ordered and linked.
TEST(MatchTreeEncoder, LineNumbersSplayAndStayOrdered) {
    TempDir dir;
    WriteFile(dir / "numbers.txt", LineNumbers(20000));
    ASSERT_EQ(PackFile((dir / "numbers.txt").c_str(), (dir / "numbers.inf").c_str()), 0);
    const RingTree& tree = EncoderTree();
    EXPECT_GT(tree.Splays(), 100u);
    EXPECT_GE(tree.DeepestSplay(), 30u);
    EXPECT_LE(tree.DeepestSplay(), 45u);
    EXPECT_TRUE(Ordered(tree)) << "after the splays of a whole pack";
}

}  // namespace
