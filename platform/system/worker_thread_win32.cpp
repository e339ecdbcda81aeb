#include "platform/system/worker_thread.h"

// Windows delivers no signals to a thread that would have to be kept from it.
std::thread StartWorker(std::function<void()> work) { return std::thread(std::move(work)); }
