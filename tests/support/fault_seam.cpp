/*
 * Replaces the calls in the Dos table with wrappers that pass through to the saved originals,
 * except where a planned fault makes a call fail or transfer fewer bytes. A FaultScope installs
 * the wrappers when built and puts the saved table back when destroyed. Each wrapper except the
 * one for FreeBlock first asks Strikes, which counts the call and picks the fault. All of them
 * share the one global Seam, so only one scope can be active at a time.
 */
#include "tests/support/fault_seam.h"

#include <cassert>

namespace {

struct SeamState {
    bool Active = false;
    DosServices Saved{};
    static constexpr int MaxFaults = 4;
    Fault Planned[MaxFaults];
    int PlannedCount = 0;
    const Fault* Striking = nullptr;  // the fault of the call in progress
    bool Fired = false;
    // Indexed by the numeric value of Call, so it must be longer than the largest of them.
    int Counts[9] = {};
    int OpenHandles = 0;
    int LiveBlocks = 0;
};

SeamState Seam;

// Counts the call and says whether it is one that must misbehave.
bool Strikes(Call which) {
    // Counting before the comparison makes Nth start at 1: with Nth 3, the third call strikes, and
    // with Onward the fourth and later ones too. The first matching fault in planned order wins.
    int n = ++Seam.Counts[static_cast<int>(which)];
    for (int i = 0; i < Seam.PlannedCount; ++i) {
        const Fault& fault = Seam.Planned[i];
        if (fault.Which == which && (fault.Nth == n || (fault.Onward && n > fault.Nth))) {
            // Only the first planned fault sets Fired; a strike by a later one leaves it
            // unchanged.
            if (i == 0) Seam.Fired = true;
            Seam.Striking = &fault;
            return true;
        }
    }
    return false;
}

ErrorCode StrikeError() { return Seam.Striking->Error; }
bool ShortNow() { return Seam.Striking->ShortCount >= 0; }

// A limit of 10 turns a request for 8192 bytes into 10, but leaves a request for 4 at 4.
unsigned Shortened(unsigned count) {
    long limit = Seam.Striking->ShortCount;
    return static_cast<unsigned>(limit < static_cast<long>(count) ? limit : count);
}

FileHandle SeamOpen(const char* path, unsigned mode, ErrorCode* error) {
    if (Strikes(Call::Open)) {
        *error = StrikeError();
        return BadHandle;
    }
    FileHandle handle = Seam.Saved.Open(path, mode, error);
    if (handle != BadHandle) ++Seam.OpenHandles;
    return handle;
}

FileHandle SeamCreate(const char* path, unsigned attributes, ErrorCode* error) {
    if (Strikes(Call::Create)) {
        *error = StrikeError();
        return BadHandle;
    }
    FileHandle handle = Seam.Saved.Create(path, attributes, error);
    if (handle != BadHandle) ++Seam.OpenHandles;
    return handle;
}

int SeamClose(FileHandle handle, ErrorCode* error) {
    bool strikes = Strikes(Call::Close);
    // A close that reports failure has still released the handle, as close() does.
    int result = Seam.Saved.Close(handle, error);
    // Follows the real result, not the planned one, so an injected failure doesn't look like a
    // leaked handle.
    if (result != -1) --Seam.OpenHandles;
    if (strikes) {
        *error = StrikeError();
        return -1;
    }
    return result;
}

long SeamRead(FileHandle handle, void* buffer, unsigned count, ErrorCode* error) {
    if (Strikes(Call::Read)) {
        if (ShortNow()) return Seam.Saved.Read(handle, buffer, Shortened(count), error);
        *error = StrikeError();
        return -1;
    }
    return Seam.Saved.Read(handle, buffer, count, error);
}

long SeamWrite(FileHandle handle, const void* buffer, unsigned count, ErrorCode* error) {
    if (Strikes(Call::Write)) {
        if (ShortNow()) return Seam.Saved.Write(handle, buffer, Shortened(count), error);
        *error = StrikeError();
        return -1;
    }
    return Seam.Saved.Write(handle, buffer, count, error);
}

ErrorCode SeamDelete(const char* path) {
    if (Strikes(Call::Delete)) return StrikeError();
    return Seam.Saved.Delete(path);
}

void* SeamAllocBlock(std::size_t size) {
    if (Strikes(Call::AllocBlock)) return nullptr;
    void* block = Seam.Saved.AllocBlock(size);
    if (block != nullptr) ++Seam.LiveBlocks;
    return block;
}

ErrorCode SeamPlace(FileHandle file, const char* from, const char* to, bool replace) {
    if (Strikes(Call::Place)) return StrikeError();
    return Seam.Saved.Place(file, from, to, replace);
}

void SeamFreeBlock(void* block) {
    // Null was never counted as a live block, so freeing it must not lower the count.
    if (block != nullptr) --Seam.LiveBlocks;
    Seam.Saved.FreeBlock(block);
}

}  // namespace

FaultScope::FaultScope(std::initializer_list<Fault> faults) {
    assert(!Seam.Active && "fault scopes do not nest");
    assert(faults.size() <= SeamState::MaxFaults);
    Seam = SeamState{};
    Seam.Active = true;
    // Must precede the assignments below, or the wrappers would find themselves in Saved and call
    // themselves without end.
    Seam.Saved = Dos;
    for (const Fault& fault : faults) Seam.Planned[Seam.PlannedCount++] = fault;
    Dos.Open = SeamOpen;
    Dos.Create = SeamCreate;
    Dos.Close = SeamClose;
    Dos.Read = SeamRead;
    Dos.Write = SeamWrite;
    Dos.Delete = SeamDelete;
    Dos.AllocBlock = SeamAllocBlock;
    Dos.FreeBlock = SeamFreeBlock;
    Dos.Place = SeamPlace;
}

FaultScope::~FaultScope() {
    Dos = Seam.Saved;
    Seam.Active = false;
}

bool FaultScope::Fired() const { return Seam.Fired; }
int FaultScope::Calls(Call which) const { return Seam.Counts[static_cast<int>(which)]; }
int FaultScope::OpenHandles() const { return Seam.OpenHandles; }
int FaultScope::LiveBlocks() const { return Seam.LiveBlocks; }
