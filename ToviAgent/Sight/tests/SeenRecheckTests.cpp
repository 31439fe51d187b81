// Which ids an action names and the sentences of a refused sighting.
#include "ToviAgent/Sight/SeenRecheck.h"

#include <gtest/gtest.h>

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
