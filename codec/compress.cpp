// The compress side: PackFile and the encoder.
//
// The encoder works in phases over stretches of the source, and its output does not depend on
// how many threads it has. What opens this: at every position it removes the string that
// leaves the ring and adds the one that enters it, whatever items it codes; the items only
// decide which additions' results are read. Each of the 256 trees is touched only by the
// strings of its own first byte: additions, removals, the replacement of an equal node and the
// splay all stay inside one tree. So each tree's own operations, replayed alone and in their
// order, give every addition the same match as the whole sequential run would. For each
// stretch of positions the encoder therefore
//   1. reads the stretch into the text and lists each position's removal and addition by tree;
//   2. replays the trees, the walks of several trees of one thread by turns and the trees
//      shared out between the threads by their count of operations (a tree that changes
//      thread takes its nodes along);
//   3. picks the items in order from the results and writes them.
// The threads do not wait for each other at every stretch: a helper goes on to the next as
// soon as it is through one and the next is read and shared out, and the calling thread,
// before it picks a stretch's items, waits until all are through it.
// Node numbers are positions in a text of MatchTree::Nodes bytes (match_tree.h), so that the
// nodes of a whole stretch and of the ring before it never share a number and trees can be
// replayed out of step with each other. On one thread there is nothing to share out, and the
// encoder goes through the positions in their order over the ring itself (RunInOrder), whose
// few kilobytes of nodes stay in the processor's nearest cache.
//
// The text holds the source bytes as the sequential encoder's ring held them when it read
// them: the ring starts full of spaces, and past the end of the source, where that encoder
// read no more, the 18 bytes after the last are the ring's old ones, those of 4096 positions
// before (or its spaces).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include "block_io.h"
#include "codec.h"
#include "file_call.h"
#include "fileutil.h"
#include "match_tree.h"

namespace {

// Positions per stretch: with the ring before it and the look-ahead after it they must fit
// in the node numbers.
constexpr unsigned StretchSize = 12288;
// With many threads the next stretch is read while the trees of one are replayed: the nodes of
// both, the ring before them and their look-ahead have numbers of their own.
static_assert(2 * StretchSize + RingSize + 2 * MaxMatch <= MatchTree::Nodes,
              "two stretches' nodes and the ring's before them have numbers of their own");

// A stretch's operations at most: a removal and an addition per position, and the 18
// additions before the first.
constexpr std::size_t OpsSize = 2 * StretchSize + MaxMatch;

// A thread's results of a stretch, one after the other, and a place for the one it writes and
// does not keep.
constexpr std::size_t ResultsSize = StretchSize + 1;

// The most threads one call uses.
constexpr unsigned MaxThreads = 64;

// The string that leaves the ring when the string at position i enters it.
constexpr std::int64_t LeavingBefore = RingSize - MaxMatch + 1;  // i - 4079

// What the encoder keeps for a call: the text, the trees of the calling thread, its operations
// of a stretch and its results of the stretches under way. One per thread, kept for the next
// call.
struct EncoderState {
    // One thread: the ring with its mirror, and the trees over it.
    std::uint8_t RingText[RingTree::TextSize];
    RingTree Ring{RingText};
    // The phases: eight rings' worth of text, and the calling thread's trees.
    std::uint8_t Text[MatchTree::TextSize];
    MatchTree Tree{Text};
    std::uint32_t Ops[OpsSize];
    std::uint32_t Results[3][ResultsSize];  // of three stretches in a row (Encoder::Slot)
};

thread_local std::unique_ptr<EncoderState> ThreadState;

EncoderState* StateOfThread() {
    if (!ThreadState) ThreadState.reset(new (std::nothrow) EncoderState);
    return ThreadState.get();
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
/* The threads of one call                                                                   */
/* ---------------------------------------------------------------------------------------- */

// Threads that replay their share of each stretch's trees while the calling thread replays
// its own, each with trees of its own over the one text. A helper goes on to the next stretch
// as soon as it is through one and the calling thread has told of the next: no thread waits
// for all the others at every stretch. The calling thread waits, before it codes a stretch's
// items, until every helper is through that stretch; a thread that takes over a tree waits
// until the thread that had it is through the stretch before.
class Crew {
public:
    using Job = std::function<void(std::size_t helper, std::uint64_t stretch)>;

    // Starts up to helpers threads that do job(i, s) for helper i and each stretch s in turn;
    // fewer when their trees can't be had or the system starts no more threads (a limit on
    // a user's processes, say). Each has its trees, its list of a stretch's operations and its
    // results of the stretches under way: results of different threads side by side would
    // share cache lines that the threads take from each other at every write.
    Crew(const std::uint8_t* text, unsigned helpers, Job job) : Work(std::move(job)) {
        for (unsigned i = 0; i < helpers; ++i) {
            std::unique_ptr<MatchTree> tree(new (std::nothrow) MatchTree(text));
            std::unique_ptr<std::uint32_t[]> results(new (std::nothrow)
                                                         std::uint32_t[3 * ResultsSize]);
            std::unique_ptr<std::uint32_t[]> ops(new (std::nothrow) std::uint32_t[OpsSize]);
            if (!tree || !results || !ops) break;
            Trees.push_back(std::move(tree));
            Results.push_back(std::move(results));
            Ops.push_back(std::move(ops));
        }
        Through.reset(new (std::nothrow) Counter[Trees.size() + 1]);
        if (!Through) {
            Trees.clear();
            return;
        }
#ifndef _WIN32
        // The threads take no signals: those are the program's, on its own threads.
        sigset_t all, saved;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved);
#endif
        try {
            Threads.reserve(Trees.size());
            for (std::size_t i = 0; i < Trees.size(); ++i)
                Threads.emplace_back([this, i] { Run(i); });
        } catch (const std::exception&) {
            // A thread that can't be started (std::system_error) means fewer helpers. Nothing
            // is published yet, so the ones started have touched nothing, and the shares are
            // worked out from Size() alone, which now counts only them.
        }
        Trees.resize(Threads.size());
        Results.resize(Threads.size());
        Ops.resize(Threads.size());
#ifndef _WIN32
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
#endif
    }
    // Call it once no stretch is under way.
    ~Crew() {
        Stopping.store(true);
        Wake();
        for (std::thread& thread : Threads) thread.join();
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    std::size_t Size() const { return Trees.size(); }
    MatchTree& Tree(std::size_t i) { return *Trees[i]; }
    std::uint32_t* ResultsOf(std::size_t i, unsigned slot) {
        return Results[i].get() + slot * ResultsSize;
    }
    std::uint32_t* OpsOf(std::size_t i) { return Ops[i].get(); }

    // The helpers may start stretch s, whose job is written.
    void Publish(std::uint64_t s) {
        Published.store(s + 1);
        Wake();
    }
    // Thread k (0 the calling thread, i + 1 helper i) is through stretch s.
    void Finished(std::size_t k, std::uint64_t s) {
        Through[k].Stretches.store(s + 1);
        Wake();
    }
    // Waits until thread k is through stretch s.
    void WaitFor(std::size_t k, std::uint64_t s) {
        Await([this, k, s] { return Through[k].Stretches.load() > s; });
    }
    // Waits until every helper is through stretch s. Returns whether they were before it was
    // called.
    bool WaitForAll(std::uint64_t s) {
        auto all = [this, s] {
            for (std::size_t k = 1; k <= Size(); ++k)
                if (Through[k].Stretches.load() <= s) return false;
            return true;
        };
        if (all()) return true;
        Await(all);
        return false;
    }

private:
    // A stretch's work is a fraction of a millisecond: a waiting thread first watches for a
    // while (a few hundred microseconds), since waking one that sleeps takes much of that.
    template <typename Ready>
    void Await(const Ready& ready) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
        for (;;) {
            for (int i = 0; i < 64; ++i) {
                if (ready()) return;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
                __builtin_ia32_pause();
#endif
            }
            if (std::chrono::steady_clock::now() > until) break;
        }
        std::unique_lock<std::mutex> guard(Lock);
        Sleepers.fetch_add(1);
        Changed.wait(guard, ready);
        Sleepers.fetch_sub(1);
    }
    // After a change that a thread may wait for. A sleeper counts itself before it looks at
    // what it waits for, and the change is stored before Sleepers is read: either the waker
    // sees the sleeper, or the sleeper sees the change.
    void Wake() {
        if (Sleepers.load() == 0) return;
        { std::lock_guard<std::mutex> guard(Lock); }
        Changed.notify_all();
    }

    void Run(std::size_t i) {
        for (std::uint64_t s = 0;; ++s) {
            Await([this, s] { return Published.load() > s || Stopping.load(); });
            if (Stopping.load()) return;
            Work(i, s);
            Finished(i + 1, s);
        }
    }

    // Each thread's count of the stretches it is through, on a cache line of its own.
    struct alignas(64) Counter {
        std::atomic<std::uint64_t> Stretches{0};
    };

    Job Work;
    std::vector<std::unique_ptr<MatchTree>> Trees;
    std::vector<std::unique_ptr<std::uint32_t[]>> Results;
    std::vector<std::unique_ptr<std::uint32_t[]>> Ops;
    std::unique_ptr<Counter[]> Through;
    std::vector<std::thread> Threads;
    std::mutex Lock;
    std::condition_variable Changed;
    std::atomic<unsigned> Sleepers{0};
    std::atomic<std::uint64_t> Published{0};
    std::atomic<bool> Stopping{false};
};

/* ---------------------------------------------------------------------------------------- */
/* The encoder                                                                               */
/* ---------------------------------------------------------------------------------------- */

class Encoder {
public:
    Encoder(EncoderState& state, InputBlocks& in, OutputBlocks& out, unsigned threads)
        : State(state),
          Text(state.Text),
          In(in),
          Out(out),
          Threads(std::min(std::max(threads, 1u), MaxThreads)) {}

    ErrorCode Run();

private:
    ErrorCode RunInOrder(const std::uint8_t* read = nullptr, std::size_t readSize = 0);
    ErrorCode ReadStretch(std::int64_t end);
    void CountOperations(std::int64_t first, std::int64_t end, std::uint64_t stretch);
    std::size_t ListOperations(std::size_t k, std::int64_t first, std::int64_t end,
                               std::uint64_t stretch, std::uint32_t* ops) const;
    void Replay(std::size_t k, std::int64_t first, std::int64_t end, std::uint64_t stretch);
    void ShareTrees(std::uint64_t stretch);
    void MoveIn(std::size_t k, std::uint64_t stretch, std::int64_t first);
    void ReplayStretch(std::size_t k, std::uint64_t stretch);
    ErrorCode PickItems(std::int64_t first, std::int64_t end, std::uint64_t stretch);

    std::size_t ThreadCount() const { return Helpers ? Helpers->Size() + 1 : 1; }

    // Stores a source byte, in the mirror too. The helpers may be replaying the stretch
    // before: the strings they look at end before the bytes being read.
    void Store(unsigned node, std::uint8_t c) { StoreByte<MatchTree::Nodes>(Text, node, c); }
    MatchTree& TreeOf(std::size_t k) { return k == 0 ? State.Tree : Helpers->Tree(k - 1); }
    std::uint32_t* ResultsOf(std::size_t k, unsigned slot) {
        return k == 0 ? State.Results[slot] : Helpers->ResultsOf(k - 1, slot);
    }

    EncoderState& State;
    std::uint8_t* const Text;
    InputBlocks& In;
    OutputBlocks& Out;
    const unsigned Threads;
    std::unique_ptr<Crew> Helpers;

    std::int64_t Read = 0;        // source bytes in the text
    std::int64_t SourceEnd = -1;  // the source's length, once its end was read
    std::int64_t NextItem = 0;    // where the next item starts
    Group Items;

    // What is kept of stretch number s is at Slot(s), three stretches' at once: while the
    // calling thread shares out the trees of the next stretch, replays its share of this one
    // and then codes the items of the one before, a helper may still be on this one, taking
    // over trees from the threads of the one before, or already on the next.
    static unsigned Slot(std::uint64_t stretch) { return static_cast<unsigned>(stretch % 3); }
    // The count of operations of each tree.
    std::uint32_t Count[3][256];
    // Which thread replays which tree: 0 the calling thread, i + 1 helper i.
    std::uint8_t Owner[3][256] = {};
    // The positions, for the helpers.
    struct Stretch {
        std::int64_t First = 0, End = 0;
    } Stretches[3];
    // The source bytes, for coding the items once the text holds those of the stretch after.
    std::uint8_t Bytes[3][StretchSize];
    void KeepBytes(std::int64_t first, std::int64_t end, std::uint64_t stretch);
    // How much of a share of the trees the calling thread replays, in ShareSteps: more when
    // it waits for the helpers, less when they wait for it. The timing changes only which
    // thread replays which tree, never a result.
    static constexpr unsigned ShareSteps = 16;
    unsigned MainShare = ShareSteps / 2;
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

// The operations of positions first to end, in their order: for each position the removal
// of the string that leaves the ring, then the addition of its own; before position 0, the
// additions of the 18 strings of spaces that end where the source starts, whose results are
// not kept. op(node, add, keep) for each.
template <typename Op>
FORCE_INLINE void ForEachOperation(std::int64_t first, std::int64_t end, const Op& op) {
    if (first == 0)
        for (std::int64_t i = -1; i >= -static_cast<std::int64_t>(MaxMatch); --i)
            op(MatchTree::NodeOf(i), true, false);
    // Strings that leave before the first 18 of spaces were never added.
    const std::int64_t firstLeaving =
        std::max<std::int64_t>(first, LeavingBefore - static_cast<std::int64_t>(MaxMatch));
    std::int64_t i = first;
    unsigned node = MatchTree::NodeOf(i);
    for (; i < std::min(firstLeaving, end); ++i, node = (node + 1) & (MatchTree::Nodes - 1))
        op(node, true, true);
    unsigned leaving = MatchTree::NodeOf(i - LeavingBefore);
    for (; i < end; ++i) {
        op(leaving, false, false);
        op(node, true, true);
        node = (node + 1) & (MatchTree::Nodes - 1);
        leaving = (leaving + 1) & (MatchTree::Nodes - 1);
    }
}

// Counts each tree's operations of the stretch.
void Encoder::CountOperations(std::int64_t first, std::int64_t end, std::uint64_t stretch) {
    std::uint32_t* count = Count[Slot(stretch)];
    std::memset(count, 0, sizeof Count[0]);
    ForEachOperation(first, end, [&](unsigned node, bool, bool) { ++count[Text[node]]; });
}

// Lists the stretch's operations of thread k's trees, in their order, into ops. Each thread
// lists its own: the list is then in its own cache, and no other thread's.
std::size_t Encoder::ListOperations(std::size_t k, std::int64_t first, std::int64_t end,
                                    std::uint64_t stretch, std::uint32_t* ops) const {
    bool mine[256];
    const std::uint8_t* owner = Owner[Slot(stretch)];
    for (unsigned t = 0; t < 256; ++t) mine[t] = owner[t] == k;
    std::size_t n = 0;
    ForEachOperation(first, end, [&](unsigned node, bool add, bool keep) {
        ops[n] = add ? MatchTree::Add(node, keep) : MatchTree::Remove(node);
        n += mine[Text[node]];  // written always, kept when it is this thread's
    });
    return n;
}

// Shares the trees out between the threads by their operations, the largest first to the
// thread with the least work. Done while the threads replay the stretch before.
void Encoder::ShareTrees(std::uint64_t stretch) {
    const std::uint32_t* count = Count[Slot(stretch)];
    const std::uint8_t* before = Owner[Slot(stretch + 2)];  // the stretch before
    std::uint8_t* owner = Owner[Slot(stretch)];
    const std::size_t threads = ThreadCount();
    unsigned order[256];
    for (unsigned t = 0; t < 256; ++t) order[t] = t;
    std::sort(order, order + 256, [&](unsigned a, unsigned b) {
        return count[a] != count[b] ? count[a] > count[b] : a < b;
    });
    std::uint64_t load[MaxThreads] = {};
    std::uint64_t total = 0;
    for (unsigned t = 0; t < 256; ++t) total += count[t];
    // The calling thread reads and codes first: it takes a part of a share.
    if (Helpers) load[0] = total / threads * (ShareSteps - MainShare) / ShareSteps;
    // A tree stays with its thread while that thread's share stays near the even one: a tree
    // that moves finds its nodes in no cache of its new thread.
    const std::uint64_t fair = total / threads + total / threads / 8 + 1;
    for (unsigned t : order) {
        std::size_t best = before[t];
        if (load[best] + count[t] > fair) {
            for (std::size_t k = 0; k < threads; ++k)
                if (load[k] < load[best]) best = k;
        }
        owner[t] = static_cast<std::uint8_t>(best);
        load[best] += count[t];
    }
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

// Thread k replays its trees' operations of the stretch.
void Encoder::Replay(std::size_t k, std::int64_t first, std::int64_t end, std::uint64_t stretch) {
    std::uint32_t* ops = k == 0 ? State.Ops : Helpers->OpsOf(k - 1);
    TreeOf(k).Replay(ops, ListOperations(k, first, end, stretch, ops), ResultsOf(k, Slot(stretch)));
}

// A helper's work on stretch number stretch.
void Encoder::ReplayStretch(std::size_t k, std::uint64_t stretch) {
    const Stretch& at = Stretches[Slot(stretch)];
    MoveIn(k, stretch, at.First);
    Replay(k, at.First, at.End, stretch);
}

// Keeps the source bytes of positions first to end, for PickItems.
void Encoder::KeepBytes(std::int64_t first, std::int64_t end, std::uint64_t stretch) {
    const unsigned node = MatchTree::NodeOf(first);
    const auto n = static_cast<std::size_t>(end - first);
    const std::size_t before = std::min<std::size_t>(n, MatchTree::Nodes - node);
    std::memcpy(Bytes[Slot(stretch)], Text + node, before);
    std::memcpy(Bytes[Slot(stretch)] + before, Text, n - before);
}

// Codes the items that start from NextItem up to end, from the matches of the stretch from
// first: a reference where the match is 3 bytes or longer (cut to what is left of the
// source), else a literal.
ErrorCode Encoder::PickItems(std::int64_t first, std::int64_t end, std::uint64_t stretch) {
    // Each thread wrote its results in the order of their positions, so a position's result
    // is the next one of the thread that owns its tree: the main thread reads each helper's
    // results straight on, every cache line of them once.
    const std::uint32_t* next[MaxThreads];
    for (std::size_t k = 0; k < ThreadCount(); ++k) next[k] = ResultsOf(k, Slot(stretch));
    const std::uint8_t* owner = Owner[Slot(stretch)];
    const std::uint8_t* bytes = Bytes[Slot(stretch)];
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
    std::uint8_t* const text = State.RingText;
    RingTree& tree = State.Ring;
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

ErrorCode Encoder::Run() {
    Items.Start();
    if (Threads == 1) return RunInOrder();
    std::memset(Text, RingFill, MatchTree::TextSize);
    State.Tree.Clear();
    auto endOf = [this](std::int64_t first) {
        return SourceEnd >= 0 ? std::min<std::int64_t>(SourceEnd, first + StretchSize)
                              : first + StretchSize;
    };
    if (ErrorCode error = ReadStretch(StretchSize)) return error;
    if (SourceEnd == 0) return 0;  // the header alone
    KeepBytes(0, endOf(0), 0);
    CountOperations(0, endOf(0), 0);
    if (Threads > 1 && SourceEnd < 0) {
        // Threads only for a source of more than a stretch. Where one tree holds three quarters
        // of the work (a run of zeros, say) threads have little to share: the source is then
        // coded in order, as on one thread.
        std::uint64_t total = 0, largest = 0;
        for (unsigned t = 0; t < 256; ++t) {
            total += Count[0][t];
            largest = std::max<std::uint64_t>(largest, Count[0][t]);
        }
        if (4 * largest > 3 * total)
            return RunInOrder(Text + MatchTree::NodeOf(0), static_cast<std::size_t>(Read));
        Helpers.reset(new (std::nothrow)
                          Crew(Text, Threads - 1, [this](std::size_t i, std::uint64_t s) {
                              ReplayStretch(i + 1, s);  // helper i is thread i + 1
                          }));
        if (Helpers && Helpers->Size() == 0) Helpers.reset();
        for (std::size_t k = 0; Helpers && k < Helpers->Size(); ++k) Helpers->Tree(k).Clear();
        // The helpers start on the first stretch while the calling thread reads the next.
        if (Helpers) {
            ShareTrees(0);
            Stretches[Slot(0)] = {0, endOf(0)};
            Helpers->Publish(0);
        }
    }
    for (std::int64_t first = 0;; first += StretchSize) {
        const auto stretch = static_cast<std::uint64_t>(first / StretchSize);
        const std::int64_t end = endOf(first);
        const bool last = SourceEnd >= 0 && end == SourceEnd;
        if (!Helpers) {
            Replay(0, first, end, stretch);
            KeepBytes(first, end, stretch);
            if (ErrorCode error = PickItems(first, end, stretch)) return error;
            if (last) break;
            if (ErrorCode error = ReadStretch(first + 2 * StretchSize)) return error;
            continue;
        }
        // Once every thread is through the stretch before (the helpers may be on this one
        // already), the next stretch's bytes take the places of strings no thread looks at any
        // more, and its trees are shared out: a helper through this stretch goes on to it.
        // Whether the helpers were waited for sets how much the calling thread replays.
        if (stretch > 0) {
            if (Helpers->WaitForAll(stretch - 1))
                MainShare -= MainShare > 0;
            else
                MainShare += MainShare < ShareSteps;
        }
        ErrorCode error = last ? 0 : ReadStretch(first + 2 * StretchSize);
        if (!error && !last) {
            const std::int64_t next = first + StretchSize, nextEnd = endOf(next);
            KeepBytes(next, nextEnd, stretch + 1);
            CountOperations(next, nextEnd, stretch + 1);
            ShareTrees(stretch + 1);
            Stretches[Slot(stretch + 1)] = {next, nextEnd};
            Helpers->Publish(stretch + 1);
        }
        // Then its own share of this stretch, which the helpers may wait for, and only then
        // the items of the stretch before, from the bytes kept of it.
        if (!error) {
            MoveIn(0, stretch, first);
            Replay(0, first, end, stretch);
        }
        Helpers->Finished(0, stretch);
        if (!error && stretch > 0) error = PickItems(first - StretchSize, first, stretch - 1);
        if (error || last) Helpers->WaitForAll(stretch);
        if (error) return error;
        if (last) {
            if (ErrorCode error2 = PickItems(first, end, stretch)) return error2;
            break;
        }
    }
    if (Helpers)
        for (std::size_t k = 0; k < Helpers->Size(); ++k) State.Tree.CountSplays(Helpers->Tree(k));
    // The last group, which is a lone flag byte 0 when the items filled the one before.
    if (ErrorCode error = Items.PutTo(Out)) return error;
    return Out.Flush();
}

}  // namespace

const RingTree& EncoderTree() { return StateOfThread()->Ring; }
const MatchTree& ThreadedEncoderTree() { return StateOfThread()->Tree; }

ErrorCode EncodeStream(FileHandle source, FileHandle destination, std::uint8_t* workBlock,
                       StreamMeter* meter, unsigned threads) {
    EncoderState* state = StateOfThread();
    if (state == nullptr) return NotEnoughMemory;
    InputBlocks in(source, workBlock, meter);
    OutputBlocks out(destination, workBlock + BlockSize, meter);
    Encoder encoder(*state, in, out, threads);
    return encoder.Run();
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
                       StreamMeter* meter, unsigned threads) {
    if (std::strlen(nameField) >= NameFieldSize) return InvalidAccessCode;
    if (StateOfThread() == nullptr) return NotEnoughMemory;
    auto* workBlock = static_cast<std::uint8_t*>(Dos.AllocBlock(PackWorkSize));
    if (workBlock == nullptr) return NotEnoughMemory;
    ErrorCode error = 0;
    if (WriteHeader(destination, nameField, &error, meter))
        error = EncodeStream(source, destination, workBlock, meter, threads);
    Dos.FreeBlock(workBlock);
    return error;
}

ErrorCode PackStream(FileHandle source, FileHandle destination, const char* sourcePath,
                     StreamMeter* meter, unsigned threads) {
    char name[FileNameSize];
    ExtractFileName(name, sourcePath);
    return PackStreamAs(source, destination, name, meter, threads);
}

ErrorCode PackFile(const char* source, const char* destination) {
    // The encoder's own state before any file is touched: without it nothing is done.
    if (StateOfThread() == nullptr) return NotEnoughMemory;
    return RunFileCall(source, destination, PackWorkSize, PackStep);
}
