/*
 * Pins the texts of two permission enums: the raw strings, display names and System Settings
 * anchors of PermissionKind, and the raw strings of PermissionState. A table in enum order is
 * walked in step with allCases, so a case that is added, moved or renamed fails here. Raw text is
 * checked both ways, with near misses that must find no case.
 */
#include <gtest/gtest.h>

#include "ToviControl/Permissions/PermissionKind.h"

using namespace ToviControl;

TEST(PermissionKind, RawValuesNamesAndAnchorsInOrder) {
    struct Row {
        const char* raw;
        const char* name;
        const char* anchor;
    } rows[] = {
        {"accessibility", "Accessibility", "Privacy_Accessibility"},
        {"screenRecording", "Screen & System Audio Recording", "Privacy_ScreenCapture"},
        {"microphone", "Microphone", "Privacy_Microphone"},
        {"speechRecognition", "Speech Recognition", "Privacy_SpeechRecognition"},
        {"inputMonitoring", "Input Monitoring", "Privacy_ListenEvent"},
        {"automation", "Automation", "Privacy_Automation"},
        {"camera", "Camera", "Privacy_Camera"},
    };
    const auto& all = ToviCore::allCases<PermissionKind>();
    // Stops the test on a mismatch, because the loop indexes rows by the enum's size and a longer
    // enum would read past the array.
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(ToviCore::rawValue(all[i]), rows[i].raw);
        EXPECT_EQ(ToviCore::fromRaw<PermissionKind>(rows[i].raw), all[i]);
        EXPECT_EQ(displayName(all[i]), rows[i].name);
        EXPECT_EQ(settingsAnchor(all[i]), rows[i].anchor);
        // The question mark is part of the check, so the anchor must be the whole query and not
        // just its tail.
        EXPECT_TRUE(settingsURL(all[i]).ends_with(std::string("?") + rows[i].anchor));
    }
    // Matching is exact: the capital letter of the display name, or one trailing space, finds no
    // case.
    EXPECT_FALSE(ToviCore::fromRaw<PermissionKind>("Accessibility"));
    EXPECT_FALSE(ToviCore::fromRaw<PermissionKind>("camera "));
    EXPECT_TRUE(settingsURL(PermissionKind::inputMonitoring).ends_with("Privacy_ListenEvent"));
    EXPECT_TRUE(settingsURL(PermissionKind::screenRecording).ends_with("Privacy_ScreenCapture"));
}

TEST(PermissionState, RawValues) {
    EXPECT_EQ(ToviCore::rawValue(PermissionState::granted), "granted");
    EXPECT_EQ(ToviCore::rawValue(PermissionState::denied), "denied");
    EXPECT_EQ(ToviCore::rawValue(PermissionState::notDetermined), "notDetermined");
    EXPECT_EQ(ToviCore::fromRaw<PermissionState>("notDetermined"), PermissionState::notDetermined);
    EXPECT_FALSE(ToviCore::fromRaw<PermissionState>("Granted"));
    EXPECT_EQ(ToviCore::allCases<PermissionState>().size(), 3u);
}
