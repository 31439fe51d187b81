#include <gtest/gtest.h>

#include "ToviSense/Tree/ElementIdentity.h"
#include "ToviSense/Tree/ElementSelection.h"
#include "ToviSense/Tree/tests/TreeFixtures.h"

namespace ToviSense {
namespace {

using TreeTests::Builder;
using C = Candidate<int>;

C cand(std::string role, std::string label, Rect frame, std::int64_t root = 0, NodeClass cls = NodeClass::control) {
    static std::int64_t seq = 0;
    C c;
    c.role = std::move(role);
    c.label = std::move(label);
    c.frame = frame;
    c.root = root;
    c.cls = cls;
    c.seq = ++seq;
    return c;
}

std::vector<WalkRoot<int>> roots(std::vector<bool> transient) {
    std::vector<WalkRoot<int>> out;
    for (std::size_t i = 0; i < transient.size(); ++i) out.push_back({static_cast<int>(i), transient[i]});
    return out;
}

TEST(ElementSelection, DuplicateKeys) {
    EXPECT_EQ(ElementSelection::duplicateKey("button", "OK", Rect{10, 20, 80, 24}), "button|OK|10,20,80,24");
    EXPECT_EQ(ElementSelection::duplicateKey("button", "OK", Rect{10.5, 20.2, 79, 23.5}), "button|OK|10,20,80,24");
    // Canonically equal labels make one key.
    EXPECT_EQ(ElementSelection::duplicateKey("b", "caf\xC3\xA9", Rect{}),
              ElementSelection::duplicateKey("b", "cafe\xCC\x81", Rect{}));
}

TEST(ElementSelection, DuplicatesAndFocus) {
    std::vector<C> cs{cand("button", "OK", {10, 20, 80, 24}), cand("button", "OK", {10.2, 20, 79.5, 24})};
    auto plain = ElementSelection::select(cs, roots({false}), std::nullopt, 10);
    EXPECT_EQ(plain.order, (std::vector<std::size_t>{0}));
    EXPECT_FALSE(plain.truncated);
    auto focused = ElementSelection::select(cs, roots({false}), std::size_t{1}, 10);
    EXPECT_EQ(focused.order.size(), 2u);
}

TEST(ElementSelection, LimitsAndEmpty) {
    std::vector<C> cs{cand("button", "A", {0, 0, 10, 10})};
    EXPECT_EQ(ElementSelection::select(cs, roots({false}), std::nullopt, 0).order.size(), 0u);
    EXPECT_TRUE(ElementSelection::select(cs, roots({false}), std::nullopt, 0).truncated);
    EXPECT_TRUE(ElementSelection::select(cs, roots({false}), std::nullopt, -3).truncated);
    EXPECT_TRUE(ElementSelection::select(cs, roots({false}), std::nullopt, -3).order.empty());
    auto none = ElementSelection::select(std::vector<C>{}, roots({false}), std::nullopt, 5);
    EXPECT_TRUE(none.order.empty());
    EXPECT_FALSE(none.truncated);
    EXPECT_FALSE(ElementSelection::select(cs, roots({false}), std::nullopt, 1).truncated);
}

TEST(ElementSelection, RankingUnderTheCap) {
    // Root 0 a window, root 1 a menu listed after it.
    std::vector<C> cs{
        cand("button", "far", {0, 500, 10, 10}, 0),
        cand("statictext", "text near focus", {0, 105, 10, 10}, 0, NodeClass::staticText),
        cand("button", "focus", {0, 100, 10, 10}, 0),
        cand("menuitem", "menu", {0, 800, 10, 10}, 1),
        cand("button", "near", {0, 130, 10, 10}, 0),
    };
    auto s = ElementSelection::select(cs, roots({false, true}), std::size_t{2}, 3);
    EXPECT_TRUE(s.truncated);
    // Kept: focus, the menu item, the nearest control; listed menu first,
    // then the window's in reading order.
    EXPECT_EQ(s.order, (std::vector<std::size_t>{3, 2, 4}));
    // The focused element is kept even against a menu with limit 1.
    auto one = ElementSelection::select(cs, roots({false, true}), std::size_t{2}, 1);
    EXPECT_EQ(one.order, (std::vector<std::size_t>{2}));
}

TEST(ElementSelection, WithoutFocusNearnessIsToTheTopOfTheOwnRoot) {
    std::vector<C> cs{
        cand("button", "deep in first", {0, 300, 10, 10}, 0),
        cand("button", "top of first", {0, 100, 10, 10}, 0),
        cand("button", "second top", {600, 700, 10, 10}, 1),
        cand("button", "second low", {600, 760, 10, 10}, 1),
    };
    auto s = ElementSelection::select(cs, roots({false, false}), std::nullopt, 2);
    EXPECT_EQ(s.order, (std::vector<std::size_t>{1, 2}));
    // Equal nearness: the smaller seq first.
    std::vector<C> tie{cand("button", "a", {0, 0, 10, 10}, 0), cand("button", "b", {0, 0, 10, 10}, 1)};
    auto t = ElementSelection::select(tie, roots({false, false}), std::nullopt, 1);
    EXPECT_EQ(t.order, (std::vector<std::size_t>{0}));
}

TEST(ElementSelection, ExactlyTheLimitKeepsWalkOrderPerRootInReadingOrder) {
    std::vector<C> cs{cand("button", "lower", {0, 50, 10, 10}, 0), cand("button", "upper", {0, 10, 10, 10}, 0),
                      cand("menuitem", "menu", {0, 0, 10, 10}, 1)};
    auto s = ElementSelection::select(cs, roots({false, true}), std::nullopt, 3);
    EXPECT_FALSE(s.truncated);
    EXPECT_EQ(s.order, (std::vector<std::size_t>{2, 1, 0}));
}

// A window with a scroll area holding one button.
struct IdentityTree {
    Builder b;
    std::int64_t app, window, scroll, button;
    IdentityTree() {
        app = b.add("AXApplication");
        window = b.child(app, "AXWindow", Rect{0, 0, 800, 600});
        scroll = b.child(window, "AXScrollArea", Rect{0, 100, 400, 300});
        button = b.child(scroll, "AXButton", Rect{10, 120, 80, 20}, "Send");
    }
};

TEST(ElementIdentity, ApproxEqual) {
    EXPECT_TRUE(ElementIdentity::approxEqual({10, 10, 80, 20}, {11, 11, 81, 21}));
    EXPECT_FALSE(ElementIdentity::approxEqual({10, 10, 80, 20}, {10, 10, 81.5, 20}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(ElementIdentity::approxEqual({nan, 0, 0, 0}, {nan, 0, 0, 0}));
}

TEST(ElementIdentity, ClipClimbsToTheWindow) {
    IdentityTree t;
    SyntheticTreeSource source(t.b.tree, 0.001);
    auto clip = ElementIdentity::clip(t.button, source, TreeTests::screenRect(), 10.0);
    ASSERT_TRUE(clip);
    EXPECT_EQ(*clip, (Rect{0, 100, 400, 300}));
    // No window: only the scroll area narrows the screen.
    t.b.at(t.window).role = "AXGroup";
    t.b.at(t.window).frame = Rect{0, 0, 100, 100};
    SyntheticTreeSource noWindow(t.b.tree, 0.001);
    EXPECT_EQ(*ElementIdentity::clip(t.button, noWindow, TreeTests::screenRect(), 10.0), (Rect{0, 100, 400, 300}));
    // No parent: the screen.
    t.b.at(t.button).parent.reset();
    SyntheticTreeSource orphan(t.b.tree, 0.001);
    EXPECT_EQ(*ElementIdentity::clip(t.button, orphan, TreeTests::screenRect(), 10.0), TreeTests::screenRect());
    // The deadline passed on the way up.
    SyntheticTreeSource late(IdentityTree().b.tree, 0.001);
    EXPECT_FALSE(ElementIdentity::clip(t.scroll + 1, late, TreeTests::screenRect(), 0.0));
}

TEST(ElementIdentity, Describe) {
    IdentityTree t;
    const ElementIdentity::Known known{Rect{10, 120, 80, 20}, Rect{0, 100, 400, 300}};
    {
        SyntheticTreeSource source(t.b.tree, 0.0001);
        auto got = ElementIdentity::describe(t.button, source, 1.0, TreeTests::screenRect(), known);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, (ElementIdentity::RoleLabel{"button", "Send"}));
        EXPECT_EQ(source.reads, 1);  // the button alone, no ancestor
    }
    {
        // Moved by one point and grown by one: still the first attempt.
        auto moved = t.b.tree;
        moved.nodes[static_cast<std::size_t>(t.button)].frame = Rect{11, 121, 81, 21};
        SyntheticTreeSource source(moved, 0.0001);
        EXPECT_TRUE(ElementIdentity::describe(t.button, source, 1.0, TreeTests::screenRect(), known));
        EXPECT_EQ(source.reads, 1);
    }
    {
        // Scrolled by two points and relabelled: the clip is recomputed.
        auto scrolled = t.b.tree;
        scrolled.nodes[static_cast<std::size_t>(t.button)].frame = Rect{10, 122, 80, 20};
        scrolled.nodes[static_cast<std::size_t>(t.button)].title = "Sent";
        SyntheticTreeSource source(scrolled, 0.0001);
        auto got = ElementIdentity::describe(t.button, source, 1.0, TreeTests::screenRect(), known);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->label, "Sent");
        EXPECT_GT(source.reads, 2);
    }
    {
        // Scrolled wholly out of its scroll area: absent.
        auto away = t.b.tree;
        away.nodes[static_cast<std::size_t>(t.button)].frame = Rect{10, 500, 80, 20};
        SyntheticTreeSource source(away, 0.0001);
        EXPECT_FALSE(ElementIdentity::describe(t.button, source, 1.0, TreeTests::screenRect(), known));
    }
    {
        SyntheticTreeSource source(t.b.tree, 0.0001);
        EXPECT_TRUE(ElementIdentity::describe(t.button, source, 1.0, TreeTests::screenRect(), std::nullopt));
    }
    {
        // The deadline passes before the first walk completes: absent, no second attempt.
        SyntheticTreeSource source(t.b.tree, 0.01);
        EXPECT_FALSE(ElementIdentity::describe(t.button, source, 0.005, TreeTests::screenRect(), known));
        EXPECT_EQ(source.reads, 1);
    }
}

TEST(ElementIdentity, AnElementHoldingMoreThanTheCapHasNoVerdict) {
    Builder b;
    const auto list = b.add("AXList", Rect{0, 0, 400, 800});
    for (int i = 0; i < 401; ++i) b.child(list, "AXButton", Rect{0, i * 1.0, 400, 1}, "r" + std::to_string(i));
    SyntheticTreeSource source(b.tree, 0.000001);
    auto one = ElementIdentity::walkOne<std::int64_t>(list, source, 100, TreeTests::screenRect());
    EXPECT_TRUE(std::holds_alternative<ElementIdentity::NoVerdict>(one));
    EXPECT_FALSE(ElementIdentity::describe<std::int64_t>(list, source, 100, TreeTests::screenRect(), std::nullopt));
}

}  // namespace
}  // namespace ToviSense
