/*
 * Checks the observable state the window is drawn from: its starting values, which writes count as
 * changes, and what is derived from several fields. Most tests write to a field under the
 * fixture's counter and compare the number of announcements. The others check how long observers
 * and tracked scopes stay registered, and which rule decides the permission check and the presence
 * mood.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "ToviUI/State/AppModel.h"

namespace ToviUI {
namespace {

class AppModelTest : public ::testing::Test {
protected:
    // How many changes a field announces while `write` runs.
    template <class Field, class Write>
    int changes(Field& field, Write&& write) {
        // The registration lives only for this call, so each count starts at 0 and covers one
        // write. The field's value does carry over, which is why the order of successive checks
        // within a test matters.
        int heard = 0;
        auto observation = field.observe([&] { ++heard; });
        write();
        return heard;
    }

    // Declared before the model because members are built in order and the model's constructor
    // takes it.
    std::shared_ptr<ManualUIScheduler> scheduler = std::make_shared<ManualUIScheduler>();
    AppModel model{scheduler};
};

TEST_F(AppModelTest, AFreshModel) {
    // The tests read these entries by position, so the order is checked as well as the kinds.
    const auto& permissions = model.permissions.get();
    ASSERT_EQ(permissions.size(), 3U);
    EXPECT_EQ(permissions[0].kind, UIPermissionKind::accessibility);
    EXPECT_EQ(permissions[1].kind, UIPermissionKind::screenRecording);
    EXPECT_EQ(permissions[2].kind, UIPermissionKind::microphone);
    for (const auto& permission : permissions) EXPECT_EQ(permission.state, UIPermissionState::notDetermined);
    EXPECT_EQ(model.appVersion.get(), "1.0.0");
    EXPECT_EQ(model.settings.get(), UISettings());
    EXPECT_EQ(model.modelSettings.get().baseURL, UIModelSettings::toviServerURL);
    EXPECT_EQ(model.modelSettings.get().decisionURL, UIModelSettings::toviDecisionURL);
    EXPECT_EQ(model.modelSettings.get().thinkingEffort, "low");
    EXPECT_TRUE(model.modelServer.get().isNotApplicable());
    EXPECT_TRUE(model.serverHours.get().isOff());
    EXPECT_TRUE(model.listener.get().isOff());
    EXPECT_EQ(model.modelTest.get(), UIModelTest::none());
    EXPECT_EQ(model.phase.get(), UIPhase::idle);
    EXPECT_FALSE(model.signInRequired.get());
}

// C3 A9 is the single character é in UTF-8, and 65 CC 81 is an e followed by a combining acute
// accent. The two are canonically equivalent, so swapping one for the other is no change, although
// the bytes differ.
TEST_F(AppModelTest, TextsCompareByCanonicalEquivalence) {
    EXPECT_EQ(changes(model.statusLine, [&] { model.statusLine.set("Caf\xC3\xA9"); }), 1);
    EXPECT_EQ(changes(model.statusLine, [&] { model.statusLine.set("Caf\xC3\xA9"); }), 0);
    EXPECT_EQ(changes(model.statusLine, [&] { model.statusLine.set("Cafe\xCC\x81"); }), 0);
    EXPECT_EQ(model.statusLine.get(), "Cafe\xCC\x81");  // an equal value is still stored
    EXPECT_EQ(changes(model.statusLine, [&] { model.statusLine.set("Cafe"); }), 1);
    // An empty text and no text are different values: going from none to empty announces, and so
    // does going back.
    EXPECT_EQ(changes(model.question, [&] { model.question.set(std::string()); }), 1);
    EXPECT_EQ(changes(model.question, [&] { model.question.set(std::string()); }), 0);
    EXPECT_EQ(changes(model.question, [&] { model.question.set(std::nullopt); }), 1);
    // The same comparison reaches texts held inside other values, here a failure's message and,
    // below, the entries of a map.
    EXPECT_EQ(changes(model.modelServer, [&] { model.modelServer.set(UIModelServer::failed("n\xC3\xA9")); }), 1);
    EXPECT_EQ(changes(model.modelServer, [&] { model.modelServer.set(UIModelServer::failed("ne\xCC\x81")); }), 0);
    EXPECT_EQ(changes(model.shortcutProblems, [&] { model.shortcutProblems.set({{"talk", "\xC3\xA9"}}); }), 1);
    EXPECT_EQ(changes(model.shortcutProblems, [&] { model.shortcutProblems.set({{"talk", "e\xCC\x81"}}); }), 0);
}

// These fields announce even when the value written matches the one held, so code that observes
// them must cope with repeats.
TEST_F(AppModelTest, FieldsWithoutEqualityAnnounceEverySet) {
    EXPECT_EQ(changes(model.workflows, [&] { model.workflows.set({}); }), 1);
    EXPECT_EQ(changes(model.workflowDraft, [&] { model.workflowDraft.set(std::nullopt); }), 1);
    EXPECT_EQ(changes(model.workflowPointReview, [&] { model.workflowPointReview.set(std::nullopt); }), 1);
    // Writes back the very value just read, and it is still announced.
    EXPECT_EQ(changes(model.actions, [&] { model.actions.set(model.actions.get()); }), 1);
    EXPECT_EQ(changes(model.signIn, [&] { model.signIn.set([](bool) {}); }), 1);
    EXPECT_EQ(changes(model.signOut, [&] { model.signOut.set([] {}); }), 1);
}

TEST_F(AppModelTest, InPlaceChangesAnnounceOnce) {
    const UITask task{.id = "T",
                      .text = "open mail",
                      .spoken = false,
                      .instant = false,
                      .state = UITaskState::running,
                      .reply = "",
                      .steps = {},
                      .timings = {},
                      .started = {},
                      .progress = ""};
    EXPECT_EQ(changes(model.tasks, [&] { model.tasks.modify([&](auto& tasks) { tasks.push_back(task); }); }), 1);
    // `modify` does not compare before and after: a closure that touches nothing still announces
    // once. `set` does compare, so writing the same one-task list below announces nothing.
    EXPECT_EQ(changes(model.tasks, [&] { model.tasks.modify([](auto&) {}); }), 1);
    EXPECT_EQ(changes(model.tasks, [&] { model.tasks.set({task}); }), 0);
    EXPECT_EQ(changes(model.pointerTick, [&] { model.pointerTick.modify([](auto& tick) { ++tick; }); }), 1);
    EXPECT_EQ(model.pointerTick.get(), 1);
    // Several edits inside one `modify` closure would share a single announcement, as the closure
    // is one write.
    EXPECT_EQ(changes(model.modelSettings, [&] { model.modelSettings.modify([](auto& s) { s.hasKey = true; }); }), 1);
}

TEST_F(AppModelTest, NumbersCompareNumerically) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float level = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        std::optional<UIPoint> point;
        int heard;
    };
    // The rows run in order against the same field. The first point is new and counts 1, its
    // repeat 0, a changed y 1, clearing 1, clearing again 0. NaN is not equal to itself, so a
    // point holding it announces on both writes.
    for (const Row& row : {Row{UIPoint{1, 2}, 1}, Row{UIPoint{1, 2}, 0}, Row{UIPoint{1, 3}, 1}, Row{std::nullopt, 1},
                           Row{std::nullopt, 0}, Row{UIPoint{nan, 0}, 1}, Row{UIPoint{nan, 0}, 1}})
        EXPECT_EQ(changes(model.pointer, [&] { model.pointer.set(row.point); }), row.heard);
    EXPECT_EQ(changes(model.micLevel, [&] { model.micLevel.set(0.5F); }), 1);
    EXPECT_EQ(changes(model.micLevel, [&] { model.micLevel.set(0.5F); }), 0);
    // The same rule for a plain number: both writes of NaN are announced.
    EXPECT_EQ(changes(model.micLevel, [&] { model.micLevel.set(level); }), 1);
    EXPECT_EQ(changes(model.micLevel, [&] { model.micLevel.set(level); }), 1);
    EXPECT_EQ(changes(model.barAside, [&] { model.barAside.set({110.0, true}); }), 1);
    // The time stays at 110 and only the flag differs, which is enough to count as a change.
    EXPECT_EQ(changes(model.barAside, [&] { model.barAside.set({110.0, false}); }), 1);
    EXPECT_EQ(changes(model.barAside, [&] { model.barAside.set({110.0, false}); }), 0);
}

TEST_F(AppModelTest, RequiredPermissionsLeaveTheMicrophoneOut) {
    using Kind = UIPermissionKind;
    using State = UIPermissionState;
    struct Row {
        std::vector<UIPermission> permissions;
        bool granted;
    };
    // In a fresh model nothing is granted yet, so the check starts out false.
    EXPECT_FALSE(model.allRequiredPermissionsGranted());
    // The check looks for a required permission that is not granted. A denied microphone therefore
    // doesn't matter, and a list without required kinds, even an empty one, passes.
    for (const Row& row : {
             Row{{{Kind::accessibility, State::granted},
                  {Kind::screenRecording, State::granted},
                  {Kind::microphone, State::denied}},
                 true},
             Row{{{Kind::accessibility, State::granted}, {Kind::screenRecording, State::denied}}, false},
             Row{{}, true},
             Row{{{Kind::microphone, State::notDetermined}}, true},
             Row{{{Kind::screenRecording, State::granted}}, true},
         }) {
        // Replaces the whole list, so no row depends on the one before.
        model.permissions.set(row.permissions);
        EXPECT_EQ(model.allRequiredPermissionsGranted(), row.granted) << row.permissions.size();
    }
}

// A tracked scope is told once, at the first change to a field it read through `get`. The
// permissions count as read because allRequiredPermissionsGranted looks at them inside the scope.
TEST_F(AppModelTest, ATrackedScopeHearsTheFirstChangeOfWhatItRead) {
    int invalidated = 0;
    auto scope = track(
        [&] {
            (void)model.statusLine.get();
            (void)model.allRequiredPermissionsGranted();
            (void)model.announce;
            (void)model.scheduleMessageEnd;
            (void)model.removeStandingRule;
        },
        [&] { ++invalidated; });
    // `announce` and `removeStandingRule` are plain members, so replacing them invalidates nothing
    // although the scope named them. The phase is observable but was never read, and the status
    // line is set to the empty text it already holds.
    model.announce = [](const std::string&) {};
    model.removeStandingRule = [](const std::string&) {};
    model.phase.set(UIPhase::acting);
    model.statusLine.set("");
    EXPECT_EQ(invalidated, 0);
    // The first real change invalidates the scope. The status line changes next, but the scope has
    // already been told, so the count stays at 1.
    model.permissions.modify([](auto& list) { list.clear(); });
    model.statusLine.set("Looking");
    EXPECT_EQ(invalidated, 1);
}

TEST_F(AppModelTest, ObserversStopWhenTheirRegistrationEnds) {
    int heard = 0;
    {
        // The registration ends with this block, so "one" is heard and "two" is not.
        auto observation = model.notice.observe([&] { ++heard; });
        model.notice.set("one");
    }
    model.notice.set("two");
    EXPECT_EQ(heard, 1);
    // An observer may end its own registration while it is told.
    Observation self;
    // `self` is declared first so that the closure can capture it by reference and cancel it from
    // within.
    self = model.notice.observe([&] {
        ++heard;
        self.cancel();
    });
    auto other = model.notice.observe([&] { ++heard; });
    model.notice.set("three");
    model.notice.set("four");
    // One from the block above, two for "three" (both observers), and one for "four", which only
    // `other` hears. Cancelling in the middle of an announcement must not cost the other observer
    // its turn.
    EXPECT_EQ(heard, 4);
}

// Several inputs can hold at once, so each row shows which one wins. An open confirmation or
// question comes first, then hearing speech or a held talk key, then the phase, then a running
// task, and the listener's own state last.
TEST_F(AppModelTest, PresenceMoodFirstRuleWins) {
    struct Row {
        bool confirm, question, talkHeld, running;
        UIListenerState listener;
        UIPhase phase;
        PresenceMood mood;
    };
    const auto off = UIListenerState::off();
    for (const Row& row : {
             // The confirmation outranks a held talk key, a hearing listener and an acting phase,
             // all set at once.
             Row{true, false, true, false, UIListenerState::hearing(), UIPhase::acting, PresenceMood::waiting},
             Row{false, true, false, false, off, UIPhase::idle, PresenceMood::waiting},
             Row{false, false, false, false, UIListenerState::hearing(), UIPhase::acting, PresenceMood::hearing},
             Row{false, false, true, false, off, UIPhase::thinking, PresenceMood::hearing},
             Row{false, false, false, false, off, UIPhase::observing, PresenceMood::thinking},
             Row{false, false, false, false, off, UIPhase::settling, PresenceMood::acting},
             Row{false, false, false, false, off, UIPhase::waitingForUser, PresenceMood::waiting},
             Row{false, false, false, true, UIListenerState::unavailable("x"), UIPhase::idle, PresenceMood::thinking},
             Row{false, false, false, false, UIListenerState::starting("x"), UIPhase::idle, PresenceMood::idle},
             Row{false, false, false, false, UIListenerState::unavailable("x"), UIPhase::idle,
                 PresenceMood::unavailable},
             Row{false, false, false, false, UIListenerState::listening(), UIPhase::idle, PresenceMood::listening},
             Row{false, false, false, false, off, UIPhase::idle, PresenceMood::idle},
         }) {
        // Every row writes all six inputs, so nothing is left over from the row before.
        model.confirm.set(row.confirm ? std::optional(UIConfirm{"C", "Send?", "It sends mail"}) : std::nullopt);
        model.question.set(row.question ? std::optional<std::string>("Which one?") : std::nullopt);
        model.talkHeld.set(row.talkHeld);
        model.isRunning.set(row.running);
        model.listener.set(row.listener);
        model.phase.set(row.phase);
        EXPECT_EQ(model.presenceMood(), row.mood) << rawValue(row.phase);
    }
}

}  // namespace
}  // namespace ToviUI
