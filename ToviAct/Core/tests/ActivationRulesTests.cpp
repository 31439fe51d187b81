// Which app takes keyboard input, the ways of bringing an app forward,
// whether a look's window facts still hold, and the person's Focus shortcuts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ToviAct/Core/ActivationRules.h"

namespace ToviAct {
namespace {

using Row = ElementWindowCheck::Row;
using Decision = InputTarget::Decision;

// Each raw name must map back to its rung, while the via text cannot: activate and openApplication
// both answer "workspace". That is why "workspace" itself parses to nothing, and why "Activate"
// with a capital does too.
TEST(ActivationRung, RawValuesViaAndOrder) {
    using R = ActivationRung;
    struct Case {
        R rung;
        const char* raw;
        const char* via;
    };
    const Case cases[] = {{R::activate, "activate", "workspace"},
                          {R::axFrontmost, "axFrontmost", "ax-frontmost"},
                          {R::openApplication, "openApplication", "workspace"},
                          {R::openCLI, "openCLI", "open-cli"}};
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.rung), c.raw);
        EXPECT_EQ(ActivationRungs::via(c.rung), c.via);
        EXPECT_EQ(activationRung(c.raw), c.rung);
    }
    EXPECT_EQ(activationRung("Activate"), std::nullopt);
    EXPECT_EQ(activationRung("workspace"), std::nullopt);
    // The flag swaps just the first two rungs. With true, activate comes before axFrontmost; with
    // false, axFrontmost leads. Opening the application and then the command line stay last either
    // way.
    EXPECT_EQ(ActivationRungs::order(true),
              (std::vector<R>{R::activate, R::axFrontmost, R::openApplication, R::openCLI}));
    EXPECT_EQ(ActivationRungs::order(false),
              (std::vector<R>{R::axFrontmost, R::activate, R::openApplication, R::openCLI}));
}

// The first number is the pid wanted, and a match with either of the other two is enough. So 5, 6,
// 5 passes although the second number is another app, and an absent value matches nothing.
TEST(AsIsActivation, CameForward) {
    EXPECT_TRUE(AsIsActivation::cameForward(5, 5, std::nullopt));
    EXPECT_TRUE(AsIsActivation::cameForward(5, 6, 5));
    EXPECT_FALSE(AsIsActivation::cameForward(5, 6, 7));
    EXPECT_FALSE(AsIsActivation::cameForward(5, std::nullopt, std::nullopt));
}

TEST(InputTarget, WhoTakesTheKeyboard) {
    constexpr std::int32_t own = 1;
    // Pid 66 stands for a process that has quit. The choice learns of liveness through the alive
    // callback alone, so no real process is looked up.
    const std::set<std::int32_t> dead{66};
    const auto alive = [&](std::int32_t pid) { return !dead.count(pid); };
    struct Case {
        const char* name;
        std::optional<std::int32_t> lookPID;
        std::vector<std::int32_t> since;
        std::optional<std::int32_t> frontmost, focused;
        std::optional<Decision> want;
    };
    // Each row gives the look's pid, the apps brought forward since, the front pid and the focused
    // pid. The first flag of the wanted Decision is set where an unknown app is in front, the
    // second where a known app holds the focus without being in front. The list since is searched
    // from its end: in 20, 30, own, 66 the dead 66 and the program itself are passed over, which
    // leaves 30. Focus in an unknown app gives no target at all, so keys are not sent past it.
    const Case cases[] = {
        {"the look's app", 10, {}, 10, 10, Decision{10, false, false}},
        {"no look pid", std::nullopt, {20}, 20, 20, std::nullopt},
        {"look app dead, no candidate", 66, {}, 10, 10, std::nullopt},
        {"look app dead, a live candidate", 66, {20}, 20, std::nullopt, Decision{20, false, false}},
        {"the last one brought forward", 10, {20, 30, own, 66}, 30, 30, Decision{30, false, false}},
        {"a foreign front app is brought back", 10, {}, 40, std::nullopt, Decision{10, true, false}},
        {"the front app is known to the look", 10, {20}, 10, 10, Decision{20, false, false}},
        {"the program in front is not brought back", 10, {}, own, own, Decision{10, false, false}},
        {"focused panel of a known app", 10, {20}, 10, 20, Decision{20, false, true}},
        {"focused panel of the look's app", 10, {}, 40, 10, Decision{10, false, true}},
        {"focused panel of a foreign app", 10, {}, 10, 50, std::nullopt},
        {"the look is the program's own", own, {}, 10, 10, std::nullopt},
        {"focus on the program itself", 10, {}, 40, own, Decision{10, true, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InputTarget::choose(c.lookPID, c.since, c.frontmost, c.focused, own, alive), c.want) << c.name;
}

TEST(FocusAgreement, FocusedWindowAgainstTheTopProperWindow) {
    // Rows run from front to back, so a row's place is its depth. The first three rows of pid 5
    // are each unfit for a different reason (layer, width, alpha), which makes 94 the top proper
    // window although it comes fifth.
    const std::vector<Row> rows{
        {.pid = 5, .id = 90, .layer = 3, .bounds = {0, 0, 300, 300}},  // a panel: not proper
        {.pid = 5, .id = 91, .bounds = {0, 0, 30, 300}},               // too narrow
        {.pid = 7, .id = 92, .bounds = {0, 0, 300, 300}},
        {.pid = 5, .id = 93, .bounds = {0, 0, 300, 300}, .alpha = 0},  // invisible
        {.pid = 5, .id = 94, .bounds = {0, 0, 300, 300}},              // the top proper window of 5
        {.pid = 5, .id = 95, .bounds = {0, 0, 300, 300}},
    };
    struct Case {
        std::optional<std::uint32_t> focused;
        std::int32_t pid;
        std::vector<Row> rows;
        std::optional<bool> want;
    };
    // No focused id gives no verdict, which differs from false. An id missing from the rows, or an
    // empty list, gives false. Window 90 agrees although it is a panel, since it lies before 94;
    // window 95 is proper but lies after it. With no proper window for the pid, nothing can
    // contradict the focus.
    const Case cases[] = {
        {std::nullopt, 5, rows, std::nullopt},
        {94, 5, {}, false},
        {999, 5, rows, false},
        {94, 5, rows, true},
        {90, 5, rows, true},   // in front of the top proper window
        {95, 5, rows, false},  // behind it
        {92, 8, rows, true},   // the pid has no proper window
    };
    for (const auto& c : cases) EXPECT_EQ(FocusAgreement::agrees(c.focused, c.pid, c.rows), c.want);
}

TEST(FocusAgreement, WhetherTheLookStillHolds) {
    const std::vector<Row> rows{{.pid = 7, .id = 30, .bounds = {0, 0, 300, 300}},
                                {.pid = 5, .id = 40, .bounds = {0, 0, 300, 300}}};
    // Builds a look holding only the app and the timings, the two things these cases vary. Without
    // a pid the app stays unset, which is not the same as an app with another pid.
    const auto look = [](std::optional<std::int32_t> pid, std::map<std::string, double> timings) {
        ToviCore::Observation o;
        if (pid) o.app = ToviCore::AppInfo{.name = "App", .pid = *pid};
        o.timings = std::move(timings);
        return o;
    };
    struct Case {
        const char* name;
        ToviCore::Observation observation;
        bool want;
    };
    // All conditions must hold together: the app is pid 5, axWindowStatus is present and 0,
    // axFocusNotTop is absent or 0, and axTopRow is 40. Window 30 lies in front but belongs to pid
    // 7, so a recorded top row of 30 fails. A missing status or top row counts as a failure, a
    // missing focus flag does not.
    const Case cases[] = {
        {"all hold", look(5, {{"axWindowStatus", 0}, {"axTopRow", 40}}), true},
        {"focus not on top", look(5, {{"axWindowStatus", 0}, {"axFocusNotTop", 1}, {"axTopRow", 40}}), false},
        {"focus flag 0", look(5, {{"axWindowStatus", 0}, {"axFocusNotTop", 0}, {"axTopRow", 40}}), true},
        {"another app", look(7, {{"axWindowStatus", 0}, {"axTopRow", 40}}), false},
        {"no app", look(std::nullopt, {{"axWindowStatus", 0}, {"axTopRow", 40}}), false},
        {"uncertain status", look(5, {{"axWindowStatus", 3}, {"axTopRow", 40}}), false},
        {"no status", look(5, {{"axTopRow", 40}}), false},
        {"no timings", look(5, {}), false},
        {"another top row", look(5, {{"axWindowStatus", 0}, {"axTopRow", 30}}), false},
        {"no top row", look(5, {{"axWindowStatus", 0}}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(FocusAgreement::lookStillHolds(&c.observation, 5, rows), c.want) << c.name;
    EXPECT_FALSE(FocusAgreement::lookStillHolds(nullptr, 5, rows));
    const auto fine = look(5, {{"axWindowStatus", 0}, {"axTopRow", 40}});
    EXPECT_FALSE(FocusAgreement::lookStillHolds(&fine, 5, {rows[0]}));  // the pid has no proper window now
}

TEST(FocusShortcut, PicksTheShortestThatSaysOnlyOnOrOff) {
    struct Case {
        std::vector<std::string> names;
        bool on;
        std::optional<std::string> want;
    };
    // A name needs a Focus word and a word for the wanted state, and must not hold the opposite
    // one, so "Focus on/off" serves neither direction. Among the rest length decides: "Focus:
    // Start" has 12 characters against 13 for "Focus: Enable". "DND off" shows that Do Not Disturb
    // names count too.
    const Case cases[] = {
        {{"Turn Focus On Now", "Focus On"}, true, "Focus On"},
        {{"Focus on/off"}, true, std::nullopt},
        {{"Focus on/off"}, false, std::nullopt},
        {{"DND off", "Do Not Disturb Off"}, false, "DND off"},
        {{"Focus: Enable", "Focus: Start"}, true, "Focus: Start"},
        {{"Focus On A", "Focus On B"}, true, "Focus On A"},  // the first of equals
        {{"Lights On"}, true, std::nullopt},                 // not a Focus shortcut
        {{"Focused Work"}, true, std::nullopt},              // no on-word
        {{"Focus Online"}, true, std::nullopt},              // words are compared whole
        {{"focus_deactivate"}, false, "focus_deactivate"},   // any character but letters and numbers parts words
        {{}, true, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FocusShortcut::pick(c.names, c.on), c.want);
}

}  // namespace
}  // namespace ToviAct
