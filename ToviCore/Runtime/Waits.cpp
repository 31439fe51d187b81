#include "ToviCore/Runtime/Waits.h"

#include <thread>

namespace ToviCore::Waits {

Spawn onPool(ToviPlatform::ThreadPool& pool) {
    return [&pool](std::function<void()> job) { pool.post(std::move(job)); };
}

Spawn onThreads() {
    return [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
}

}  // namespace ToviCore::Waits
