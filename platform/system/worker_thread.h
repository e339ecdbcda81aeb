// Starting a worker thread: the one way the codec's crew and yalpack's job runner start theirs.
#pragma once

#include <functional>
#include <thread>

// Starts work on a thread of its own, on which no asynchronous signal is delivered: signals
// are handled on the program's own threads (yalpack's clean-up, on the thread that makes and
// places the new files). Throws std::system_error when the system starts no more threads (a
// limit on a user's processes, say); the caller's signals are then as they were.
std::thread StartWorker(std::function<void()> work);
