#pragma once
// "First of" races: several jobs and a time-out resolve one OneShot; the
// first result wins and the others are told to stop.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Runtime/OneShot.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviCore::Waits {

// One runner of a race. The token it gets is cancelled once the race is
// decided (or the caller's token is cancelled); it returns its result, or
// none when it has none. A job that throws counts as none.
template <class T>
using Job = std::function<std::optional<T>(const CancelToken&)>;

// Starts a job somewhere else.
using Spawn = std::function<void(std::function<void()>)>;

// Jobs on `pool`.
Spawn onPool(ToviPlatform::ThreadPool& pool);
// A thread of `group` per job (for jobs that block for long); the group's
// owner joins them.
Spawn onGroup(ToviPlatform::ThreadGroup& group);

// Runs `jobs` through `spawn` (the shared pool when empty) and returns the
// first result. None when `timeoutSeconds` pass on `clock`/`sleeper` first,
// when `token` is cancelled, or when every job finished without a result.
template <class T>
[[nodiscard]] std::optional<T> first(std::vector<Job<T>> jobs, double timeoutSeconds, const Clock& clock,
                                     Sleeper& sleeper, const CancelToken* token = nullptr, Spawn spawn = {}) {
    if (jobs.empty()) return std::nullopt;
    if (!spawn) spawn = onPool(ToviPlatform::ThreadPool::shared());
    // Every way the race can end (a result, all jobs done, the caller's
    // cancellation, the time-out) resolves `shot`; the first one decides.
    auto shot = OneShot<std::optional<T>>::make();
    auto race = CancelToken::make();
    const double deadline = clock.now() + timeoutSeconds;
    std::optional<int64_t> outerKey;
    if (token) {
        outerKey = token->addHandler([shot, race] {
            shot->resolve(std::nullopt);
            race->cancel("cancelled");
        });
    }

    auto remaining = std::make_shared<std::atomic<size_t>>(jobs.size());
    for (auto& job : jobs) {
        spawn([job = std::move(job), shot, race, remaining] {
            std::optional<T> result;
            try {
                if (!race->isCancelled()) result = job(*race);
            } catch (...) {
                result.reset();
            }
            if (result) shot->resolve(std::move(result));
            if (remaining->fetch_sub(1) == 1) shot->resolve(std::nullopt);
        });
    }

    shot->waitFor(sleeper, deadline, race.get());
    shot->resolve(std::nullopt);  // the time-out, unless something came first
    race->cancel("finished");
    if (token) token->removeHandler(outerKey);
    return std::move(*shot->peek());
}

}  // namespace ToviCore::Waits
