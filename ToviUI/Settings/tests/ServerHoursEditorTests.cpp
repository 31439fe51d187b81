/*
 * Exercises the server hours editor, which keeps a draft apart from the stored schedule, and the
 * section that hosts it. Edits touch only the draft; a request opens a question, and confirm()
 * sends the result through the apply hook. The tests also cover when the section is shown, its
 * summary line, and how the draft reacts when the stored schedule changes underneath it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ToviUI/Settings/ServerHoursEditor.h"

namespace ToviUI {
namespace {

using ToviPlatform::Date;
using Confirm = ServerHoursEditor::Confirm;

// The settings hook reads the stored value on each call, while apply only records what it was
// given. Stored settings therefore change only when a test changes them. Members are built in
// declaration order, so the stored settings and the applied list exist before the hooks and editor
// that use them.
class HoursEditor : public ::testing::Test {
protected:
    UICalendar calendar{.zone = *ToviPlatform::TimeZone::named("America/New_York")};
    UISettings stored;
    std::vector<UIServerHours> applied;
    ServerHoursEditor::Hooks hooks{.settings = [this] { return stored; },
                                   .apply = [this](const UIServerHours& h) { applied.push_back(h); }};
    ServerHoursEditor editor{hooks};

    // Builds a time in December 2026 on the New York clock, whatever zone the machine is in.
    Date at(int day, int hour) {
        return ToviPlatform::Dates::fromParts({.year = 2026, .month = 12, .day = day, .hour = hour}, calendar.zone);
    }
};

TEST_F(HoursEditor, TurningOnAsksFirstAndAppliesTheWindowOn) {
    editor.requestTurnOn();
    EXPECT_EQ(editor.confirming, Confirm::turnOn);
    EXPECT_EQ(editor.confirmTitle(), "Turn on server hours?");
    EXPECT_EQ(editor.confirmButton(), "Turn on");
    editor.confirm();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_TRUE(applied[0].enabled);
    // 540 minutes after midnight is 9:00, the default start.
    EXPECT_EQ(applied[0].startMinutes, 540);
    EXPECT_EQ(editor.confirming, std::nullopt);
    // The first confirm cleared the pending question, so a second one, such as a double click,
    // applies nothing.
    editor.confirm();
    EXPECT_EQ(applied.size(), 1u);
}

TEST_F(HoursEditor, AnEmptyWindowIsRefusedEverywhere) {
    editor.draft.endMinutes = editor.draft.startMinutes;
    EXPECT_FALSE(editor.canTurnOn());
    editor.requestTurnOn();
    editor.requestUpdate();
    EXPECT_EQ(editor.confirming, std::nullopt);
    // Sets the question directly, past the checks in the request methods, to show that confirm()
    // tests the window again itself.
    editor.confirming = Confirm::turnOn;
    editor.confirm();
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(editor.note(), "Choose different start and end times.");
}

TEST_F(HoursEditor, RepeatsAloneEnablesRevertAndUpdate) {
    stored.serverHours.enabled = true;
    // With the draft equal to the stored hours there is nothing to update or revert, and a request
    // opens no question.
    editor.draft = stored.serverHours;
    EXPECT_FALSE(editor.canRevert());
    EXPECT_FALSE(editor.canUpdate());
    editor.requestUpdate();
    EXPECT_EQ(editor.confirming, std::nullopt);
    editor.draft.repeats = UIServerRepeat::everyDay;
    EXPECT_TRUE(editor.canRevert());
    EXPECT_TRUE(editor.canUpdate());
    // Going back to the stored choice clears the difference: the comparison is between values, not
    // a record of edits.
    editor.draft.repeats = UIServerRepeat::weekdays;
    EXPECT_FALSE(editor.canUpdate());
    editor.draft.enabled = false;  // not compared
    EXPECT_FALSE(editor.draftDiffers());
}

TEST_F(HoursEditor, CancelLeavesEverythingAsItWas) {
    editor.draft.endMinutes = 1080;
    editor.requestUpdate();
    EXPECT_EQ(editor.confirmTitle(), "Change server hours?");
    EXPECT_EQ(editor.confirmButton(), "Update");
    editor.dismiss();
    // Dismissing closes the question but keeps the edit (1080 is 18:00); only revert() goes back
    // to the stored hours.
    EXPECT_EQ(editor.draft.endMinutes, 1080);
    EXPECT_TRUE(applied.empty());
    editor.revert();
    EXPECT_EQ(editor.draft, stored.serverHours);
}

TEST_F(HoursEditor, ConfirmMessageSaysWhenTheServerStartsAtOnce) {
    stored.serverHost = UIServerHost::runpod;
    // 8 hours on 5 days is 40 hours, and 40 × 2.69 = 107.60, shown as $108.
    const std::string window =
        "Weekdays, 9:00 AM to 5:00 PM\n\n8 hours on weekdays is about 40 hours a week: roughly $108 a week while "
        "Lanternfly is open and this Mac is awake. The server costs $2.69 an hour while it is on.";
    // At 8:00 on Monday the window has not begun. At 10:00 it has, which adds the last paragraph;
    // the same hour on Saturday does not, because the schedule covers weekdays.
    EXPECT_EQ(editor.confirmMessage(at(21, 8), calendar, "en_US"), window);
    EXPECT_EQ(editor.confirmMessage(at(21, 10), calendar, "en_US"),
              window + "\n\nLanternfly will start the server right away.");
    EXPECT_EQ(editor.confirmMessage(at(26, 10), calendar, "en_US"), window);  // Saturday
}

TEST_F(HoursEditor, TurnOffKeepsTheWindow) {
    stored.serverHours = {.enabled = true, .startMinutes = 1320, .endMinutes = 120, .repeats = UIServerRepeat::once};
    // Turning off applies at once, without a question. The window sent is the stored one, not the
    // draft, which still holds the values it had before the stored hours were changed.
    editor.turnOff();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(
        applied[0],
        (UIServerHours{.enabled = false, .startMinutes = 1320, .endMinutes = 120, .repeats = UIServerRepeat::once}));
    // The note describes the draft, so the overnight window, 22:00 to 2:00, has to be copied there
    // first.
    editor.draft = stored.serverHours;
    EXPECT_EQ(editor.note(), "Lanternfly must be open and this Mac awake. The schedule runs past midnight.");
}

TEST(ServerHoursSectionShows, ByProviderAndDraft) {
    UISettings off;
    UISettings on;
    on.serverHours.enabled = true;
    UIModelSettings own{.provider = UIProvider::selfHosted, .baseURL = "http://127.0.0.1:18000/v1"};
    UIModelSettings cloud{.provider = UIProvider::openAI, .baseURL = ""};
    UIModelSettings otherServer{.provider = UIProvider::selfHosted, .baseURL = "http://10.0.0.2:8000/v1"};
    struct Case {
        const char* name;
        // Settings and model are held by reference, so the objects above must outlive the table.
        const UISettings& settings;
        const UIModelSettings& model;
        std::optional<UIModelSettings> draft;
        bool shows;
    };
    // Enabled hours show the section whatever the provider. With hours off, the stored model must
    // point at the app's own server, and so must the draft if there is one; a draft alone is not
    // enough. Being self-hosted does not suffice either: the address has to match.
    const Case cases[] = {
        {"on, other provider", on, cloud, std::nullopt, true},
        {"off, own server", off, own, std::nullopt, true},
        {"off, own server, draft elsewhere", off, own, cloud, false},
        {"off, own server, draft own", off, own, own, true},
        {"off, cloud", off, cloud, own, false},
        {"off, another server", off, otherServer, std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerHoursEditor::showsSection(c.settings, c.model, c.draft), c.shows) << c.name;
}

TEST(ServerHoursSectionSummary, ByStateAndProvider) {
    UICalendar calendar{.zone = *ToviPlatform::TimeZone::named("America/New_York")};
    const Date now = ToviPlatform::Dates::fromParts({.year = 2026, .month = 12, .day = 21, .hour = 10}, calendar.zone);
    UISettings settings;
    UIModelSettings own{.provider = UIProvider::selfHosted, .baseURL = "http://127.0.0.1:18000/v1"};
    // Captures the settings by reference, so enabling the hours below affects the later calls.
    const auto line = [&](const UIModelSettings& model, const UIServerHoursState& live) {
        return ServerHoursSection::summary(settings, model, live, now, calendar, "en_US");
    };
    EXPECT_EQ(line(own, UIServerHoursState::off()), "Off. Schedule when Lanternfly keeps the server running.");
    settings.serverHours.enabled = true;
    // 10:00 plus 7 hours is 17:00, the end of the window. The live state is appended after the
    // schedule, and when it is off the schedule stands alone.
    EXPECT_EQ(line(own, UIServerHoursState::holding(now.addingSeconds(7 * 3600))),
              "Weekdays, 9:00 AM to 5:00 PM · On until 5:00 PM");
    EXPECT_EQ(line(own, UIServerHoursState::off()), "Weekdays, 9:00 AM to 5:00 PM");
    EXPECT_EQ(line(UIModelSettings{.provider = UIProvider::demo}, UIServerHoursState::off()),
              "Hours are on but only apply to Lanternfly’s own server.");
}

TEST(ServerHoursSectionState, FollowsTheStoredSchedule) {
    UISettings stored;
    ServerHoursSection section;
    const ServerHoursEditor::Hooks hooks{.settings = [&] { return stored; }, .apply = [](const UIServerHours&) {}};
    // Creates the editor from the hooks but leaves the section collapsed.
    section.appear(hooks);
    ASSERT_TRUE(section.editor);
    EXPECT_FALSE(section.expanded);
    EXPECT_EQ(section.toggleTitle(false), "Set hours");
    section.expanded = true;
    EXPECT_EQ(section.toggleTitle(true), "Hide hours");

    // Untouched working copy follows; the editor closes.
    UIServerHours before = stored.serverHours;
    stored.serverHours.enabled = true;
    stored.serverHours.startMinutes = 480;
    // Takes the old and new schedules because the old one tells whether the draft was edited: a
    // draft still equal to it is replaced. The snapshot must therefore be taken before the stored
    // hours change.
    section.storedChanged(before, stored.serverHours);
    EXPECT_EQ(section.editor->draft, stored.serverHours);
    EXPECT_FALSE(section.expanded);
    EXPECT_EQ(section.toggleTitle(true), "Edit hours");

    // Unapplied edits stay open through an outside change of the window...
    section.expanded = true;
    // An end of 1200 (20:00) makes the draft differ from the old schedule, so the new repeat
    // choice is not copied into it.
    section.editor->draft.endMinutes = 1200;
    before = stored.serverHours;
    stored.serverHours.repeats = UIServerRepeat::everyDay;
    section.storedChanged(before, stored.serverHours);
    EXPECT_EQ(section.editor->draft.endMinutes, 1200);
    EXPECT_EQ(section.editor->draft.repeats, UIServerRepeat::weekdays);
    EXPECT_TRUE(section.expanded);

    // ...but the hours turned off keep the person's times and close.
    before = stored.serverHours;
    stored.serverHours.enabled = false;
    // Only the enabled flag reaches the edited draft, so the 20:00 end survives although the
    // section closes.
    section.storedChanged(before, stored.serverHours);
    EXPECT_EQ(section.editor->draft.endMinutes, 1200);
    EXPECT_FALSE(section.editor->draft.enabled);
    EXPECT_FALSE(section.expanded);
}

}  // namespace
}  // namespace ToviUI
