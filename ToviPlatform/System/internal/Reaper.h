#pragma once
// The process's joiner of threads whose owner went away while they were
// still returning (an owner destroyed on one of its own threads).
#include <thread>

namespace ToviPlatform {

// Joins `thread` once it has ended, on a thread of the process's own.
void joinOnceEnded(std::thread thread);

}  // namespace ToviPlatform
