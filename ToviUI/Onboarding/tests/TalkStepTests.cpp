/*
 * Checks the last onboarding step through the calls it makes: the fixture's action table logs the
 * finish and the request in one list, so their order can be compared, and keeps saved settings in
 * another. The tips are tested on settings alone, without the model.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ToviUI/Onboarding/TalkStep.h"

namespace ToviUI {
namespace {

class TalkStepTest : public ::testing::Test {
protected:
    TalkStepTest() {
        AppActions table;
        table.completeOnboarding = [this] { calls.push_back("completeOnboarding"); };
        table.submit = [this](const std::string& text) { calls.push_back("submit " + text); };
        table.saveSettings = [this](const UISettings& settings) { saved.push_back(settings); };
        model.actions.set(table);
    }
    // Declared before the model, whose initialiser reads it; members are initialised in the order
    // they are declared.
    std::shared_ptr<ManualUIScheduler> scheduler = std::make_shared<ManualUIScheduler>();
    AppModel model{scheduler};
    std::vector<std::string> calls;
    std::vector<UISettings> saved;
};

TEST_F(TalkStepTest, TipsNameTheStoredShortcutsOrFallBack) {
    UISettings settings;
    // With no desktop given, the shortcuts are spelled as the practice desktop shows them, in key
    // symbols.
    auto tips = TalkStep::tips(settings);
    EXPECT_EQ(tips[0].title, "Hold ⌃Space and speak");
    EXPECT_EQ(tips[2].title, "Press ⌥Space to type from any app");
    EXPECT_EQ(tips[3].title, "Say \u201cstop\u201d, press Esc, or ⌃⌥.");
    // A reply can be read aloud: the tip never says otherwise.
    EXPECT_EQ(tips[1].detail, "On the floating bar, and in its window. It reads a reply aloud when you ask.");
    // An empty shortcut must leave a whole sentence, not a gap where the keys would stand.
    settings.talkShortcut.clear();
    settings.summonShortcut.clear();
    settings.stopShortcut.clear();
    tips = TalkStep::tips(settings);
    EXPECT_EQ(tips[0].title, "Hold the talk shortcut and speak");
    EXPECT_EQ(tips[2].title, "Press the summon shortcut to type from any app");
    EXPECT_EQ(tips[3].title, "Say \u201cstop\u201d, press Esc, or use the stop shortcut");
}

TEST_F(TalkStepTest, TryItEndsTheFirstRunBeforeSubmitting) {
    // The request is trimmed at both ends, but the space inside it stays.
    EXPECT_TRUE(TalkStep::tryIt(model, "  Open Calculator \n"));
    EXPECT_EQ(calls, (std::vector<std::string>{"completeOnboarding", "submit Open Calculator"}));
}

TEST_F(TalkStepTest, BlankTextSendsNothing) {
    EXPECT_FALSE(TalkStep::canSend("   \t"));
    EXPECT_TRUE(TalkStep::canSend("\n"));  // enabled, yet sends nothing
    EXPECT_FALSE(TalkStep::tryIt(model, "\n"));
    EXPECT_FALSE(TalkStep::tryIt(model, ""));
    // Blank text must not end the first run either, so the finish is missing from the log as well
    // as the request.
    EXPECT_TRUE(calls.empty());
}

TEST_F(TalkStepTest, ChoosingALevelSavesOnceWithEveryOtherFieldUnchanged) {
    UISettings stored;
    stored.sounds = false;
    stored.taskMinutes = 45;
    // The stored settings have to be in the model first, since the choice is built on what the
    // model holds.
    model.settings.set(stored);
    TalkStep::chooseAutonomy(model, UIAutonomy::guide);
    ASSERT_EQ(saved.size(), 1U);
    UISettings expected = stored;
    expected.autonomy = UIAutonomy::guide;
    // Compares the whole settings, so a field lost or reset on the way shows up here too.
    EXPECT_EQ(saved[0], expected);
}

}  // namespace
}  // namespace ToviUI
