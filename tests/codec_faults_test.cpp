// Every failure of the platform, at every call where it can happen, gives the result that the
// codec states, removes only what the call itself wrote, and releases every handle and the
// work block.
#include <filesystem>
#include <string>

#include "codec/codec.h"
#include "codec/format.h"
#include "fileutil/fileutil.h"
#include "tests/support/fault_seam.h"
#include "tests/support/test_files.h"

namespace {

enum class Outcome {
    Complete,  // result 0 and the right output
    Kept,      // the file that stood at the destination is unchanged
    Gone,      // no destination remains
};

struct FaultRow {
    const char* What;
    Fault Plan;          // Nth is set by the loop
    ErrorCode Expected;  // for every call that the fault can reach...
    Outcome Result;
    int HeaderReads;  // ...but the first HeaderReads reads, which give 11 (unpack only)
};

const Bytes OldDestination = ToBytes("a file that stood at the destination");

class CodecFaults : public ::testing::Test {
protected:
    void SetUp() override {
        Source = RandomBytes(30000, 11);  // several blocks in and out
        WriteFile(Dir / "source.txt", Source);
        ASSERT_EQ(PackFile(Src().c_str(), Packed().c_str()), 0);
        PackedBytes = ReadFile(Packed());
    }
    std::string Src() const { return Dir / "source.txt"; }
    std::string Packed() const { return Dir / "packed.inf"; }
    std::string Dst() const { return Dir / "out"; }

    using Entry = ErrorCode (*)(const char*, const char*);

    // Runs entry from `from` to Dst() once for each call that the row's fault can strike.
    void WalkFaults(const FaultRow& row, Entry entry, const std::string& from, const Bytes& good) {
        SCOPED_TRACE(row.What);
        for (int n = 1; n < 100; ++n) {
            SCOPED_TRACE("call " + std::to_string(n));
            WriteFile(Dst(), OldDestination);
            Fault plan = row.Plan;
            plan.Nth = n;
            ErrorCode rc;
            bool fired;
            {
                FaultScope fault(plan);
                rc = entry(from.c_str(), Dst().c_str());
                fired = fault.Fired();
                EXPECT_EQ(fault.OpenHandles(), 0);
                EXPECT_EQ(fault.LiveBlocks(), 0);
                if (row.Plan.Which == Call::AllocBlock && fired) {
                    EXPECT_EQ(fault.Calls(Call::Open), 0) << "nothing is opened without a block";
                }
            }
            if (!fired) {  // ran past the last call of that kind
                EXPECT_EQ(rc, 0);
                EXPECT_GT(n, 1) << "the fault never struck";
                return;
            }
            ErrorCode expected = n <= row.HeaderReads ? InvalidFormat : row.Expected;
            Outcome outcome = n <= row.HeaderReads ? Outcome::Gone : row.Result;
            EXPECT_EQ(rc, expected);
            if (rc != NotEnoughMemory) {
                EXPECT_EQ(LastError, rc);
            }
            switch (outcome) {
                case Outcome::Complete:
                    EXPECT_TRUE(SameBytes(good, ReadFile(Dst())));
                    break;
                case Outcome::Kept:
                    EXPECT_TRUE(SameBytes(OldDestination, ReadFile(Dst())));
                    break;
                case Outcome::Gone:
                    EXPECT_FALSE(Exists(Dst()));
                    break;
            }
        }
        ADD_FAILURE() << "the fault kept striking";
    }

    TempDir Dir;
    Bytes Source;
    Bytes PackedBytes;
};

TEST_F(CodecFaults, PackAtEveryCall) {
    const FaultRow rows[] = {
        {"source can't be opened", Fault::Fail(Call::Open, 0, 2), 2, Outcome::Kept, 0},
        {"destination can't be created", Fault::Fail(Call::Create, 0, 5), 5, Outcome::Kept, 0},
        {"a read fails, the first or a later one", Fault::Fail(Call::Read, 0, 29), 29,
         Outcome::Gone, 0},
        {"a read comes back short: not the end", Fault::Short(Call::Read, 0, 100), 0,
         Outcome::Complete, 0},
        {"a write fails, the header's or the body's", Fault::Fail(Call::Write, 0, 30), 30,
         Outcome::Gone, 0},
        {"a write stores nothing: a full disk", Fault::Short(Call::Write, 0, 0), 5, Outcome::Gone,
         0},
        {"a write stores part: a full disk", Fault::Short(Call::Write, 0, 7), 5, Outcome::Gone, 0},
        {"a close fails: ignored", Fault::Fail(Call::Close, 0, 6), 0, Outcome::Complete, 0},
        {"no memory for the work block", Fault::Fail(Call::AllocBlock, 0, 0), 8, Outcome::Kept, 0},
    };
    for (const FaultRow& row : rows) WalkFaults(row, PackFile, Src(), PackedBytes);
}

TEST_F(CodecFaults, UnpackAtEveryCall) {
    const FaultRow rows[] = {
        {"source can't be opened", Fault::Fail(Call::Open, 0, 2), 2, Outcome::Kept, 0},
        {"destination can't be created", Fault::Fail(Call::Create, 0, 5), 5, Outcome::Kept, 0},
        {"a read fails: in the header 11, in the body its error", Fault::Fail(Call::Read, 0, 29),
         29, Outcome::Gone, 2},
        {"a read comes back short: in the header 11, in the body not the end",
         Fault::Short(Call::Read, 0, 5), 0, Outcome::Complete, 2},
        {"a write fails", Fault::Fail(Call::Write, 0, 30), 30, Outcome::Gone, 0},
        {"a write stores nothing: a full disk", Fault::Short(Call::Write, 0, 0), 5, Outcome::Gone,
         0},
        {"a write stores part: a full disk", Fault::Short(Call::Write, 0, 7), 5, Outcome::Gone, 0},
        {"a close fails: ignored", Fault::Fail(Call::Close, 0, 6), 0, Outcome::Complete, 0},
        {"no memory for the work block", Fault::Fail(Call::AllocBlock, 0, 0), 8, Outcome::Kept, 0},
    };
    for (const FaultRow& row : rows) WalkFaults(row, UnpackFile, Packed(), Source);
}

// UnpackStream, which reads the header with the body's first block and both in larger
// blocks: a failed read gives its error wherever it falls, a short one is not the end, and the
// work block is given back. It deletes nothing: the handles are the caller's.
// A failure at a stream call's calls of one kind, struck every step calls from the first:
// each gives the row's result and releases the work blocks; a result of 0 is the good output.
struct StreamFaultRow {
    const char* What;
    Fault Plan;  // Nth is set by the loop
    ErrorCode Expected;
};

template <typename Call>
void WalkStreamFaults(const StreamFaultRow& row, const std::string& from, const std::string& to,
                      const Bytes& good, int step, const Call& call) {
    SCOPED_TRACE(row.What);
    for (int n = 1;; n += step) {
        SCOPED_TRACE("call " + std::to_string(n));
        ASSERT_LT(n, 100) << "the fault kept striking";
        FileHandle in = FileOpen(from.c_str(), 0);
        FileHandle out = FileCreate(to.c_str(), 0);
        ASSERT_NE(in, BadHandle);
        ASSERT_NE(out, BadHandle);
        Fault plan = row.Plan;
        plan.Nth = n;
        ErrorCode rc;
        bool fired;
        {
            FaultScope fault(plan);
            rc = call(in, out);
            fired = fault.Fired();
            EXPECT_EQ(fault.LiveBlocks(), 0);
        }
        FileClose(out);
        FileClose(in);
        if (!fired) {  // ran past the last call of that kind
            EXPECT_EQ(rc, 0);
            EXPECT_TRUE(SameBytes(good, ReadFile(to)));
            if (step == 1) {
                EXPECT_GT(n, 1) << "the fault never struck";
            }
            return;
        }
        EXPECT_EQ(rc, row.Expected);
        if (rc == 0) {
            EXPECT_TRUE(SameBytes(good, ReadFile(to)));
        }
    }
}

TEST_F(CodecFaults, UnpackStreamAtEveryCall) {
    Bytes source = RandomBytes(3 * StreamBlockSize, 12);  // blocks in and out
    WriteFile(Src(), source);
    ASSERT_EQ(PackFile(Src().c_str(), Packed().c_str()), 0);
    const StreamFaultRow rows[] = {
        {"a read fails, in the header or in the body", Fault::Fail(Call::Read, 0, 29), 29},
        {"a read comes back short: not the end", Fault::Short(Call::Read, 0, 5), 0},
        {"a write fails", Fault::Fail(Call::Write, 0, 30), 30},
        {"a write stores nothing: a full disk", Fault::Short(Call::Write, 0, 0), 5},
        {"a write stores part: a full disk", Fault::Short(Call::Write, 0, 7), 5},
        {"no memory for the work block", Fault::Fail(Call::AllocBlock, 0, 0), 8},
    };
    for (const StreamFaultRow& row : rows)
        WalkStreamFaults(row, Packed(), Dst(), source, 1,
                         [](FileHandle in, FileHandle out) { return UnpackStream(in, out); });
}

// The encoder on threads (the calling thread reads and codes while one helper or three replay,
// and then replays a share of its own) meets every failure of a read or a write as one thread
// does: the same result, and its threads stopped.
TEST_F(CodecFaults, PackStreamOnThreadsAtEveryCall) {
    Bytes source = EnglishLikeText(100000, 13);  // several stretches, blocks in and out
    WriteFile(Src(), source);
    ASSERT_EQ(PackFile(Src().c_str(), Packed().c_str()), 0);
    const Bytes good = ReadFile(Packed());
    const StreamFaultRow rows[] = {
        {"a read fails", Fault::Fail(Call::Read, 0, 29), 29},
        {"a read comes back short: not the end", Fault::Short(Call::Read, 0, 100), 0},
        {"a write fails", Fault::Fail(Call::Write, 0, 30), 30},
        {"a write stores part: a full disk", Fault::Short(Call::Write, 0, 7), 5},
    };
    for (unsigned threads : {2u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        for (const StreamFaultRow& row : rows)
            WalkStreamFaults(row, Src(), Dst(), good, 3, [threads](FileHandle in, FileHandle out) {
                return PackStream(in, out, "source.txt", nullptr, threads);
            });
    }
}

// Before the fix, both entries deleted the destination path whenever they failed, so a
// missing source cost the user the file that stood at the destination.
TEST_F(CodecFaults, MissingSourceLeavesTheDestinationAlone) {
    for (Entry entry : {PackFile, UnpackFile}) {
        WriteFile(Dst(), OldDestination);
        EXPECT_EQ(entry((Dir / "missing").c_str(), Dst().c_str()), FileNotFound);
        EXPECT_EQ(LastError, FileNotFound);
        EXPECT_TRUE(SameBytes(OldDestination, ReadFile(Dst())));
        EXPECT_EQ(entry((Dir / "nodir/missing").c_str(), Dst().c_str()), PathNotFound);
        EXPECT_TRUE(SameBytes(OldDestination, ReadFile(Dst())));
    }
}

TEST_F(CodecFaults, SameFileIsRefusedAndUntouched) {
    for (Entry entry : {PackFile, UnpackFile}) {
        for (const std::string& other : {Src(), Dir.Path() + "/./source.txt"}) {
            SCOPED_TRACE(other);
            FaultScope spy;
            EXPECT_EQ(entry(Src().c_str(), other.c_str()), SameFileError);
            EXPECT_EQ(spy.Calls(Call::AllocBlock), 0);
            EXPECT_EQ(spy.Calls(Call::Open) + spy.Calls(Call::Create) + spy.Calls(Call::Delete), 0);
        }
        EXPECT_TRUE(SameBytes(Source, ReadFile(Src())));
    }
}

TEST_F(CodecFaults, FailedDeleteKeepsTheResult) {
    WriteFile(Dst(), OldDestination);
    FaultScope fault({Fault::Fail(Call::Read, 2, 29), Fault::Fail(Call::Delete, 1, 5)});
    EXPECT_EQ(PackFile(Src().c_str(), Dst().c_str()), 29);
    EXPECT_EQ(LastError, 29);
    EXPECT_EQ(fault.Calls(Call::Delete), 1);
    EXPECT_EQ(fault.OpenHandles(), 0);
    EXPECT_EQ(fault.LiveBlocks(), 0);
}

TEST_F(CodecFaults, DestinationThatIsADirectoryStays) {
    std::string sub = Dir / "sub";
    std::filesystem::create_directory(sub);
    EXPECT_EQ(PackFile(Src().c_str(), sub.c_str()), AccessDenied);
    EXPECT_TRUE(std::filesystem::is_directory(sub));
    EXPECT_EQ(UnpackFile(Packed().c_str(), sub.c_str()), AccessDenied);
    EXPECT_TRUE(std::filesystem::is_directory(sub));
}

#ifndef _WIN32
// A device is never removed: /dev/full stays after the full disk it reports.
TEST_F(CodecFaults, DevicesAreWrittenButNeverDeleted) {
    EXPECT_EQ(PackFile(Src().c_str(), "/dev/full"), 5);
    EXPECT_TRUE(Exists("/dev/full"));
    EXPECT_EQ(UnpackFile(Packed().c_str(), "/dev/full"), 5);
    EXPECT_TRUE(Exists("/dev/full"));
    EXPECT_EQ(PackFile(Src().c_str(), "/dev/null"), 0);
    EXPECT_EQ(UnpackFile(Packed().c_str(), "/dev/null"), 0);
    EXPECT_TRUE(Exists("/dev/null"));
}
#endif

}  // namespace
