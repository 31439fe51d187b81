/*
 * Checks how the windows an app reports through accessibility are matched with the on-screen
 * window list, and what is built on that. Rows stand front to back, and WindowOrder::choose
 * answers with indexes into the facts, not with window numbers. The status codes it yields are the
 * ones WindowNotice turns into sentences. The later tests cover the numbered list of windows, the
 * choice of display, the reading of raw window dictionaries, and the rules for when a tree
 * snapshot may be stored or reused.
 */
#include <gtest/gtest.h>

#include "ToviSense/Tree/TreeCache.h"
#include "ToviSense/Tree/WindowList.h"
#include "ToviSense/Tree/WindowOrder.h"

namespace ToviSense {
namespace {

using ToviCore::Rect;
using WindowOrder::AXWindowFacts;
using WindowOrder::Status;

constexpr std::int32_t app = 100;
constexpr std::int32_t other = 200;

// Rows with the pid of app belong to "App", all others to "Other", so a test that needs a
// different owner must set it afterwards.
WindowEntry row(std::int32_t pid, std::int64_t number, Rect bounds, std::int64_t layer = 0, std::string title = {},
                double alpha = 1) {
    WindowEntry w;
    w.pid = pid;
    w.number = number;
    w.bounds = bounds;
    w.layer = layer;
    w.title = std::move(title);
    w.alpha = alpha;
    w.owner = pid == app ? "App" : "Other";
    return w;
}

// The parameters run standard, then transient, while the struct takes transient first. Both are
// bool, so a swap would compile without complaint.
AXWindowFacts facts(std::optional<std::uint32_t> id, bool standard = true, bool transient = false) {
    return AXWindowFacts{id, transient, standard, false};
}

const Rect big{0, 0, 1000, 800};

TEST(WindowOrder, StatusCodesAndRawValues) {
    EXPECT_EQ(WindowOrder::code(Status::matched), 0);
    EXPECT_EQ(WindowOrder::code(Status::noIDs), 1);
    EXPECT_EQ(WindowOrder::code(Status::noneOnScreen), 2);
    EXPECT_EQ(WindowOrder::code(Status::uncertain), 3);
    EXPECT_EQ(WindowOrder::rawValue(Status::noneOnScreen), "noneOnScreen");
    EXPECT_EQ(ToviCore::fromRaw<Status>("uncertain"), Status::uncertain);
    EXPECT_FALSE(ToviCore::fromRaw<Status>("Uncertain"));
}

// The status is the same whether the facts carry no ids, the window list is empty or there are no
// facts at all. topID is still filled from the rows: window 5 in front belongs to another process,
// so the app's first is 7.
TEST(WindowOrder, NoIDs) {
    const std::vector<WindowEntry> rows{row(other, 5, big), row(app, 7, big)};
    auto c = WindowOrder::choose({facts(std::nullopt), facts(std::nullopt)}, rows, app, {}, true);
    EXPECT_EQ(c.status, Status::noIDs);
    EXPECT_TRUE(c.keep.empty());
    EXPECT_EQ(c.topID, 7u);
    EXPECT_FALSE(c.top);
    auto empty = WindowOrder::choose({facts(7)}, {}, app, {}, true);
    EXPECT_EQ(empty.status, Status::noIDs);
    EXPECT_EQ(WindowOrder::choose({}, rows, app, {}, true).status, Status::noIDs);
}

TEST(WindowOrder, NoneOnScreen) {
    const std::vector<WindowEntry> rows{row(other, 5, big)};
    auto c =
        WindowOrder::choose({facts(7), facts(std::nullopt, false, true), facts(8, false, true)}, rows, app, {}, true);
    EXPECT_EQ(c.status, Status::noneOnScreen);
    // Index 1 is a transient window without an id and cannot be looked up, so it is kept. Index 2
    // is transient too, but its id 8 is not among the rows, so it goes.
    EXPECT_EQ(c.keep, (std::vector<std::size_t>{1}));
    EXPECT_FALSE(c.topID);
}

TEST(WindowOrder, MatchedFrontMostStandardIsTopAndPalettesJoin) {
    const std::vector<WindowEntry> rows{row(app, 9, Rect{0, 0, 200, 200}, 3), row(app, 8, Rect{100, 100, 500, 400}),
                                        row(app, 7, big)};
    auto c = WindowOrder::choose({facts(7), facts(8), facts(9, false)}, rows, app, {}, true);
    EXPECT_EQ(c.status, Status::matched);
    EXPECT_TRUE(c.matched());
    // The palette is in front of everything but is not a standard window, so the top is window 8,
    // which is index 1 of the facts.
    EXPECT_EQ(c.top, 1u);
    EXPECT_EQ(c.topID, 8u);
    // The palette joins the extra list; the window behind is only half covered.
    EXPECT_EQ(c.keep, (std::vector<std::size_t>{1, 2, 0}));
    ASSERT_TRUE(c.occluders.count(0));
    EXPECT_EQ(c.occluders.at(0).size(), 1u);
}

// Window 7 spans 510 to 990 across and 10 to 790 down, so window 5 of the other process, from 500
// to 1500 and 0 to 800, hides it completely.
TEST(WindowOrder, CoverageDropsOnlyWindowsCoveredByOneOther) {
    const std::vector<WindowEntry> over{row(app, 8, Rect{0, 0, 300, 300}), row(other, 5, Rect{500, 0, 1000, 800}),
                                        row(app, 7, Rect{510, 10, 480, 780})};
    auto dropped = WindowOrder::choose({facts(8), facts(7)}, over, app, {}, true);
    EXPECT_EQ(dropped.keep, (std::vector<std::size_t>{0}));
    // Ignored processes never cover.
    auto ignored = WindowOrder::choose({facts(8), facts(7)}, over, app, {other}, true);
    EXPECT_EQ(ignored.keep, (std::vector<std::size_t>{0, 1}));
    // Two halves do not count.
    const std::vector<WindowEntry> halves{row(app, 8, Rect{0, 0, 300, 300}), row(other, 5, Rect{0, 0, 500, 1000}),
                                          row(other, 6, Rect{500, 0, 500, 1000}), row(app, 7, Rect{0, 0, 1000, 800})};
    // Each half hides 50 percent of window 7. Coverage is judged for one window at a time and not
    // added up, so it is kept although nothing of it shows.
    EXPECT_EQ(WindowOrder::choose({facts(8), facts(7)}, halves, app, {}, true).keep, (std::vector<std::size_t>{0, 1}));
}

// Window 99 belongs to the app but is missing from the facts. Whether that makes the answer
// uncertain depends on how much of the top it hides and on the last argument, which says whether
// the facts are complete.
TEST(WindowOrder, UnlistedOwnWindowInFront) {
    const Rect topFrame{100, 100, 500, 400};
    auto rowsWith = [&](Rect unlistedFrame) {
        return std::vector<WindowEntry>{row(app, 99, unlistedFrame), row(app, 7, topFrame),
                                        row(app, 6, Rect{100, 100, 500, 400})};
    };
    // Covers 95 percent of the top: uncertain.
    const Rect cover95{100, 100, 500, 380};
    auto unsure =
        WindowOrder::choose({facts(7), facts(6), facts(std::nullopt, false, true)}, rowsWith(cover95), app, {}, false);
    EXPECT_EQ(unsure.status, Status::uncertain);
    EXPECT_FALSE(unsure.top);
    EXPECT_EQ(unsure.topID, 99u);
    // Only the transient window without an id survives an uncertain result; both ordinary windows
    // are withheld.
    EXPECT_EQ(unsure.keep, (std::vector<std::size_t>{2}));
    // 94 percent: matched, and the unlisted window covers what lies behind.
    const Rect cover94{100, 100, 500, 376};
    auto sure = WindowOrder::choose({facts(7), facts(6)}, rowsWith(cover94), app, {}, false);
    EXPECT_EQ(sure.status, Status::matched);
    EXPECT_EQ(sure.top, 0u);
    // Window 6 has the very frame of window 7 and lies behind it, so it is dropped.
    EXPECT_EQ(sure.keep, (std::vector<std::size_t>{0}));
    // Complete facts with every window numbered: never uncertain.
    auto complete = WindowOrder::choose({facts(7), facts(6)}, rowsWith(cover95), app, {}, true);
    EXPECT_EQ(complete.status, Status::matched);
}

TEST(WindowOrder, OnlyTransientWindowsAndZeroAreaSheets) {
    const std::vector<WindowEntry> rows{row(app, 8, Rect{0, 0, 0, 0}), row(app, 7, big), row(app, 6, Rect{0, 0, 0, 0})};
    auto c = WindowOrder::choose({facts(7), facts(8, false, true), facts(6, false, true)}, rows, app, {}, true);
    EXPECT_EQ(c.top, 0u);
    // Both sheets have no area. The one in front of the top is kept, the one behind it is dropped,
    // because an empty frame counts as covered even when nothing lies over it.
    EXPECT_EQ(c.keep, (std::vector<std::size_t>{0, 1}));
    auto onlyTransient = WindowOrder::choose({facts(8, false, true)}, {row(app, 8, big)}, app, {}, true);
    EXPECT_EQ(onlyTransient.status, Status::matched);
    // A match without any standard window leaves top empty, so matched alone does not promise an
    // index.
    EXPECT_FALSE(onlyTransient.top);
    EXPECT_EQ(onlyTransient.keep, (std::vector<std::size_t>{0}));
}

TEST(WindowOrder, TopmostAndCoverage) {
    const std::vector<WindowEntry> rows{row(app, 1, Rect{0, 0, 39, 100}), row(app, 2, big, 1), row(app, 3, big)};
    // Window 1 is passed over for being 39 wide and window 2 for its layer of 1, which leaves the
    // third.
    EXPECT_EQ(WindowOrder::topmost(rows, app)->number, 3);
    EXPECT_FALSE(WindowOrder::topmost(rows, other));
    // An empty frame is covered by definition, without any covering window. This case must not
    // reach a division by the area.
    EXPECT_TRUE(WindowOrder::mostlyCovered(Rect{0, 0, 0, 10}, {}));
    EXPECT_FALSE(WindowOrder::mostlyCovered(big, {}));
}

TEST(WindowNotice, Sentences) {
    EXPECT_EQ(WindowNotice::text(3, std::string("Mail")),
              "Lanternfly could not tell which Mail window is on top, so its elements are not listed. Look again; if "
              "it stays, use switch_window with a number from the Windows line.");
    EXPECT_EQ(WindowNotice::text(2, std::nullopt),
              "the app is in front but none of its windows is on this screen (minimised, or on another desktop). Use "
              "open the app to bring one back, or switch_window to another window.");
    // An empty name is treated like a missing one.
    EXPECT_EQ(WindowNotice::text(3, std::string()),
              "Lanternfly could not tell which the app window is on top, so its elements are not listed. Look again; "
              "if it stays, use switch_window with a number from the Windows line.");
    // Only the exact codes 2 and 3 have a sentence. A fraction such as 2.5 must not be rounded to
    // either, and a missing code gives none.
    for (auto code : {std::optional<double>(0), std::optional<double>(1), std::optional<double>(4),
                      std::optional<double>(2.5), std::optional<double>()})
        EXPECT_FALSE(WindowNotice::text(code, std::string("Mail")));
}

// The bool tells whether the app may be listed: process 300 returns false, and its windows and
// name stay out of the results below.
WindowList::AppLookup lookup() {
    return [](std::int32_t pid) -> std::pair<std::string, bool> {
        if (pid == 300) return {"Hidden", false};
        return {"App" + std::to_string(pid), true};
    };
}

TEST(WindowList, ScreenWindows) {
    std::vector<WindowEntry> rows{row(app, 1, big, 0, ""),
                                  row(app, 2, big, 0, "Titled"),
                                  row(app, 3, big, 0, "  "),
                                  row(other, 4, big, 0, ""),
                                  row(other, 5, big, 0, ""),
                                  row(300, 6, big, 0, "hidden"),
                                  row(other, 7, Rect{0, 0, 300, 100}, 3, "Palette"),
                                  row(app, 8, Rect{0, 0, 99, 100}, 3, "narrow"),
                                  row(app, 9, Rect{0, 0, 200, 100}, 20, "too high"),
                                  row(app, 10, Rect{0, 0, 200, 100}, 5, "App palette")};
    rows.back().owner = "App";
    auto dock = row(400, 11, Rect{0, 0, 1000, 100}, 5, "Dock");
    dock.owner = "Dock";
    rows.push_back(dock);
    const std::vector<Rect> displays{Rect{0, 0, 1440, 900}};
    // 24 caps the ordinary windows and 2 the floating ones, each on its own.
    auto ws = WindowList::screenWindows(rows, {}, app, 24, 2, displays, lookup());
    std::vector<std::int64_t> ids;
    for (const auto& w : ws) ids.push_back(static_cast<std::int64_t>(w.windowID));
    // The front app's first untitled window, its titled one, another app's first; two floating.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 4, 7, 10}));
    EXPECT_TRUE(ws[0].front);
    EXPECT_TRUE(ws[3].floating);
    // Numbers run from 1 through the finished list, ordinary windows first, and are separate from
    // the window ids: window 7 gets number 4.
    EXPECT_EQ(ws[3].number, 4);
    EXPECT_EQ(ws[1].title, "Titled");
    // Not the front app: its untitled windows give way to its titled one.
    auto notFront = WindowList::screenWindows(rows, {}, std::nullopt, 24, 2, displays, lookup());
    EXPECT_EQ(notFront[0].windowID, 2u);
    for (const auto& w : notFront) EXPECT_FALSE(w.front);
}

// The 30 ordinary windows are cut to 24, and the floating one that passes follows as number 25. A
// floating window of 90 percent of the display's area is too large, while one of 89 percent is
// still taken.
TEST(WindowList, LimitsAndFloatingSize) {
    std::vector<WindowEntry> rows;
    for (int i = 0; i < 30; ++i) rows.push_back(row(1000 + i, i + 1, big, 0, "w"));
    rows.push_back(row(other, 100, Rect{0, 0, 1440, 900 * 0.9}, 3, "huge"));
    rows.push_back(row(other, 101, Rect{0, 0, 1440, 900 * 0.89}, 3, "large"));
    auto ws = WindowList::screenWindows(rows, {}, std::nullopt, 24, 2, {Rect{0, 0, 1440, 900}}, lookup());
    ASSERT_EQ(ws.size(), 25u);
    EXPECT_EQ(ws[24].windowID, 101u);
    EXPECT_EQ(ws[24].number, 25);
}

TEST(WindowList, ActiveDisplayOtherAppsClickable) {
    const DisplayDesc main{1, Rect{0, 0, 1440, 900}, 2};
    const DisplayDesc left{2, Rect{-1920, 0, 1920, 1080}, 1};
    const std::vector<WindowEntry> rows{row(app, 1, Rect{-1000, 100, 400, 300}), row(other, 2, big), row(other, 3, big),
                                        row(300, 4, big)};
    // Window 1 runs from x -1000 to -600, which is within the left display, so that display wins
    // over the first in the list.
    EXPECT_EQ(WindowList::activeDisplay(app, rows, {main, left}, std::nullopt)->id, 2u);
    const std::vector<WindowEntry> lost{row(app, 1, Rect{5000, 5000, 400, 300})};
    // With the window outside both displays the given point decides, and x -5 is on the left one.
    // Without a point the first display is used, and without displays there is no answer.
    EXPECT_EQ(WindowList::activeDisplay(app, lost, {main, left}, ToviCore::Point{-5, 5})->id, 2u);
    EXPECT_EQ(WindowList::activeDisplay(app, lost, {main, left}, std::nullopt)->id, 1u);
    EXPECT_FALSE(WindowList::activeDisplay(app, lost, {}, std::nullopt));
    // Two windows of one process give one name, and the excluded app and the hidden one give none.
    EXPECT_EQ(WindowList::otherApps(rows, {app}, lookup()), (std::vector<std::string>{"App200"}));
    const std::vector<WindowEntry> faint{row(app, 1, big, 0, "", 0.005), row(app, 2, Rect{0, 0, 0, 10}),
                                         row(app, 3, big)};
    // The set holds window numbers, which removes 3, and window 2 goes for its zero width. An
    // alpha of 0.005 is still enough to stay.
    auto kept = WindowList::clickable(faint, {3});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].number, 1);
}

// Facts that just allow reuse, so that changing a single one shows whether it matters. The age of
// 2.9 lies right below the limit that holds while the screen is watched.
TreeCacheFacts reusable() {
    TreeCacheFacts f;
    f.hasSnapshot = f.samePID = f.sameWindow = f.sameMaxElements = f.watchedBeforeSnapshot = true;
    f.screenWatched = true;
    f.age = 2.9;
    return f;
}

TEST(TreeCache, Reuse) {
    auto f = reusable();
    EXPECT_TRUE(TreeCache::canReuse(f));
    f.age = 3.0;
    EXPECT_FALSE(TreeCache::canReuse(f));
    // Without screen watching the limit falls from 3 s to 1 s. Both limits are exclusive, and a
    // negative age is refused.
    f.screenWatched = false;
    f.age = 0.5;
    EXPECT_TRUE(TreeCache::canReuse(f));
    f.age = 1.0;
    EXPECT_FALSE(TreeCache::canReuse(f));
    f.age = -0.1;
    EXPECT_FALSE(TreeCache::canReuse(f));
    f.age = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(TreeCache::canReuse(f));
    // NaN is unequal to itself, so facts with such an age do not even equal themselves.
    EXPECT_FALSE(f == f);
    for (bool TreeCacheFacts::*flag : {&TreeCacheFacts::notifiedSince, &TreeCacheFacts::screenChangedSince,
                                       &TreeCacheFacts::hasWebArea, &TreeCacheFacts::truncated}) {
        auto g = reusable();
        g.*flag = true;
        EXPECT_FALSE(TreeCache::canReuse(g));
    }
    for (bool TreeCacheFacts::*flag :
         {&TreeCacheFacts::hasSnapshot, &TreeCacheFacts::samePID, &TreeCacheFacts::sameWindow,
          &TreeCacheFacts::sameMaxElements, &TreeCacheFacts::watchedBeforeSnapshot}) {
        auto g = reusable();
        g.*flag = false;
        EXPECT_FALSE(TreeCache::canReuse(g));
    }
}

// Three items are the dividing line for both rules: fewer may be retried but not stored, three or
// more are stored unless the reading was cut short.
TEST(TreeCache, RetryAndStore) {
    EXPECT_TRUE(TreeCache::shouldRetry(2, true, false));
    EXPECT_FALSE(TreeCache::shouldRetry(3, true, false));
    EXPECT_FALSE(TreeCache::shouldRetry(2, false, false));
    EXPECT_FALSE(TreeCache::shouldRetry(2, true, true));
    EXPECT_TRUE(TreeCache::shouldStore(3, false));
    EXPECT_FALSE(TreeCache::shouldStore(2, false));
    EXPECT_FALSE(TreeCache::shouldStore(30, true));
}

// One test of "cut short" serves the store and the reuse facts alike, so a
// reading is kept exactly when the reuse rule could serve it.
TEST(TreeCache, CutShortIsOneFactForStoreAndReuse) {
    struct Case {
        bool truncated;
        std::map<std::string, double> stats;
        std::int64_t items;
        bool cut;
    };
    // A truncated reading counts as cut short unless the web budget caused it or the items reached
    // the maximum of 220. A missing "axWebCut" is read as 0, so the third case behaves like the
    // second.
    const std::vector<Case> cases{
        {false, {}, 10, false},
        {true, {{"axWebCut", 0}}, 10, true},
        {true, {}, 10, true},
        {true, {{"axWebCut", 1}}, 10, false},
        {true, {{"axWebCut", 0}}, 220, false},
    };
    for (const auto& c : cases) {
        const bool cut = TreeCache::cutShort(c.truncated, c.stats, c.items, 220);
        EXPECT_EQ(cut, c.cut);
        auto facts = reusable();
        facts.truncated = cut;
        // All cases have at least three items and otherwise reusable facts, so cut is the only
        // thing that can move either side.
        EXPECT_EQ(TreeCache::shouldStore(c.items, cut), TreeCache::canReuse(facts));
    }
}

}  // namespace
}  // namespace ToviSense

namespace ToviSense {
namespace {

TEST(WindowList, RowsFromWindowDictionaries) {
    using ToviPlatform::PlistDict;
    const PlistDict full{{"kCGWindowOwnerPID", 42},
                         {"kCGWindowBounds", PlistDict{{"X", 10}, {"Y", 20.5}, {"Width", 300}, {"Height", 200}}},
                         {"kCGWindowLayer", 3},
                         {"kCGWindowOwnerName", "Notes"},
                         {"kCGWindowAlpha", 0.5},
                         {"kCGWindowNumber", 77},
                         {"kCGWindowName", "List"}};
    auto row = WindowList::entry(full);
    ASSERT_TRUE(row);
    EXPECT_EQ(*row, (WindowEntry{42, 3, Rect{10, 20.5, 300, 200}, "Notes", 0.5, 77, "List"}));
    const PlistDict bare{{"kCGWindowOwnerPID", 42},
                         {"kCGWindowBounds", PlistDict{{"X", 0}, {"Y", 0}, {"Width", 10}, {"Height", 10}}},
                         {"kCGWindowAlpha", "opaque"}};
    // Everything but the pid and the bounds has a default. An alpha that is not a number is
    // replaced by 1, so the window counts as opaque, and the row is not rejected for it.
    EXPECT_EQ(*WindowList::entry(bare), (WindowEntry{42, 0, Rect{0, 0, 10, 10}, "", 1, 0, ""}));
    EXPECT_FALSE(WindowList::entry(PlistDict{{"kCGWindowOwnerPID", 42}}));
    // A pid given as text is not converted. The same holds for bounds that are not a dictionary:
    // the row is refused.
    EXPECT_FALSE(
        WindowList::entry(PlistDict{{"kCGWindowOwnerPID", "42"}, {"kCGWindowBounds", full.at("kCGWindowBounds")}}));
    EXPECT_FALSE(WindowList::entry(PlistDict{{"kCGWindowOwnerPID", 42}, {"kCGWindowBounds", "0,0,1,1"}}));
    // Without a window server (nothing installed) there is no list.
    EXPECT_FALSE(WindowList::readIfAvailable());
    // read turns the missing list into an empty one, so a caller that must tell the two apart
    // needs readIfAvailable.
    EXPECT_TRUE(WindowList::read().empty());
}

}  // namespace
}  // namespace ToviSense
