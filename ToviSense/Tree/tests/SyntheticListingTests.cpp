/*
 * Lists small trees built by hand and checks the result against exact counts, ids and deadlines. A
 * Builder adds nodes and returns their numbers; these numbers name the roots and the focused node
 * passed to SyntheticElements::list. Time is simulated at a fixed cost per read, so budgets can be
 * worked out on paper. The first tests check the tree's links and its source directly, the later
 * ones the listing made from them.
 */
#include <gtest/gtest.h>

#include "ToviSense/Tree/Synthetic.h"
#include "ToviSense/Tree/tests/TreeFixtures.h"

namespace ToviSense {
namespace {

using TreeTests::Builder;

// The defaults leave both limits out of reach for the small trees here; tests about a limit pass
// their own.
ToviCore::ObserveOptions options(std::int64_t budgetMS = 350, std::int64_t maxElements = 220) {
    ToviCore::ObserveOptions o;
    o.axBudgetMS = budgetMS;
    o.maxElements = maxElements;
    return o;
}

// Screen and picture have the same size, so frames keep their numbers and anything from x 1440 on
// lies outside the picture.
ToviCore::ScreenMap identityMap() { return ToviCore::ScreenMap{Rect{0, 0, 1440, 900}, 1440, 900}; }

TEST(SyntheticTree, LinkParentsIgnoresNumbersOutsideTheTree) {
    SyntheticTree tree;
    tree.nodes.resize(5);
    // Five nodes have the numbers 0 to 4, so child 7 does not exist and has to be skipped, not
    // followed.
    tree.nodes[0].children = {1, 7};
    tree.nodes[2].children = {1};
    tree.linkParents();
    // Both node 0 and node 2 claim node 1, and the later claim wins.
    EXPECT_EQ(tree.nodes[1].parent, 2);
    EXPECT_FALSE(tree.nodes[0].parent);
}

TEST(SyntheticTree, SourceContract) {
    Builder b;
    const auto window = b.add("AXWindow", Rect{0, 0, 100, 100}, "Main");
    const auto text = b.child(window, "AXStaticText");
    b.at(text).value = RawValue::number(3);
    b.at(text).desc = "three";
    const auto secret = b.child(window, "AXTextField");
    b.at(secret).subrole = "AXSecureTextField";
    b.at(secret).value = RawValue::text("pw");
    b.at(secret).title = "Password";
    // Each question costs half a second of simulated time, a value that doubles add without
    // rounding.
    SyntheticTreeSource source(b.tree, 0.5);
    auto with = source.read(window, true);
    ASSERT_TRUE(with);
    EXPECT_TRUE(with->childrenLoaded);
    EXPECT_EQ(with->children.size(), 2u);
    auto without = source.read(window, false);
    // The flag tells "not asked for" from "has none"; an empty list alone could mean either.
    EXPECT_FALSE(without->childrenLoaded);
    EXPECT_TRUE(without->children.empty());
    auto s = source.read(secret, true);
    // The tree holds "pw", yet the source does not hand it out. The title stays, so the field can
    // still be named.
    EXPECT_TRUE(s->value.isNone());
    EXPECT_EQ(s->title, "Password");
    EXPECT_EQ(source.text(text), "three");
    EXPECT_EQ(source.text(window), "Main");
    // A number outside the tree gives an empty text here and no node from read(), instead of an
    // error.
    EXPECT_EQ(source.text(99), "");
    EXPECT_FALSE(source.read(99, true));
    EXPECT_FALSE(source.visibleRows(window));
    EXPECT_EQ(source.parent(text), window);
    // Three reads, three texts, the read of 99, visibleRows and parent make nine. Questions about
    // an unknown node count too, and 9 times 0.5 s gives the 4.5 s below.
    EXPECT_EQ(source.reads, 9);
    EXPECT_DOUBLE_EQ(source.now(), 4.5);
}

// A window of ten buttons and a password field.
SyntheticTree formTree(std::int64_t& window, std::int64_t& secret) {
    // Hands back the numbers of the window and the password field through the parameters. They
    // remain valid for the returned copy of the tree, because they are node numbers and not
    // pointers.
    Builder b;
    window = b.add("AXWindow", Rect{0, 0, 800, 600});
    for (int i = 0; i < 10; ++i) b.child(window, "AXButton", Rect{10, 10.0 + 30 * i, 80, 20}, "B" + std::to_string(i));
    secret = b.child(window, "AXSecureTextField", Rect{200, 10, 200, 20});
    b.at(secret).value = RawValue::text("hunter2");
    return b.tree;
}

TEST(SyntheticListing, BudgetAndRootReads) {
    std::int64_t window = 0, secret = 0;
    const auto tree = formTree(window, secret);
    // The last two arguments are the cost of one read in seconds and the number of root reads
    // charged before the walk.
    auto listing = SyntheticElements::list(tree, {{window, false}}, std::nullopt, options(350), TreeTests::screenRect(),
                                           identityMap(), 0.001, 10);
    EXPECT_EQ(listing.stats["axDeadlineMS"], 350);
    // Ten root reads, one for the window and one for each of its eleven children make 22, and at 1
    // ms each that is the 22 ms checked below.
    EXPECT_EQ(listing.stats["axCalls"], 10 + 1 + 11);
    // Ten buttons and the password field; the window is read but not listed.
    EXPECT_EQ(listing.items.size(), 11u);
    EXPECT_NEAR(listing.stats["axSimulatedMS"], 22, 1e-9);
    EXPECT_EQ(listing.secureFrames.size(), 1u);
    for (const auto& item : listing.items)
        if (item.info.secure) {
            EXPECT_EQ(item.info.value, "");
            EXPECT_EQ(item.info.role, "securetextfield");
        }
    // The budget is held between 10 and 400 ms: 5000 becomes 400 here and 3 becomes 10 below,
    // while 350 above passes unchanged.
    EXPECT_EQ(SyntheticElements::list(tree, {{window, false}}, std::nullopt, options(5000), TreeTests::screenRect(),
                                      identityMap(), 0.001, 0)
                  .stats["axDeadlineMS"],
              400);
    EXPECT_EQ(SyntheticElements::list(tree, {{window, false}}, std::nullopt, options(3), TreeTests::screenRect(),
                                      identityMap(), 0.001, 0)
                  .stats["axDeadlineMS"],
              10);
    // Root reads that eat the whole budget leave nothing to list.
    auto starved = SyntheticElements::list(tree, {{window, false}}, std::nullopt, options(10), TreeTests::screenRect(),
                                           identityMap(), 0.001, 20);
    // Twenty root reads take 20 ms against a budget of 10 ms, so the deadline has passed before
    // the walk. The empty result is marked as truncated, so it cannot be taken for an empty
    // window.
    EXPECT_TRUE(starved.items.empty());
    EXPECT_TRUE(starved.truncated);
}

TEST(SyntheticListing, IdsSkipElementsOutsideThePicture) {
    Builder b;
    const auto window = b.add("AXWindow", Rect{0, 0, 3000, 600});
    b.child(window, "AXButton", Rect{10, 10, 80, 20}, "A");
    b.child(window, "AXButton", Rect{1500, 10, 80, 20}, "Beyond");
    b.child(window, "AXButton", Rect{100, 10, 80, 20}, "C");
    // The screen is 3000 wide, so "Beyond" at x 1500 is on it, but the picture ends at 1440. This
    // separates being off the picture from being off the screen.
    auto listing = SyntheticElements::list(b.tree, {{window, false}}, std::nullopt, options(), Rect{0, 0, 3000, 900},
                                           identityMap(), 0.001, 0);
    ASSERT_EQ(listing.items.size(), 2u);
    EXPECT_EQ(listing.items[0].info.label, "A");
    EXPECT_EQ(listing.items[1].info.label, "C");
    // Ids are given after the filter and stay consecutive: "C" is the third button but gets id 2.
    EXPECT_EQ(listing.items[1].info.id, 2);
}

TEST(SyntheticListing, FocusedNodeTheWalkDidNotReach) {
    Builder b;
    const auto window = b.add("AXWindow", Rect{0, 0, 800, 600});
    b.child(window, "AXButton", Rect{10, 10, 80, 20}, "A");
    // A field outside the walked window, focused.
    const auto field = b.add("AXTextField", Rect{300, 300, 100, 20}, "Elsewhere");
    b.at(field).value = RawValue::text("hi");
    auto listing = SyntheticElements::list(b.tree, {{window, false}}, field, options(), TreeTests::screenRect(),
                                           identityMap(), 0.001, 0);
    ASSERT_EQ(listing.items.size(), 2u);
    ASSERT_TRUE(listing.focusedID);
    // Ids start at 1, so the index is one less.
    const auto& focused = listing.items[static_cast<std::size_t>(*listing.focusedID - 1)];
    EXPECT_EQ(focused.info.label, "Elsewhere");
    EXPECT_TRUE(focused.info.focused);
    EXPECT_EQ(focused.info.value, "hi");
    // A focused plain group is not added.
    const auto group = b.add("AXGroup", Rect{300, 300, 100, 20});
    // The walk itself is unchanged, so the one item is button "A", and no focused id is reported.
    auto noGroup = SyntheticElements::list(b.tree, {{window, false}}, group, options(), TreeTests::screenRect(),
                                           identityMap(), 0.001, 0);
    EXPECT_EQ(noGroup.items.size(), 1u);
    EXPECT_FALSE(noGroup.focusedID);
}

TEST(SyntheticListing, DraftsAreReadBackWhole) {
    Builder b;
    const auto window = b.add("AXWindow", Rect{0, 0, 800, 600});
    const auto area = b.child(window, "AXTextArea", Rect{10, 10, 500, 300}, "Reply draft");
    // Long enough to exceed the limit of both readings below.
    b.at(area).value = RawValue::text(std::string(5000, 'w'));
    auto o = options();
    auto plain = SyntheticElements::list(b.tree, {{window, false}}, std::nullopt, o, TreeTests::screenRect(),
                                         identityMap(), 0.001, 0);
    ASSERT_EQ(plain.items.size(), 1u);
    // The bytes are the UTF-8 form of an ellipsis. In an ordinary listing a marker shows where the
    // text was cut.
    EXPECT_NE(plain.items[0].info.value.find("[\xE2\x80\xA6 cut \xE2\x80\xA6]"), std::string::npos);
    o.verifyDrafts = true;
    auto whole = SyntheticElements::list(b.tree, {{window, false}}, std::nullopt, o, TreeTests::screenRect(),
                                         identityMap(), 0.001, 0);
    // With verifyDrafts the text runs unbroken from its start: 4095 letters and one ellipsis, 4096
    // characters, though the ellipsis takes three bytes.
    EXPECT_EQ(whole.items[0].info.value, std::string(4095, 'w') + "\xE2\x80\xA6");
}

TEST(SyntheticListing, CapOfTheLook) {
    Builder b;
    const auto window = b.add("AXWindow", Rect{0, 0, 800, 900});
    // Each button is 2 high and starts where the one before ends; the last one ends at y 600, so
    // all lie inside the window.
    for (int i = 0; i < 300; ++i) b.child(window, "AXButton", Rect{10, 2.0 * i, 80, 2}, "B" + std::to_string(i));
    // Even 301 reads at 0.1 ms would take about 30 ms of the 400 allowed, so the cap of 50 cuts
    // the listing and not the deadline.
    auto listing = SyntheticElements::list(b.tree, {{window, false}}, std::nullopt, options(400, 50),
                                           TreeTests::screenRect(), identityMap(), 0.0001, 0);
    EXPECT_EQ(listing.items.size(), 50u);
    EXPECT_TRUE(listing.truncated);
    EXPECT_EQ(listing.items.front().info.label, "B0");
}

}  // namespace
}  // namespace ToviSense
