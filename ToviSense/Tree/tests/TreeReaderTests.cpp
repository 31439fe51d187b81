/*
 * Checks how an application's accessibility tree is read, using a FakeAX that answers from tables
 * of attributes, counts requests and can be made to hang. The TreeReader tests build a Scene,
 * change its elements and window rows, read it, and compare the snapshot's labels, window and
 * statistics. The LiveAXSource tests go one layer lower, to single reads, batches and time-outs,
 * and the LiveIdentity tests describe one element at a time. Deadlines are measured on a
 * ManualClock shared with the fake, so the results do not depend on the speed of the machine.
 */
#include <gtest/gtest.h>

#include "ToviSense/Tree/TreeReadQueue.h"
#include "ToviSense/Tree/TreeReader.h"
#include "ToviSense/Tree/tests/FakeAXApp.h"

namespace ToviSense {
namespace {

using ToviCore::Rect;
using TreeTests::FakeAX;
using TreeTests::Obj;

// The scene's elements and its own window rows carry kPID; rows with kOther stand for a different
// application, whose windows can cover the scene's.
constexpr std::int32_t kPID = 100;
constexpr std::int32_t kOther = 200;

// Builds one entry of the on-screen window list. The layer keeps its default, so a test that needs
// a raised window sets it afterwards.
WindowEntry row(std::int32_t pid, std::int64_t number, Rect bounds, std::string title = {}) {
    WindowEntry w;
    w.pid = pid;
    w.number = number;
    w.bounds = bounds;
    w.title = std::move(title);
    w.owner = "App";
    return w;
}

// An application with one standard window of buttons and a text field.
struct Scene {
    // The clock is declared before the fake, which is constructed from it; members are initialised
    // in this order.
    ToviCore::ManualClock clock{50};
    FakeAX ax{clock};
    int app, window, field;
    std::vector<int> buttons;
    // The window list runs from front to back: a test puts a window on top by placing its row
    // first.
    std::vector<WindowEntry> rows;

    Scene() {
        // The application must exist before addWindow runs, since that method writes to its
        // attributes and child list.
        app = ax.application(kPID, 0.25f);
        window = addWindow(11, Rect{100, 100, 800, 600}, "Document");
        // The buttons stand 60 points apart and are 50 wide, so they do not overlap: B0 covers x
        // 110 to 160 and B4 covers 350 to 400, all inside the window.
        for (int i = 0; i < 5; ++i)
            buttons.push_back(ax.child(window, "AXButton", Rect{110.0 + 60 * i, 110, 50, 20}, "B" + std::to_string(i)));
        field = ax.child(window, "AXTextField", Rect{110, 200, 300, 24}, "Name");
        ax.set(field, "AXValue", Obj::ofText("Ada"));
        // Window and field are linked through the application's own attributes, which makes this
        // window both focused and main, and the text field the focused element.
        ax.set(app, "AXFocusedWindow", Obj::ofElement(window));
        ax.set(app, "AXMainWindow", Obj::ofElement(window));
        ax.set(app, "AXFocusedUIElement", Obj::ofElement(field));
        rows = {row(kPID, 11, Rect{100, 100, 800, 600}, "Document")};
    }
    // Registers a window in two places, the application's AXWindows list and its children, as well
    // as under its window number. It adds no entry to rows, so a test that wants the window on
    // screen must add a matching row itself.
    int addWindow(std::uint32_t number, Rect frame, const std::string& title,
                  const std::string& subrole = "AXStandardWindow") {
        const int w = ax.make(kPID, "AXWindow", frame, title);
        ax.set(w, "AXSubrole", Obj::ofText(subrole));
        ax.windowIDs[w] = number;
        // The entry is created on the first call and extended on later ones, so setting the kind
        // again changes nothing.
        auto& list = ax.attrs[app]["AXWindows"];
        list.kind = Obj::Kind::array;
        list.items.push_back(Obj::ofElement(w));
        ax.addChild(app, w);
        return w;
    }
    // Reads the scene as it stands now. The start time is taken from the clock on each call, so a
    // second read in the same test gets its full budget even though the first one may have moved
    // the clock.
    TreeSnapshot<int> read(std::int64_t budgetMS = 400, std::int64_t maxElements = 220,
                           std::optional<std::string> bundle = std::nullopt) {
        TreeReader::ReadArgs args;
        args.app = ToviCore::AppInfo{"App", bundle, kPID};
        args.options.maxElements = maxElements;
        args.options.axBudgetMS = budgetMS;
        args.screen = Rect{0, 0, 1440, 900};
        args.clock = &clock;
        args.startedAt = clock.now();
        args.budgetMS = budgetMS;
        args.rows = rows;
        return TreeReader::read<int>(ax, args);
    }
};

// The labels keep the snapshot's order, so comparing the result with a list checks the order of
// the items as well as their presence.
std::vector<std::string> labels(const TreeSnapshot<int>& s) {
    std::vector<std::string> out;
    for (const auto& i : s.items) out.push_back(i.info.label);
    return out;
}

TEST(LiveAXSource, TimeoutsFollowTheDeadline) {
    ToviCore::ManualClock clock{10};
    FakeAX ax(clock);
    // With requests that cost no time the clock stays at 10, so the three sources differ in their
    // deadlines alone.
    ax.cost = 0;
    const int e = ax.make(1, "AXButton");
    auto stats = std::make_shared<AXCallStats>();
    // The deadline is a point on the clock, not a duration: 10.1 leaves 0.1 s, which is used as it
    // is.
    LiveAXSource<int> near(ax, clock, 10.1, stats);
    (void)near.read(e, true);
    // One second is left here, but a single request is given no more than 0.25 s.
    LiveAXSource<int> far(ax, clock, 11, stats);
    (void)far.read(e, true);
    // A deadline already passed still sends the request, with a floor of 0.02 s instead of a zero
    // or negative time-out.
    LiveAXSource<int> past(ax, clock, 9, stats);
    (void)past.read(e, true);
    ASSERT_EQ(ax.timeouts.size(), 3u);
    // The difference 10.1 - 10 is not exact in floating point, hence the tolerance; the other two
    // results are fixed bounds.
    EXPECT_NEAR(ax.timeouts[0], 0.1f, 1e-6);
    EXPECT_FLOAT_EQ(ax.timeouts[1], 0.25f);
    EXPECT_FLOAT_EQ(ax.timeouts[2], 0.02f);
    EXPECT_EQ(stats->calls, 3);
}

TEST(LiveAXSource, NodesAreReadWholeOrNotAtAll) {
    ToviCore::ManualClock clock;
    FakeAX ax(clock);
    const int field = ax.make(1, "AXTextField", Rect{0, 0, 10, 10}, "Password");
    // The role is that of an ordinary text field; the subrole is what marks it as secure. The
    // value set below must therefore be missing from the node, while the title is still given.
    ax.set(field, "AXSubrole", Obj::ofText("AXSecureTextField"));
    ax.set(field, "AXValue", Obj::ofText("hunter2"));
    const int kid = ax.child(field, "AXStaticText");
    auto stats = std::make_shared<AXCallStats>();
    LiveAXSource<int> source(ax, clock, 100, stats);
    auto node = source.read(field, false);
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->value.isNone());
    EXPECT_EQ(node->title, "Password");
    // Neither attribute was set on the field: a missing enabled state reads as true and a missing
    // focus as false.
    EXPECT_TRUE(node->enabled);
    EXPECT_FALSE(node->focused);
    // Not having asked for children is kept apart from having none: the list is empty in both
    // cases, and childrenLoaded tells which one it is.
    EXPECT_FALSE(node->childrenLoaded);
    EXPECT_TRUE(node->children.empty());
    auto withKids = source.read(field, true);
    EXPECT_EQ(withKids->children, (std::vector<int>{kid}));
    EXPECT_EQ(source.parent(kid), field);
    // A hung application: the node is absent and the time-out counted.
    ax.hung.insert(1);
    EXPECT_FALSE(source.read(field, true));
    EXPECT_EQ(stats->timeouts, 1);
    // The four calls are the two successful reads, the parent lookup and the read that timed out;
    // a failed request counts too.
    EXPECT_EQ(stats->calls, 4);
    // Visible rows, then visible children, else absent.
    ax.hung.clear();
    const int table = ax.make(1, "AXTable");
    EXPECT_FALSE(source.visibleRows(table));
    // An empty list of visible rows counts as no answer, so the lookup goes on to the visible
    // children.
    ax.setList(table, "AXVisibleRows", {});
    ax.setList(table, "AXVisibleChildren", {kid});
    EXPECT_EQ(source.visibleRows(table), (std::vector<int>{kid}));
    ax.set(table, "AXHeader", Obj::ofElement(field));
    EXPECT_EQ(source.tableExtras(table), (std::vector<int>{field}));
    // Text: value, then title, then description; a number as its decimal text.
    const int t = ax.make(1, "AXStaticText");
    // The element has no value and was given no title, so the description is reached as the last
    // choice. Once a value is set below, it wins over the description.
    ax.set(t, "AXDescription", Obj::ofText("described"));
    EXPECT_EQ(source.text(t), "described");
    ax.set(t, "AXValue", Obj::ofNumber(2.5));
    EXPECT_EQ(source.text(t), "2.5");
    // The two attribute lists differ in length by one, which is why a read without children is a
    // separate request shape.
    EXPECT_EQ(LiveAttributes::withChildren().size(), 18u);
    EXPECT_EQ(LiveAttributes::attributesNoChildren().size(), 17u);
}

TEST(TreeReader, ReadsTheWindowWithStatistics) {
    Scene s;
    auto snap = s.read();
    // Items come in the order in which the children were added, and the window itself is not among
    // them.
    EXPECT_EQ(labels(snap), (std::vector<std::string>{"B0", "B1", "B2", "B3", "B4", "Name"}));
    EXPECT_EQ(snap.window, s.window);
    EXPECT_EQ(snap.windowTitle, "Document");
    EXPECT_TRUE(snap.items.back().info.focused);
    EXPECT_EQ(snap.items.back().info.value, "Ada");
    EXPECT_EQ(snap.pid, kPID);
    EXPECT_EQ(snap.maxElements, 220);
    EXPECT_FALSE(snap.url);
    const std::vector<std::string> keys{"axRoots",      "axWalk",        "axSecureScan",   "axFocus",
                                        "axNodes",      "axCalls",       "axTimeouts",     "axEmitted",
                                        "axMaxDepth",   "axWeb",         "axWebCut",       "axDeadlineMS",
                                        "axRootsFound", "axEmptyReason", "axWindowStatus", "axWindowsSkipped",
                                        "axTopWindow",  "axTopRow"};
    // Presence is checked before the lookups below, because operator[] on a map adds a missing key
    // with the value zero and would hide its absence.
    for (const auto& k : keys) EXPECT_TRUE(snap.stats.count(k)) << k;
    EXPECT_EQ(snap.stats["axWindowStatus"], 0);
    EXPECT_EQ(snap.stats["axTopWindow"], 11);
    EXPECT_EQ(snap.stats["axTopRow"], 11);
    // Six items are listed, five buttons and the field; the node count is seven because the window
    // is walked but not listed.
    EXPECT_EQ(snap.stats["axEmitted"], 6);
    EXPECT_EQ(snap.stats["axNodes"], 7);
    EXPECT_EQ(snap.stats["axEmptyReason"], 0);
    // This key is left out when the focus is in the top window, instead of being stored as zero,
    // so the test asks for its presence.
    EXPECT_FALSE(snap.stats.count("axFocusNotTop"));
    // The reader's own count must agree with what the fake was asked, so no request goes
    // uncounted.
    EXPECT_EQ(snap.stats["axCalls"], s.ax.requests);
    EXPECT_FALSE(snap.cutShort());
}

// A walk reads a level of the tree in one request: a window of groups of
// buttons costs a request per level, not one per node, and lists the same
// as node-by-node reads do.
TEST(LiveAXSource, ALevelIsReadInOneRequest) {
    Scene s;
    // Each group is 140 wide at steps of 150, the last one ending at x 700, and its lowest button
    // ends at y 479. Everything lies inside the window, so no button is lost to clipping.
    for (int g = 0; g < 4; ++g) {
        const int group = s.ax.child(s.window, "AXGroup", Rect{110.0 + 150 * g, 300, 140, 200});
        for (int b = 0; b < 6; ++b)
            s.ax.child(group, "AXButton", Rect{115.0 + 150 * g, 305.0 + 30 * b, 120, 24},
                       "G" + std::to_string(g) + "B" + std::to_string(b));
    }
    auto snap = s.read();
    EXPECT_EQ(snap.items.size(), 6u + 24u);
    EXPECT_FALSE(snap.cutShort());
    // The window's 10 children in one request, the groups' 24 in another.
    EXPECT_EQ(s.ax.manyRequests, 2);
    // The window, its ten children (five buttons, the field and four groups) and the 24 grouped
    // buttons make 35 nodes, read with fewer than twelve calls.
    EXPECT_EQ(snap.stats["axNodes"], 1 + 10 + 24);
    EXPECT_LT(snap.stats["axCalls"], 12);
    EXPECT_EQ(snap.stats["axCalls"], s.ax.requests);
}

// A node read ahead is the node read on its own; a scroll area's children
// are read without theirs, as the walk asks for them; and what a batch did
// not answer is read again on its own.
TEST(LiveAXSource, ReadsAheadGiveWhatReadsOnTheirOwnGive) {
    ToviCore::ManualClock clock;
    FakeAX ax(clock);
    const int window = ax.make(1, "AXWindow", Rect{0, 0, 400, 400});
    const int field = ax.child(window, "AXTextField", Rect{10, 10, 100, 20}, "Name");
    ax.set(field, "AXValue", Obj::ofText("Ada"));
    const int scroll = ax.child(window, "AXScrollArea", Rect{10, 40, 300, 300});
    const int table = ax.child(scroll, "AXTable", Rect{10, 40, 300, 300});
    ax.child(table, "AXRow", Rect{10, 40, 300, 20});
    auto stats = std::make_shared<AXCallStats>();
    // Both sources share the fake and the statistics, but each keeps its own read-ahead: what the
    // first one fetched early does not serve the second.
    LiveAXSource<int> ahead(ax, clock, 100, stats);
    LiveAXSource<int> alone(ax, clock, 100, stats);
    // Reading the window with its children tells the source which nodes may come next. The batch
    // itself is not sent until one of them is asked for, as the count taken after this read shows.
    ASSERT_TRUE(ahead.read(window, true));
    const int before = ax.manyRequests;
    const auto read = ahead.read(field, true);
    EXPECT_EQ(ax.manyRequests, before + 1);
    // This source has never read the window, so it knows no siblings and asks for the field alone.
    // That gives the plain result to compare the batched one with.
    const auto single = alone.read(field, true);
    ASSERT_TRUE(read && single);
    EXPECT_EQ(read->title, single->title);
    EXPECT_EQ(*read->value.asText(), "Ada");
    EXPECT_EQ(read->frame, single->frame);
    // The scroll area came with the field; its table is read without children.
    const int requests = ax.requests;
    const auto area = ahead.read(scroll, true);
    ASSERT_TRUE(area);
    EXPECT_EQ(ax.requests, requests) << "read ahead with the field";
    // Asking for the table sends the second batch, for the scroll area's children. The table does
    // have a row, yet childrenLoaded is false because its children were not requested.
    const auto noKids = ahead.read(table, false);
    ASSERT_TRUE(noKids);
    EXPECT_FALSE(noKids->childrenLoaded);
    EXPECT_EQ(ax.manyRequests, before + 2);
    // A node taken once is read again when asked again.
    const int now = ax.requests;
    EXPECT_TRUE(ahead.read(field, true));
    EXPECT_EQ(ax.requests, now + 1);
    // A hung app: the batch times out once, and the node is read on its own.
    LiveAXSource<int> hung(ax, clock, 100, stats);
    // The window is read while the application still answers, so that a batch is due when the hang
    // begins.
    ASSERT_TRUE(hung.read(window, true));
    ax.hung.insert(1);
    // The statistics are shared with the two sources above, so the check uses the increase and not
    // the total.
    const auto timeouts = stats->timeouts;
    EXPECT_FALSE(hung.read(field, true));
    EXPECT_EQ(stats->timeouts, timeouts + 2) << "the batch's, then its own";
}

TEST(TreeReader, AHungAppEndsWithinItsBudget) {
    Scene s;
    s.ax.hung.insert(kPID);
    const double start = s.clock.now();
    // The budget is 100 ms, which is 0.1 s on the clock; the bound at the end allows 0.05 s more
    // for the last request, whose time-out has a floor.
    auto snap = s.read(100);
    EXPECT_TRUE(snap.items.empty());
    EXPECT_EQ(snap.stats["axEmptyReason"], 4);
    EXPECT_GT(snap.stats["axTimeouts"], 0);
    // Every request is cut to the time left; the read ends soon after its deadline.
    EXPECT_LE(s.clock.now() - start, 0.1 + 0.05);
}

TEST(TreeReader, FocusInAWindowThatIsNotOnTop) {
    Scene s;
    // A second window in front; the focus stays in the first, now behind.
    const int front = s.addWindow(12, Rect{100, 100, 800, 600}, "Front");
    s.ax.child(front, "AXButton", Rect{500, 500, 50, 20}, "Top");
    s.rows.insert(s.rows.begin(), row(kPID, 12, Rect{100, 100, 800, 600}, "Front"));
    // The field names its own window, which lets the reader see that the focus lies in a window
    // other than the top one.
    s.ax.set(s.field, "AXWindow", Obj::ofElement(s.window));
    auto snap = s.read();
    EXPECT_EQ(snap.stats["axFocusNotTop"], 1);
    EXPECT_EQ(snap.window, front);
    // The focused field is left out here, although it is focused, because its window is covered
    // and skipped.
    EXPECT_EQ(labels(snap), (std::vector<std::string>{"Top"}));
    EXPECT_EQ(snap.stats["axWindowsSkipped"], 1);
}

TEST(TreeReader, ContextAndMenuBarMenusAreWalkedFirst) {
    Scene s;
    const int menu = s.ax.make(kPID, "AXMenu", Rect{300, 300, 120, 60});
    s.ax.child(menu, "AXMenuItem", Rect{300, 300, 120, 20}, "Copy");
    // A context menu hangs directly from the application, not from a window or the menu bar.
    s.ax.addChild(s.app, menu);
    const int bar = s.ax.make(kPID, "AXMenuBar", Rect{0, 0, 1440, 24});
    s.ax.set(s.app, "AXMenuBar", Obj::ofElement(bar));
    const int file = s.ax.child(bar, "AXMenuBarItem", Rect{10, 0, 40, 24}, "File");
    const int edit = s.ax.child(bar, "AXMenuBarItem", Rect{60, 0, 40, 24}, "Edit");
    // The selected state marks the Edit menu as open. The File item has a menu of the same size
    // but is not selected, so its Open entry must not be listed.
    s.ax.set(edit, "AXSelected", Obj::ofBool(true));
    const int editMenu = s.ax.child(edit, "AXMenu", Rect{60, 24, 150, 40});
    s.ax.child(editMenu, "AXMenuItem", Rect{60, 24, 150, 20}, "Undo");
    const int fileMenu = s.ax.child(file, "AXMenu", Rect{10, 24, 150, 40});
    s.ax.child(fileMenu, "AXMenuItem", Rect{10, 24, 150, 20}, "Open");
    auto snap = s.read();
    ASSERT_GE(snap.items.size(), 3u);
    EXPECT_EQ(snap.items[0].info.label, "Copy");
    EXPECT_EQ(snap.items[1].info.label, "Undo");
    for (const auto& item : snap.items) EXPECT_NE(item.info.label, "Open");
    // The three roots are the context menu, the Edit menu and the window.
    EXPECT_EQ(snap.stats["axRootsFound"], 3);
}

// The app's other children and the menu bar's items are read one request
// for each set, however many there are.
TEST(TreeReader, OpenMenusAreFoundInOneRequestPerSet) {
    // Builds a fresh scene for each size, so the request counts start from the same point and
    // differ only by the number of items.
    const auto requestsWith = [](int items) {
        Scene s;
        const int bar = s.ax.make(kPID, "AXMenuBar", Rect{0, 0, 1440, 24});
        s.ax.set(s.app, "AXMenuBar", Obj::ofElement(bar));
        for (int i = 0; i < items; ++i) {
            const int item = s.ax.child(bar, "AXMenuBarItem", Rect{10.0 + 50 * i, 0, 40, 24}, "Item");
            // These menus have no size and no bar item is selected. The comparison is thus about
            // the cost of looking for open menus, not of walking them.
            s.ax.addChild(s.app, s.ax.make(kPID, "AXMenu", Rect{10.0 + 50 * i, 24, 0, 0}));
            s.ax.child(item, "AXMenu", Rect{10.0 + 50 * i, 24, 150, 40});
        }
        (void)s.read();
        return s.ax.requests;
    };
    // Equal counts for 12 and 2 items show that the number of requests does not grow with the
    // number of items.
    EXPECT_EQ(requestsWith(12), requestsWith(2));
}

TEST(TreeReader, WindowsWithoutNumbersMatchByTitle) {
    Scene s;
    // Without window numbers the rows cannot be matched by number, which forces the comparison by
    // title.
    s.ax.windowIDs.clear();
    const int other = s.addWindow(0, Rect{200, 200, 400, 300}, "Other");
    // The table is cleared again because addWindow has just stored a number for the new window.
    s.ax.windowIDs.clear();
    s.ax.child(other, "AXButton", Rect{210, 210, 50, 20}, "InOther");
    // The row's title has spaces around it and must still match the window titled Other:
    // surrounding blanks are ignored.
    s.rows = {row(kPID, 12, Rect{200, 200, 400, 300}, "  Other "), row(kPID, 11, Rect{100, 100, 800, 600}, "Document")};
    auto snap = s.read();
    EXPECT_EQ(snap.stats["axWindowStatus"], 0);
    EXPECT_EQ(snap.stats["axTopByTitle"], 1);
    EXPECT_EQ(snap.window, other);
    // Two windows with that title: no match, the primary (focused) window is the top.
    s.ax.set(s.window, "AXTitle", Obj::ofText("Other"));
    auto twice = s.read();
    EXPECT_EQ(twice.stats["axWindowStatus"], 1);
    EXPECT_EQ(twice.stats["axTopUnmatched"], 1);
    EXPECT_EQ(twice.window, s.window);
}

TEST(TreeReader, MinimisedAndOffscreenWindowsAreNotFacts) {
    Scene s;
    // Neither this window nor the next gets a row. They must not be counted as skipped, since one
    // is minimised and the other starts at x 3000 on a screen 1440 wide.
    const int mini = s.addWindow(12, Rect{100, 100, 400, 300}, "Mini");
    s.ax.set(mini, "AXMinimized", Obj::ofBool(true));
    s.addWindow(13, Rect{3000, 100, 400, 300}, "Elsewhere");
    auto snap = s.read();
    EXPECT_EQ(snap.stats["axWindowsSkipped"], 0);
    EXPECT_EQ(snap.window, s.window);
}

TEST(TreeReader, AllWindowsOffTheListGiveNoneOnScreen) {
    Scene s;
    // The one row belongs to another application and fills the screen, so no window of the scene
    // can be matched to the list.
    s.rows = {row(kOther, 5, Rect{0, 0, 1440, 900})};
    auto snap = s.read();
    EXPECT_EQ(snap.stats["axWindowStatus"], 2);
    EXPECT_EQ(snap.stats["axTopUnmatched"], 1);
    // No window is kept; the focused field still is listed, as its own root.
    EXPECT_EQ(labels(snap), (std::vector<std::string>{"Name"}));
    // The focused element is added after the roots are counted or apart from them: it is listed
    // while the count stays zero.
    EXPECT_EQ(snap.stats["axRootsFound"], 0);
}

TEST(TreeReader, HiddenElementsOfACoveredWindowAreDropped) {
    Scene s;
    // A second own window behind the first, partly covered by another app.
    const int behind = s.addWindow(12, Rect{600, 100, 600, 400}, "Behind");
    s.ax.child(behind, "AXButton", Rect{650, 150, 50, 20}, "Covered");
    s.ax.child(behind, "AXButton", Rect{1100, 450, 50, 20}, "Visible");
    // The order matters: the other application's row stands before the window it covers, and a row
    // placed after it would hide nothing.
    s.rows = {row(kPID, 11, Rect{100, 100, 400, 600}, "Document"), row(kOther, 40, Rect{600, 100, 300, 200}),
              row(kPID, 12, Rect{600, 100, 600, 400}, "Behind")};
    // The accessibility size is brought in line with the row. At its first width of 800 the window
    // would reach x 900 and overlap the one behind, which starts at 600.
    s.ax.set(s.window, "AXSize", Obj::ofSize(400, 600));
    auto snap = s.read();
    auto all = labels(snap);
    EXPECT_NE(std::find(all.begin(), all.end(), "Visible"), all.end());
    EXPECT_EQ(std::find(all.begin(), all.end(), "Covered"), all.end());
    EXPECT_EQ(snap.stats["axHiddenDropped"], 1);
}

TEST(TreeReader, BrowserAddressAndBudgetFloor) {
    Scene s;
    const int web = s.ax.child(s.window, "AXWebArea", Rect{100, 300, 800, 400});
    // The address is stored on the web area as a URL value, while the window's AXDocument below
    // holds text that is no address and must not be taken for one.
    s.ax.set(web, "AXURL", Obj{.kind = Obj::Kind::url, .text = "https://example.com/"});
    s.ax.child(web, "AXLink", Rect{110, 310, 80, 20}, "Home");
    s.ax.set(s.window, "AXDocument", Obj::ofText("not an address"));
    // A budget of 5 ms is raised to the floor of 10 ms.
    auto browser = s.read(5, 220, "com.google.Chrome");
    EXPECT_EQ(browser.stats["axDeadlineMS"], 10);
    auto full = s.read(400, 220, "com.google.Chrome");
    EXPECT_EQ(full.url, "https://example.com/");
    EXPECT_EQ(full.stats["axWeb"], 1);
    EXPECT_TRUE(full.hasWebArea);
    // The tree is the same as before and still holds a web area with an address; the bundle
    // identifier alone decides that no address is reported.
    auto notBrowser = s.read(400, 220, "com.example.editor");
    EXPECT_FALSE(notBrowser.url);
}

TEST(TreeReader, FocusedElementTheWalkMissedIsAddedAndCapped) {
    Scene s;
    // Forty more buttons make 46 elements that could be listed, against a cap of ten. They are 6
    // high at steps of 7, so they do not cover each other.
    for (int i = 0; i < 40; ++i)
        s.ax.child(s.window, "AXButton", Rect{110, 300.0 + i * 7, 50, 6}, "X" + std::to_string(i));
    auto snap = s.read(400, 10);
    EXPECT_EQ(snap.items.size(), 10u);
    EXPECT_TRUE(snap.truncated);
    // The focused field must be among the ten items kept, wherever it stands in the list.
    bool focused = false;
    for (const auto& i : snap.items) focused = focused || (i.info.focused && i.info.label == "Name");
    EXPECT_TRUE(focused);
    // Cut by the cap alone: not cut short, so the cache may keep and serve it.
    EXPECT_FALSE(snap.cutShort());
}

TEST(TreeReader, TablesWalkTheirHeaderAndVisibleRows) {
    Scene s;
    const int scroll = s.ax.child(s.window, "AXScrollArea", Rect{100, 300, 800, 300});
    const int table = s.ax.child(scroll, "AXTable", Rect{100, 300, 800, 300});
    // The header is made without a parent, so the table's AXHeader attribute is the one way to
    // reach it; a walk of the children would miss its button.
    const int header = s.ax.make(kPID, "AXGroup", Rect{100, 300, 800, 20});
    s.ax.child(header, "AXButton", Rect{100, 300, 100, 20}, "Name column");
    s.ax.set(table, "AXHeader", Obj::ofElement(header));
    std::vector<int> shown;
    // Thirty rows are children of the table but three are reported as visible. Row 3 spans y 380
    // to 400, still inside the scroll area, so its absence follows from the visible list and not
    // from its position.
    for (int i = 0; i < 30; ++i) {
        const int r = s.ax.child(table, "AXRow", Rect{100, 320.0 + 20 * i, 800, 20});
        const int cell = s.ax.child(r, "AXCell", Rect{100, 320.0 + 20 * i, 200, 20});
        s.ax.set(s.ax.child(cell, "AXStaticText", Rect{100, 320.0 + 20 * i, 200, 20}), "AXValue",
                 Obj::ofText("file " + std::to_string(i)));
        if (i < 3) shown.push_back(r);
    }
    s.ax.setList(table, "AXVisibleRows", shown);
    auto snap = s.read();
    auto all = labels(snap);
    EXPECT_NE(std::find(all.begin(), all.end(), "Name column"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "file 2"), all.end());
    EXPECT_EQ(std::find(all.begin(), all.end(), "file 3"), all.end());
}

TEST(TreeReader, SheetsAndPanelsAreReadWithTheirWindow) {
    Scene s;
    const int sheet = s.addWindow(12, Rect{200, 120, 400, 200}, "Save", "AXDialog");
    // addWindow gives the role AXWindow; it is replaced here so that the reader meets a sheet in
    // the application's window list.
    s.ax.set(sheet, "AXRole", Obj::ofText("AXSheet"));
    s.ax.child(sheet, "AXButton", Rect{450, 280, 80, 24}, "Save");
    const int panel = s.addWindow(13, Rect{1000, 100, 200, 300}, "Inspector", "AXFloatingWindow");
    s.ax.child(panel, "AXCheckBox", Rect{1010, 110, 100, 20}, "Bold");
    WindowEntry palette = row(kPID, 13, Rect{1000, 100, 200, 300}, "Inspector");
    // The raised layer sets the palette apart from ordinary windows. Though its row comes first,
    // the document window must still be reported as the snapshot's window.
    palette.layer = 3;
    s.rows = {palette, row(kPID, 12, Rect{200, 120, 400, 200}, "Save"),
              row(kPID, 11, Rect{100, 100, 800, 600}, "Document")};
    auto snap = s.read();
    EXPECT_EQ(snap.window, s.window);
    ASSERT_FALSE(snap.items.empty());
    // The sheet is transient: its button comes first; the palette is read too.
    EXPECT_EQ(snap.items.front().info.label, "Save");
    auto all = labels(snap);
    EXPECT_NE(std::find(all.begin(), all.end(), "Bold"), all.end());
    EXPECT_EQ(snap.stats["axWindowStatus"], 0);
}

TEST(TreeReader, AWindowOnASecondDisplay) {
    Scene s;
    // The display left of the main one has a negative origin.
    const Rect left{-1920, 0, 1920, 1080};
    // The window moves 1900 points to the left, from x 100 to -1800, and the buttons and the field
    // move by the same amount, so the layout inside it is unchanged.
    s.ax.set(s.window, "AXPosition", Obj::ofPoint(-1800, 100));
    for (int b : s.buttons) {
        // The reference changes the stored point in place: the first button goes from x 110 to
        // -1790, the value checked below.
        auto& pos = s.ax.attrs[b]["AXPosition"];
        pos.x -= 1900;
    }
    s.ax.set(s.field, "AXPosition", Obj::ofPoint(-1790, 200));
    s.rows = {row(kPID, 11, Rect{-1800, 100, 800, 600}, "Document")};
    TreeReader::ReadArgs args;
    args.app = ToviCore::AppInfo{"App", std::nullopt, kPID};
    args.options.maxElements = 220;
    args.screen = left;
    args.clock = &s.clock;
    args.startedAt = s.clock.now();
    args.budgetMS = 400;
    args.rows = s.rows;
    auto snap = TreeReader::read<int>(s.ax, args);
    EXPECT_EQ(snap.items.size(), 6u);
    EXPECT_EQ(snap.items.front().frame.x, -1790);
    // Read for the main display, the window lies elsewhere and is no fact.
    args.screen = Rect{0, 0, 1440, 900};
    auto elsewhere = TreeReader::read<int>(s.ax, args);
    EXPECT_EQ(elsewhere.stats["axWindowStatus"], 1);
    EXPECT_FALSE(elsewhere.window);
}

TEST(TreeReader, ReadsRunOnTheAccessibilityQueue) {
    // Overrides the request for several attributes to note the thread it arrives on, then answers
    // as the base class does.
    struct QueueCheck : FakeAX {
        using FakeAX::FakeAX;
        ToviPlatform::SerialQueue* queue = nullptr;
        bool offQueue = false;
        AXBatch<int> copyMultiple(const int& element, const std::vector<std::string>& names) override {
            // The flag stays set once raised, so a single request from another queue is enough to
            // fail the test.
            offQueue = offQueue || !queue->isCurrent();
            return FakeAX::copyMultiple(element, names);
        }
    };
    Scene s;
    QueueCheck ax(s.clock);
    // The tables are copied whole, so the element numbers handed out by the scene mean the same
    // elements in this fake.
    ax.attrs = s.ax.attrs;
    ax.apps = s.ax.apps;
    ax.owner = s.ax.owner;
    ax.windowIDs = s.ax.windowIDs;
    TreeReadQueue reads;
    // The pointer must be set before the read, because the override uses it without a check.
    ax.queue = &reads.queue();
    EXPECT_EQ(reads.queue().label(), "tovi.sense.ax");
    TreeReader::ReadArgs args;
    args.app = ToviCore::AppInfo{"App", std::nullopt, kPID};
    args.options.maxElements = 220;
    args.screen = Rect{0, 0, 1440, 900};
    args.clock = &s.clock;
    args.startedAt = s.clock.now();
    args.budgetMS = 400;
    args.rows = s.rows;
    auto snap = reads.read<int>(ax, args);
    EXPECT_EQ(snap.items.size(), 6u);
    EXPECT_FALSE(ax.offQueue);
}

TEST(LiveIdentity, DescribesListedAndUnlistedElements) {
    auto clock = std::make_shared<ToviCore::ManualClock>();
    auto ax = std::make_shared<FakeAX>(*clock);
    ax->cost = 0;
    const int window = ax->make(1, "AXWindow", Rect{0, 0, 800, 600});
    const int button = ax->child(window, "AXButton", Rect{10, 10, 80, 20}, "Send");
    const int other = ax->child(window, "AXButton", Rect{10, 40, 80, 20}, "Cancel");
    // The list of known elements holds the Send button with its own and its window's frame. Cancel
    // is left out, so the two calls below cover both a listed and an unlisted element.
    auto describe =
        LiveIdentity::describe<int>(ax, clock, Rect{0, 0, 1440, 900},
                                    {{button, ElementIdentity::Known{Rect{10, 10, 80, 20}, Rect{0, 0, 800, 600}}}});
    EXPECT_EQ(describe(button), (ElementIdentity::RoleLabel{"button", "Send"}));
    EXPECT_EQ(describe(other), (ElementIdentity::RoleLabel{"button", "Cancel"}));
    ax->hung.insert(1);
    // Being listed is not enough: the known entry holds frames and no label, so a hung application
    // leaves the button without a description.
    EXPECT_FALSE(describe(button));
}

TEST(LiveIdentity, TheWalksBudgetIsOnTheGivenClock) {
    auto clock = std::make_shared<ToviCore::ManualClock>();
    auto ax = std::make_shared<FakeAX>(*clock);
    const int window = ax->make(1, "AXWindow", Rect{0, 0, 800, 600});
    const int button = ax->child(window, "AXButton", Rect{10, 10, 80, 20}, "Send");
    auto describe = LiveIdentity::describe<int>(ax, clock, Rect{0, 0, 1440, 900}, {});
    // Requests are free for the first description. For the second, one request moves the clock by
    // the whole budget, so the same button gets no answer.
    ax->cost = 0;
    EXPECT_TRUE(describe(button));
    ax->cost = LiveIdentity::seconds;  // the first answer uses up the budget
    EXPECT_FALSE(describe(button));
}

}  // namespace
}  // namespace ToviSense
