// The compress side: PackFile and the encoder.
//
// The encoder's output does not depend on how many threads it has. On one thread, and for a
// source with little to share out, it goes through the positions in their order over the ring
// itself (RunInOrder), whose few kilobytes of nodes stay in the processor's nearest cache. With
// threads it works in phases over stretches of the source (stretch_plan.h tells why the result
// is the same). For each stretch it
//   1. reads the stretch into the text, counts each tree's operations and shares the trees out
//      between the threads (ShareTrees);
//   2. has each thread take over the trees that come to it from another (MoveIn), list its
//      trees' operations (ListOperations) and replay them (MatchTree::Replay);
//   3. picks the items in order from the results and writes them (PickItems).
// The threads do not wait for each other at every stretch: a helper goes on to the next as
// soon as it is through one and the next is published (crew.h), and the calling thread,
// before it picks a stretch's items, waits until all are through it. Encoder::RunPhases lists
// what each thread writes and reads, and which wait frees it for reuse.
//
// Node numbers are positions in a text of MatchTree::Nodes bytes (match_tree.h), so that the
// nodes of a whole stretch and of the ring before it never share a number and trees can be
// replayed out of step with each other. The text holds the source bytes as the sequential
// encoder's ring held them when it read them: the ring starts full of spaces, and past the end
// of the source, where that encoder read no more, the 18 bytes after the last are the ring's
// old ones, those of 4096 positions before (or its spaces).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "codec/block_io.h"
#include "codec/body_stream.h"
#include "codec/codec.h"
#include "codec/crew.h"
#include "codec/file_call.h"
#include "codec/match_tree.h"
#include "codec/stretch_plan.h"
#include "fileutil/fileutil.h"

namespace {

// A thread's results of a stretch, one after the other, and a place for the one it writes and
// does not keep.
constexpr std::size_t ResultsSize = StretchSize + 1;

// The one-thread encoder's ring with its mirror, and the trees over it: what every call needs,
// kept for the thread's next call.
struct RingState {
    std::uint8_t Text[RingTree::TextSize];
    RingTree Tree{Text};
};

// What each thread of the phases has of its own: its trees over the shared text, its list of
// a stretch's operations and its results of three stretches in a row (Encoder::Slot). Each
// thread's is an allocation of its own: results of different threads side by side would share
// cache lines that the threads take from each other at every write.
struct ReplayState {
    explicit ReplayState(const std::uint8_t* text) : Tree(text) {}
    MatchTree Tree;
    std::uint32_t Ops[OpsSize];
    std::uint32_t Results[3][ResultsSize];
};

// The calling thread's part of the phases (half a megabyte): the text, its own replay state
// and the source bytes kept for coding the items. Allocated at the thread's first call on
// threads, and kept for its next.
struct PhaseState {
    std::uint8_t Text[MatchTree::TextSize];
    ReplayState Own{Text};
    std::uint8_t Bytes[3][StretchSize];
};

// What the encoder on threads has besides the calling thread's ring: the phases' state, each
// helper's replay state and the crew of helpers. A pack without PackHelpers has one of its
// own, over the calling thread's phases, for that pack alone; PackHelpers keep one from pack
// to pack. Invariant: between packs every helper is through every stretch published, and
// waits for the next.
struct Team {
    PhaseState* Phases = nullptr;           // the calling thread's, or OwnPhases
    std::unique_ptr<PhaseState> OwnPhases;  // PackHelpers' own
    std::unique_ptr<ReplayState> HelperStates[MaxThreads - 1];
    unsigned HelpersAsked = 0;  // the helpers the crew was started for (fewer may have started)
    // Last, so that it is destroyed first: its threads use the states above until they stop.
    std::unique_ptr<Crew> Helpers;
};

thread_local std::unique_ptr<RingState> ThreadRing;
thread_local std::unique_ptr<PhaseState> ThreadPhases;
thread_local unsigned ThreadHelperReplays = 0;  // the last pack's, for HelperReplays()

RingState* RingOfThread() {
    if (!ThreadRing) ThreadRing.reset(new (std::nothrow) RingState);
    return ThreadRing.get();
}

PhaseState* PhasesOfThread() {
    if (!ThreadPhases) ThreadPhases.reset(new (std::nothrow) PhaseState);
    return ThreadPhases.get();
}

// A flag byte and up to eight items of one or two bytes.
struct Group {
    std::uint8_t Bytes[1 + 2 * ItemsPerGroup];
    unsigned Length = 1;
    unsigned Mask = 1;

    void Start() {
        Bytes[0] = 0;
        Length = 1;
        Mask = 1;
    }
    ErrorCode PutTo(OutputBlocks& out) const {
        for (unsigned i = 0; i < Length; ++i)
            if (ErrorCode error = out.Put(Bytes[i])) return error;
        return 0;
    }

    // Codes the item at a position: a reference to the match at ring position position where
    // it is 3 bytes or longer, else the literal byte there. Returns the item's length.
    FORCE_INLINE unsigned Code(unsigned length, unsigned position, std::uint8_t literal) {
        if (length < MinMatch) {
            length = 1;
            Bytes[0] |= static_cast<std::uint8_t>(Mask);
            Bytes[Length++] = literal;
        } else {
            Bytes[Length++] = static_cast<std::uint8_t>(position);
            Bytes[Length++] =
                static_cast<std::uint8_t>(((position >> 4) & 0xF0) | (length - MinMatch));
        }
        Mask = (Mask << 1) & 0xFF;
        return length;
    }
    bool Full() const { return Mask == 0; }
};

// Stores a byte at node n of a text of Nodes bytes, and in its mirror when n is one of the
// places the mirror repeats.
template <unsigned Nodes>
FORCE_INLINE void StoreByte(std::uint8_t* text, unsigned n, std::uint8_t c) {
    text[n] = c;
    if (n < MaxMatch - 1) text[Nodes + n] = c;
}

bool WriteHeader(FileHandle handle, const char* name, ErrorCode* error, StreamMeter* meter) {
    // The bytes of the name field after the name's zero byte carry no meaning; they are zero,
    // so that packing the same file twice gives the same bytes.
    std::uint8_t header[HeaderSize] = {};
    std::memcpy(header, Magic, MagicSize);
    std::memcpy(header + MagicSize, name, std::strlen(name));
    int written = FileWrite(handle, header, HeaderSize);
    CountOut(meter, written);
    if (written == static_cast<int>(HeaderSize)) return true;
    // A header that the disk took only in part is a full disk, as in the body.
    *error = written < 0 ? LastError : ShortWriteError;
    return false;
}

/* ---------------------------------------------------------------------------------------- */
/* The encoder                                                                               */
/* ---------------------------------------------------------------------------------------- */

class Encoder {
public:
    Encoder(RingState& ring, InputBlocks& in, OutputBlocks& out, unsigned threads, Team& team)
        : Ring(ring),
          In(in),
          Out(out),
          Threads(std::min(std::max(threads, 1u), MaxThreads)),
          Kept(team) {}

    ErrorCode Run();
    // How many of their stretches the helpers replayed trees of so far.
    unsigned HelperReplays() const { return HelperReplayCount.load(std::memory_order_relaxed); }

private:
    ErrorCode RunInOrder(const std::uint8_t* read = nullptr, std::size_t readSize = 0);
    bool StartHelpers();
    ErrorCode RunPhases();
    ErrorCode ReadStretch(std::int64_t end);
    std::int64_t EndOf(std::int64_t first) const;
    void Plan(std::int64_t first, std::uint64_t stretch);
    void MoveIn(std::size_t k, std::uint64_t stretch, std::int64_t first);
    void Replay(std::size_t k, std::uint64_t stretch);
    void KeepBytes(std::int64_t first, std::int64_t end, std::uint64_t stretch);
    ErrorCode PickItems(std::int64_t first, std::int64_t end, std::uint64_t stretch);

    std::size_t ThreadCount() const { return Helpers->Size() + 1; }

    // Stores a source byte, in the mirror too. The helpers may be replaying the stretch
    // before: the strings they look at end before the bytes being read.
    void Store(unsigned node, std::uint8_t c) { StoreByte<MatchTree::Nodes>(Text, node, c); }
    MatchTree& TreeOf(std::size_t k) { return Replayers[k]->Tree; }

    RingState& Ring;
    InputBlocks& In;
    OutputBlocks& Out;
    const unsigned Threads;  // asked for, 1 to MaxThreads
    Team& Kept;

    std::int64_t Read = 0;        // source bytes in the text
    std::int64_t SourceEnd = -1;  // the source's length, once its end was read
    std::int64_t NextItem = 0;    // where the next item starts
    Group Items;

    // The phases' state: the calling thread's, and each helper's (Replayers[k] is thread k's).
    PhaseState* Phases = nullptr;
    std::uint8_t* Text = nullptr;  // Phases->Text
    ReplayState* Replayers[MaxThreads] = {};

    // What is kept of stretch number s is at Slot(s), three stretches' at once: while the
    // calling thread shares out the trees of the next stretch, replays its share of this one
    // and then codes the items of the one before, a helper may still be on this one, taking
    // over trees from the threads of the one before, or already on the next.
    static unsigned Slot(std::uint64_t stretch) { return static_cast<unsigned>(stretch % 3); }
    std::uint32_t Count[256];  // each tree's operations of the stretch being planned
    // Which thread replays which tree: 0 the calling thread, i + 1 helper i.
    std::uint8_t Owner[3][256] = {};
    // The positions, for the helpers.
    struct Stretch {
        std::int64_t First = 0, End = 0;
    } Stretches[3];
    // How much of a share of the trees the calling thread replays, in ShareSteps: more when
    // it waits for the helpers, less when they wait for it. The timing changes only which
    // thread replays which tree, never a result.
    unsigned MainShare = ShareSteps / 2;
    // Counted by each helper, read once they are through: nothing waits on it.
    std::atomic<unsigned> HelperReplayCount{0};

    // Kept.Helpers while the phases run, each helper replaying for this encoder.
    Crew* Helpers = nullptr;
};

// Reads the source up to position end (and MaxMatch bytes after it for the strings there)
// into the text. At the end of the source the bytes after it are those the ring held.
ErrorCode Encoder::ReadStretch(std::int64_t end) {
    const std::int64_t want = end + MaxMatch;
    while (SourceEnd < 0 && Read < want) {
        // What the input block holds, as far as the text goes on without its wrap and its
        // mirror, in one move.
        const unsigned node = MatchTree::NodeOf(Read);
        std::size_t n =
            std::min<std::size_t>(In.Available(), static_cast<std::size_t>(want - Read));
        n = node < MaxMatch - 1 ? 0 : std::min<std::size_t>(n, MatchTree::Nodes - node);
        if (n > 0) {
            std::memcpy(Text + node, In.Cursor(), n);
            In.Cursor() += n;
            Read += static_cast<std::int64_t>(n);
            continue;
        }
        const int c = In.Fetch();
        if (c < 0) {
            // A read that failed is not the end of the source: the packed file would be short.
            if (In.EndCode() != 0) return In.EndCode();
            SourceEnd = Read;
            for (std::int64_t i = Read; i < Read + MaxMatch; ++i)
                Store(MatchTree::NodeOf(i), Text[MatchTree::NodeOf(i - RingSize)]);
            break;
        }
        Store(MatchTree::NodeOf(Read++), static_cast<std::uint8_t>(c));
    }
    return 0;
}

std::int64_t Encoder::EndOf(std::int64_t first) const {
    return SourceEnd >= 0 ? std::min<std::int64_t>(SourceEnd, first + StretchSize)
                          : first + StretchSize;
}

// Plans stretch number stretch, from position first, for its publication: keeps its bytes,
// counts its operations, shares its trees out and tells its positions.
void Encoder::Plan(std::int64_t first, std::uint64_t stretch) {
    const std::int64_t end = EndOf(first);
    KeepBytes(first, end, stretch);
    CountOperations(Text, first, end, Count);
    ShareTrees(Count, Owner[Slot(stretch + 2)], ThreadCount(), MainShare, Owner[Slot(stretch)]);
    Stretches[Slot(stretch)] = {first, end};
}

// Thread k takes over its trees of stretch number stretch that another thread replayed in the
// stretch before, with their nodes: those of the ring before position first, whose strings may
// still be in a tree. It waits for each tree's thread to be through the stretch before; that
// thread, now on other trees, changes none of this tree's nodes.
void Encoder::MoveIn(std::size_t k, std::uint64_t stretch, std::int64_t first) {
    if (stretch == 0) return;  // every tree is empty
    const std::uint8_t* before = Owner[Slot(stretch - 1)];
    const std::uint8_t* owner = Owner[Slot(stretch)];
    bool comes[256];
    bool any = false;
    for (unsigned t = 0; t < 256; ++t) {
        comes[t] = owner[t] == k && before[t] != k;
        if (!comes[t]) continue;
        any = true;
        Helpers->WaitFor(before[t], stretch - 1);
        TreeOf(k).CopyRoot(TreeOf(before[t]), static_cast<std::uint8_t>(t));
    }
    if (!any) return;
    for (std::int64_t i = first - RingSize; i < first; ++i) {
        const unsigned node = MatchTree::NodeOf(i), t = Text[node];
        if (comes[t]) TreeOf(k).CopyNode(TreeOf(before[t]), node);
    }
}

void Encoder::Replay(std::size_t k, std::uint64_t stretch) {
    const Stretch& at = Stretches[Slot(stretch)];
    MoveIn(k, stretch, at.First);
    ReplayState& own = *Replayers[k];
    const std::size_t n = ListOperations(Text, Owner[Slot(stretch)], k, at.First, at.End, own.Ops);
    own.Tree.Replay(own.Ops, n, own.Results[Slot(stretch)]);
    if (k > 0 && n > 0) HelperReplayCount.fetch_add(1, std::memory_order_relaxed);
}

// Keeps the source bytes of positions first to end, for PickItems.
void Encoder::KeepBytes(std::int64_t first, std::int64_t end, std::uint64_t stretch) {
    const unsigned node = MatchTree::NodeOf(first);
    const auto n = static_cast<std::size_t>(end - first);
    const std::size_t before = std::min<std::size_t>(n, MatchTree::Nodes - node);
    std::uint8_t* bytes = Phases->Bytes[Slot(stretch)];
    std::memcpy(bytes, Text + node, before);
    std::memcpy(bytes + before, Text, n - before);
}

// Codes the items that start from NextItem up to end, from the matches of the stretch from
// first: a reference where the match is 3 bytes or longer (cut to what is left of the
// source), else a literal.
ErrorCode Encoder::PickItems(std::int64_t first, std::int64_t end, std::uint64_t stretch) {
    // Each thread wrote its results in the order of their positions, so a position's result
    // is the next one of the thread that owns its tree: the main thread reads each helper's
    // results straight on, every cache line of them once.
    const std::uint32_t* next[MaxThreads];
    for (std::size_t k = 0; k < ThreadCount(); ++k) next[k] = Replayers[k]->Results[Slot(stretch)];
    const std::uint8_t* owner = Owner[Slot(stretch)];
    const std::uint8_t* bytes = Phases->Bytes[Slot(stretch)];
    for (std::int64_t i = first; i < end; ++i, ++bytes) {
        const std::uint32_t result = *next[owner[*bytes]]++;
        if (i != NextItem) continue;
        unsigned length = result >> 16;
        if (SourceEnd >= 0 && length > SourceEnd - NextItem)
            length = static_cast<unsigned>(SourceEnd - NextItem);
        NextItem += Items.Code(length, result & RingMask, *bytes);
        if (Items.Full()) {
            if (ErrorCode error = Items.PutTo(Out)) return error;
            Items.Start();
        }
    }
    return 0;
}

// One thread: the operations in the order of their positions over the ring itself, each
// string's match looked for only where an item starts, and two strings that go into different
// trees walked by turns. The same results as the phases give, in less time where there are no
// threads to share them: the ring's nodes stay in a few kilobytes of memory.
ErrorCode Encoder::RunInOrder(const std::uint8_t* read, std::size_t readSize) {
    // The source: what was read already, then the input.
    const std::uint8_t* const readEnd = read + readSize;
    auto fetch = [&]() -> int { return read < readEnd ? *read++ : In.Fetch(); };
    std::uint8_t* const text = Ring.Text;
    RingTree& tree = Ring.Tree;
    std::memset(text, RingFill, RingTree::TextSize);
    tree.Clear();
    auto store = [text](unsigned at, int c) {
        StoreByte<RingSize>(text, at, static_cast<std::uint8_t>(c));
    };

    unsigned r = RingStart, s = 0;
    unsigned lookAhead = 0;
    for (int c; lookAhead < MaxMatch && (c = fetch()) >= 0; ++lookAhead)
        text[r + lookAhead] = static_cast<std::uint8_t>(c);
    if (lookAhead == 0) return In.EndCode();  // the header alone, or the first read failed

    // The strings that end in the first source bytes: their matches serve the first items.
    for (unsigned i = 1; i <= MaxMatch; ++i) tree.InsertString(r - i);
    tree.AddString(r);

    do {
        unsigned length = tree.MatchLength();
        if (length > lookAhead) length = lookAhead;
        length = Items.Code(length, tree.MatchPosition(), text[r]);
        if (Items.Full()) {
            if (ErrorCode error = Items.PutTo(Out)) return error;
            Items.Start();
        }

        // Move on by the coded length: each new byte replaces the oldest string. Only the
        // last string's match is looked at; the others are only put in their trees.
        unsigned moved = 0;
        while (moved < length) {
            const int c = fetch();
            if (c < 0) break;
            // Two strings at once where the order can't matter: they go into different trees,
            // and the second string's removal is in neither of them (it could be in the first
            // string's way).
            const unsigned r1 = (r + 1) & RingMask, r2 = (r + 2) & RingMask,
                           s2 = (s + 1) & RingMask;
            if (length - moved >= 2 && text[r1] != text[r2] && text[s2] != text[r1]) {
                const int c2 = fetch();
                if (c2 >= 0) {
                    tree.RemoveString(s);
                    store(s, c);
                    tree.RemoveString(s2);
                    store(s2, c2);
                    s = (s2 + 1) & RingMask;
                    r = r2;
                    moved += 2;
                    if (moved == length)
                        tree.AddStrings(r1, r2);
                    else
                        tree.InsertStrings(r1, r2);
                    continue;
                }
            }
            tree.RemoveString(s);
            store(s, c);
            s = (s + 1) & RingMask;
            r = r1;
            if (++moved == length)
                tree.AddString(r);
            else
                tree.InsertString(r);
        }
        // A read that failed is not the end of the source: the packed file would be short.
        if (moved < length && In.EndCode() != 0) return In.EndCode();
        for (; moved < length; ++moved) {
            tree.RemoveString(s);
            s = (s + 1) & RingMask;
            r = (r + 1) & RingMask;
            if (--lookAhead == 0) continue;
            if (moved + 1 == length)
                tree.AddString(r);
            else
                tree.InsertString(r);
        }
    } while (lookAhead > 0);

    // The last group, which is a lone flag byte 0 when the items filled the one before.
    if (ErrorCode error = Items.PutTo(Out)) return error;
    return Out.Flush();
}

// Takes on the team's helpers when they were started for as many, or starts them, each with
// its replay state; their trees start empty. False, with none, when neither a state nor a
// thread can be had.
bool Encoder::StartHelpers() {
    const unsigned asked = Threads - 1;
    Crew::Job job = [this](std::size_t i, std::uint64_t s) {
        Replay(i + 1, s);  // helper i is thread i + 1
    };
    std::unique_ptr<Crew>& crew = Kept.Helpers;
    if (crew && Kept.HelpersAsked == asked) {
        crew->Begin(std::move(job));
    } else {
        crew.reset();
        unsigned helpers = 0;
        for (; helpers < asked; ++helpers) {
            std::unique_ptr<ReplayState>& state = Kept.HelperStates[helpers];
            if (!state) state.reset(new (std::nothrow) ReplayState(Text));
            if (!state) break;
        }
        if (helpers > 0) crew.reset(new (std::nothrow) Crew(helpers, std::move(job)));
        if (crew && crew->Size() == 0) crew.reset();
        for (std::size_t i = crew ? crew->Size() : 0; i < MaxThreads - 1; ++i)
            Kept.HelperStates[i].reset();
        if (!crew) return false;
        Kept.HelpersAsked = asked;
    }
    Helpers = crew.get();
    Replayers[0] = &Phases->Own;
    for (std::size_t i = 0; i < Helpers->Size(); ++i) {
        Replayers[i + 1] = Kept.HelperStates[i].get();
        Replayers[i + 1]->Tree.Clear();
    }
    return true;
}

// The phases, on the calling thread (thread 0) and its helpers. Loop s is the pass of the loop
// below for stretch number s. What is kept of stretch s is at Slot(s), which is stretch s + 3's
// again. Each shared field, who writes it, who reads it, and the wait after which it may be
// written again:
//
//   field           written by              read by                      written again after
//   Stretches[s]    0: Plan(s), before      each thread: Replay(s)       WaitForAll(s + 1), at
//                   Publish(s)                                           the top of loop s + 2
//   Owner[s]        0: Plan(s), before      each thread: Replay(s) and   WaitForAll(s + 1), at
//                   Publish(s)              MoveIn(s + 1); 0: Plan(s +   the top of loop s + 2
//                                           1) and PickItems(s)
//   Results[k][s]   thread k: Replay(s)     0: PickItems(s), after       PickItems(s) in loop
//                                           WaitForAll(s)                s + 1, which comes
//                                                                        before Publish(s + 3)
//   Text            0: ReadStretch in loop  each thread: the strings     WaitForAll(s - 1), at
//                   s, stretch s + 1 and    of its trees in Replay       the top of loop s
//                   its look-ahead
//   tree t's nodes  its owner of s, in      its owner of s + 1, in       WaitFor(owner of s, s)
//                   Replay(s)               MoveIn(s + 1)                in MoveIn(s + 1)
//
// The text's nodes that loop s writes held strings of 32768 positions before, which left the
// ring by stretch s - 1 (StretchSize's static_assert); those of stretch s, which the helpers may
// be replaying, were read in loop s - 1. The rest is one thread's own: Count, Bytes, MainShare
// and the items are thread 0's, Ops[k] thread k's. Thread 0 calls Finished(0, s) in every loop,
// also when it fails, since the helpers of stretch s + 1 may wait for it; on a failure it waits
// for them before it returns.
ErrorCode Encoder::RunPhases() {
    Plan(0, 0);
    Helpers->Publish(0);  // the helpers start on it while thread 0 reads the next
    for (std::int64_t first = 0;; first += StretchSize) {
        const auto stretch = static_cast<std::uint64_t>(first / StretchSize);
        const std::int64_t end = EndOf(first);
        const bool last = SourceEnd >= 0 && end == SourceEnd;
        // Once every thread is through the stretch before (the helpers may be on this one
        // already), the next stretch's bytes take the places of strings no thread looks at any
        // more, and its trees are shared out: a helper through this stretch goes on to it.
        // Whether the helpers were waited for sets how much thread 0 replays.
        if (stretch > 0) {
            if (Helpers->WaitForAll(stretch - 1))
                MainShare -= MainShare > 0;
            else
                MainShare += MainShare < ShareSteps;
        }
        ErrorCode error = last ? 0 : ReadStretch(first + 2 * StretchSize);
        if (!error && !last) {
            Plan(first + StretchSize, stretch + 1);
            Helpers->Publish(stretch + 1);
        }
        // Then its own share of this stretch, which the helpers may wait for, and only then
        // the items of the stretch before, from the bytes kept of it.
        if (!error) Replay(0, stretch);
        Helpers->Finished(0, stretch);
        if (!error && stretch > 0) error = PickItems(first - StretchSize, first, stretch - 1);
        if (error || last) Helpers->WaitForAll(stretch);
        if (error) return error;
        if (last) {
            if (ErrorCode error2 = PickItems(first, end, stretch)) return error2;
            break;
        }
    }
    for (std::size_t k = 1; k < ThreadCount(); ++k) Phases->Own.Tree.CountSplays(TreeOf(k));
    // The last group, which is a lone flag byte 0 when the items filled the one before.
    if (ErrorCode error = Items.PutTo(Out)) return error;
    return Out.Flush();
}

// Threads only for a source of more than a stretch, with work to share, and where they and
// their state can be had; the rest is coded in order, as on one thread, from the bytes read.
ErrorCode Encoder::Run() {
    Items.Start();
    if (Threads == 1) return RunInOrder();
    Phases = Kept.Phases;
    if (Phases == nullptr) return RunInOrder();
    Text = Phases->Text;
    std::memset(Text, RingFill, MatchTree::TextSize);
    Phases->Own.Tree.Clear();
    if (ErrorCode error = ReadStretch(StretchSize)) return error;
    const std::uint8_t* const read = Text + MatchTree::NodeOf(0);
    if (SourceEnd >= 0) return RunInOrder(read, static_cast<std::size_t>(Read));
    CountOperations(Text, 0, StretchSize, Count);
    if (OneTreeHoldsMost(Count) || !StartHelpers())
        return RunInOrder(read, static_cast<std::size_t>(Read));
    const ErrorCode result = RunPhases();
    // Nothing of this pack may be in use when it returns: the helpers may stay for the next.
    Helpers->WaitForPublished();
    return result;
}

}  // namespace

const RingTree& EncoderTree() { return RingOfThread()->Tree; }
// The phases' state was had by the pack on threads that the caller looks back at.
const MatchTree& ThreadedEncoderTree() { return PhasesOfThread()->Own.Tree; }
unsigned HelperReplays() { return ThreadHelperReplays; }

struct PackHelpers::State {
    Team Kept;
};

PackHelpers::PackHelpers() : Own(new (std::nothrow) State) {}
PackHelpers::~PackHelpers() = default;

ErrorCode EncodeStream(FileHandle source, FileHandle destination, std::uint8_t* workBlock,
                       StreamMeter* meter, unsigned threads, PackHelpers* helpers) {
    RingState* ring = RingOfThread();
    if (ring == nullptr) return NotEnoughMemory;
    InputBlocks in(source, workBlock, meter);
    OutputBlocks out(destination, workBlock + BlockSize, meter);
    // Without phases' state of its own the encoder codes in order, as on one thread.
    Team once;
    Team* team = &once;
    if (threads > 1 && helpers != nullptr && helpers->Get() != nullptr) {
        team = &helpers->Get()->Kept;
        if (!team->OwnPhases) team->OwnPhases.reset(new (std::nothrow) PhaseState);
        team->Phases = team->OwnPhases.get();
    } else if (threads > 1) {
        once.Phases = PhasesOfThread();
    }
    Encoder encoder(*ring, in, out, threads, *team);
    const ErrorCode error = encoder.Run();
    ThreadHelperReplays = encoder.HelperReplays();
    return error;
}

namespace {

ErrorCode PackStep(FileHandle source, FileHandle destination, std::uint8_t* workBlock,
                   const char* sourcePath) {
    char name[FileNameSize];
    ExtractFileName(name, sourcePath);
    ErrorCode error = 0;
    if (!WriteHeader(destination, name, &error, nullptr)) return error;
    return EncodeStream(source, destination, workBlock);
}

}  // namespace

ErrorCode PackStreamAs(FileHandle source, FileHandle destination, const char* nameField,
                       StreamMeter* meter, unsigned threads, PackHelpers* helpers) {
    if (std::strlen(nameField) >= NameFieldSize) return InvalidAccessCode;
    if (RingOfThread() == nullptr) return NotEnoughMemory;
    auto* workBlock = static_cast<std::uint8_t*>(Dos.AllocBlock(PackWorkSize));
    if (workBlock == nullptr) return NotEnoughMemory;
    ErrorCode error = 0;
    if (WriteHeader(destination, nameField, &error, meter))
        error = EncodeStream(source, destination, workBlock, meter, threads, helpers);
    Dos.FreeBlock(workBlock);
    return error;
}

ErrorCode PackStream(FileHandle source, FileHandle destination, const char* sourcePath,
                     StreamMeter* meter, unsigned threads, PackHelpers* helpers) {
    char name[FileNameSize];
    ExtractFileName(name, sourcePath);
    return PackStreamAs(source, destination, name, meter, threads, helpers);
}

ErrorCode PackFile(const char* source, const char* destination) {
    // The encoder's own state before any file is touched: without it nothing is done.
    if (RingOfThread() == nullptr) return NotEnoughMemory;
    return RunFileCall(source, destination, PackWorkSize, PackStep);
}
