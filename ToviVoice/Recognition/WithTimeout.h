#pragma once
// A time limit on one operation: its value, or none when it threw or the
// limit passed first (the two look the same to the caller). Whichever
// ends first decides, once. The operation gets a token that is cancelled
// as soon as the call is decided, so a loser stops its work; a value it
// still returns late is dropped (destroyed here, so a value that owns a
// session closes it) and never reaches the caller.
//
//   auto session = withTimeout<std::unique_ptr<Session>>(
//       5.0, [service](const CancelToken& token) { return service->open(token); }, clock, sleeper);
//
// The operation runs on the shared pool (or through `spawn`) and may
// outlive the call once cancelled: it holds what it reads by shared
// ownership. A cancelled `token` gives none at once.
#include <functional>
#include <optional>
#include <utility>

#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Runtime/Waits.h"

namespace ToviVoice {

template <class T>
[[nodiscard]] std::optional<T> withTimeout(double seconds, std::function<T(const ToviCore::CancelToken&)> operation,
                                           const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper,
                                           ToviCore::Waits::Spawn spawn = {},
                                           const ToviCore::CancelToken* token = nullptr) {
    std::vector<ToviCore::Waits::Job<T>> jobs;
    jobs.push_back([operation = std::move(operation)](const ToviCore::CancelToken& token) -> std::optional<T> {
        return operation(token);
    });
    return ToviCore::Waits::first<T>(std::move(jobs), seconds < 0 ? 0 : seconds, clock, sleeper, token,
                                     std::move(spawn));
}

}  // namespace ToviVoice
