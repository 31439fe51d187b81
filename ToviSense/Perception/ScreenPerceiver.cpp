/*
 * Produces one observation of the screen: picture, elements, windows, Dock names and items read
 * from the picture, with positions in the pixels of one scaled image. A look passes through the
 * steps of Looking in a fixed order, each building on what earlier ones left there. Between looks
 * the perceiver keeps the last tree reading with the marks that tell whether it is stale, the
 * frame stream, the tree watcher and the block means of picture-read items. State shared between
 * threads is guarded by lock_, held only for short reads and writes; the picture reading has a
 * lock of its own.
 */
#include "ToviSense/Perception/ScreenPerceiver.h"

#include <algorithm>
#include <cmath>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAX/Dock/DockList.h"
#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/Events.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Desktop/Windows.h"
#include "ToviPlatform/Desktop/Workspace.h"
#include "ToviSense/Frames/DisplayList.h"
#include "ToviSense/Frames/JPEGEncoder.h"
#include "ToviSense/Perception/SecureScan.h"
#include "ToviSense/Seen/SeenReader.h"
#include "ToviSense/Seen/SeenText.h"
#include "ToviSense/Tree/TreeCache.h"
#include "ToviSense/Tree/WindowList.h"
#include "ToviSense/Tree/WindowOrder.h"

namespace ToviSense {

using ToviCore::Rect;
using ToviPlatform::Picture;

namespace {

using ToviCore::systemTime;

ToviPlatform::Rect platformRect(const Rect& r) { return ToviPlatform::makeRect(r.x, r.y, r.w, r.h); }

double msBetween(double from, double to) { return (to - from) * 1000; }

// The running apps as the workspace lists them now (none without a workspace).
std::vector<ToviPlatform::RunningApplication> runningApps() {
    const auto& desktop = ToviPlatform::desktop();
    return desktop.workspaceFacility ? desktop.workspaceFacility->runningApplications()
                                     : std::vector<ToviPlatform::RunningApplication>{};
}

// The running apps to find kept-out apps among: none to read when none are kept out.
std::vector<ToviPlatform::RunningApplication> appsFor(const std::set<std::string>& excluded) {
    return excluded.empty() ? std::vector<ToviPlatform::RunningApplication>{} : runningApps();
}

Rect unionOf(const Rect& a, const Rect& b) {
    const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x + a.w, b.x + b.w) - x0, std::max(a.y + a.h, b.y + b.h) - y0};
}

// Whole pixels covering a rectangle, for painting.
ToviPlatform::PixelRect covering(const Rect& r) {
    // Rounds outwards, so a pixel the rectangle touches only in part is painted too: x = 10.2 with
    // w = 5.5 runs from 10 to ceil(15.7) = 16, six pixels wide.
    const auto x0 = std::int64_t(std::floor(r.x)), y0 = std::int64_t(std::floor(r.y));
    return {x0, y0, std::int64_t(std::ceil(r.x + r.w)) - x0, std::int64_t(std::ceil(r.y + r.h)) - y0};
}

bool sameElement(const std::optional<AXElement>& a, const std::optional<AXElement>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

// The app's focused window and focused element, read in one request.
std::pair<std::optional<AXElement>, std::optional<AXElement>> focusOf(std::int32_t pid) {
    const auto app = ToviAX::AX::application(pid, 0.05f);
    const auto answer = ToviAX::AX::values(app, {"AXFocusedWindow", "AXFocusedUIElement"});
    return {ToviAX::AX::element(answer[0]), ToviAX::AX::element(answer[1])};
}

// The app whose panel holds the keyboard focus, when it is not the front one.
std::optional<std::int32_t> focusedPanelPID(std::optional<std::int32_t> front, std::int32_t ownPID) {
    const auto systemWide = ToviAX::AX::systemWide(0.05f);
    const auto focused = ToviAX::AX::element(systemWide, "AXFocusedApplication");
    if (!focused) return std::nullopt;
    const auto pid = ToviAX::AX::pid(*focused);
    // Nothing is returned for this app's own process or the front app, since listWindows then
    // falls back to the front app's pid; only a third process counts as the owner of a panel.
    if (!pid || *pid <= 0 || *pid == ownPID || (front && *pid == *front)) return std::nullopt;
    return pid;
}

}  // namespace

// Without a clock or sleeper the system's are taken. The watcher and the frames run on the same
// clock as the looks, because reusable compares the times they began with the time of a tree
// reading.
ScreenPerceiver::ScreenPerceiver(Setup setup)
    : clock_(setup.clock != nullptr ? *setup.clock : systemTime().clock),
      sleeper_(setup.sleeper != nullptr ? *setup.sleeper : systemTime().sleeper),
      ownPID_(setup.ownPID),
      main_(setup.main),
      ownWindows_(std::move(setup.ownWindows)),
      excluded_(std::move(setup.excludedBundleIDs)),
      readsPictures_(setup.readsPictures),
      axQueue_(std::make_unique<ToviPlatform::SerialQueue>("tovi.sense.ax")) {
    seen_ = std::make_unique<SeenStage>(SeenStage::Setup{.options = SeenOptions::standard(),
                                                         .clock = &clock_,
                                                         .sleeper = &sleeper_,
                                                         .scheduler = setup.scheduler,
                                                         .reader = std::move(setup.seenReader),
                                                         .processGone = {}});
    watcher_ = makeDesktopTreeWatcher(clock_);
    web_ = makeDesktopWebAccessibility();
    frames_ =
        std::make_shared<FrameFeed>(FrameFeed::Setup{.clock = &clock_,
                                                     .excludedPIDs =
                                                         [this] {
                                                             // Worked out anew on each call, so a list changed by
                                                             // setExcludedBundleIDs takes effect without building
                                                             // the frames again. The closure holds this perceiver
                                                             // as a bare pointer and takes lock_, so the frames
                                                             // have to be stopped before the perceiver goes,
                                                             // which release, called by the destructor, sees to.
                                                             const auto excluded = excludedBundleIDs();
                                                             const auto pids =
                                                                 excludedPIDs(excluded, appsFor(excluded));
                                                             return std::vector<std::int32_t>(pids.begin(), pids.end());
                                                         },
                                                     .minimumInterval = setup.frameInterval});
}

ScreenPerceiver::~ScreenPerceiver() { release(); }

void ScreenPerceiver::start() {
    bool first = false;
    {
        // Released is final: no later start gets past this check. The exchange tells the first
        // start from a repeated one, which only tries the frames again. The lock is let go before
        // the calls below, since the frames' callback takes it too.
        std::lock_guard guard(lock_);
        if (released_) return;
        first = !std::exchange(started_, true);
    }
    // Started again, the frames that could not start before (screen recording allowed since).
    frames_->start();
    if (!first) return;
    (void)ToviAX::DockList::shared().names(std::nullopt, ownPID_, excludedBundleIDs(), 40);
    if (auto front = ToviAX::AX::frontmostApp(true)) watcher_->watch(front->pid);
}

void ScreenPerceiver::stop() {
    {
        std::lock_guard guard(lock_);
        if (released_) return;
        started_ = false;
    }
    frames_->stop();
    memo_.clear();
    watcher_->stop();
    web_->restoreAll();
}

void ScreenPerceiver::release() {
    {
        std::lock_guard guard(lock_);
        // The destructor calls this too, perhaps after an owner has done so. The flag is tested
        // and set under one lock, so only one caller goes on to take things down.
        if (released_) return;
        released_ = true;
        started_ = false;
    }
    frames_->stop();
    memo_.clear();
    watcher_->shutdown();
    // The observer lets go of the desktop on its own thread; it has to be
    // gone before whoever owns this perceiver takes the desktop down (its
    // blocks are short; the wait is bounded all the same).
    (void)watcher_->waitUntilEnded();
    web_->restoreAll();
}

void ScreenPerceiver::refreshClickThrough() {
    // The closure holds a copy of the callback and a weak pointer, not this object, so one still
    // waiting in the main thread's queue after the perceiver is gone finds no target and does
    // nothing. The numbers are gathered before the lock is taken, so the callback never runs under
    // it.
    auto collect = [windows = ownWindows_, weak = std::weak_ptr<ClickThrough>(clickThrough_)] {
        auto target = weak.lock();
        if (!target) return;
        std::set<std::int64_t> numbers;
        if (windows)
            for (const auto& w : windows())
                if (w.visible && w.ignoresMouse) numbers.insert(w.number);
        std::lock_guard guard(target->lock);
        target->numbers = std::move(numbers);
    };
    // Off the main thread the work is only posted, so clickThrough may still give the earlier
    // numbers until the main thread has run it.
    if (main_ != nullptr && !main_->isMainThread())
        main_->post(collect);
    else
        collect();
}

std::set<std::int64_t> ScreenPerceiver::clickThrough() const {
    std::lock_guard guard(clickThrough_->lock);
    return clickThrough_->numbers;
}

// Sets which app observe looks at; none means the front app. What was learnt under the other scope
// is dropped: the cached tree, the kept means and the ids of picture-read items. The count in
// scope_ goes up so that reusable refuses a cached reading from an earlier scope. The two locks
// are taken one after the other, not nested.
void ScreenPerceiver::restrictToCompanionApp(std::optional<std::int32_t> pid) {
    {
        std::lock_guard guard(lock_);
        companion_ = pid;
        ++scope_;
        cache_.reset();
    }
    memo_.clear();
    std::lock_guard guard(seen_->lock());
    seen_->idsLocked() = SeenIDs{};
    seen_->idsPIDLocked().reset();
}

std::uint32_t ScreenPerceiver::shownDisplay() const {
    {
        std::lock_guard guard(lock_);
        // The display of the newest look, which findDisplay records. Before the first look it is
        // the main display, or 0 when there is no window facility.
        if (lookDisplay_) return *lookDisplay_;
    }
    const auto& desktop = ToviPlatform::desktop();
    return desktop.windowsFacility ? desktop.windowsFacility->mainDisplayID() : 0;
}

std::optional<ToviPlatform::Picture> ScreenPerceiver::settleFrame() const {
    const auto& desktop = ToviPlatform::desktop();
    if (!desktop.screenCaptureFacility || !desktop.windowsFacility) return std::nullopt;
    const std::uint32_t mainID = desktop.windowsFacility->mainDisplayID();
    ToviPlatform::CaptureOptions options{.scale = 1};
    {
        std::lock_guard guard(lock_);
        // Captured at the scale of the last look when that was on this display, otherwise at 1. A
        // look 1568 pixels wide of a display of 1440 points gives 1568 / 1440, about 1.09.
        if (lookDisplay_ == mainID && lookScale_ > 0) options.scale = lookScale_;
    }
    const auto excluded = excludedBundleIDs();
    for (auto p : excludedPIDs(excluded, appsFor(excluded))) options.excludedPIDs.push_back(p);
    try {
        return desktop.screenCaptureFacility->captureDisplay(mainID, options).picture;
    } catch (const ToviPlatform::CaptureError&) {
        return std::nullopt;  // no permission or no display: frames say nothing
    }
}

std::optional<std::string> ScreenPerceiver::newestFrameJPEG(double quality, std::int64_t maxEdge) const {
    const auto frame = frames_->newest(shownDisplay());
    if (!frame) return std::nullopt;
    // The secure fields on the frame's display, painted black as in a look.
    const Rect area{frame->area.minX(), frame->area.minY(), frame->area.width(), frame->area.height()};
    const auto rows = WindowList::readIfAvailable().value_or(std::vector<WindowEntry>{});
    const auto excluded = excludedBundleIDs();
    // The list of walked windows is empty because no tree reading goes with this picture, so no
    // window can be left out of the scan on the strength of one.
    const auto secure = SecureScan::frames(
        {.pids = SecureScan::owners(rows, area, excludedPIDs(excluded, appsFor(excluded))), .walked = {}}, area,
        clock_);
    if (secure.empty() || area.w <= 0 || area.h <= 0) return FrameFeed::jpeg(*frame, quality, maxEdge);
    // The frame is shared with the stream and its other readers, so the black is painted on a
    // copy.
    auto masked = *frame;
    // Pixels per point. On a display whose area starts at x = 1440 and is 1440 points wide, with a
    // picture of 2880 pixels, the factor is 2, and a field at x = 1500 is painted from (1500 -
    // 1440) × 2 = 120.
    const double sx = masked.picture.width() / area.w, sy = masked.picture.height() / area.h;
    for (const auto& s : secure)
        masked.picture.fill(covering(Rect{(s.x - area.x) * sx, (s.y - area.y) * sy, s.w * sx, s.h * sy}),
                            ToviPlatform::Colour::black());
    return FrameFeed::jpeg(masked, quality, maxEdge);
}

std::optional<bool> ScreenPerceiver::seenUnchanged(const std::vector<Rect>& rects, const ToviCore::Observation& since) {
    // The rectangles are in the pixels of that look's picture, so they go through the look's own
    // map to global points. There is no answer once the memo has dropped the look (it keeps 20) or
    // while there is no frame of its display.
    const auto kept = memo_.find(since.id);
    if (!kept) return std::nullopt;
    const auto frame = frames_->newest(kept->displayID);
    if (!frame) return std::nullopt;
    std::vector<Rect> global;
    global.reserve(rects.size());
    for (const auto& r : rects) global.push_back(since.map.toGlobal(r));
    return MeansMemo::unchanged(*kept, *frame, global);
}

std::set<std::string> ScreenPerceiver::excludedBundleIDs() const {
    std::lock_guard guard(lock_);
    return excluded_;
}
void ScreenPerceiver::setExcludedBundleIDs(std::set<std::string> ids) {
    std::lock_guard guard(lock_);
    excluded_ = std::move(ids);
}
bool ScreenPerceiver::readsPictures() const {
    std::lock_guard guard(lock_);
    return readsPictures_;
}
// The recogniser loads when a look first reads a picture or a session that
// reads them begins (prepareReading), never before.
void ScreenPerceiver::setReadsPictures(bool on) {
    std::lock_guard guard(lock_);
    readsPictures_ = on;
}

void ScreenPerceiver::prepareReading() {
    if (readsPictures()) SeenText::prepare(SeenOptions::standard());
}

namespace {
// An entry of the list may be a bundle identifier or a bundle path; an app that has neither is not
// kept out by it.
bool keptOut(const ToviPlatform::RunningApplication& app, const std::set<std::string>& excluded) {
    return (app.bundleIdentifier && excluded.count(*app.bundleIdentifier)) ||
           (app.bundlePath && excluded.count(*app.bundlePath));
}
}  // namespace

std::pair<std::string, bool> ScreenPerceiver::regular(const std::vector<ToviPlatform::RunningApplication>& apps,
                                                      std::int32_t pid, const std::set<std::string>& excluded) {
    const auto app = std::find_if(apps.begin(), apps.end(), [pid](const auto& a) { return a.pid == pid; });
    if (app == apps.end() || keptOut(*app, excluded)) return {"", false};
    const auto info = ToviAX::AX::appInfo(*app);
    return {info.name, app->activationPolicy == ToviPlatform::ActivationPolicy::regular};
}

std::set<std::int32_t> ScreenPerceiver::excludedPIDs(const std::set<std::string>& excluded,
                                                     const std::vector<ToviPlatform::RunningApplication>& apps) const {
    std::set<std::int32_t> pids;
    if (ownPID_ > 0) pids.insert(ownPID_);
    for (const auto& app : apps)
        if (keptOut(app, excluded)) pids.insert(app.pid);
    return pids;
}

// Gives the last tree reading again if it may still hold. The facts about app, focus, age,
// notifications and screen are gathered here and weighed by TreeCache::canReuse; the checks after
// that look at the reading itself: its size, the focused element and the top window.
std::optional<LiveSnapshot> ScreenPerceiver::reusable(const ToviPlatform::RunningApplication& app,
                                                      const std::vector<WindowEntry>& rows,
                                                      const ToviCore::ObserveOptions& options,
                                                      const std::optional<AXElement>& focusedWindow,
                                                      const std::optional<AXElement>& focusedElement) {
    std::optional<CachedTree> cached;
    {
        // Copied under the lock and examined outside it, as the accessibility calls below may take
        // time. A reading kept under another scope is not considered.
        std::lock_guard guard(lock_);
        if (cache_ && cache_->scope == scope_) cached = cache_;
    }
    if (!cached) return std::nullopt;
    const auto& snap = cached->snapshot;
    const auto watch = watcher_->current();
    // The frames must have run since the reading for a change to have been seen.
    const auto display = shownDisplay();
    const auto framesSince = frames_->runningSince(display);
    // Frames that began only after the reading cannot tell what changed before they ran. With a
    // reading at 10.0 s, a stream running since 9.5 counts as a watch; one since 12.0 does not,
    // and then screenChanged stays false and says nothing.
    const bool screenWatched = framesSince && *framesSince <= cached->at;
    const bool screenChanged =
        screenWatched && (display != cached->display || frames_->changeCount(display) != cached->changesBefore);
    const bool samePID = snap.pid == app.pid;
    const TreeCacheFacts facts{.hasSnapshot = true,
                               .samePID = samePID,
                               .sameWindow = samePID && sameElement(focusedWindow, cached->focusedWindow),
                               .sameMaxElements = snap.maxElements == options.maxElements,
                               .age = clock_.now() - cached->at,
                               .watchedBeforeSnapshot = watch.pid == app.pid && watch.attachedAt <= cached->at,
                               .notifiedSince = watch.generation != cached->generation,
                               .screenChangedSince = screenChanged,
                               .screenWatched = screenWatched,
                               .hasWebArea = snap.hasWebArea,
                               .truncated = snap.cutShort()};
    if (!TreeCache::canReuse(facts) || std::int64_t(snap.items.size()) < TreeCache::minItems) return std::nullopt;
    // A focused element the reading does not hold makes it stale, unless that element is dead.
    if (focusedElement &&
        std::none_of(snap.items.begin(), snap.items.end(),
                     [&](const LiveSnapshot::Item& i) { return i.element == *focusedElement; }) &&
        ToviAX::AX::role(*focusedElement))
        return std::nullopt;
    const auto top = WindowOrder::topmost(rows, app.pid);
    // The reading noted the number of the top window it was taken with, as a double in its stats.
    // It must be the same now, or missing on both sides: with another window in front the reading
    // may describe the wrong one.
    const auto row = snap.stats.find("axTopRow");
    const bool sameTop = top ? row != snap.stats.end() && row->second == double(top->number) : row == snap.stats.end();
    if (!sameTop) return std::nullopt;
    return snap;
}

ScreenPerceiver::FramesMark ScreenPerceiver::framesMark() const {
    const auto display = shownDisplay();
    return {.display = display, .changes = frames_->changeCount(display)};
}

void ScreenPerceiver::keep(const LiveSnapshot& snapshot, double at, FramesMark frames, std::uint64_t generation,
                           std::optional<AXElement> focusedWindow) {
    // A reading not worth storing also drops the one before it, rather than leaving something
    // older to be reused.
    const bool store = TreeCache::shouldStore(std::int64_t(snapshot.items.size()), snapshot.cutShort());
    std::lock_guard guard(lock_);
    if (store)
        cache_ = CachedTree{.snapshot = snapshot,
                            .at = at,
                            .generation = generation,
                            .focusedWindow = std::move(focusedWindow),
                            .scope = scope_,
                            .display = frames.display,
                            .changesBefore = frames.changes};
    else
        cache_.reset();
}

ScreenPerceiver::TreeRead ScreenPerceiver::readTreeNow(const ToviPlatform::RunningApplication& app, const Rect& screen,
                                                       double start, const std::vector<WindowEntry>& rows,
                                                       const std::set<std::int32_t>& ignoring,
                                                       const ToviCore::ObserveOptions& options) {
    watcher_->watch(app.pid);
    web_->prepare(webApp(app));
    const auto [focusedWindow, focusedElement] = focusOf(app.pid);
    TreeRead out;
    if (auto snap = reusable(app, rows, options, focusedWindow, focusedElement)) {
        out.snapshot = std::move(*snap);
        out.cached = true;
    } else {
        // Read before the tree, like the time and the frames' mark below: a notification that
        // arrives while the tree is being read changes the generation, and the kept reading then
        // shows as notified since.
        const auto generation = watcher_->current().generation;
        TreeReader::ReadArgs args;
        args.app = ToviAX::AX::appInfo(app);
        args.options = options;
        args.screen = screen;
        args.clock = &clock_;
        args.startedAt = clock_.now();
        args.budgetMS = std::min(options.axBudgetMS, maxTreeBudgetMS);
        args.rows = rows;
        args.ignoring = ignoring;
        const double readAt = args.startedAt;
        const FramesMark frames = framesMark();
        // The reading runs on the accessibility queue while this thread waits for its value, which
        // is why the closure may hold args by reference.
        out.snapshot = axQueue_->syncValue([&] { return readTree(args); });
        const bool hasWindow = std::any_of(rows.begin(), rows.end(), [&](const WindowEntry& w) {
            return w.pid == app.pid && w.bounds.w >= 40 && w.bounds.h >= 40;
        });
        // Seconds left for a second try, counted from start and not from the end of the first
        // reading, so a slow first reading uses up its own retry.
        const double left = retryAllowance - (clock_.now() - start);
        const auto top = WindowOrder::topmost(rows, app.pid);
        const auto window = std::make_pair(app.pid, top ? std::int64_t(top->number) : std::int64_t(0));
        bool retriedBefore = false;
        {
            // A window whose tree stayed thin after a retry is remembered, so the next looks at it
            // do not pay for the retry again. Only one window is kept, with 0 as its number when
            // the app has no top window.
            std::lock_guard guard(lock_);
            retriedBefore = thinWindow_ == window;
        }
        if (TreeCache::shouldRetry(std::int64_t(out.snapshot.items.size()), hasWindow, retriedBefore) && left > 0.03) {
            // The window list is read anew, as it may have changed since the look began. With 0.08
            // s left the budget is 80 ms; from 0.15 s on it is 150.
            args.rows = WindowList::read();
            args.startedAt = clock_.now();
            args.budgetMS = std::min<std::int64_t>(150, std::int64_t(left * 1000));
            out.snapshot = axQueue_->syncValue([&] { return readTree(args); });
            out.retried = true;
            const bool stillThin = TreeCache::shouldRetry(std::int64_t(out.snapshot.items.size()), hasWindow, false);
            std::lock_guard guard(lock_);
            if (stillThin) thinWindow_ = window;
        }
        // The time, mark and generation are those from before the first reading, also when the
        // retry's tree is kept. Anything that happened in between then counts against the reading
        // instead of passing unseen.
        keep(out.snapshot, readAt, frames, generation, focusedWindow);
    }
    out.waitMS = msBetween(start, clock_.now());
    // Added after keep, so the cached copy carries none of this look's timings.
    out.snapshot.stats["axWaitMS"] = out.waitMS;
    out.snapshot.stats["axRetry"] = out.retried ? 1 : 0;
    out.snapshot.stats["axCached"] = out.cached ? 1 : 0;
    return out;
}

ToviCore::Observation ScreenPerceiver::observe(const ToviCore::ObserveOptions& options) {
    std::optional<std::int32_t> companion;
    {
        std::lock_guard guard(lock_);
        companion = companion_;
    }
    return look(companion, options);
}

std::optional<ScreenPerceiver::SeenPlan> ScreenPerceiver::planSeen(const ToviCore::Observation& obs,
                                                                   std::optional<std::int32_t> pid,
                                                                   const std::vector<WindowEntry>& rows) const {
    const Rect picture{0, 0, double(obs.map.imageWidth), double(obs.map.imageHeight)};
    // Without an app, or without a visible normal window of it, the whole picture is read and
    // nothing is dropped.
    SeenPlan plan{.region = picture, .drop = {}};
    if (pid) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].pid != *pid || !rows[i].isVisibleNormal()) continue;
            // The rows run from front to back, so the first match is the app's frontmost window
            // and the rows before it may cover it. Only that window is read.
            plan.region = intersection(obs.map.toImage(rows[i].bounds), picture);
            for (std::size_t j = 0; j < i; ++j)
                // Windows of other apps in front; the Dock's and menus' full-screen layers (20 up) are not.
                if (rows[j].pid != *pid && rows[j].alpha > 0.01 && rows[j].layer < 20)
                    plan.drop.push_back(obs.map.toImage(rows[j].bounds));
            break;
        }
    }
    if (area(plan.region) <= 0) return std::nullopt;
    std::size_t listed = 0;
    // Elements that tell something, by a label or an interactive role, are counted where they
    // overlap the region. From thinTree of them on, the accessibility tree says enough and no
    // picture reading is planned.
    for (const auto& e : obs.elements)
        if (!e.seen && overlapArea(e.frame, plan.region) > 0 &&
            (!e.label.empty() || SeenCoverage::interactiveRoles().count(e.role)))
            ++listed;
    if (listed >= thinTree) return std::nullopt;
    return plan;
}

// One look in the making: what its steps have found so far, in the order
// they run (the app, its display, the picture, the elements, the secure
// fields blacked out and the JPEG, the windows, the picture reading, the registry).
struct ScreenPerceiver::Looking {
    ScreenPerceiver& perceiver;
    const std::optional<std::int32_t> target;
    const ToviCore::ObserveOptions& options;
    const double start;
    const ToviPlatform::Desktop& desktop = ToviPlatform::desktop();
    const std::set<std::string> excluded;
    // The running apps, read once for the whole look and dropped with it.
    const std::vector<ToviPlatform::RunningApplication> apps;
    ToviCore::Observation obs;
    std::vector<WindowEntry> rows;
    std::optional<ToviPlatform::RunningApplication> front;
    std::optional<std::int32_t> pid;
    std::vector<DisplayDesc> displays;
    std::optional<ToviCore::Point> pointer;
    DisplayDesc display;
    Geometry::PixelSize size;
    bool mayRead = false;
    std::optional<Picture> picture;
    std::shared_ptr<const Picture> fullFrame;  // the capture before scaling, kept for a reading
    std::optional<double> frameTime;
    std::shared_ptr<const ToviPlatform::CapturedFrame> streamFrame;  // the frames' picture of this moment
    std::shared_ptr<SeenJob> early;
    std::vector<Rect> secureImage;
    std::vector<AXElement> walked;  // windows whose secure fields the tree reading found
    std::vector<std::pair<AXElement, ElementIdentity::Known>> known;
    std::map<std::int64_t, ToviAX::AXElementRegistry::Entry> entries;

    Looking(ScreenPerceiver& perceiver, std::optional<std::int32_t> target, const ToviCore::ObserveOptions& options)
        : perceiver(perceiver),
          target(target),
          options(options),
          start(perceiver.clock_.now()),
          excluded(perceiver.excludedBundleIDs()),
          apps(runningApps()) {
        {
            std::lock_guard guard(perceiver.lock_);
            // Numbered under the lock, so two looks at the same time get different ids; the memo
            // and the element registry refer to the look by this number.
            obs.id = ++perceiver.looks_;
        }
        obs.time = start;
        rows = WindowList::readIfAvailable().value_or(std::vector<WindowEntry>{});
    }

    [[nodiscard]] double now() const { return perceiver.clock_.now(); }

    // The application looked at.
    void findApp() {
        // A target that is not running leaves front empty instead of falling back to the front
        // app, so a look restricted to one app does not read another's tree.
        if (target) {
            const auto listed =
                std::find_if(apps.begin(), apps.end(), [this](const auto& a) { return a.pid == *target; });
            if (listed != apps.end()) front = *listed;
        } else if (desktop.workspaceFacility) {
            front = ToviAX::AX::frontmostApp(true, apps, ToviAX::AX::ownPID());
        }
        // A kept-out app counts as no app: pid stays empty, no tree is read, and its process is
        // also among those the capture is told to exclude.
        if (front && keptOut(*front, excluded)) front.reset();
        if (front) obs.app = ToviAX::AX::appInfo(*front);
        pid = front ? std::optional<std::int32_t>(front->pid) : std::nullopt;
    }

    // The display and the size of its picture.
    void findDisplay() {
        displays = Displays::all();
        if (desktop.eventsFacility) {
            const auto p = desktop.eventsFacility->pointerLocation();
            pointer = ToviCore::Point{p.x, p.y};
        }
        auto active = WindowList::activeDisplay(pid, rows, displays, pointer);
        if (!active) {
            const std::uint32_t mainID = desktop.windowsFacility ? desktop.windowsFacility->mainDisplayID() : 1;
            Rect bounds{0, 0, 1440, 900};
            if (desktop.windowsFacility) {
                const auto b = desktop.windowsFacility->displayBounds(mainID);
                bounds = {b.minX(), b.minY(), b.maxX() - b.minX(), b.maxY() - b.minY()};
            }
            active = DisplayDesc{.id = mainID, .frame = bounds, .scale = 2};
        }
        display = *active;
        size = Geometry::imageSize(display.frame.w, display.frame.h, display.scale, options.maxEdge);
        {
            // Remembered for shownDisplay and settleFrame, which are also called between looks.
            std::lock_guard guard(perceiver.lock_);
            perceiver.lookDisplay_ = display.id;
            if (display.frame.w > 0) perceiver.lookScale_ = double(size.width) / display.frame.w;
        }
        obs.map = {.displayFrame = display.frame, .imageWidth = size.width, .imageHeight = size.height};
        mayRead = options.screenshot && options.elements && options.seen && perceiver.readsPictures();
    }

    // The display's picture, and the frames' picture of this moment.
    void capture() {
        if (!options.screenshot || !desktop.screenCaptureFacility) return;
        ToviPlatform::CaptureOptions sized;
        for (auto p : perceiver.excludedPIDs(excluded, apps)) sized.excludedPIDs.push_back(p);
        const double t0 = now();
        try {
            // Captured at the look's size, so nothing large is scaled down, unless the picture may be
            // read: text is read better from the backing pixels scaled down than from small ones.
            if (!mayRead && display.frame.w > 0) sized.scale = double(size.width) / display.frame.w;
            auto frame = desktop.screenCaptureFacility->captureDisplay(display.id, sized);
            frameTime = frame.time;
            // A picture already at the look's size is moved, not scaled. Otherwise the full
            // capture is kept beside the scaled one, but only when it may be read.
            if (frame.picture.width() == size.width && frame.picture.height() == size.height) {
                picture = std::move(frame.picture);
            } else {
                picture = frame.picture.scaled(size.width, size.height);
                if (mayRead) fullFrame = std::make_shared<const Picture>(std::move(frame.picture));
            }
        } catch (const ToviPlatform::CaptureError&) {
            obs.timings["captureDenied"] = 1;  // the look goes on without a picture
        }
        obs.timings["capture"] = msBetween(t0, now());
        // Taken right after the capture, so that the means remembered at the end belong to nearly
        // the same moment as the picture.
        streamFrame = perceiver.frames_->newest(display.id);
        // After a slow capture the list from the look's beginning may no longer match the picture,
        // so it is read again.
        if (obs.timings["capture"] >= freshRowsAfterMS) rows = WindowList::read();
    }

    [[nodiscard]] bool wantsSeen() const { return mayRead && picture; }

    std::shared_ptr<SeenJob> startReading(const SeenPlan& plan) {
        // The region at the capture's own resolution, cut from the frame the screenshot was made of.
        SeenStage::NativeCapture native;
        // The closure shares the full frame, so it still works if the reading outlasts the look.
        // The region is scaled up to it: with a capture 2880 pixels wide and a look of 1568 the
        // factor is about 1.84, and x = 784 becomes 1440. Without a full frame there is no larger
        // picture to offer.
        if (fullFrame)
            native = [fullFrame = fullFrame, factor = double(fullFrame->width()) / double(size.width),
                      region = plan.region]() -> std::optional<Picture> {
                return fullFrame->cropped(
                    covering(Rect{region.x * factor, region.y * factor, region.w * factor, region.h * factor}));
            };
        auto& seen = *perceiver.seen_;
        return seen.start({.picture = *picture,
                           .region = plan.region,
                           .pid = pid,
                           .frameTime = frameTime,
                           .now = now(),
                           .options = seen.options(),
                           .native = std::move(native),
                           .means = {},
                           .meansNow = {}});
    }

    // Readings start early when this app's last one is recent.
    void startEarlyReading() {
        // No elements are known yet, so this plan says where to read but not whether the tree is
        // thin. readPicture plans again and cancels the reading when the tree turns out to say
        // enough.
        if (wantsSeen() && perceiver.seen_->wantsEarly(pid, now()))
            if (auto plan = perceiver.planSeen(obs, pid, rows)) early = startReading(*plan);
    }

    // The elements of the front app's tree that show in the picture.
    void readElements() {
        if (!options.elements || !front) return;
        const auto ignoring = perceiver.excludedPIDs(excluded, apps);
        auto read = perceiver.readTreeNow(*front, display.frame, now(), rows, ignoring, options);
        auto& snap = read.snapshot;
        obs.windowTitle = snap.windowTitle;
        obs.url = snap.url;
        obs.elementsTruncated = snap.truncated;
        const Rect imageRect{0, 0, double(size.width), double(size.height)};
        std::int64_t next = 1;
        for (auto& item : snap.items) {
            auto info = item.info;
            info.frame = obs.map.toImage(item.info.frame);
            // Elements outside the picture are skipped before they get an id, so ids run from 1
            // without gaps, and known, entries and obs.elements describe the same elements.
            if (overlapArea(info.frame, imageRect) <= 0) continue;
            info.id = next++;
            if (info.focused) obs.focusedElementID = info.id;
            known.push_back({item.element, ElementIdentity::Known{.frame = item.frame, .clip = item.clip}});
            entries[info.id] = {.element = item.element,
                                .frame = platformRect(item.info.frame),
                                .role = info.role,
                                .label = info.label,
                                .rawRole = item.rawRole,
                                .subrole = item.subrole};
            obs.elements.push_back(std::move(info));
        }
        for (const auto& s : snap.secureFrames) secureImage.push_back(obs.map.toImage(s));
        // A kept reading may predate a field that has appeared since: only a fresh one spares the scan.
        if (!read.cached) walked = snap.coveredRoots;
        for (const auto& [key, value] : snap.stats) obs.timings[key] = value;
        std::optional<double> status;
        if (snap.stats.count("axWindowStatus")) status = snap.stats.at("axWindowStatus");
        obs.notice = WindowNotice::text(status, obs.app->name);
    }

    // Secure fields are black in every picture that leaves the look, whatever its options: the tree reading
    // gives those of the front app's window it read, a scan those of every visible window (the front app's
    // others, the apps behind it, system dialogs). Then the picture as the look's JPEG.
    void finishPicture() {
        if (!picture) return;
        const double t0 = now();
        const SecureScan::Scope scope{
            .pids = SecureScan::owners(rows, display.frame, perceiver.excludedPIDs(excluded, apps)), .walked = walked};
        for (const auto& s : SecureScan::frames(scope, display.frame, perceiver.clock_))
            secureImage.push_back(obs.map.toImage(s));
        obs.timings["secureScan"] = msBetween(t0, now());
        // Painted on the look's own picture before the JPEG is made from it and before
        // attachReading passes it on, so both use it with the fields already black.
        for (const auto& r : secureImage) picture->fill(covering(r), ToviPlatform::Colour::black());
        obs.secureFrames = secureImage;
        if (auto jpeg = JPEGEncoder::imageIO(*picture, options.quality))
            obs.screenshot = ToviCore::Screenshot{.jpeg = std::move(*jpeg), .width = size.width, .height = size.height};
    }

    // Windows, other apps, the Dock.
    void listWindows() {
        const auto ownPID = perceiver.ownPID_;
        if (!target) {
            auto lookup = [this](std::int32_t p) { return regular(apps, p, excluded); };
            std::set<std::int32_t> skip;
            if (ownPID > 0) skip.insert(ownPID);
            const auto panel = focusedPanelPID(pid, ownPID);
            std::vector<Rect> displayFrames;
            for (const auto& d : displays) displayFrames.push_back(d.frame);
            // When a panel of another app holds the keyboard, its app takes the front app's place
            // in the window list, and neither of the two is repeated among the other apps.
            obs.windows = WindowList::screenWindows(rows, skip, panel ? panel : pid, 24, 2, displayFrames, lookup);
            std::set<std::int32_t> others = skip;
            if (pid) others.insert(*pid);
            if (panel) others.insert(*panel);
            obs.otherApps = WindowList::otherApps(rows, others, lookup);
        }
        auto dockExcluded = excluded;
        const auto self = ToviAX::AX::ownPID();
        for (const auto& app : apps)
            if (app.pid == self && app.bundleIdentifier) dockExcluded.insert(*app.bundleIdentifier);
        obs.dock = ToviAX::DockList::shared().namesExcluding(std::nullopt, ownPID, dockExcluded, 40);
        if (pointer) obs.cursor = obs.map.toImage(*pointer);
    }

    // The picture reading where the tree is thin.
    void readPicture() {
        if (!wantsSeen()) return;
        auto& seen = *perceiver.seen_;
        const double t0 = now();
        auto plan = perceiver.planSeen(obs, pid, rows);
        if (!plan && early) early->cancel();
        if (plan) {
            std::shared_ptr<SeenJob> job;
            {
                std::lock_guard guard(seen.lock());
                seen.pruneLocked(now());
                // The look's own early reading comes first, then one already running for the same
                // app and frame; a new one is started only when there is neither. The lock is let
                // go before the wait below, which would otherwise hold up others that need it.
                job = early ? early : seen.inFlightReading(pid, frameTime).same;
            }
            obs.timings["seenEarly"] = early ? 1 : 0;
            if (!job) job = startReading(*plan);
            // If the wait gives nothing, the look goes on without picture-read items.
            auto run = job->wait(options.seenWait ? seenWaitSeconds : SeenStage::waitSeconds);
            {
                std::lock_guard guard(SeenReader::countLock());
                if (SeenReader::counters().stuck) obs.timings["seenStuck"] = 1;
            }
            if (run) attachReading(run->result, run->reuse, *plan);
        }
        obs.timings["seen"] = msBetween(t0, now());
        // The frame's means over the picture-read items, for asking later whether they are still there.
        std::optional<Rect> seenArea;
        for (const auto& e : obs.elements)
            if (e.seen) seenArea = seenArea ? unionOf(*seenArea, obs.map.toGlobal(e.frame)) : obs.map.toGlobal(e.frame);
        // One rectangle round all picture-read items is measured, so seenUnchanged can later ask
        // about any of them. Without a stream frame nothing is kept, and its answer for this look
        // is none.
        if (streamFrame && seenArea)
            if (auto entry = MeansMemo::measure(obs.id, *streamFrame, *seenArea))
                perceiver.memo_.remember(std::move(*entry));
    }

    // A finished reading's items joined to the look, with its timings.
    void attachReading(const SeenResult& r, std::int64_t reuse, const SeenPlan& plan) {
        obs.timings["seenReuse"] = double(reuse);
        obs.timings["seenReuseWhy"] = double(r.reuseWhy);
        if (reuse == 0) obs.timings["seenNativeWhy"] = double(r.nativeWhy);
        if (r.changedCells >= 0) obs.timings["seenChangedCells"] = double(r.changedCells);
        obs.timings["seenNative"] = r.nativeUsed ? 1 : 0;
        obs.timings["seenCapture"] = r.captureMS;
        obs.timings["seenRead"] = r.totalMS;
        obs.timings["seenText"] = r.textMS;
        obs.timings["seenMarks"] = r.marksMS;
        auto& seen = *perceiver.seen_;
        // Held through attach, because the ids handed to it live in the shared stage. They belong
        // to one app, so a look whose pid differs from the last one's starts them afresh.
        std::lock_guard guard(seen.lock());
        if (seen.idsPIDLocked() != pid) {
            seen.idsLocked() = SeenIDs{};
            seen.idsPIDLocked() = pid;
        }
        obs = SeenReader::attach(r.items, obs, *picture, secureImage, plan.drop, seen.idsLocked(), r.truncated,
                                 options.quality, options.seenTags);
    }

    // The look's elements for the actuator.
    void registerElements() {
        if (options.pictureOnly || !front) return;
        ToviAX::AXElementRegistry::Snapshot snapshot;
        snapshot.observationID = obs.id;
        snapshot.pid = front->pid;
        // The entries are moved out, so this has to be the last step that needs them.
        snapshot.entries = std::move(entries);
        snapshot.describe = describeLook(display.frame, known);
        // The windows that let the mouse through are passed along to be left out, since a click
        // there lands on what is behind them.
        for (const auto& w : WindowList::clickable(rows, perceiver.clickThrough()))
            snapshot.windows.push_back(
                {.pid = w.pid, .windowNumber = w.number, .frame = platformRect(w.bounds), .layer = w.layer});
        const double t0 = now();
        ToviAX::AXElementRegistry::shared().store(std::move(snapshot));
        obs.timings["axRegister"] = msBetween(t0, now());
    }
};

ToviCore::Observation ScreenPerceiver::look(std::optional<std::int32_t> target,
                                            const ToviCore::ObserveOptions& options) {
    // The order is fixed: the display gives the map the elements need, the secure fields found by
    // readElements must be known before finishPicture paints them, and that comes before
    // readPicture attaches items to the painted picture. registerElements is last because it gives
    // the entries away.
    Looking looking(*this, target, options);
    looking.findApp();
    looking.findDisplay();
    looking.capture();
    looking.startEarlyReading();
    looking.readElements();
    looking.finishPicture();
    looking.listWindows();
    looking.readPicture();
    looking.registerElements();
    looking.obs.timings["look"] = msBetween(looking.start, clock_.now());
    // A member of a local is not moved on return by itself; without std::move the whole
    // observation, JPEG included, would be copied.
    return std::move(looking.obs);
}

}  // namespace ToviSense
