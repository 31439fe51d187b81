// A model task's first look (a pre-look reused when fresh enough), how a look
// is shown to the task, and the names on screen for misheard words.
#include <limits>
#include <set>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/ScreenText/ObservationRenderer.h"
#include "ToviCore/Screen/ElementRoles.h"

namespace ToviAgent {

// Tries the cheapest source first: a finished pre-look, then one still being made, then a new
// look. The pre-look is taken from looks_ under the lock together with its epoch, and each reuse
// must be young enough and show the app now in front.
AgentEngine::FirstLook AgentEngine::firstObservation(const std::shared_ptr<TaskContext>& task) {
    const double start = parts_.clock.now();
    double maxAge = 0;
    ToviCore::ObserveOptions options;
    LookAhead::Taken taken;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The setting is in milliseconds and the clock in seconds: 1500 gives 1.5, and a look
        // exactly that old is no longer used.
        maxAge = parts_.settings.prepareMaxAgeMS / 1000;
        options = lookOptionsLocked();
        taken = looks_.takeLocked();
    }
    const auto& [finished, inFlight, startedAt, epoch, mark] = taken;
    if (finished && start - finished->at < maxAge && appMatches(*finished->obs))
        return FirstLook{.look = finished->obs, .ms = 0, .pictureReady = false, .mark = finished->mark};
    // The age counts from when the look was started, so one that has hung too long isn't waited
    // for.
    if (inFlight && start - startedAt < maxAge) {
        const auto seen =
            inFlight->look->waitFor(parts_.sleeper, std::numeric_limits<double>::infinity(), task->token.get());
        bool current = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            // The epoch may have moved during the wait. The look then shows the screen from before
            // that and is dropped for a new one.
            current = epoch == looks_.epochLocked();
        }
        if (seen && current && appMatches(**seen))
            return FirstLook{.look = *seen, .ms = (parts_.clock.now() - start) * 1000, .mark = mark};
    }
    // The mark is taken before the look, so a change while the screen is being read counts as
    // later than the mark and isn't missed.
    const auto freshMark = lookMark();
    auto look = std::make_shared<const ToviCore::Observation>(parts_.perceiver->observe(options));
    return FirstLook{.look = std::move(look),
                     .ms = (parts_.clock.now() - start) * 1000,
                     .pictureReady = options.seen,
                     .mark = freshMark};
}

bool AgentEngine::appMatches(const ToviCore::Observation& observation) const {
    Frontmost frontmost;
    {
        std::lock_guard<std::mutex> guard(lock);
        frontmost = frontmost_;
    }
    // With no way to ask for the front app, every look is accepted.
    if (!frontmost) return true;
    const std::optional<std::string> look = observation.app ? observation.app->bundleID : std::nullopt;
    // Asked without the lock, as it calls out of the engine. Two empty values are equal, so a look
    // without an app matches when no front app is known.
    return frontmost() == look;
}

std::optional<ToviCore::WatchMark> AgentEngine::lookMark() const {
    std::shared_ptr<ToviCore::ScreenWatch> watch;
    {
        std::lock_guard<std::mutex> guard(lock);
        // With watching switched off the pointer stays empty and no mark is given, even if a watch
        // exists.
        if (parts_.settings.watchScreen) watch = watch_;
    }
    if (!watch) return std::nullopt;
    return watch->mark();
}

// Makes the look both the task's current one and the one it was shown, each with the same mark.
// setShown() is called between the two locked blocks, with the task's lock free.
void AgentEngine::show(const Look& look, TaskContext& task, const std::optional<ToviCore::WatchMark>& mark) {
    {
        std::lock_guard<std::mutex> guard(task.lock);
        task.setCurrentLocked(look);
        task.currentMark = mark;
    }
    task.setShown(look);
    std::lock_guard<std::mutex> guard(task.lock);
    task.shownMark = mark;
}

// Collects names in the order dock, running apps, windows, tabs. The first three are capped at 30,
// 12 and 20 entries.
std::vector<SoundAlike::Name> AgentEngine::soundAlikeNames(const ToviCore::Observation& observation) {
    using ObservationRenderer::clip;
    std::vector<SoundAlike::Name> names;
    std::set<std::string> apps;
    const auto addApp = [&](const std::string& name, const char* place) {
        // Compared by the full name, before clipping. The first place wins, so an app in the dock
        // that also runs is listed once, as "Dock".
        if (!apps.insert(name).second) return;
        names.push_back({.text = clip(name, 40), .place = place, .byWords = false});
    };
    for (std::size_t i = 0; i < std::min<std::size_t>(observation.dock.size(), 30); ++i)
        addApp(observation.dock[i], "Dock");
    for (std::size_t i = 0; i < std::min<std::size_t>(observation.otherApps.size(), 12); ++i)
        addApp(observation.otherApps[i], "running");
    for (std::size_t i = 0; i < std::min<std::size_t>(observation.windows.size(), 20); ++i) {
        const auto& window = observation.windows[i];
        addApp(window.app, "running");
        if (window.title.empty()) continue;
        const std::string title = clip(window.title, 60);
        // Titles aren't checked for duplicates, as the window number keeps them apart: an app
        // "Mail", number 3 and title "Inbox" give the place Mail window w3 "Inbox".
        names.push_back(
            {.text = title,
             .place = clip(window.app, 40) + " window w" + std::to_string(window.number) + " \"" + title + "\"",
             .byWords = true});
    }
    for (const auto& element : observation.elements) {
        if (element.role != ToviCore::ElementRoles::tab || element.label.empty()) continue;
        const std::string label = clip(element.label, 60);
        names.push_back(
            {.text = label, .place = "tab [" + std::to_string(element.id) + "] \"" + label + "\"", .byWords = true});
    }
    return names;
}

}  // namespace ToviAgent
