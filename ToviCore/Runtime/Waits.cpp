/*
 * Wraps a pool or thread group as a Spawn; the reference captured must outlive the returned
 * function.
 */
#include "ToviCore/Runtime/Waits.h"

namespace ToviCore::Waits {

Spawn onPool(ToviPlatform::ThreadPool& pool) {
    return [&pool](std::function<void()> job) { pool.post(std::move(job)); };
}

Spawn onGroup(ToviPlatform::ThreadGroup& group) {
    return [&group](std::function<void()> job) { group.start(std::move(job)); };
}

}  // namespace ToviCore::Waits
