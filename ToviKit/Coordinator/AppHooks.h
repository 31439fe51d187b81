#pragma once
// What the app does for the coordinator, set by the app (and the tests):
// its main window shown, hidden and read, the quit, the summon, a settings
// pane opened, the answers to the person's cards, and a queued task's
// record once the engine returned it. Main thread.
#include <functional>
#include <optional>
#include <string>

#include "ToviAgent/Records/TaskRecords.h"

namespace ToviKit {

struct AppHooks {
    std::function<void()> onShowWindow = [] {};
    std::function<void()> onHideWindow = [] {};
    std::function<bool()> isMainWindowShowing = [] { return true; };
    // The main window takes the keyboard.
    std::function<bool()> isMainWindowKey = [] { return false; };
    std::function<void()> onQuit = [] {};
    std::function<void()> onSummon = [] {};
    std::function<void(const std::string&)> onOpenSettingsPane = [](const std::string&) {};
    // The open question answered (none: no answer) or the open card decided,
    // by the person or not: the cards' own answers, unless replaced.
    std::function<void(const std::optional<std::string>&, bool byPerson)> resolveAsk;
    std::function<void(bool approve, bool byPerson)> resolveConfirm;
    // A queued task's record once the engine returned it.
    std::function<void(const ToviAgent::TaskRecord&)> onTaskReturned = [](const ToviAgent::TaskRecord&) {};
};

}  // namespace ToviKit
