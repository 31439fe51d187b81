/*
 * Checks the look of message banners, the count of pending-answer banners, the page kept behind
 * the settings, the invitation text and the example requests. Most tests build their own router,
 * page or settings, while the chip test uses the router of ViewFixture. Where many inputs share
 * one rule, a table lists them and a loop runs the same expectations on each row.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ToviUI/ViewLogic/BannerRules.h"
#include "ToviUI/ViewLogic/EmptyConversation.h"
#include "ToviUI/ViewLogic/tests/ViewFixture.h"

namespace ToviUI {
namespace {

// Compares whole structs, so a change to either the symbol or the tint of a kind fails here.
TEST(MessageBanner, OnlyAFailureIsOrange) {
    EXPECT_EQ(messageBannerLook(UIMessageKind::failure),
              (MessageBannerLook{.symbol = "exclamationmark.triangle.fill", .tint = BannerTint::orange}));
    EXPECT_EQ(messageBannerLook(UIMessageKind::reply),
              (MessageBannerLook{.symbol = "text.bubble.fill", .tint = BannerTint::teal}));
    EXPECT_EQ(messageBannerLook(UIMessageKind::progress),
              (MessageBannerLook{.symbol = "ellipsis.bubble.fill", .tint = BannerTint::teal}));
    EXPECT_EQ(messageBannerLook(UIMessageKind::notice),
              (MessageBannerLook{.symbol = "info.circle.fill", .tint = BannerTint::teal}));
}

TEST(PendingAnswerBanner, EachShownBannerIsCounted) {
    ToviRouter router;
    // Held by pointer so that each presence can be ended at a chosen moment: construction adds one
    // to the count and reset takes one off.
    auto first = std::make_unique<PendingAnswerPresence>(router);
    auto second = std::make_unique<PendingAnswerPresence>(router);
    EXPECT_EQ(router.pendingBannerCount.get(), 2);
    first.reset();
    EXPECT_EQ(router.pendingBannerCount.get(), 1);
    // Going to another page first means the return home below has to come from answer.
    router.go(ToviDestination::memory());
    second->answer();
    EXPECT_TRUE(router.destination.get().isHome());
    EXPECT_EQ(router.focusComposerTick.get(), 1);
    second.reset();
    EXPECT_EQ(router.pendingBannerCount.get(), 0);
}

// The settings open in a window of their own: the main window, and the
// banners over it, stay on the page it showed.
TEST(ShownPage, ASettingsPaneKeepsThePageTheMainWindowShowed) {
    struct Case {
        // Printed when an expectation fails, to tell which route it was.
        const char* what;
        std::vector<ToviDestination> route;
        ToviDestination shown;
    };
    // Each route is followed in order from a fresh ShownPage. Activity, then the voice and safety
    // panes, must still give activity, while an explicit move home after a pane gives home. The
    // empty route checks the page before any move.
    const Case cases[] = {
        {"at first", {}, ToviDestination::home()},
        {"the settings after a task", {ToviDestination::settings(SettingsPane::model)}, ToviDestination::home()},
        {"a page", {ToviDestination::memory()}, ToviDestination::memory()},
        {"a page, then two panes",
         {ToviDestination::activity(), ToviDestination::settings(SettingsPane::voice),
          ToviDestination::settings(SettingsPane::safety)},
         ToviDestination::activity()},
        {"the settings, then back home",
         {ToviDestination::settings(SettingsPane::model), ToviDestination::home()},
         ToviDestination::home()},
    };
    for (const Case& c : cases) {
        ShownPage shown;
        for (const auto& destination : c.route) shown.follow(destination);
        EXPECT_EQ(shown.page(), c.shown) << c.what;
        // onConversation has to agree with the page, so it is checked against the same expected
        // destination.
        EXPECT_EQ(shown.onConversation(), c.shown.isHome()) << c.what;
    }
}

TEST(EmptyConversation, InvitationFollowsTheListeningSettings) {
    struct Row {
        UIListenMode mode;
        std::string shortcut;
        std::string wakeWord;
        std::string expected;
    };
    // The rows show which settings each mode uses. With listening off the text names the talk
    // shortcut; the continuous and wake word rows leave it out although one is set, and the wake
    // word row quotes the wake word instead.
    const std::vector<Row> rows = {
        {UIListenMode::off, "⌃Space", "Lanternfly",
         "Type a request below. Hold ⌃Space to talk. Lanternfly works in your other apps while you watch."},
        {UIListenMode::off, "", "Lanternfly",
         "Type a request below. Lanternfly works in your other apps while you watch."},
        {UIListenMode::continuous, "⌃Space", "Lanternfly",
         "Just say it, or type below. Lanternfly works in your other apps while you watch."},
        {UIListenMode::wakeWord, "⌃Space", "Hey Tovi", "Say “Hey Tovi” and then what you want, or type below."},
        {UIListenMode::wakeWord, "", "", "Say “” and then what you want, or type below."},
    };
    for (const Row& row : rows) {
        UISettings settings;
        settings.listenMode = row.mode;
        settings.talkShortcut = row.shortcut;
        settings.wakeWord = row.wakeWord;
        EXPECT_EQ(invitation(settings), row.expected);
    }
    // On this machine's own desktop the talk key is named by this keyboard's keys.
    UISettings settings;
    // The symbols for Control and Option become Ctrl and Alt, joined by plus signs. The mode is
    // left at its default, and the expected sentence is the one the first row has for listening
    // off.
    settings.talkShortcut = "⌃⌥T";
    EXPECT_EQ(invitation(settings, ToviPlatform::DesktopKind::thisComputer),
              "Type a request below. Hold Ctrl+Alt+T to talk. Lanternfly works in your other apps while you watch.");
}

TEST(EmptyConversation, SixDistinctExamplesInOrder) {
    const auto examples = exampleRequests();
    // An assertion rather than an expectation, because the lines below index up to 5 and must not
    // run on a shorter list.
    ASSERT_EQ(examples.size(), 6U);
    // A set drops repeats, so six entries after the loop prove that all six texts differ.
    std::set<std::string_view> texts;
    for (const ExampleRequest& example : examples) texts.insert(example.text);
    EXPECT_EQ(texts.size(), 6U);
    EXPECT_TRUE(examples[0].text.starts_with("Open Safari and go to "));
    EXPECT_EQ(examples[5].symbol, "eye");
    EXPECT_EQ(examples[5].text, "Describe what is on my screen");
}

using ExampleChip = ViewFixture;

// The second click picks the same text again. It must be delivered anew, which is why the observer
// empties the prefill after each one.
TEST_F(ExampleChip, AClickFillsTheComposerTwiceAndSendsNothing) {
    for (int click = 1; click <= 2; ++click) {
        // Fresh for each click, so the text from the first cannot satisfy the check for the
        // second.
        std::optional<std::string> seen;
        auto watch = router.composerPrefill.observe([&] {
            // The test for a value keeps the noted text if emptying the prefill calls this
            // observer again.
            if (router.composerPrefill.get()) seen = router.composerPrefill.get();
            router.composerPrefill.set(std::nullopt);  // as the composer takes it
        });
        chooseExample(router, exampleRequests()[4].text);
        EXPECT_EQ(seen, "Turn on Do Not Disturb for an hour") << click;
        // The tick rises by one per click, so it equals the click number: 1, then 2.
        EXPECT_EQ(router.focusComposerTick.get(), click);
    }
    // Checked after both clicks, so neither may have left anything for take to return.
    EXPECT_TRUE(take().empty());
}

}  // namespace
}  // namespace ToviUI
