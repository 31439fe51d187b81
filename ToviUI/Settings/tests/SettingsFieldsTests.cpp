/*
 * Checks the path between a settings control and a settings value. SettingsFields reads and writes
 * a field by its name through a variant value; write gives back a changed copy, or nothing when it
 * refuses, and puts slider numbers on their step. SettingsPanes turns values, permission states
 * and listen modes into the texts and rows to show. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ToviUI/Settings/SettingsFields.h"

namespace ToviUI {
namespace {

TEST(SettingsRounding, WritesLandOnTheStepWithHalvesAwayFromZero) {
    struct Case {
        double written;
        double step;
        double stored;
    };
    // The value is divided by the step, rounded and multiplied back: 992 / 64 = 15.5 goes up to
    // 16, giving 1024, while 991 / 64 is just under 15.5 and gives 960. The negative row tells
    // halves away from zero from halves upwards, which would give -1.
    for (const auto& c : std::vector<Case>{{554, 10, 550},
                                           {555, 10, 560},
                                           {1000, 64, 1024},
                                           {992, 64, 1024},
                                           {991, 64, 960},
                                           {1.5, 1, 2},
                                           {-1.5, 1, -2},
                                           {300, 10, 300}}) {
        EXPECT_DOUBLE_EQ(rounded(c.written, c.step), c.stored) << c.written << " step " << c.step;
    }
}

TEST(SettingsFields, ASliderWriteIsSnappedAndAReadIsNot) {
    UISettings settings;
    const auto written = SettingsFields::write(settings, "endSilenceMS", 554.0);
    // Stops the test here on a refusal, because the next line dereferences the optional.
    ASSERT_TRUE(written);
    EXPECT_DOUBLE_EQ(written->endSilenceMS, 550);
    // Set directly, past write, as a stored value from elsewhere might be. Read must not move 1000
    // to the step at 1024, or the control would show something that isn't stored.
    settings.screenshotEdge = 1000;  // off the grid: shown as it is
    EXPECT_EQ(std::get<double>(*SettingsFields::read(settings, "screenshotEdge")), 1000);
    EXPECT_DOUBLE_EQ(SettingsFields::write(settings, "screenshotEdge", 991.0)->screenshotEdge, 960);
    // An integer is accepted for a slider as well as a double, and is snapped in the same way: 63
    // becomes 60.
    EXPECT_DOUBLE_EQ(SettingsFields::write(settings, "maxElements", std::int64_t{63})->maxElements, 60);
}

TEST(SettingsFields, ChoicesTravelAsRawValues) {
    UISettings settings;
    // An enum field is read as its text, not as a number, and write takes the same text back.
    EXPECT_EQ(std::get<std::string>(*SettingsFields::read(settings, "listenMode")), "off");
    const auto written = SettingsFields::write(settings, "listenMode", std::string("wakeWord"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->listenMode, UIListenMode::wakeWord);
    EXPECT_EQ(SettingsFields::write(settings, "autonomy", std::string("guide"))->autonomy, UIAutonomy::guide);
}

TEST(SettingsFields, RefusesWhatIsNoField) {
    const UISettings settings;
    struct Case {
        const char* what;
        std::string name;
        SettingsFields::Value value;
    };
    // Every refusal gives an empty result, not an unchanged copy, so a caller can tell it from a
    // write that changed nothing. NaN needs a check of its own: it is a double, so testing the
    // kind alone would let it through.
    for (const auto& c : std::vector<Case>{
             {"unknown name", "colour", true},
             {"a choice that is none", "listenMode", std::string("sometimes")},
             {"the wrong kind", "sounds", std::string("yes")},
             {"a slider given text", "endSilenceMS", std::string("600")},
             {"a slider given no number", "endSilenceMS", std::nan("")},
             {"the server hours have their own action", "serverHours", true},
         })
        EXPECT_FALSE(SettingsFields::write(settings, c.name, c.value)) << c.what;
    // A member of UISettings is not by itself a field here: serverHost can't be read by name, so
    // it can't be in names() either, or the next test would fail.
    EXPECT_FALSE(SettingsFields::read(settings, "serverHost"));
}

TEST(SettingsFields, EveryNameReadsAndWritesBackItsOwnValue) {
    const UISettings settings;
    // Goes through names(), so a new name is covered as soon as it is listed. As write snaps
    // sliders, this also requires each slider's default to lie on its own step; a default of 555
    // with a step of 10 would come back as 560.
    for (const auto name : SettingsFields::names()) {
        const auto value = SettingsFields::read(settings, name);
        ASSERT_TRUE(value) << name;
        const auto written = SettingsFields::write(settings, name, *value);
        ASSERT_TRUE(written) << name;
        EXPECT_EQ(*written, settings) << name;
    }
}

TEST(SettingsPanes, ValueTexts) {
    EXPECT_EQ(SettingsPanes::pauseDisplay(550), "550 ms");
    EXPECT_EQ(SettingsPanes::pauseDisplay(1200), "1.2 s");
    // The switch to seconds happens at 1000 itself, and the decimal is kept even when it is zero.
    EXPECT_EQ(SettingsPanes::pauseDisplay(1000), "1.0 s");
    EXPECT_EQ(SettingsPanes::pixelsDisplay(1280), "1280 px");
    // The fraction is cut off, not rounded: 2047.9 stays below 2048.
    EXPECT_EQ(SettingsPanes::pixelsDisplay(2047.9), "2047 px");
    EXPECT_EQ(SettingsPanes::countDisplay(220), "220");
}

TEST(SettingsPanes, PermissionRowsByState) {
    using K = UIPermissionKind;
    using S = UIPermissionState;
    // After a denial the row offers no Allow, only the way to System Settings, and it shows the
    // path to follow there.
    const auto denied = SettingsPanes::permissionRow({.kind = K::screenRecording, .state = S::denied});
    EXPECT_EQ(denied.badge, "Off");
    EXPECT_TRUE(denied.badgeIsFailure);
    EXPECT_EQ(denied.path, "System Settings \u203a Privacy & Security \u203a Screen & System Audio Recording");
    EXPECT_FALSE(denied.offersAllow);
    EXPECT_TRUE(denied.offersOpen);

    // The microphone is optional, so its badge says so and a denial is not marked as a failure.
    // While the question is still open, both buttons are offered.
    const auto microphone = SettingsPanes::permissionRow({.kind = K::microphone, .state = S::notDetermined});
    EXPECT_EQ(microphone.badge, "Optional");
    EXPECT_TRUE(microphone.offersAllow);
    EXPECT_TRUE(microphone.offersOpen);
    EXPECT_FALSE(microphone.path.empty());
    EXPECT_FALSE(SettingsPanes::permissionRow({.kind = K::microphone, .state = S::denied}).badgeIsFailure);

    // A granted permission leaves nothing to do: badge, path and both buttons are gone.
    const auto granted = SettingsPanes::permissionRow({.kind = K::accessibility, .state = S::granted});
    EXPECT_TRUE(granted.allowed);
    EXPECT_TRUE(granted.path.empty());
    EXPECT_TRUE(granted.badge.empty());
    EXPECT_FALSE(granted.offersAllow || granted.offersOpen);
}

TEST(SettingsPanes, OnlyTheFirstMicrophoneIsShownUnderVoice) {
    using K = UIPermissionKind;
    using S = UIPermissionState;
    EXPECT_TRUE(SettingsPanes::permissionSections({}).required.empty());
    EXPECT_FALSE(SettingsPanes::permissionSections({}).voice);
    // Two microphones with different states show which one is taken. The later one is dropped
    // altogether; it neither replaces the first nor lands among the required rows.
    const auto sections = SettingsPanes::permissionSections({{.kind = K::microphone, .state = S::denied},
                                                             {.kind = K::accessibility, .state = S::granted},
                                                             {.kind = K::microphone, .state = S::granted}});
    ASSERT_EQ(sections.required.size(), 1U);
    EXPECT_EQ(sections.required[0].kind, K::accessibility);
    ASSERT_TRUE(sections.voice);
    EXPECT_EQ(sections.voice->state, S::denied);
}

TEST(SettingsPanes, ListenDetailFollowsTheMode) {
    EXPECT_EQ(SettingsPanes::listenDetail(UIListenMode::off), "Type a request or hold the talk shortcut to speak.");
    EXPECT_EQ(SettingsPanes::listenDetail(UIListenMode::wakeWord), "Start each request with the wake word.");
    // Headers are looked up by position, so moving or inserting a pane changes these indexes.
    EXPECT_EQ(SettingsPanes::headers()[2].title, "Shortcuts");
    EXPECT_EQ(SettingsPanes::headers()[6].subtitle,
              "Changes in System Settings appear here when you return to Lanternfly.");
}

}  // namespace
}  // namespace ToviUI
