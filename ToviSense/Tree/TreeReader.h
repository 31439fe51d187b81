#pragma once
// One reading of the front application's accessibility tree for a look:
// which windows and open menus to walk, the walk itself on a live source
// bound to the look's deadline, hidden elements dropped, the focused element
// made sure of, the cut to the element cap, the page address, and the
// statistics perception copies into the look ("ax…" keys).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ToviCore/Screen/ElementRoles.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviSense/Tree/ElementSelection.h"
#include "ToviSense/Tree/Listing.h"
#include "ToviSense/Tree/LiveAXSource.h"
#include "ToviSense/Tree/RootChoice.h"
#include "ToviSense/Tree/TreeCache.h"
#include "ToviSense/Tree/WindowEntry.h"
#include "ToviSense/Tree/WindowOrder.h"

namespace ToviSense {

template <class E>
struct TreeSnapshot {
    struct Item {
        E element{};
        ToviCore::UIElementInfo info;
        ToviCore::Rect frame;
        ToviCore::Rect clip;
        std::string rawRole;
        std::string subrole;
    };
    std::int32_t pid = 0;
    std::optional<E> window;
    std::string windowTitle;
    std::optional<std::string> url;
    std::vector<Item> items;
    bool truncated = false;
    std::vector<ToviCore::Rect> secureFrames;
    // The roots walked to the end, with no read lost: every secure field of
    // theirs that shows is in secureFrames.
    std::vector<E> coveredRoots;
    bool hasWebArea = false;
    double startedAt = 0;
    std::int64_t maxElements = 0;
    std::map<std::string, double> stats;

    // Cut short by its deadline: the one fact both the store decision and
    // the reuse facts of the tree cache read.
    bool cutShort() const {
        return TreeCache::cutShort(truncated, stats, static_cast<std::int64_t>(items.size()), maxElements);
    }
};

namespace TreeReader {

// Web browsers whose page address the reader looks for, by exact bundle id.
const std::unordered_set<std::string>& browsers();

// Code of a status name as stored under "axWindowStatus".
int statusCode(const std::string& name);

template <class E>
struct Roots {
    std::vector<WalkRoot<E>> roots;
    std::optional<E> window;
    std::optional<E> focusedElement;
    std::string title;
    std::optional<std::string> document;
    std::map<std::string, double> diagnostics;
    std::vector<std::pair<E, std::vector<ToviCore::Rect>>> occluded;
};

namespace Detail {

template <class E>
struct Facts {
    E w{};
    std::string title;
    std::optional<std::string> document;
    bool transient = false;
    bool standard = false;
    std::optional<std::uint32_t> id;
};

inline bool deadlinePassed(double deadline, double now) { return !(now < deadline); }

// The app's open menus: those among its children (`skip` leaves out its
// windows and menu bar) that show, and those open under the menu bar's
// selected items; each set read in one request, as the time allows.
template <class E, class Skip, class Passed>
std::vector<E> openMenus(const std::vector<E>& appChildren, const std::optional<E>& menuBar, LiveAXSource<E>& source,
                         const Skip& skip, const Passed& passed) {
    using AXConvert::elements;
    std::vector<E> menus;
    std::vector<E> others;
    for (const auto& child : appChildren)
        if (!skip(child)) others.push_back(child);
    if (!others.empty() && !passed()) {
        const auto read = source.valuesOfEach(others, {"AXRole", "AXPosition", "AXSize"});
        for (std::size_t i = 0; i < others.size(); ++i) {
            if (!read[i]) continue;
            const auto& slots = *read[i];
            const auto frame = AXConvert::frame<E>(slots[1], slots[2]);
            if (AXConvert::string<E>(slots[0]) == ToviPlatform::AXRoles::menu && frame && Geo::width(*frame) > 1 &&
                Geo::height(*frame) > 1)
                menus.push_back(others[i]);
        }
    }
    if (menuBar && !passed()) {
        const auto items = elements<E>(source.values(*menuBar, {"AXChildren"})[0]);
        if (!items.empty() && !passed()) {
            const auto read = source.valuesOfEach(items, {"AXSelected", "AXChildren"});
            for (const auto& slots : read)
                if (slots && AXConvert::boolean<E>((*slots)[0]).value_or(false))
                    for (const auto& open : elements<E>((*slots)[1])) menus.push_back(open);
        }
    }
    return menus;
}

// The facts of each window that is not minimised and shows on the screen;
// `complete` turns false when the time ran out before every window was read.
template <class E, class Passed>
std::vector<Facts<E>> windowFacts(const std::vector<E>& windows, LiveAXSource<E>& source, const ToviCore::Rect& screen,
                                  const Passed& passed, bool& complete) {
    std::vector<Facts<E>> facts;
    for (const auto& w : windows) {
        if (passed()) {
            complete = false;
            break;
        }
        auto slots =
            source.values(w, {"AXRole", "AXSubrole", "AXTitle", "AXPosition", "AXSize", "AXMinimized", "AXDocument"});
        if (AXConvert::boolean<E>(slots[5]).value_or(false)) continue;
        const auto frame = AXConvert::frame<E>(slots[3], slots[4]);
        if (!frame || !Geo::overlaps(*frame, screen)) continue;
        Facts<E> f;
        f.w = w;
        f.title = AXConvert::string<E>(slots[2]).value_or(std::string());
        f.document = AXConvert::string<E>(slots[6]);
        const auto role = AXConvert::string<E>(slots[0]).value_or(std::string(ToviPlatform::AXRoles::window));
        const auto subrole = AXConvert::string<E>(slots[1]).value_or(std::string());
        f.transient = ElementRules::isTransient(role, subrole);
        f.standard = subrole == ToviPlatform::AXSubroles::standardWindow;
        f.id = source.port->windowID(w);
        facts.push_back(std::move(f));
    }
    return facts;
}

}  // namespace Detail

template <class E>
Roots<E> roots(const E& app, std::int32_t pid, const std::vector<WindowEntry>& rows,
               const std::set<std::int32_t>& ignoring, LiveAXSource<E>& source, const ToviCore::Rect& screen) {
    using AXConvert::element;
    using AXConvert::elements;
    Roots<E> out;
    auto passed = [&] { return Detail::deadlinePassed(source.deadline, source.now()); };
    const std::vector<std::string> appNames{"AXWindows", "AXFocusedWindow", "AXFocusedUIElement",
                                            "AXMenuBar", "AXChildren",      "AXMainWindow"};
    auto answer = source.values(app, appNames);
    if (!answer[0] && !answer[1] && !answer[5] && !passed()) answer = source.values(app, appNames);
    const auto listed = elements<E>(answer[0]);
    const auto focusedWindow = element<E>(answer[1]);
    out.focusedElement = element<E>(answer[2]);
    const auto menuBar = element<E>(answer[3]);
    const auto appChildren = elements<E>(answer[4]);
    const auto mainWindow = element<E>(answer[5]);
    auto same = [&](const E& a, const E& b) { return source.same(a, b); };
    auto isMenuBar = [&](const E& e) { return menuBar && same(e, *menuBar); };

    auto choice = RootChoice::windows<E>(
        listed, focusedWindow, mainWindow,
        [&] {
            std::vector<E> windows;
            for (const auto& child : appChildren) {
                if (isMenuBar(child)) continue;
                if (AXConvert::string<E>(source.values(child, {"AXRole"})[0]) == ToviPlatform::AXRoles::window)
                    windows.push_back(child);
            }
            return windows;
        },
        same, [&](const E& e) { return source.hash(e); });
    std::vector<E> windows = choice.windows;
    if (choice.primary) {
        bool inList = false;
        for (const auto& w : windows) inList = inList || same(w, *choice.primary);
        if (!inList) windows.insert(windows.begin(), *choice.primary);
    }
    HandleSet<E> windowSet(source);
    for (const auto& w : windows) windowSet.insert(w);
    auto inWindows = [&](const E& e) { return windowSet.contains(e); };

    const std::vector<E> menus = Detail::openMenus(
        appChildren, menuBar, source, [&](const E& child) { return inWindows(child) || isMenuBar(child); }, passed);
    bool complete = true;
    const std::vector<Detail::Facts<E>> facts = Detail::windowFacts(windows, source, screen, passed, complete);

    std::optional<std::size_t> primaryAt;
    if (choice.primary)
        for (std::size_t i = 0; i < facts.size(); ++i)
            if (same(facts[i].w, *choice.primary)) {
                primaryAt = i;
                break;
            }

    std::vector<WindowOrder::AXWindowFacts> axFacts;
    for (const auto& f : facts)
        axFacts.push_back({f.id, f.transient, f.standard, mainWindow && same(f.w, *mainWindow)});
    const auto chosen = WindowOrder::choose(axFacts, rows, pid, ignoring, complete);

    std::vector<std::size_t> keep;
    std::optional<std::size_t> top;
    std::optional<std::uint32_t> topNumber;
    std::map<std::size_t, std::vector<ToviCore::Rect>> occluders;
    std::string status = WindowOrder::rawValue(chosen.status);
    const auto topRow = WindowOrder::topmost(rows, pid);
    if (chosen.status != WindowOrder::Status::noIDs) {
        keep = chosen.keep;
        top = chosen.top;
        topNumber = chosen.topID;
        occluders = chosen.occluders;
    } else {
        std::optional<std::size_t> byTitle;
        int matches = 0;
        if (topRow) {
            const std::string wanted = ToviPlatform::Text::trimmed(topRow->title);
            if (!wanted.empty())
                for (std::size_t i = 0; i < facts.size(); ++i)
                    if (!facts[i].transient &&
                        ElementRules::sameText(
                            ToviPlatform::Text::trimmed(facts[i].title, ToviPlatform::Text::CharSet::whitespaces),
                            wanted)) {
                        ++matches;
                        byTitle = i;
                    }
        }
        auto transients = [&] {
            for (std::size_t i = 0; i < facts.size(); ++i)
                if (facts[i].transient) keep.push_back(i);
        };
        if (matches == 1) {
            transients();
            keep.push_back(*byTitle);
            top = byTitle;
            topNumber = static_cast<std::uint32_t>(std::max<std::int64_t>(0, topRow->number));
            out.diagnostics["axTopByTitle"] = 1;
            status = "matched";
        } else {
            top = primaryAt;
            if (!top)
                for (std::size_t i = 0; i < facts.size(); ++i)
                    if (!facts[i].transient) {
                        top = i;
                        break;
                    }
            transients();
            if (top) keep.push_back(*top);
            topNumber = chosen.topID;
            occluders = chosen.occluders;
        }
    }

    out.diagnostics["axWindowStatus"] = statusCode(status);
    if (status != "matched") out.diagnostics["axTopUnmatched"] = 1;
    if (top && primaryAt && *top != *primaryAt && !facts[*primaryAt].transient) out.diagnostics["axFocusNotTop"] = 1;
    out.diagnostics["axWindowsSkipped"] = static_cast<double>(facts.size()) - static_cast<double>(keep.size());
    if (topNumber) out.diagnostics["axTopWindow"] = *topNumber;
    if (topRow) out.diagnostics["axTopRow"] = static_cast<double>(topRow->number);

    for (const auto& m : menus) out.roots.push_back({m, true});
    for (std::size_t i : keep) out.roots.push_back({facts[i].w, facts[i].transient});
    if (top) {
        out.window = facts[*top].w;
        out.title = facts[*top].title;
        out.document = facts[*top].document;
    } else if (!keep.empty()) {
        out.title = facts[keep.front()].title;
        out.document = facts[keep.front()].document;
    }
    for (std::size_t i : keep) {
        auto found = occluders.find(i);
        if (found != occluders.end() && !found->second.empty()) out.occluded.emplace_back(facts[i].w, found->second);
    }
    return out;
}

template <class E, class Item>
std::optional<std::string> browserURL(const std::optional<std::string>& document, const std::vector<E>& webAreas,
                                      const std::vector<Item>& items, LiveAXSource<E>& source) {
    if (document && document->find("://") != std::string::npos) return document;
    if (!webAreas.empty())
        if (auto url = AXConvert::string<E>(source.values(webAreas.front(), {"AXURL"})[0]); url && !url->empty())
            return url;
    for (const auto& item : items) {
        const auto& role = item.info.role;
        namespace Roles = ToviCore::ElementRoles;
        if (role != Roles::textField && role != Roles::searchField && role != Roles::comboBox) continue;
        const std::string label = ToviPlatform::Text::lowercased(item.info.label);
        if (label.find("address") == std::string::npos && label.find("url") == std::string::npos &&
            label.find("search or enter") == std::string::npos)
            continue;
        if (item.info.value.empty()) return std::nullopt;
        return item.info.value;
    }
    return std::nullopt;
}

struct ReadArgs {
    ToviCore::AppInfo app;
    std::optional<ToviCore::AppInfo> behind;
    ToviCore::ObserveOptions options;
    ToviCore::Rect screen;
    const ToviCore::Clock* clock = nullptr;
    double startedAt = 0;
    std::optional<std::int64_t> budgetMS;
    std::vector<WindowEntry> rows;
    std::set<std::int32_t> ignoring;
};

template <class E>
[[nodiscard]] TreeSnapshot<E> read(AXPort<E>& port, const ReadArgs& a) {
    const ToviCore::Clock& clock = *a.clock;
    const std::int64_t budget = std::max<std::int64_t>(10, a.budgetMS.value_or(a.options.axBudgetMS));
    const double deadline = a.startedAt + static_cast<double>(budget) / 1000.0;
    auto stats = std::make_shared<AXCallStats>();
    const E app = port.application(a.app.pid, 0.25f);
    LiveAXSource<E> source(port, clock, deadline, stats);
    const double t0 = clock.now();

    auto chosen = roots<E>(app, a.app.pid, a.rows, a.ignoring, source, a.screen);
    const std::size_t rootsFound = chosen.roots.size();

    std::optional<E> focused = chosen.focusedElement;
    if (focused && chosen.diagnostics.count("axFocusNotTop") && chosen.diagnostics.at("axFocusNotTop") == 1) {
        if (auto window = AXConvert::element<E>(source.values(*focused, {"AXWindow"})[0])) {
            bool rooted = false;
            for (const auto& r : chosen.roots) rooted = rooted || source.same(r.handle, *window);
            if (!rooted) focused.reset();
        }
    }
    bool skipScan = false;
    if (focused) {
        auto slots = source.values(*focused, {"AXRole", "AXSubrole"});
        const auto role = AXConvert::string<E>(slots[0]);
        skipScan = role && !ElementRules::isSecure(*role, AXConvert::string<E>(slots[1]).value_or(std::string()));
    }

    if (a.behind && deadline - clock.now() > static_cast<double>(budget) / 2000.0) {
        const E other = port.application(a.behind->pid, 0.25f);
        auto slots = source.values(other, {"AXFocusedWindow", "AXMainWindow"});
        auto window = AXConvert::element<E>(slots[0]);
        if (!window) window = AXConvert::element<E>(slots[1]);
        if (window) chosen.roots.push_back({*window, false});
    }
    const double t1 = clock.now();

    WalkLimits limits;
    limits.deadline = deadline;
    limits.maxCandidates = walkCap(a.options.maxElements);
    limits.screen = a.screen;
    limits.secureScanSeconds = 0.025;
    limits.skipSecureScan = skipScan;
    limits.webSeconds = 0.12;
    Walker<E> walker(source);
    auto walk = walker.walk(chosen.roots, limits);
    walker.finishLabels(walk, deadline);

    std::int64_t hiddenDropped = 0;
    if (!chosen.occluded.empty()) {
        std::vector<Candidate<E>> kept;
        for (auto& c : walk.candidates) {
            const auto& rootHandle = walk.roots[static_cast<std::size_t>(c.root)].handle;
            bool hidden = false;
            for (const auto& [window, frames] : chosen.occluded) {
                if (!source.same(window, rootHandle)) continue;
                for (const auto& f : frames)
                    hidden = hidden || Geo::contains(f, Geo::midX(c.frame), Geo::midY(c.frame));
            }
            if (hidden)
                ++hiddenDropped;
            else
                kept.push_back(std::move(c));
        }
        walk.candidates = std::move(kept);
    }
    const double t2 = clock.now();

    std::optional<std::size_t> focusedAt;
    if (focused) focusedAt = Listing::focusCandidate(walk, source, *focused, a.screen);
    const auto selection = ElementSelection::select(walk.candidates, walk.roots, focusedAt, a.options.maxElements);

    TreeSnapshot<E> snap;
    for (std::size_t position : selection.order) {
        const auto& c = walk.candidates[position];
        typename TreeSnapshot<E>::Item item;
        item.element = c.handle;
        item.info = Listing::info(c, a.options, focusedAt && *focusedAt == position);
        item.frame = c.frame;
        item.clip = c.clip;
        item.rawRole = c.rawRole;
        item.subrole = c.node.subrole;
        snap.items.push_back(std::move(item));
    }
    if (a.app.bundleID && browsers().count(*a.app.bundleID))
        snap.url = browserURL(chosen.document, walk.webAreas, snap.items, source);
    const double t3 = clock.now();

    auto& s = snap.stats;
    s["axRoots"] = (t1 - t0) * 1000;
    s["axWalk"] = (t2 - t1 - walk.secureScanSeconds) * 1000;
    s["axSecureScan"] = walk.secureScanSeconds * 1000;
    s["axFocus"] = (t3 - t2) * 1000;
    s["axNodes"] = static_cast<double>(walk.visited);
    s["axCalls"] = static_cast<double>(stats->calls);
    s["axTimeouts"] = static_cast<double>(stats->timeouts);
    s["axEmitted"] = static_cast<double>(snap.items.size());
    s["axMaxDepth"] = static_cast<double>(walk.maxDepth);
    s["axWeb"] = walk.hasWebArea ? 1 : 0;
    s["axWebCut"] = walk.webCut ? 1 : 0;
    s["axDeadlineMS"] = static_cast<double>(budget);
    s["axRootsFound"] = static_cast<double>(rootsFound);
    s["axEmptyReason"] = !snap.items.empty() ? 0 : rootsFound == 0 ? 4 : walk.visited == 0 ? 5 : 0;
    for (const auto& [key, v] : chosen.diagnostics) s[key] = v;
    if (hiddenDropped > 0) s["axHiddenDropped"] = static_cast<double>(hiddenDropped);

    snap.pid = a.app.pid;
    snap.window = chosen.window;
    snap.windowTitle = chosen.title;
    snap.truncated = walk.truncated || selection.truncated;
    snap.secureFrames = walk.secureFrames;
    if (!walk.truncated && stats->timeouts == 0)
        for (const auto& r : walk.roots) snap.coveredRoots.push_back(r.handle);
    snap.hasWebArea = walk.hasWebArea;
    snap.startedAt = a.startedAt;
    snap.maxElements = a.options.maxElements;
    return snap;
}

}  // namespace TreeReader

}  // namespace ToviSense
