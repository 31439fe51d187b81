// The orb's look as the QML reads it: the model's mood or one shown for
// itself, and no motion while the person asks for reduced motion.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ToviUI/ViewLogic/tests/ViewFixture.h"
#include "ToviUI/Views/PresenceOrbBridge.h"
#include "ToviUI/Views/ThemeBridge.h"

namespace ToviUI {
namespace {

class PresenceOrbLook : public ViewFixture {
protected:
    // The theme is shared by the whole process, so it goes back to its defaults here; otherwise
    // reduced motion would carry over into the next test.
    void TearDown() override { ThemeBridge::shared().apply({}); }
};

TEST_F(PresenceOrbLook, AShownMoodIgnoresTheModelsLevelAndTicks) {
    PresenceOrbBridge live(model, false, true);
    // The fourth argument fixes the mood, and this bridge then takes nothing from the model but is
    // still subject to the theme. The spies watch it for signals, as an unneeded one would make
    // the QML read its values again.
    PresenceOrbBridge welcome(model, false, true, PresenceMood::listening);
    QSignalSpy changed(&welcome, &PresenceOrbBridge::changed);
    QSignalSpy ticked(&welcome, &PresenceOrbBridge::tickChanged);
    model.listener.set(UIListenerState::hearing());
    model.micLevel.set(0.8F);
    model.pointerTick.set(3);
    EXPECT_EQ(live.value(), "Hearing you");
    EXPECT_GT(live.ringScale(), 1);
    EXPECT_EQ(live.tick(), 3);
    EXPECT_EQ(welcome.value(), "Listening");
    EXPECT_EQ(welcome.motion(), "breathe");
    EXPECT_DOUBLE_EQ(welcome.ringScale(), 1);
    EXPECT_DOUBLE_EQ(welcome.coreScale(), 1);
    EXPECT_EQ(welcome.tick(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(ticked.count(), 0);
}

TEST_F(PresenceOrbLook, ReducedMotionStillsTheOrbAsItChanges) {
    model.phase.set(UIPhase::thinking);
    PresenceOrbBridge live(model, false, true);
    PresenceOrbBridge welcome(model, false, true, PresenceMood::listening);
    // Both are asserted first: were the orb still already, the checks for no motion below would
    // prove nothing.
    ASSERT_EQ(live.motion(), "spin");
    ASSERT_TRUE(live.comet());
    QSignalSpy changed(&live, &PresenceOrbBridge::changed);
    ThemeBridge::shared().apply({.reduceMotion = true});
    // One theme change gives one signal, though motion and comet both change with it.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(live.motion(), "none");
    EXPECT_FALSE(live.comet());
    EXPECT_EQ(welcome.motion(), "none");
    EXPECT_EQ(live.value(), "Thinking");
    ThemeBridge::shared().apply({});
    EXPECT_EQ(live.motion(), "spin");
}

}  // namespace
}  // namespace ToviUI
