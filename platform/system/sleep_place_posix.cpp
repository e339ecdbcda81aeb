/*
 * Notifies after unlocking, so woken threads need not wait for the waker.
 */
#include "platform/system/sleep_place.h"

void SleepPlace::WakeAll() {
    { std::lock_guard<std::mutex> guard(Lock); }
    Changed.notify_all();
}
