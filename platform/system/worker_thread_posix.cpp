#include <pthread.h>
#include <signal.h>

#include "platform/system/worker_thread.h"

std::thread StartWorker(std::function<void()> work) {
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);  // the new thread starts with this mask
    try {
        std::thread thread(std::move(work));
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        return thread;
    } catch (...) {
        // The calling thread keeps taking its signals, whoever handles the failure.
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        throw;
    }
}
