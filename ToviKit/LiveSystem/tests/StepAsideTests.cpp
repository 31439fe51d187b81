// Which of the app's windows moves how before an action, and whether the
// window server still lists a window.
#include "ToviKit/LiveSystem/StepAside.h"

#include <gtest/gtest.h>

#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviKit::StepAside {
namespace {

namespace P = ToviPlatform;

// The default numbers, 10 for the bar and 20 for the main window, are the keys in the expected
// maps below.
WindowFacts theBar(std::uint32_t number = 10) {
    return {.number = number, .isBar = true, .isPanel = true, .visible = true, .takesClicks = true};
}
WindowFacts theMain(std::uint32_t number = 20) {
    return {.number = number, .visible = true, .takesClicks = true, .normalLevel = true};
}

TEST(StepAsideMove, RawValuesReadBackAndUnknownWordsAreNone) {
    // Each move must survive the trip to its word and back, so a changed word has to be changed in
    // both directions. Reading is case-sensitive: "OrderBack" gives none.
    for (auto move : {Move::orderBack, Move::orderOut}) EXPECT_EQ(moveFromRaw(rawValue(move)), move);
    EXPECT_EQ(rawValue(Move::orderOut), "orderOut");
    EXPECT_EQ(moveFromRaw("orderFront"), std::nullopt);
    EXPECT_EQ(moveFromRaw("OrderBack"), std::nullopt);
}

TEST(StepAsidePlan, WhichWindowMovesHow) {
    struct Case {
        std::string name;
        std::vector<WindowFacts> windows;
        bool canBringBarBack;
        bool cardShowing;
        std::map<std::uint32_t, Move> moves;
    };
    // Each variant changes one fact of a window that would otherwise move, so an empty plan in its
    // row can be traced to that fact.
    auto typedIn = theBar();
    typedIn.isKey = true;
    auto summoned = theBar();
    summoned.summoned = true;
    auto passThrough = theBar();
    passThrough.takesClicks = false;
    auto hiddenMain = theMain();
    hiddenMain.visible = false;
    auto otherPanel = theMain(30);
    otherPanel.isPanel = true;
    auto floating = theMain(40);
    floating.normalLevel = false;
    // Takes the main window's number, 20, on purpose. Being hidden it has no move of its own, so
    // the orderBack entered for 20 stays.
    auto hiddenAgain = theBar(20);
    hiddenAgain.visible = false;
    // Also number 20, but visible. Listed after the main window, it replaces that window's
    // orderBack with orderOut.
    auto barAfterMain = theBar(20);
    const std::vector<Case> cases{
        {"the bar out, the main window back",
         {theBar(), theMain()},
         true,
         false,
         {{10, Move::orderOut}, {20, Move::orderBack}}},
        {"a confirmation card keeps the bar; the main window still goes back",
         {theBar(), theMain()},
         true,
         true,
         {{20, Move::orderBack}}},
        {"no bar callbacks: the bar stays", {theBar(), theMain()}, false, false, {{20, Move::orderBack}}},
        {"the person typing in the bar", {typedIn}, true, false, {}},
        {"the bar summoned", {summoned}, true, false, {}},
        {"a bar that lets clicks through", {passThrough}, true, false, {}},
        {"windows not visible are left", {hiddenMain}, true, false, {}},
        {"panels that are not the bar are left", {otherPanel}, true, false, {}},
        {"windows above the normal level are left", {floating}, true, false, {}},
        {"a later window of the same number wins", {theMain(20), barAfterMain}, true, false, {{20, Move::orderOut}}},
        {"a later one that does not move keeps the earlier move",
         {theMain(20), hiddenAgain},
         true,
         false,
         {{20, Move::orderBack}}},
        {"nothing", {}, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole map is compared. A window left alone must be missing from it, so an unexpected
        // entry fails as well.
        EXPECT_EQ(plan(c.windows, c.canBringBarBack, c.cardShowing), c.moves);
    }
}

TEST(StepAsidePlan, TheFactsOfAnAppWindow) {
    // The role is readingCard, yet isBar is expected to be true: for the plan a reading card
    // counts as the bar. takesClicks is the reverse of ignoresMouseEvents, and level 3 is not the
    // normal level.
    const P::AppWindow card{.number = 7,
                            .visible = true,
                            .ignoresMouseEvents = true,
                            .isPanel = true,
                            .level = 3,
                            .isKey = true,
                            .role = P::AppWindowRole::readingCard,
                            .summoned = true};
    EXPECT_EQ(factsOf(card), (WindowFacts{.number = 7,
                                          .isBar = true,
                                          .isPanel = true,
                                          .visible = true,
                                          .takesClicks = false,
                                          .normalLevel = false,
                                          .isKey = true,
                                          .summoned = true}));
    // A window with nothing set counts as one at the normal level and not as the bar, so those are
    // the answers unless a window says otherwise.
    EXPECT_TRUE(factsOf(P::AppWindow{}).normalLevel);
    EXPECT_FALSE(factsOf(P::AppWindow{}).isBar);
}

TEST(StepAsideListed, TheWindowServersOnScreenList) {
    ToviTesting::ManualClock clock;
    auto scene = ToviSim::Scene::standard();
    auto bar = ToviSim::WindowSpec::make("Bar", P::makeRect(500, 780, 440, 56), "own.bar");
    // Puts the window above the normal layer, so the lookup has to find raised windows too.
    bar.layer = 3;
    scene.selfWindows.push_back(bar);
    ToviSim::SimDesktop sim(clock, scene);
    const auto number = sim.window("own.bar")->number;
    EXPECT_TRUE(listedOnScreen({number}, *sim.desktop()));
    // One listed number is enough, even beside an unknown one. With no numbers given nothing can
    // be listed, so the empty set answers false.
    EXPECT_TRUE(listedOnScreen({999999, number}, *sim.desktop()));
    EXPECT_FALSE(listedOnScreen({999999}, *sim.desktop()));
    EXPECT_FALSE(listedOnScreen({}, *sim.desktop()));
    ASSERT_TRUE(sim.desktop()->appWindows().orderOut(number));
    EXPECT_FALSE(listedOnScreen({number}, *sim.desktop()));
    // A desktop without any facility answers false instead of failing on the absent window server.
    EXPECT_FALSE(listedOnScreen({number}, P::Desktop{})) << "no window server";
}

// A window server whose list cannot be read.
class UnreadableWindows : public P::Windows {
public:
    std::optional<std::vector<P::PlistDict>> copyWindowInfo(std::uint32_t, std::uint32_t) override {
        // None means that the list could not be read, which is different from a list that was read
        // and is empty.
        return std::nullopt;
    }
    std::optional<std::vector<std::uint32_t>> activeDisplayList() override { return std::nullopt; }
    P::Rect displayBounds(std::uint32_t) override { return {}; }
    std::uint32_t mainDisplayID() override { return 0; }
    std::vector<P::Display> displays() override { return {}; }
};

TEST(StepAsideListed, AListThatCannotBeReadListsNothing) {
    P::Desktop desktop;
    desktop.windowsFacility = std::make_shared<UnreadableWindows>();
    // An unreadable list gives the same false as one without these windows, so a caller cannot
    // tell the two apart.
    EXPECT_FALSE(listedOnScreen({1, 2}, desktop));
}

}  // namespace
}  // namespace ToviKit::StepAside
