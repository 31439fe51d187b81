/*
 * Waits after an act until the screen has come to rest, and records what it saw. Called before the
 * act, `beforeAct` notes the time, the visible windows and the tree watcher's reactions; `settle`
 * takes that note, compares it with the screen it finds, then polls frames, windows and reactions.
 * Each change restarts a quiet period, an expected window can hold the end back for a grace time,
 * and a cap ends the wait regardless. `lock_` guards the note and the last outcome, while the
 * reactions have their own lock because the watcher's listener writes them.
 */
#include "ToviSense/Frames/ScreenSettler.h"

#include <algorithm>
#include <set>
#include <utility>

#include "ToviCore/Actions/KeyCombo.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Desktop/Windows.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviSense/Frames/ChangeGrid.h"
#include "ToviSense/Tree/WindowList.h"

namespace ToviSense {

namespace {

// A deadline a rounding error away is reached, and no pause is shorter.
constexpr double slackMS = 1e-3;
// How long (real time) the settle waits for the tree watcher to pass on what the act caused.
constexpr double drainSeconds = 0.05;

std::optional<ToviPlatform::Picture> captureMainDisplay() {
    const auto& desktop = ToviPlatform::desktop();
    if (!desktop.screenCaptureFacility || !desktop.windowsFacility) return std::nullopt;
    try {
        // A point a pixel is fine enough for a 32 × 20 grid, and a quarter of a Retina frame's bytes.
        return desktop.screenCaptureFacility->captureDisplay(desktop.windowsFacility->mainDisplayID(), {.scale = 1})
            .picture;
    } catch (const ToviPlatform::CaptureError&) {
        return std::nullopt;  // no permission or no display: frames say nothing
    }
}

// The visible normal windows, front to back.
std::optional<std::vector<WindowEntry>> visibleOf(const std::optional<std::vector<WindowEntry>>& list) {
    // No list stays distinct from an empty one, so a missing reading is not taken for all windows
    // having gone.
    if (!list) return std::nullopt;
    std::vector<WindowEntry> out;
    for (const auto& w : *list)
        if (w.isVisibleNormal()) out.push_back(w);
    return out;
}

std::set<std::int64_t> numbersOf(const std::optional<std::vector<WindowEntry>>& list) {
    std::set<std::int64_t> out;
    if (list)
        for (const auto& w : *list) out.insert(w.number);
    return out;
}

bool anyNew(const std::set<std::int64_t>& now, const std::set<std::int64_t>& before) {
    // Only arrivals count: from {1, 2} to {2, 3} is true because of 3, from {1, 2} to {2} is
    // false.
    return std::any_of(now.begin(), now.end(), [&](std::int64_t n) { return !before.count(n); });
}

// ⌘ keys that open no window: editing, the clipboard, moving the caret, zoom, type styles,
// switching apps and hiding or minimising.
const std::set<std::string>& keysOpeningNothing() {
    // Entries here and in the list below must be spelled the way `KeyCombo::canonical` spells
    // them, since `windowWait` looks them up by that text.
    static const std::set<std::string> keys{
        "cmd+a",         "cmd+c",  "cmd+x",          "cmd+v",           "cmd+z",        "shift+cmd+z",    "cmd+left",
        "cmd+right",     "cmd+up", "shift+cmd+left", "shift+cmd+right", "shift+cmd+up", "shift+cmd+down", "cmd+=",
        "cmd+-",         "cmd+0",  "cmd++",          "shift+cmd+=",     "cmd+b",        "cmd+u",          "cmd+tab",
        "shift+cmd+tab", "cmd+`",  "cmd+h",          "option+cmd+h",    "cmd+m"};
    return keys;
}

// ⌘ keys whose answer is a window: new, open, tabs, settings, print, save as, the launchers.
const std::set<std::string>& keysOpeningAWindow() {
    static const std::set<std::string> keys{"cmd+n",        "shift+cmd+n",
                                            "option+cmd+n", "cmd+o",
                                            "cmd+t",        "cmd+,",
                                            "cmd+p",        "shift+cmd+p",
                                            "shift+cmd+s",  "option+shift+cmd+s",
                                            "cmd+space",    "option+cmd+space",
                                            "cmd+i",        "cmd+y",
                                            "cmd+k",        "shift+cmd+g"};
    return keys;
}

// The words name the app itself (the case, outer spaces and ".app" aside).
bool namesApp(const std::string& words, const std::string& app) {
    const auto bare = [](const std::string& text) {
        std::string out = ToviPlatform::Text::lowercased(
            ToviPlatform::Text::trimmed(text, ToviPlatform::Text::CharSet::whitespacesAndNewlines));
        // " Editor.app " and "editor" both come out as "editor".
        if (out.ends_with(".app")) out.resize(out.size() - 4);
        return out;
    };
    return !app.empty() && bare(words) == bare(app);
}

// The act only brought a running app forward, and that app shows a window.
bool broughtForwardWithWindow(const ToviCore::Action& action, const ToviCore::ActionResult& result,
                              const std::optional<std::vector<WindowEntry>>& windows) {
    if (!result.app || !windows) return false;
    const auto* app = action.as<ToviCore::Action::App>();
    const auto* open = action.as<ToviCore::Action::Open>();
    const bool forward =
        (app && app->verb == ToviCore::AppVerb::activate) || (open && namesApp(open->what, result.app->name));
    if (!forward) return false;
    // Without a window of that process the act may still open one, so the wait for a window stays.
    return std::any_of(windows->begin(), windows->end(),
                       [&](const WindowEntry& w) { return w.pid == result.app->pid; });
}

}  // namespace

ScreenSettler::ScreenSettler(Setup setup) : setup_(std::move(setup)) {
    // Clock and sleeper are replaced as a pair even when only one is missing, because `settle`
    // measures on the clock the time it passes with the sleeper.
    if (setup_.clock == nullptr || setup_.sleeper == nullptr) {
        setup_.clock = &ToviCore::systemTime().clock;
        setup_.sleeper = &ToviCore::systemTime().sleeper;
    }
    if (!setup_.frame) setup_.frame = captureMainDisplay;
    if (!setup_.windows) setup_.windows = [] { return WindowList::readIfAvailable(); };
}

ScreenSettler::~ScreenSettler() {
    // A note that no settle took up still has its listener registered with the watcher.
    if (before_ && before_->key && setup_.watcher) setup_.watcher->removeListener(*before_->key);
}

// Tells what the settle should hold out for: `untilAnswer` is met by any change, `untilWindow`
// only by a new window, and both lapse at `windowGraceMS`.
ScreenSettler::WindowWait ScreenSettler::windowWait(const ToviCore::Action& action,
                                                    const ToviCore::ActionResult& result) {
    if (!result.ok) return WindowWait::none;  // nothing was done
    if (const auto* app = action.as<ToviCore::Action::App>()) {
        if (app->verb == ToviCore::AppVerb::hide) return WindowWait::none;
        // A quitting app's windows go, unless it asks first.
        if (app->verb == ToviCore::AppVerb::quit || app->verb == ToviCore::AppVerb::forceQuit)
            return WindowWait::untilAnswer;
        return WindowWait::untilWindow;
    }
    if (action.is<ToviCore::Action::Open>() || action.is<ToviCore::Action::Menu>()) return WindowWait::untilWindow;
    if (const auto* key = action.as<ToviCore::Action::Key>()) {
        const auto combo = ToviCore::KeyCombo::parse(key->combo);
        if (!combo || !combo->modifiers.count(ToviCore::KeyModifier::cmd)) return WindowWait::none;
        const std::string canonical = combo->canonical();
        if (keysOpeningNothing().count(canonical)) return WindowWait::none;
        if (keysOpeningAWindow().count(canonical)) return WindowWait::untilWindow;
        // A ⌘ key in neither list, such as cmd+s, may or may not open something, so any answer
        // will do.
        return WindowWait::untilAnswer;
    }
    return WindowWait::none;
}

// Needs a watcher; callers check for one. The listener shares ownership of the reactions, so they
// live as long as it does, even when the note is dropped.
std::uint64_t ScreenSettler::listen(const std::shared_ptr<Reactions>& reactions) {
    return setup_.watcher->addListener([reactions](double time, const std::string& name) {
        if (!TreeWatcher::reactions().count(name)) return;
        std::lock_guard guard(reactions->lock);
        // The first time serves the response time and the last one the quiet period; the maximum
        // keeps `last` from going back when times come out of order.
        if (!reactions->first) reactions->first = time;
        reactions->last = std::max(reactions->last, time);
    });
}

void ScreenSettler::beforeAct() {
    Before before{.at = setup_.clock->now(), .reactions = std::make_shared<Reactions>()};
    // Listening begins before the windows are read, so a reaction during that reading is not
    // missed.
    if (setup_.watcher) before.key = listen(before.reactions);
    before.windows = visibleOf(setup_.windows());
    std::optional<std::uint64_t> dropped;
    {
        std::lock_guard guard(lock_);
        // Two calls in a row leave only the newer note. The older one's listener is removed after
        // the lock is released, so the watcher is not called with `lock_` held.
        if (before_) dropped = before_->key;
        before_ = std::move(before);
    }
    if (dropped && setup_.watcher) setup_.watcher->removeListener(*dropped);
}

std::optional<ScreenSettler::Before> ScreenSettler::takeBefore(double now, const ToviCore::ActionResult& result) {
    std::optional<Before> before;
    {
        std::lock_guard guard(lock_);
        // Emptied whether or not the note proves usable, so no note serves two settles.
        before = std::exchange(before_, std::nullopt);
    }
    // Taken for another act, one with no settle after it.
    constexpr double slackSeconds = 0.5;
    // `result.ms` is taken as the act's length: for an act of 200 ms a note up to 0.7 s old is
    // used, and one 0.9 s old is dropped with its listener.
    if (before && now - before->at > result.ms / 1000 + slackSeconds) {
        if (before->key && setup_.watcher) setup_.watcher->removeListener(*before->key);
        before.reset();
    }
    return before;
}

double ScreenSettler::settle(const ToviCore::Action& after, const ToviCore::ActionResult& result,
                             const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    const auto& clock = *setup_.clock;
    auto& sleeper = *setup_.sleeper;
    const double start = clock.now();
    auto msNow = [&] { return (clock.now() - start) * 1000; };

    auto before = takeBefore(start, result);
    auto reactions = before ? before->reactions : std::make_shared<Reactions>();
    bool listening = before && before->key;
    std::uint64_t key = listening ? *before->key : 0;
    // Without a note, listening starts only now, and reactions during the act itself go unseen.
    if (!before && setup_.watcher) {
        key = listen(reactions);
        listening = true;
    }

    Outcome outcome;
    // The reactions the act caused are in before the first frame is taken.
    if (before && listening) (void)setup_.watcher->drain(drainSeconds);
    const auto windowsAtStart = visibleOf(setup_.windows());
    // Stays fixed for the whole settle: the loop looks for windows missing from this set, not for
    // ones new since the last poll.
    const auto numbersAtStart = numbersOf(windowsAtStart);
    auto previous = setup_.frame();
    std::optional<ChangeGrid> grid = previous ? ChangeGrid::measure(*previous) : std::nullopt;
    // Divides the act from the settle. What happened up to here is already in the first frame, so
    // comparing later frames with it would not show it.
    const double firstFrameAt = clock.now();

    // What the act did before the first frame.
    bool windowCame = false;
    if (before) {
        // Any difference between the lists is an answer, closed or reordered windows included,
        // while `windowCame` needs a new window number. When either list is missing, both stay
        // false.
        outcome.answeredInAct = windowsAtStart && before->windows && *windowsAtStart != *before->windows;
        windowCame = windowsAtStart && before->windows && anyNew(numbersAtStart, numbersOf(before->windows));
    }
    WindowWait wait = windowWait(after, result);
    if (wait == WindowWait::untilWindow && broughtForwardWithWindow(after, result, windowsAtStart))
        wait = WindowWait::none;
    // The awaited window is already up, so only the quiet period is left to wait for.
    if (windowCame) wait = WindowWait::none;

    std::optional<double> lastChangeMS;  // seen during the settle
    auto noteChange = [&](double at) {
        // The last change never moves back, so a reaction passed on late with an earlier time
        // cannot shorten the quiet period; the response time below keeps the earliest instead.
        lastChangeMS = std::max(lastChangeMS.value_or(0), at);
        if (!outcome.responsiveMS || at < *outcome.responsiveMS) outcome.responsiveMS = at;
    };
    auto noteReactions = [&] {
        std::lock_guard guard(reactions->lock);
        if (!reactions->first) return;
        outcome.sawReaction = true;
        // A reaction during the act lies before `start` and would come out negative, so it counts
        // as 0.
        const double firstMS = std::max(0.0, (*reactions->first - start) * 1000);
        if (!outcome.responsiveMS || firstMS < *outcome.responsiveMS) outcome.responsiveMS = firstMS;
        // Told of the act, reactions before the first frame are its answer.
        const bool inAct = before.has_value();
        if (inAct && *reactions->first <= firstFrameAt) outcome.answeredInAct = true;
        // With a note, reactions up to the first frame are covered by `answeredInAct` and start no
        // quiet period. Without one, any reaction counts as a change seen by the settle.
        if (!inAct || reactions->last > firstFrameAt) noteChange(std::max(0.0, (reactions->last - start) * 1000));
    };
    noteReactions();
    for (;;) {
        if (cancel && cancel->isCancelled()) {
            outcome.endedBy = EndedBy::cancelled;
            break;
        }
        const double elapsed = msNow();
        const double now = elapsed + slackMS;  // for the deadlines
        // Tested before quiet, so when both are reached at the same look the outcome says cap.
        if (now >= setup_.capMS) {
            outcome.endedBy = EndedBy::cap;
            break;
        }
        const bool answered = outcome.answeredInAct || lastChangeMS.has_value();
        // With `quietMS` 300, a change at 120 ms allows an end at 420, and another at 400 moves it
        // to 700. With no change seen yet, the time runs from the start of the settle: `stillMS`
        // if the act was already answered, `quietMS` if not.
        const double quietAt = lastChangeMS            ? *lastChangeMS + setup_.quietMS
                               : outcome.answeredInAct ? setup_.stillMS
                                                       : setup_.quietMS;
        // Quiet alone does not end the settle while a window is expected; this must hold as well.
        const bool windowDue =
            wait == WindowWait::none || (wait == WindowWait::untilAnswer && answered) || now >= setup_.windowGraceMS;
        if (now >= quietAt && windowDue) {
            outcome.endedBy = EndedBy::quiet;
            break;
        }
        // Looks no later than the settle could end.
        double step = std::min(setup_.pollMS, setup_.capMS - elapsed);
        // With `pollMS` 100, 350 ms elapsed and `quietAt` 420, the pause is 70 ms. Once `quietAt`
        // has passed and only a window is awaited, it no longer limits the pause.
        if (quietAt > now) step = std::min(step, quietAt - elapsed);
        if (!windowDue) step = std::min(step, setup_.windowGraceMS - elapsed);
        step = std::max(step, slackMS);
        if (!sleeper.sleep(step / 1000, cancel.get())) {
            outcome.endedBy = EndedBy::cancelled;
            break;
        }
        // Read before the frame and the windows are fetched, so the time that takes does not date
        // the change later.
        const double at = msNow();
        if (auto frame = setup_.frame()) {
            auto next = ChangeGrid::measure(*frame);
            // Each frame is compared with the look before it, not with the first, so lasting
            // movement keeps counting as change. A poll without a frame keeps the old grid, and
            // the next frame is compared across the gap.
            if (next && grid && next->changedCells(*grid) > 0) noteChange(at);
            grid = next;
        }
        // The windows are read only while one is awaited. An arrival ends that wait but is itself
        // a change, so a quiet period still follows it.
        if (wait != WindowWait::none && anyNew(numbersOf(visibleOf(setup_.windows())), numbersAtStart)) {
            noteChange(at);
            wait = WindowWait::none;
        }
        noteReactions();
    }
    // The loop is left only by `break`, so each way out, cancelling included, passes here and
    // removes the listener.
    if (listening) setup_.watcher->removeListener(key);
    // An answer during the act counts as immediate, even if the first time measured in the settle
    // was later.
    if (outcome.answeredInAct && (!outcome.responsiveMS || *outcome.responsiveMS > 0)) outcome.responsiveMS = 0;
    outcome.sawChange = outcome.answeredInAct || lastChangeMS.has_value();
    outcome.ms = msNow();
    std::lock_guard guard(lock_);
    last_ = outcome;
    return outcome.ms;
}

std::optional<bool> ScreenSettler::lastSawChange() const {
    std::lock_guard guard(lock_);
    if (!last_) return std::nullopt;
    return last_->sawChange;
}

std::optional<ScreenSettler::Outcome> ScreenSettler::lastOutcome() const {
    std::lock_guard guard(lock_);
    return last_;
}

}  // namespace ToviSense
