/*
 * Checks how the words of a request are matched to one app. The first test runs a table of app
 * name, words and frontmost app through the yes-or-no answer; the second looks at the pieces such
 * a reading is made of: the forms of an app's name, the tokens of a text and its clauses.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Policy/AppTarget.h"

using namespace ToviReflex;

namespace {

// A null bundle becomes an empty optional, since building a std::string from a null pointer is
// undefined.
ToviCore::AppInfo named(const char* name, const char* bundle = nullptr) {
    return ToviCore::AppInfo{name, bundle ? std::optional<std::string>(bundle) : std::nullopt, 0};
}

}  // namespace

TEST(AppTargetTest, WhichAppTheWordsMean) {
    const std::optional<ToviCore::AppInfo> none;
    const std::optional<ToviCore::AppInfo> safari = named("Safari", "com.apple.Safari");
    const std::optional<ToviCore::AppInfo> chrome = named("Google Chrome", "com.google.Chrome");
    const std::optional<ToviCore::AppInfo> notes = named("Notes");
    struct Case {
        const char* app;
        const char* words;
        // Decides what "it" and "other" refer to. With Safari in front, "quit it" means Safari and
        // not Mail, and "quit all other apps" means Mail and not Safari. With no app in front,
        // "all other apps" does not even mean Mail.
        std::optional<ToviCore::AppInfo> front;
        bool meant;
    } cases[] = {
        {"Safari", "Quit Safari", none, true},
        {"Mail", "quit Safari and Mail", none, true},
        {"Mail", "quit Safari but not Mail", none, false},
        {"zoom.us", "Shut down Zoom", none, true},
        {"Google Chrome", "quit out of Chrome", none, true},
        {"System Settings", "quit settings", none, true},
        {"Safari", "Quit the Safari app please", none, true},
        {"Safari", "quit it", safari, true},
        {"Safari", "close this app", safari, true},
        {"Safari", "close it", safari, false},
        {"Mail", "quit it", safari, false},
        {"Google Chrome", "close the browser", chrome, true},
        {"Notes", "close the browser", notes, false},
        {"Music", "kill the music", none, false},
        {"Notes", "close my notes", none, false},
        {"Music", "quit music", none, true},
        {"Calendar", "Quit all apps except Safari", none, true},
        {"Safari", "Quit all apps except Safari", none, false},
        {"Google Chrome", "close everything but Chrome", none, false},
        {"Mail", "Quit all apps except Safari and Mail", none, true},
        {"Mail", "Quit all other apps", safari, true},
        {"Safari", "Quit all other apps", safari, false},
        {"Mail", "Quit all other apps", none, false},
        {"Safari", "Quit Safari\nnever mind", none, false},
        {"Mail", "Never mind, quit Mail", none, false},
        {"Slack", "Could you please quit Slack", none, true},
        {"Microsoft PowerPoint", "Quit power point", none, true},
        {"TextEdit", "quit text edit", none, true},
        {"TV", "quit t v", none, false},
        {"Safari", "", safari, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppTarget::isMeant(c.app, c.words, c.front), c.meant) << c.app << " / " << c.words;
}

TEST(AppTargetTest, FormsAndClauses) {
    const auto forms = AppTarget::forms("Microsoft PowerPoint");
    EXPECT_TRUE(forms.count("microsoft powerpoint"));
    EXPECT_TRUE(forms.count("powerpoint"));
    EXPECT_TRUE(forms.count("power point"));
    // The apostrophe vanishes inside a word, so "Don't" becomes "dont", and the ".app" ending is
    // dropped from "Safari.app".
    EXPECT_EQ(AppTarget::tokens("Don't quit I'm.  Safari.app"), (AppTarget::Words{"dont", "quit", "im", "safari"}));
    const auto cs = AppTarget::clauses("close out of Chrome, then quit Mail");
    // Must stop the test on failure, because the lines below index the first two clauses.
    ASSERT_GE(cs.size(), 3u);
    EXPECT_EQ(cs[0].verb, "close");
    EXPECT_EQ(cs[0].tail, "out");
    EXPECT_EQ(cs[0].object, (AppTarget::Words{"chrome"}));
    EXPECT_EQ(cs[1].verb, "quit");
    // The list ends in a clause whose object is the lone word "|", not in the one for "quit Mail".
    EXPECT_EQ(cs.back().object, (AppTarget::Words{"|"}));
}
