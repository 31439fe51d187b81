#pragma once
// What launching an app and bringing it forward share with the open and
// app verbs: waiting for a workspace completion that the task's token can
// cut short, the file inspector of the open verb's refusals, fresh window
// rows, and showing a window once an app came forward (a minimised one
// restored, a windowless app asked for one).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ToviAct/Apps/OpenClassifier.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviCore/Runtime/OneShot.h"

namespace ToviAct {

// The value the body hands its callback, or none when the token fired
// first (also when a value came by then). The body may call back on any
// thread, before it returns or later; a late value is dropped.
template <class T>
std::optional<T> awaitCancellable(const ToviCore::CancelToken& cancel, ToviCore::Sleeper& sleeper,
                                  const std::function<void(std::function<void(T)>)>& body) {
    if (cancel.isCancelled()) return std::nullopt;
    auto slot = ToviCore::OneShot<T>::make();
    body([slot](T value) { slot->resolve(std::move(value)); });
    auto value = slot->waitFor(sleeper, std::numeric_limits<double>::infinity(), &cancel);
    if (cancel.isCancelled()) return std::nullopt;
    return value;
}

namespace Launching {

inline constexpr double frontWaitMS = 300;     // after one way of the ladder, polled every 10 ms
inline constexpr double startedWaitMS = 2500;  // for a started app to take the front, every 20 ms
inline constexpr double windowWaitMS = 800;    // for a window after asking for one, every 20 ms
inline constexpr double openToolSeconds = 3;
inline constexpr std::size_t titleQuoted = 60;

// None when nothing is at the path.
[[nodiscard]] std::optional<OpenClassifier::Inspection> inspectFile(const std::string& path);
// The on-screen rows read fresh, widths and heights never negative.
[[nodiscard]] std::vector<ElementWindowCheck::Row> liveWindowRows();
// How many "AXWindows" the app lists; none when unreadable.
[[nodiscard]] std::optional<std::size_t> axWindowCount(std::int32_t pid);
// "; restored its minimised window", with the title (cut to 60 characters)
// quoted outside companion mode.
[[nodiscard]] std::string minimisedNote(const std::string& title, bool companion);
// Restores the app's first minimised window when none of its windows is on
// screen; the note, empty when nothing was restored.
[[nodiscard]] std::string restoreMinimised(std::int32_t pid, bool companion, ActContext& context);
// Makes sure an app that came forward shows a window; the note for the result.
[[nodiscard]] std::string showAWindow(const MacActuator& actuator, const ToviPlatform::RunningApplication& app,
                                      bool alreadySent, ActContext& context);
// Companion mode: the action's companion, else the settings'.
[[nodiscard]] bool companionMode(const MacActuator& actuator, const ActContext& context);
// Opens the app's bundle through the workspace, activation on; true when
// the workspace answered (none: the token fired first).
std::optional<bool> openBundle(const MacActuator& actuator, const std::string& path, bool addsToRecentItems,
                               ActContext& context);

}  // namespace Launching
}  // namespace ToviAct
