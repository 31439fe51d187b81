/*
 * Drives SettingsAutosave with a clock moved by hand and checks when an edit reaches the save
 * callback and what it carries. An edit goes in through setDraft, waits 0.25 s on the scheduler,
 * and comes out as one save; flush or an immediate field cuts the wait short. Changes made
 * elsewhere arrive through incoming, or are found through the current callback when a save is due,
 * and are merged with the draft. The last two tests check that three-way merge by itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ToviUI/Settings/SettingsAutosave.h"

namespace ToviUI {
namespace {

// The app model's stored settings and the saves asked of it.
class Autosave : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the scheduler, the model and
    // the records are there for as long as autosave, whose callbacks reach them through this.
    ManualUIScheduler scheduler;
    UISettings stored;
    std::vector<UISettings> saves;
    std::vector<double> saveTimes;
    SettingsAutosave autosave{scheduler,
                              {.current = [this] { return stored; },
                               .save =
                                   [this](const UISettings& s) {
                                       // The save is only recorded and never written to stored, so
                                       // the model stays behind after a save unless a test moves
                                       // it.
                                       saves.push_back(s);
                                       saveTimes.push_back(scheduler.now());
                                   }}};

    void edit(auto change) {
        // Starting from the draft keeps earlier unsaved edits; each change then touches only its
        // own fields.
        UISettings next = autosave.draft();
        change(next);
        autosave.setDraft(next);
    }
    // The coordinator stores new settings and the view hears of it.
    void outside(auto change) {
        change(stored);
        autosave.incoming(stored);
    }
};

TEST_F(Autosave, AChangeUndoneWithinTheDelaySavesNothing) {
    edit([](UISettings& s) { s.sounds = false; });
    scheduler.advance(0.1);
    // Puts sounds back to its starting value, so the draft equals the base again and the wait is
    // dropped, not just left to run out.
    edit([](UISettings& s) { s.sounds = true; });
    scheduler.advance(1);
    EXPECT_TRUE(saves.empty());
    EXPECT_FALSE(autosave.isWaiting());
}

TEST_F(Autosave, ABurstOfTypingSavesOnceAfterTheLastKey) {
    for (const char* word : {"h", "he", "hey", "hey ", "hey t"}) {
        edit([&](UISettings& s) { s.wakeWord = word; });
        // Each gap of 0.2 s is shorter than the 0.25 s delay, so every key starts the wait anew.
        scheduler.advance(0.2);
    }
    EXPECT_TRUE(saves.empty());
    scheduler.advance(0.05);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].wakeWord, "hey t");
    // The last key comes at 0.8. The loop leaves the clock at 1.0, and 0.05 more reaches 1.05,
    // which is 0.8 + 0.25.
    EXPECT_DOUBLE_EQ(saveTimes[0], 0.8 + 0.25);
    // A save moves the base up to the draft without waiting for the model to report the new value.
    EXPECT_EQ(autosave.base(), autosave.draft());
}

TEST_F(Autosave, ImmediateFieldsSaveAtOnceWithWhatWasPending) {
    struct Case {
        const char* name;
        void (*change)(UISettings&);
    };
    const Case cases[] = {
        {"autonomy", [](UISettings& s) { s.autonomy = UIAutonomy::careful; }},
        {"hiddenApps", [](UISettings& s) { s.hiddenApps = {"Mail"}; }},
        {"prepareScreen", [](UISettings& s) { s.prepareScreen = false; }},
        {"taskMinutes", [](UISettings& s) { s.taskMinutes = 30; }},
        {"taskRounds", [](UISettings& s) { s.taskRounds = 9; }},
    };
    for (const auto& c : cases) {
        // Every case has its own clock, model and autosave, so a save left waiting by one case
        // can't be counted in the next.
        ManualUIScheduler clock;
        UISettings model;
        std::vector<UISettings> calls;
        SettingsAutosave a(
            clock, {.current = [&] { return model; }, .save = [&](const UISettings& s) { calls.push_back(s); }});
        UISettings next = a.draft();
        next.wakeWord = "lantern";
        a.setDraft(next);
        // At 0.1 s the wake word is still waiting. The immediate field must take it along in the
        // same call, not save alone and leave the word for later.
        clock.advance(0.1);
        c.change(next);
        a.setDraft(next);
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0].wakeWord, "lantern") << c.name;
        EXPECT_EQ(calls[0], next) << c.name;
        EXPECT_FALSE(a.isWaiting()) << c.name;
        // Runs well past the first edit's delay: a second call here would mean its job had
        // outlived the immediate save.
        clock.advance(1);
        EXPECT_EQ(calls.size(), 1u) << c.name;
    }
}

TEST_F(Autosave, AnOutsideChangeJoinsThePersonsPendingEdit) {
    edit([](UISettings& s) { s.wakeWord = "hey"; });
    scheduler.advance(0.1);
    outside([](UISettings& s) { s.listenMode = UIListenMode::continuous; });
    EXPECT_EQ(autosave.draft().listenMode, UIListenMode::continuous);
    EXPECT_EQ(autosave.draft().wakeWord, "hey");
    EXPECT_TRUE(saves.empty());
    // The clock is now at 0.35, a full delay after the outside change too, so the save is due
    // whether or not that change restarted the wait.
    scheduler.advance(0.25);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].listenMode, UIListenMode::continuous);
    EXPECT_EQ(saves[0].wakeWord, "hey");
}

TEST_F(Autosave, ThePersonWinsWhenBothChangedAField) {
    edit([](UISettings& s) { s.sounds = false; });
    stored.sounds = true;
    // As incoming is not called, only the current callback can bring this value into the save.
    // Saving the bare draft would switch the bar back on.
    stored.showBar = false;  // changed outside, not yet heard of
    scheduler.advance(0.25);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_FALSE(saves[0].sounds);
    EXPECT_FALSE(saves[0].showBar);
}

TEST_F(Autosave, TheScheduleIsNeverSavedFromTheWorkingCopy) {
    stored.serverHours.startMinutes = 600;
    autosave.incoming(stored);
    // The hours edit must be dropped, so sounds is changed as well to give the flush something to
    // save.
    edit([](UISettings& s) {
        s.serverHours.enabled = true;
        s.sounds = false;
    });
    autosave.flush();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].serverHours, stored.serverHours);
    EXPECT_EQ(autosave.draft().serverHours, stored.serverHours);
}

TEST_F(Autosave, FlushSavesOnlyWhatIsPending) {
    autosave.flush();
    EXPECT_TRUE(saves.empty());
    edit([](UISettings& s) { s.showPointer = false; });
    autosave.flush();
    EXPECT_EQ(saves.size(), 1u);
    scheduler.advance(1);
    EXPECT_EQ(saves.size(), 1u);
    // The recorded save never reached stored, so the draft still differs from the model here.
    // Flush must go by what is pending, not by that difference.
    autosave.flush();
    EXPECT_EQ(saves.size(), 1u);
}

TEST_F(Autosave, AFlushEqualToTheModelCallsNothingButCatchesUp) {
    edit([](UISettings& s) { s.sounds = false; });
    stored.sounds = false;
    // This field was not edited, so the merged result equals the model and needs no save. Base and
    // draft must take it over all the same.
    stored.showBar = false;
    autosave.flush();
    EXPECT_TRUE(saves.empty());
    EXPECT_EQ(autosave.base(), stored);
    EXPECT_EQ(autosave.draft(), stored);
}

TEST_F(Autosave, ASchedulerJobAfterTheAutosaveIsGoneDoesNothing) {
    {
        SettingsAutosave shortLived(scheduler, {.current = [this] { return stored; },
                                                .save = [this](const UISettings& s) { saves.push_back(s); }});
        UISettings next = shortLived.draft();
        next.sounds = false;
        // The scope ends with this edit still waiting on the fixture's scheduler, which outlives
        // shortLived. The job must not call back into the destroyed object.
        shortLived.setDraft(next);
    }
    scheduler.advance(1);
    EXPECT_TRUE(saves.empty());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(SettingsMerge, EveryFieldTakesThePersonsEditElseTheOutsideValue) {
    const UISettings base;
    UISettings edited = base;
    edited.wakeWord = "mine";
    // Lists are taken whole: the edit gives {"A", "B"}, and the outside "C" is not joined to it.
    edited.hiddenApps = {"A", "B"};
    edited.serverHost = UIServerHost::runpod;
    edited.serverHours.enabled = true;
    UISettings incoming = base;
    incoming.wakeWord = "theirs";
    incoming.hiddenApps = {"C"};
    incoming.endSilenceMS = 700;
    incoming.serverHours.startMinutes = 60;

    const UISettings merged = SettingsMerge::merge(base, edited, incoming);
    // Starting from incoming means that each field not set below must come from outside, among
    // them serverHours, although the edit had enabled it.
    UISettings expected = incoming;
    expected.wakeWord = "mine";
    expected.hiddenApps = {"A", "B"};
    expected.serverHost = UIServerHost::runpod;
    EXPECT_EQ(merged, expected);
}

TEST(SettingsMerge, ModelSettingsKeepTheAppsKnowledgeOfTheKey) {
    const UIModelSettings base;
    UIModelSettings edited = base;
    edited.model = "mine";
    // The edit claims a key, yet the merged value must follow incoming, unlike model, where the
    // edit wins.
    edited.hasKey = true;
    edited.thinkingEffort = "high";
    UIModelSettings incoming = base;
    incoming.model = "theirs";
    incoming.baseURL = "http://x";
    const UIModelSettings merged = SettingsMerge::merge(base, edited, incoming);
    EXPECT_EQ(merged.model, "mine");
    EXPECT_EQ(merged.thinkingEffort, "high");
    EXPECT_EQ(merged.baseURL, "http://x");
    EXPECT_FALSE(merged.hasKey);
}

}  // namespace
}  // namespace ToviUI
