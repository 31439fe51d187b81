/*
 * Pins down the wording and list handling behind the safety settings: autonomy levels, limits,
 * takeover behaviour and hidden apps. Results are compared with literal text, so new wording has
 * to be changed here too. The hidden-apps list is a plain vector owned by the test, and addHidden
 * and removeHidden edit it in place.
 */
#include <gtest/gtest.h>

#include "ToviUI/Settings/SafetyChoices.h"

namespace ToviUI {
namespace {

namespace S = SafetyChoices;
using Options = std::vector<std::int64_t>;

TEST(SafetyChoices, AutonomyRowsCoverEveryLevelInOrder) {
    const UIAutonomy order[] = {UIAutonomy::guide, UIAutonomy::review, UIAutonomy::careful, UIAutonomy::balanced,
                                UIAutonomy::autonomous};
    // The array needs an entry for each row, because the loop is bounded by the table's size.
    for (std::size_t i = 0; i < S::autonomy.size(); ++i) EXPECT_EQ(S::autonomy[i].level, order[i]);
    EXPECT_EQ(S::autonomy[1].title, "Review each step");
    EXPECT_EQ(S::autonomy[4].caption, "Can send, delete, buy and run commands without asking.");
}

TEST(SafetyChoices, LimitOptionsKeepAValueStoredElsewhere) {
    // 45 is not a preset, so it is merged in at its sorted place; 240 already is one and must not
    // appear twice.
    EXPECT_EQ(S::minuteOptions(45), (Options{1, 5, 15, 30, 45, 60, 120, 240}));
    EXPECT_EQ(S::minuteOptions(240), (Options{1, 5, 15, 30, 60, 120, 240}));
    EXPECT_EQ(S::minuteOptions(600).back(), 600);
    EXPECT_EQ(S::roundOptions(20000), (Options{1, 5, 10, 25, 50, 100, 500, 20000}));
    EXPECT_EQ(S::roundOptions(0).front(), 0);
    EXPECT_EQ(S::minuteLabel(45), "45 min");
    const std::pair<std::int64_t, const char*> rounds[] = {
        {1, "1"}, {500, "500"}, {1000, "1,000"}, {20000, "20,000"}, {1234567, "1,234,567"}, {-4000, "-4,000"}};
    for (const auto& [value, text] : rounds) EXPECT_EQ(S::roundLabel(value), text);
}

TEST(SafetyChoices, TakeoverTexts) {
    EXPECT_EQ(S::takeoverDetail(UITakeover::stop), "Take back control immediately.");
    EXPECT_EQ(S::takeoverDetail(UITakeover::ignore), "Use Esc or the stop shortcut to interrupt Lanternfly.");
    EXPECT_EQ(S::takeoverTitle(UITakeover::stop), "Stop the task");
    EXPECT_EQ(S::takeoverTitle(UITakeover::ignore), "Keep going");
}

TEST(SafetyChoices, HiddenAppsList) {
    std::vector<std::string> apps;
    EXPECT_EQ(S::hiddenAppsTitle(apps), "No apps hidden");
    // The empty entry is skipped and the repeated ID dropped, keeping first-seen order.
    S::addHidden(apps, {"com.a.Mail", std::nullopt, "com.b.Notes", "com.a.Mail", "org.c.Bank"});
    EXPECT_EQ(apps, (std::vector<std::string>{"com.a.Mail", "com.b.Notes", "org.c.Bank"}));
    EXPECT_EQ(S::hiddenAppsTitle(apps), "Excluded from Lanternfly");
    S::addHidden(apps, {"com.b.Notes"});
    EXPECT_EQ(apps.size(), 3u);
    // Pushing directly gets round addHidden's duplicate check, so removal has to erase both
    // copies.
    apps.push_back("com.b.Notes");
    S::removeHidden(apps, "com.b.Notes");
    EXPECT_EQ(apps, (std::vector<std::string>{"com.a.Mail", "org.c.Bank"}));
    // IDs match by exact case, so nothing is removed here.
    S::removeHidden(apps, "COM.A.MAIL");
    EXPECT_EQ(apps.size(), 2u);
}

TEST(SafetyChoices, HiddenAppNames) {
    struct Case {
        const char* bundleID;
        std::optional<std::string> displayName;
        const char* name;
        const char* detail;
    };
    // Without a display name, the last non-empty part of the ID is used, with only its first
    // letter capital; an ID of dots alone is shown whole. A display name loses ".app" wherever it
    // occurs.
    const Case cases[] = {
        {"com.example.MailTool", std::nullopt, "Mailtool", "Not installed · com.example.MailTool"},
        {"com.example.mailtool.", std::nullopt, "Mailtool", "Not installed · com.example.mailtool."},
        {"...", std::nullopt, "...", "Not installed · ..."},
        {"com.apple.mail", "Mail.app", "Mail", "com.apple.mail"},
        {"com.x.y", "My.app Tool.app", "My Tool", "com.x.y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::hiddenAppName(c.bundleID, c.displayName), c.name) << c.bundleID;
        EXPECT_EQ(S::hiddenAppDetail(c.bundleID, c.displayName.has_value()), c.detail) << c.bundleID;
    }
}

}  // namespace
}  // namespace ToviUI
