/*
 * Puts the sleeping and waking on an SRW lock and a condition variable that live inside the
 * object's two pointer members, so there is nothing to create or release.
 */
#include <windows.h>

#include "platform/system/sleep_place.h"

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*),
              "an SRW lock and a condition variable are a pointer each");

namespace {

PSRWLOCK AsLock(void*& lock) { return reinterpret_cast<PSRWLOCK>(&lock); }
PCONDITION_VARIABLE AsCondition(void*& changed) {
    return reinterpret_cast<PCONDITION_VARIABLE>(&changed);
}

}  // namespace

void SleepPlace::Hold() { AcquireSRWLockExclusive(AsLock(Lock)); }
void SleepPlace::Let() { ReleaseSRWLockExclusive(AsLock(Lock)); }
void SleepPlace::Wait() {
    // Gives up the lock and sleeps in one step; it can return without a notice, hence SleepUntil's
    // loop.
    SleepConditionVariableSRW(AsCondition(Changed), AsLock(Lock), INFINITE, 0);
}

void SleepPlace::WakeAll() {
    Hold();
    Let();
    WakeAllConditionVariable(AsCondition(Changed));
}
