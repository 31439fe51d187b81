/*
 * Checks what a walk over an accessibility tree lists, in which order, and where it stops. Builder
 * makes a synthetic tree, a SyntheticTreeSource charges a fixed cost for each read, and the Walker
 * returns a result whose candidates, roots and counters are compared. Since the cost counts as
 * seconds, the effect of a deadline or budget can be worked out from the number of reads. Labels
 * are completed in a second pass, so a test that calls walk directly gets that pass only if it
 * calls finishLabels itself. Many expected orders rest on the walk being breadth first.
 */
#include <gtest/gtest.h>

#include "ToviSense/Tree/Walker.h"
#include "ToviSense/Tree/tests/TreeFixtures.h"

namespace ToviSense {
namespace {

using TreeTests::Builder;
using TreeTests::limits;
using Walk = WalkResult<std::int64_t>;

// The same deadline bounds both passes. With a cost of 0.001 and a deadline of 0.0015 two reads
// fit: the second starts at 0.001 and ends at 0.002, after which no further node is read.
Walk walkTree(const SyntheticTree& tree, std::vector<WalkRoot<std::int64_t>> roots, WalkLimits l = limits(),
              double cost = 0.001, bool labels = true) {
    SyntheticTreeSource source(tree, cost);
    Walker<std::int64_t> walker(source);
    auto result = walker.walk(roots, l);
    if (labels) walker.finishLabels(result, l.deadline);
    return result;
}

// Keeps the order of the candidates, so comparing the list checks order and number as well as
// text.
std::vector<std::string> labels(const Walk& w) {
    std::vector<std::string> out;
    for (const auto& c : w.candidates) out.push_back(c.label);
    return out;
}

// A window with a toolbar of buttons and a content group.
struct WindowTree {
    Builder b;
    std::int64_t window;
    // Adds only the window. Tests hang their own children on it, and a child has to overlap these
    // 800 by 600 to be listed.
    WindowTree() { window = b.add("AXWindow", Rect{0, 0, 800, 600}, "Doc"); }
};

TEST(Walker, NoRootsOrUnreadableRoots) {
    Builder b;
    b.add("AXWindow", Rect{0, 0, 100, 100});
    auto none = walkTree(b.tree, {});
    EXPECT_TRUE(none.candidates.empty());
    EXPECT_FALSE(none.truncated);
    // No node has handle 42. The root stays in the result's list, but it does not count as
    // visited, and a failed read is not reported as truncation.
    auto unreadable = walkTree(b.tree, {{42, false}});
    EXPECT_TRUE(unreadable.candidates.empty());
    EXPECT_FALSE(unreadable.truncated);
    EXPECT_EQ(unreadable.visited, 0);
    EXPECT_EQ(unreadable.roots.size(), 1u);
}

TEST(Walker, DuplicateRootsAreWalkedOnce) {
    WindowTree t;
    t.b.child(t.window, "AXButton", Rect{10, 10, 50, 20}, "OK");
    auto w = walkTree(t.b.tree, {{t.window, false}, {t.window, false}});
    EXPECT_EQ(w.roots.size(), 1u);
    EXPECT_EQ(labels(w), (std::vector<std::string>{"OK"}));
}

// The popover is passed second but, being transient, is walked first. The group precedes the menu
// among the window's children, yet "Copy" comes before "Deep", because a menu met on the way
// becomes a transient root of its own and is walked ahead of the nodes still queued. It is
// appended after the two given roots, hence index 2.
TEST(Walker, TransientRootsAndFoundMenusComeFirst) {
    Builder b;
    const auto window = b.add("AXWindow", Rect{0, 0, 800, 600});
    const auto first = b.child(window, "AXButton", Rect{10, 10, 50, 20}, "First");
    const auto group = b.child(window, "AXGroup", Rect{0, 100, 800, 400});
    b.child(group, "AXButton", Rect{10, 110, 50, 20}, "Deep");
    const auto menu = b.child(window, "AXMenu", Rect{300, 300, 100, 100});
    b.child(menu, "AXMenuItem", Rect{300, 300, 100, 20}, "Copy");
    const auto popover = b.add("AXPopover", Rect{500, 50, 100, 100});
    b.child(popover, "AXButton", Rect{510, 60, 50, 20}, "Pop");
    (void)first;
    auto w = walkTree(b.tree, {{window, false}, {popover, true}});
    EXPECT_EQ(labels(w), (std::vector<std::string>{"Pop", "First", "Copy", "Deep"}));
    ASSERT_EQ(w.roots.size(), 3u);
    EXPECT_EQ(w.roots[2].handle, menu);
    EXPECT_TRUE(w.roots[2].transient);
    EXPECT_EQ(w.candidates[2].root, 2);
}

TEST(Walker, DeadlinePassedReadsNothing) {
    WindowTree t;
    t.b.child(t.window, "AXButton", Rect{10, 10, 50, 20}, "OK");
    auto w = walkTree(t.b.tree, {{t.window, false}}, limits(0));
    EXPECT_TRUE(w.truncated);
    EXPECT_EQ(w.visited, 0);
}

// Two kinds of pruning are told apart. A button without a frame or with zero width is dropped,
// whereas a group without a usable frame is passed through, so its children still appear. A group
// outside the window takes its subtree with it, even a child whose own frame lies inside.
TEST(Walker, VisibilityPrunes) {
    WindowTree t;
    auto& b = t.b;
    const auto frameless = b.child(t.window, "AXButton", std::nullopt, "NoFrame");
    b.child(frameless, "AXButton", Rect{10, 10, 10, 10}, "UnderNoFrame");
    b.child(t.window, "AXButton", Rect{10, 10, 0, 20}, "ZeroSize");
    const auto passGroup = b.child(t.window, "AXGroup", std::nullopt);
    b.child(passGroup, "AXButton", Rect{20, 20, 20, 20}, "InFramelessGroup");
    const auto zeroGroup = b.child(t.window, "AXGroup", Rect{0, 0, 0, 0});
    b.child(zeroGroup, "AXButton", Rect{60, 20, 20, 20}, "InZeroGroup");
    const auto outside = b.child(t.window, "AXGroup", Rect{900, 0, 100, 100});
    b.child(outside, "AXButton", Rect{100, 100, 20, 20}, "UnderOutside");
    // The window spans x from 0 to 800, so this button shares only an edge with it. Overlap needs
    // an area.
    b.child(t.window, "AXButton", Rect{800, 0, 20, 20}, "Touching");
    const auto bar = b.child(t.window, "AXScrollBar", Rect{780, 0, 20, 600});
    b.child(bar, "AXButton", Rect{780, 0, 20, 20}, "InScrollBar");
    const auto menuItem = b.child(t.window, "AXMenuItem", Rect{100, 100, 20, 20});
    b.child(menuItem, "AXButton", Rect{100, 100, 20, 20}, "UnderSeparator");
    auto w = walkTree(b.tree, {{t.window, false}});
    EXPECT_EQ(labels(w), (std::vector<std::string>{"InFramelessGroup", "InZeroGroup"}));
}

TEST(Walker, SecureFieldsAreRecordedAlsoPastTheCap) {
    WindowTree t;
    for (int i = 0; i < 3; ++i)
        t.b.child(t.window, "AXButton", Rect{10.0 + i * 60, 10, 50, 20}, "B" + std::to_string(i));
    const auto group = t.b.child(t.window, "AXGroup", Rect{0, 100, 800, 400});
    const auto secret = t.b.child(group, "AXTextField", Rect{10, 110, 200, 20});
    t.b.at(secret).subrole = "AXSecureTextField";
    t.b.at(secret).value = RawValue::text("hunter2");
    // Uncapped, the field is the fourth candidate, since it sits one level below the three
    // buttons. It is listed as secure, and its text must not reach the result.
    auto under = walkTree(t.b.tree, {{t.window, false}});
    ASSERT_EQ(under.secureFrames.size(), 1u);
    ASSERT_EQ(under.candidates.size(), 4u);
    EXPECT_TRUE(under.candidates[3].secure);
    EXPECT_TRUE(under.candidates[3].node.value.isNone());

    // The cap of 2 is full before the third button, and the field lies deeper still. A further
    // scan over the remaining nodes adds no candidates but still records the frames of secure
    // fields.
    auto capped = walkTree(t.b.tree, {{t.window, false}}, limits(100, 2));
    EXPECT_EQ(capped.candidates.size(), 2u);
    EXPECT_EQ(capped.secureFrames.size(), 1u);
    EXPECT_TRUE(capped.truncated);
    EXPECT_GT(capped.secureScanSeconds, 0);

    auto l = limits(100, 2);
    l.skipSecureScan = true;
    auto skipped = walkTree(t.b.tree, {{t.window, false}}, l);
    EXPECT_TRUE(skipped.secureFrames.empty());
    EXPECT_TRUE(skipped.truncated);
}

// Both runs have a cap of 1, so the one button fills it and the 1000 groups are left to the secure
// scan. That scan has two ceilings, and the cost per read decides which is hit first.
TEST(Walker, SecureScanIsBoundedByItemsAndTime) {
    Builder b;
    const auto window = b.add("AXWindow", Rect{0, 0, 800, 600});
    b.child(window, "AXButton", Rect{0, 0, 10, 10}, "only");
    for (int i = 0; i < 1000; ++i) b.child(window, "AXGroup", Rect{0, 20, 100, 100});
    // Items are cheap: the 400-item ceiling ends the scan.
    SyntheticTreeSource cheap(b.tree, 0.00001);
    Walker<std::int64_t> walker(cheap);
    auto l = limits(100, 1);
    auto w = walker.walk({{window, false}}, l);
    // The window and the button make 2, the scan adds 400. At 0.00001 each these take about 0.004
    // s, well under the time ceiling.
    EXPECT_EQ(w.visited, 2 + 400);
    // Items are dear: 0.025 s pass after 25 of them.
    SyntheticTreeSource dear(b.tree, 0.001);
    Walker<std::int64_t> slow(dear);
    auto timed = slow.walk({{window, false}}, l);
    EXPECT_LT(timed.visited, 40);
    EXPECT_NEAR(timed.secureScanSeconds, 0.025, 0.003);
}

TEST(Walker, WebBudgetCutsOnlyWebNodes) {
    Builder b;
    const auto window = b.add("AXWindow", Rect{0, 0, 800, 600});
    const auto web = b.child(window, "AXWebArea", Rect{0, 0, 800, 500});
    for (int i = 0; i < 300; ++i) b.child(web, "AXLink", Rect{10, 10.0 + i, 50, 1}, "L" + std::to_string(i));
    b.child(window, "AXButton", Rect{10, 550, 50, 20}, "Outside");
    // A deadline of 100 and a cap of 1000 are far out of reach for 300 links, so only the web
    // budget can cut this walk. At 0.001 per read, 0.12 s pays for roughly 120 nodes, which is why
    // the bounds below are loose ones of 50 and 200.
    auto l = limits(100, 1000);
    l.webSeconds = 0.12;
    auto w = walkTree(b.tree, {{window, false}}, l, 0.001);
    EXPECT_TRUE(w.webCut);
    EXPECT_TRUE(w.truncated);
    EXPECT_TRUE(w.hasWebArea);
    ASSERT_EQ(w.webAreas.size(), 1u);
    EXPECT_LT(w.candidates.size(), 200u);
    EXPECT_GT(w.candidates.size(), 50u);
    bool outside = false;
    for (const auto& c : w.candidates) outside = outside || c.label == "Outside";
    EXPECT_TRUE(outside);
}

// Covers how a row gathers its contents into one candidate. The texts of its cells and its field
// are joined with " | ", and equal cell texts are both kept. The triangle supplies the "expanded"
// part of the value and also stays a candidate, while the field is only folded in, which leaves
// three candidates.
TEST(Walker, RowsDisclosureAndFolding) {
    Builder b;
    const auto window = b.add("AXWindow", Rect{0, 0, 800, 600});
    const auto outline = b.child(window, "AXOutline", Rect{0, 0, 800, 600});
    const auto row = b.child(outline, "AXRow", Rect{0, 0, 800, 20});
    b.at(row).selected = true;
    b.at(row).disclosureLevel = 2;
    const auto triangle = b.child(row, "AXDisclosureTriangle", Rect{0, 0, 10, 20}, "toggle");
    b.at(triangle).value = RawValue::boolean(true);
    const auto cell1 = b.child(row, "AXCell", Rect{20, 0, 100, 20});
    const auto t1 = b.child(cell1, "AXStaticText", Rect{20, 0, 100, 20});
    b.at(t1).value = RawValue::text("Same");
    const auto cell2 = b.child(row, "AXCell", Rect{200, 0, 100, 20});
    const auto t2 = b.child(cell2, "AXStaticText", Rect{200, 0, 100, 20});
    b.at(t2).value = RawValue::text("Same");
    const auto field = b.child(row, "AXTextField", Rect{400, 0, 100, 20});
    b.at(field).value = RawValue::text("typed");
    const auto collapsedRow = b.child(outline, "AXRow", Rect{0, 20, 800, 20});
    // A negative level is raised to 0 in the candidate's depth.
    b.at(collapsedRow).disclosureLevel = -1;
    auto w = walkTree(b.tree, {{window, false}});
    ASSERT_EQ(w.candidates.size(), 3u);
    const auto& r = w.candidates[0];
    EXPECT_EQ(r.role, "row");
    EXPECT_EQ(r.value, "expanded, selected");
    EXPECT_EQ(r.depth, 2);
    EXPECT_EQ(r.label, "Same | Same | typed");
    // Breadth first: the second row comes before the first row's triangle.
    EXPECT_EQ(w.candidates[1].node.handle, collapsedRow);
    EXPECT_EQ(w.candidates[1].depth, 0);
    EXPECT_EQ(w.candidates[2].label, "toggle");
    // The row's disclosure level of 2 is not handed down: the triangle inside it has depth 1.
    EXPECT_EQ(w.candidates[2].depth, 1);

    // A row that already says collapsed keeps its value.
    b.at(row).disclosing = false;
    b.at(row).selected = false;
    b.at(triangle).value = RawValue::number(1);
    auto again = walkTree(b.tree, {{window, false}});
    // A triangle value of number 1 counts as open just like the boolean true above, and it decides
    // here although the row's disclosing flag is false. With selected off, nothing follows the
    // word.
    EXPECT_EQ(again.candidates[0].value, "expanded");
    // A focused field in a row is also its own candidate.
    b.at(field).focused = true;
    auto focused = walkTree(b.tree, {{window, false}});
    bool fieldListed = false;
    for (const auto& c : focused.candidates) fieldListed = fieldListed || c.role == "textfield";
    EXPECT_TRUE(fieldListed);
}

TEST(Walker, IncompleteUnlabelledCandidatesAreRemoved) {
    Builder b;
    const auto window = b.add("AXWindow", Rect{0, 0, 800, 600});
    const auto button = b.child(window, "AXButton", Rect{10, 10, 100, 20});
    b.child(button, "AXStaticText", Rect{10, 10, 100, 20}, "Send");
    // Deadline after the window and button reads: the text is still queued.
    auto w = walkTree(b.tree, {{window, false}}, limits(0.0015), 0.001);
    EXPECT_TRUE(w.candidates.empty());
    EXPECT_TRUE(w.truncated);
    b.at(button).desc = "Send";
    // The same cut no longer matters once the button brings its own description, because nothing
    // is needed from the queued text.
    auto labelled = walkTree(b.tree, {{window, false}}, limits(0.0015), 0.001);
    ASSERT_EQ(labelled.candidates.size(), 1u);
    EXPECT_EQ(labelled.candidates[0].seq, 1);
}

TEST(Walker, SeqHasGapsWhereCandidatesWereRemoved) {
    Builder b;
    const auto window = b.add("AXWindow", Rect{0, 0, 800, 600});
    b.child(window, "AXButton", Rect{10, 10, 100, 20}, "A");
    const auto empty = b.child(window, "AXButton", Rect{10, 40, 100, 20});
    b.child(empty, "AXStaticText", Rect{10, 40, 100, 20}, "late");
    b.child(window, "AXButton", Rect{10, 70, 100, 20}, "C");
    // The three buttons fill the cap before the text one level down is read. The second button is
    // then removed as unlabelled, and the others keep 1 and 3: numbers are given during the walk
    // and not closed up afterwards.
    auto w = walkTree(b.tree, {{window, false}}, limits(100, 3));
    ASSERT_EQ(w.candidates.size(), 2u);
    EXPECT_EQ(w.candidates[0].seq, 1);
    EXPECT_EQ(w.candidates[1].seq, 3);
    EXPECT_TRUE(w.truncated);
}

// The combo box does not take in its static text, yet a menu below it is still found and walked as
// a second root.
TEST(Walker, LeafMenusOpenFromPopUpButtons) {
    Builder b;
    const auto window = b.add("AXWindow", Rect{0, 0, 800, 600});
    const auto field = b.child(window, "AXComboBox", Rect{10, 10, 100, 20}, "Font");
    const auto menu = b.child(field, "AXMenu", Rect{10, 30, 100, 100});
    b.child(menu, "AXMenuItem", Rect{10, 30, 100, 20}, "Helvetica");
    b.child(field, "AXStaticText", Rect{10, 10, 100, 20}, "not folded");
    auto w = walkTree(b.tree, {{window, false}});
    EXPECT_EQ(labels(w), (std::vector<std::string>{"Font", "Helvetica"}));
    EXPECT_EQ(w.roots.size(), 2u);
}

// A scroll area replaces the window's clip with its own smaller one for everything beneath it.
// "ScrolledAway" at y 400 is inside the window but below the area's end at 300, so it is dropped.
// "Half" runs from 380 to 430 and is cut at 400, so its reported width is 20 instead of 50.
TEST(Walker, ClipsNarrowAtScrollAreas) {
    Builder b;
    const auto window = b.add("AXWindow", Rect{0, 0, 800, 600});
    const auto scroll = b.child(window, "AXScrollArea", Rect{0, 0, 400, 300});
    b.child(scroll, "AXButton", Rect{10, 10, 50, 20}, "Inside");
    b.child(scroll, "AXButton", Rect{10, 400, 50, 20}, "ScrolledAway");
    b.child(scroll, "AXButton", Rect{380, 10, 50, 20}, "Half");
    auto w = walkTree(b.tree, {{window, false}});
    ASSERT_EQ(labels(w), (std::vector<std::string>{"Inside", "Half"}));
    EXPECT_EQ(w.candidates[1].frame, (Rect{380, 10, 20, 20}));
    EXPECT_EQ(w.candidates[1].clip, (Rect{0, 0, 400, 300}));
}

TEST(Walker, LabelCompletion) {
    Builder b;
    const auto window = b.add("AXWindow", Rect{0, 0, 800, 600});
    const auto titleLabel = b.child(window, "AXStaticText", Rect{0, 0, 50, 20});
    b.at(titleLabel).value = RawValue::text("Name:");
    const auto field = b.child(window, "AXTextField", Rect{60, 0, 200, 20});
    b.at(field).titleElement = titleLabel;
    b.at(field).roleDescription = "text field";
    const auto button = b.child(window, "AXButton", Rect{0, 100, 300, 40});
    // The texts are added out of reading order on purpose of the sort, and "right" occurs twice.
    // Unlike the cells of a row, a repeated text is used once in a button's label.
    for (auto [x, y, text] : std::vector<std::tuple<double, double, const char*>>{
             {200, 100, "right"}, {10, 104, "left"}, {0, 107, "below"}, {50, 100, "right"}})
        b.at(b.child(button, "AXStaticText", Rect{x, y, 10, 10})).value = RawValue::text(text);
    auto w = walkTree(b.tree, {{window, false}});
    ASSERT_EQ(w.candidates.size(), 3u);
    EXPECT_EQ(w.candidates[0].label, "Name:");
    EXPECT_EQ(w.candidates[1].label, "Name:");
    // y 100 and 104 are one line ordered by x; 107 is a line below 100.
    EXPECT_EQ(w.candidates[2].label, "left right below");

    // Past the deadline no title element is read.
    SyntheticTreeSource source(b.tree, 0.001);
    Walker<std::int64_t> walker(source);
    // The walk itself runs under ordinary limits, so only the label pass is late. The field then
    // falls back to its role description instead of the title element's text.
    auto late = walker.walk({{window, false}}, limits());
    const auto readsBefore = source.reads;
    walker.finishLabels(late, 0);
    EXPECT_EQ(source.reads, readsBefore);
    EXPECT_EQ(late.candidates[1].label, "text field");
}

TEST(Walker, CandidateFields) {
    Builder b;
    const auto window = b.add("AXWindow", Rect{0, 0, 800, 600});
    const auto box = b.child(window, "AXCheckBox", Rect{10, 10, 100, 20}, "Bold");
    b.at(box).value = RawValue::number(1);
    b.at(box).enabled = false;
    // A disabled control is still listed, with its actions, and its number 1 is worded as "on".
    // The window is read and counted in visited but is no candidate, so the box is the only one.
    auto w = walkTree(b.tree, {{window, false}});
    ASSERT_EQ(w.candidates.size(), 1u);
    const auto& c = w.candidates[0];
    EXPECT_EQ(c.rawRole, "AXCheckBox");
    EXPECT_EQ(c.role, "checkbox");
    EXPECT_EQ(c.value, "on");
    EXPECT_FALSE(c.enabled);
    EXPECT_EQ(c.actions, (std::vector<std::string>{"press"}));
    EXPECT_EQ(c.root, 0);
    EXPECT_EQ(w.maxDepth, 1);
    EXPECT_EQ(w.visited, 2);
}

}  // namespace
}  // namespace ToviSense
