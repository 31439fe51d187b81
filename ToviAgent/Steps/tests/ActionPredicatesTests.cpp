/*
 * Puts three questions of ActionPredicates to tables of cases: whether an action changes something
 * lasting, whether a window belongs to a refused app, and whether the person's words name a
 * target. Each struct is a row of one table, and its fixture hands the rows to a single test body.
 */
#include <gtest/gtest.h>

#include "ToviAgent/Steps/ActionPredicates.h"

namespace ToviAgent {
namespace {

using ToviCore::Action;

struct ChangeCase {
    // Becomes the suffix of the test's name, so gtest needs it unique and free of spaces and
    // punctuation.
    std::string name;
    Action action;
    bool changes;
};

class Changes : public testing::TestWithParam<ChangeCase> {};

TEST_P(Changes, TellLastingActionsFromLooksAndMoves) {
    EXPECT_EQ(ActionPredicates::changesSomething(GetParam().action), GetParam().changes);
}

// Verbs of one kind can differ: hiding an app counts as a change, activating it does not. "Shift +
// Tab" shows that spaces and capitals in a combination do not matter. Type counts even without
// text.
INSTANTIATE_TEST_SUITE_P(
    Actions, Changes,
    testing::Values(ChangeCase{"ShiftTab", Action::Key{"Shift + Tab"}, false},
                    ChangeCase{"Escape", Action::Key{"Escape"}, false}, ChangeCase{"Save", Action::Key{"cmd+s"}, true},
                    ChangeCase{"Activate", Action::App{ToviCore::AppVerb::activate, "Mail"}, false},
                    ChangeCase{"Hide", Action::App{ToviCore::AppVerb::hide, "Mail"}, true},
                    ChangeCase{"Minimize", Action::Window{ToviCore::WindowVerb::minimize}, false},
                    ChangeCase{"Close", Action::Window{ToviCore::WindowVerb::close}, true},
                    ChangeCase{"Open", Action::Open{}, false},
                    ChangeCase{"SwitchWindow", Action::SwitchWindow{}, false},
                    ChangeCase{"Camera", Action::Camera{}, false}, ChangeCase{"Scroll", Action::Scroll{}, false},
                    ChangeCase{"Type", Action::Type{}, true}, ChangeCase{"Shell", Action::Shell{}, true},
                    ChangeCase{"Remember", Action::Remember{}, false}),
    [](const auto& info) { return info.param.name; });

struct RefusalCase {
    std::string key;
    std::optional<std::string> refused;
    bool window;
};

class RefusedApps : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedApps, CoverTheirOwnWindowsOnly) {
    EXPECT_EQ(ActionPredicates::windowOfRefusedApp(GetParam().key, GetParam().refused), GetParam().window);
}

// The whole app name must match, so "Mail" and "Mail Plus" miss each other in both directions. An
// empty name matches nothing, even another empty one, and a refused window does not extend to its
// app's other windows.
INSTANTIATE_TEST_SUITE_P(
    Keys, RefusedApps,
    testing::Values(RefusalCase{"window:Mail|Inbox", "app:Mail", true}, RefusalCase{"window:Mail", "app:Mail", true},
                    RefusalCase{"window:Mail|Inbox", "app:Mail Plus", false},
                    RefusalCase{"window:Mail Plus|x", "app:Mail", false}, RefusalCase{"window:|x", "app:", false},
                    RefusalCase{"window:Mail|x", std::nullopt, false}, RefusalCase{"app:Mail", "app:Mail", false},
                    RefusalCase{"window:Mail|x", "window:Mail", false}));

struct NamedCase {
    std::string key;
    std::string text;
    bool named;
};

class PersonNamed : public testing::TestWithParam<NamedCase> {};

TEST_P(PersonNamed, ByAWordOfTheNameThatIsNoMakersWord) {
    EXPECT_EQ(ActionPredicates::personNamed(GetParam().key, GetParam().text), GetParam().named) << GetParam().text;
}

// "chrome" names Google Chrome but "google" alone does not, and both words of "Go Up" are present
// without counting. Window keys also accept "tab" or "window" in any case; the title after the bar
// never names the target here.
INSTANTIATE_TEST_SUITE_P(Keys, PersonNamed,
                         testing::Values(NamedCase{"app:Google Chrome", "open chrome", true},
                                         NamedCase{"app:Google Chrome", "search google", false},
                                         NamedCase{"app:Go Up", "go up", false},
                                         NamedCase{"window:Safari|Shop", "close the tab", true},
                                         NamedCase{"window:Safari|Shop", "the other WINDOW", true},
                                         NamedCase{"window:Safari|Shop", "go to safari\nnow", true},
                                         NamedCase{"window:Safari|Shop", "shop", false},
                                         NamedCase{"app:Safari", "close the tab", false}));

}  // namespace
}  // namespace ToviAgent
