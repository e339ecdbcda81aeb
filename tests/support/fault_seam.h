// Fault injection for tests: while a FaultScope lives, every DOS service is counted, and the
// nth call of one kind fails with a chosen DOS error or moves fewer bytes than asked.
//
//     FaultScope fault(Fault::Fail(Call::Write, 2, 30));   // the second write fails with 30
//     ErrorCode rc = PackFile(src, dst);
//     EXPECT_EQ(fault.OpenHandles(), 0);
//
// Several faults can be planned at once (a failed read and then a failed delete). Scopes do not
// nest; the previous services come back when the scope ends.
#pragma once

#include <initializer_list>

#include "platform/system/dos_services.h"

enum class Call { None, Open, Create, Close, Read, Write, Delete, AllocBlock, Place };

struct Fault {
    Call Which = Call::None;
    int Nth = 0;           // 1 for the first call of that kind
    ErrorCode Error = 0;   // for a failure; AllocBlock fails with nullptr
    long ShortCount = -1;  // 0 or more: the call moves at most this many bytes instead
    bool Onward = false;   // the nth call and every one after it

    static Fault None() { return {}; }
    static Fault Fail(Call which, int nth, ErrorCode error) { return {which, nth, error, -1}; }
    // A fault that stays: a call that is tried again meets it too.
    static Fault FailFrom(Call which, int nth, ErrorCode error) {
        return {which, nth, error, -1, true};
    }
    static Fault Short(Call which, int nth, long count) { return {which, nth, 0, count}; }
};

class FaultScope {
public:
    explicit FaultScope(Fault fault = Fault::None()) : FaultScope({fault}) {}
    FaultScope(std::initializer_list<Fault> faults);
    ~FaultScope();
    FaultScope(const FaultScope&) = delete;
    FaultScope& operator=(const FaultScope&) = delete;

    bool Fired() const;           // the first planned call was reached
    int Calls(Call which) const;  // calls of that kind so far
    int OpenHandles() const;      // handles opened or created and not yet closed
    int LiveBlocks() const;       // work blocks allocated and not yet freed
};
