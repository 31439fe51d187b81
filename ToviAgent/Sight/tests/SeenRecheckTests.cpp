// Which ids an action names, the sentences of a refused sighting, and the
// check of a sighting against the frames and a fresh look.
#include "ToviAgent/Sight/SeenRecheck.h"

#include <gtest/gtest.h>

#include "ToviTesting/Looks.h"

using namespace ToviAgent;
using ToviCore::Action;
using ToviCore::Target;

TEST(SeenRecheck, NamedIDs) {
    using IDs = std::vector<std::int64_t>;
    const std::vector<std::pair<Action, IDs>> cases = {
        {Action::Click{Target::element(1001)}, {1001}},
        {Action::Click{Target::point(4, 5)}, {}},
        {Action::Hover{Target::named("Save")}, {}},
        {Action::Scroll{Target::element(7), 0, 3}, {7}},
        {Action::Scroll{std::nullopt, 0, 3}, {}},
        {Action::HoldPress{Target::element(8), 300}, {8}},
        {Action::Read{Target::element(9)}, {9}},
        {Action::Type{"hi", Target::element(3)}, {3}},
        {Action::Drag{Target::element(2), Target::element(1002)}, {2, 1002}},
        {Action::Stroke{{Target::element(4), Target::point(1, 1), Target::element(5)}}, {4, 5}},
        {Action::SetValue{6, "x"}, {6}},
        {Action::Key{"cmd+s"}, {}},
    };
    for (const auto& [action, want] : cases) EXPECT_EQ(SeenRecheck::namedIDs(action), want) << action.name();
}

TEST(SeenRecheck, Sentences) {
    EXPECT_EQ(SeenRecheck::notOnThisPicture(1003, ""),
              "element 1003 was read from an earlier picture and is not on this one; nothing was done. Use an id "
              "from the current listing, which follows with the picture");
    const std::string label(50, 'x');
    EXPECT_EQ(SeenRecheck::movedOrGone(1004, label),
              "element 1004 (\u201C" + std::string(40, 'x') +
                  "\u201D), read from the picture, has moved or is gone; nothing was done. The screen as it is now "
                  "follows with the picture");
}

namespace {

ToviCore::Observation lookWith(std::vector<ToviCore::UIElementInfo> elements, std::uint64_t id = 1) {
    return ToviTesting::look({.id = id, .elements = std::move(elements)});
}

ToviCore::UIElementInfo seen(std::int64_t id, std::string label) {
    return ToviTesting::element({.id = id, .role = "text", .label = std::move(label), .seen = true});
}

ToviCore::UIElementInfo listed(std::int64_t id, std::string label) {
    return ToviTesting::element({.id = id, .role = "button", .label = std::move(label)});
}

struct Recheck {
    SeenRecheck::Port port;
    int fresh = 0;
    int asked = 0;
    std::optional<bool> unchanged = false;
    std::optional<ToviCore::Observation> next;

    SeenRecheck::Verdict operator()(const Action& action, const std::optional<ToviCore::Observation>& look) {
        port.seenUnchanged = [this](const std::vector<ToviCore::Rect>&, const ToviCore::Observation&) {
            ++asked;
            return unchanged;
        };
        port.freshLook = [this] {
            ++fresh;
            return next;
        };
        return SeenRecheck::check(action, look ? &*look : nullptr, port);
    }
};

}  // namespace

TEST(SeenRecheck, PointsWordsAndKeysPassWithoutALook) {
    Recheck r;
    const auto look = lookWith({seen(1001, "Save")});
    for (const Action& a : {Action(Action::Click{Target::point(1, 2)}), Action(Action::Click{Target::named("Save")}),
                            Action(Action::Key{"cmd+s"})})
        EXPECT_EQ(r(a, look).kind, SeenRecheck::Verdict::Kind::go);
    EXPECT_EQ(r.fresh + r.asked, 0);
}

TEST(SeenRecheck, AnIdOfAnEarlierPictureIsRefused) {
    Recheck r;
    r.port.earlierSeen = {{1004, "Old row"}};
    const auto look = lookWith({listed(3, "OK"), seen(1001, "Save")});
    const auto v = r(Action::Drag{Target::element(3), Target::element(1004)}, look);
    EXPECT_EQ(v.kind, SeenRecheck::Verdict::Kind::refused);
    EXPECT_EQ(v.sentence, SeenRecheck::notOnThisPicture(1004, "Old row"));
    // An id in neither passes to the actuator.
    EXPECT_EQ(r(Action::Click{Target::element(77)}, look).kind, SeenRecheck::Verdict::Kind::go);
}

TEST(SeenRecheck, AnUnchangedOrUnknownPicturePasses) {
    Recheck r;
    const auto look = lookWith({seen(1001, "Save")});
    r.unchanged = true;
    EXPECT_EQ(r(Action::Click{Target::element(1001)}, look).kind, SeenRecheck::Verdict::Kind::go);
    r.unchanged = std::nullopt;
    EXPECT_EQ(r(Action::Click{Target::element(1001)}, look).kind, SeenRecheck::Verdict::Kind::go);
    EXPECT_EQ(r.fresh, 0);
}

TEST(SeenRecheck, AChangedPictureIsLookedAtAgain) {
    Recheck r;
    const auto look = lookWith({seen(1001, "Save")});
    r.next = lookWith({seen(1001, "Save")}, 2);
    auto v = r(Action::Click{Target::element(1001)}, look);
    EXPECT_EQ(v.kind, SeenRecheck::Verdict::Kind::go);
    ASSERT_TRUE(v.look);
    EXPECT_EQ(v.look->id, 2u);
    r.next = lookWith({seen(1001, "Saved")}, 3);
    v = r(Action::Click{Target::element(1001)}, look);
    EXPECT_EQ(v.kind, SeenRecheck::Verdict::Kind::refused);
    EXPECT_EQ(v.sentence, SeenRecheck::movedOrGone(1001, "Save"));
    r.next.reset();
    EXPECT_EQ(r(Action::Click{Target::element(1001)}, look).kind, SeenRecheck::Verdict::Kind::stopped);
    // An action still settling is looked at again without asking the frames.
    r.port.unsettled = true;
    r.asked = 0;
    r.next = lookWith({seen(1001, "Save")}, 4);
    EXPECT_EQ(r(Action::Click{Target::element(1001)}, look).kind, SeenRecheck::Verdict::Kind::go);
    EXPECT_EQ(r.asked, 0);
}

TEST(SeenRecheck, ADragFromTheTreeToAChangedSightingIsRefusedAtOnce) {
    Recheck r;
    const auto look = lookWith({listed(3, "OK"), seen(1002, "Trash")});
    const auto v = r(Action::Drag{Target::element(3), Target::element(1002)}, look);
    EXPECT_EQ(v.kind, SeenRecheck::Verdict::Kind::refused);
    EXPECT_EQ(v.sentence, SeenRecheck::movedOrGone(1002, "Trash"));
    EXPECT_EQ(r.fresh, 0);
}
