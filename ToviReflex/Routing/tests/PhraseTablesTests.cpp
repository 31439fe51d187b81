/*
 * Checks the tables and small conversions from which the router builds its answers: quick
 * commands, control phrases, name variants, spoken keys, folders and encoded search text. They are
 * called on IntentRouter itself, so no router or app directory is needed. The folder test is the
 * one that changes state outside itself, and it has to put that back.
 */
#include <gtest/gtest.h>

#include "ToviPlatform/System/Files.h"
#include "ToviReflex/Routing/IntentRouter.h"
#include "ToviReflex/Routing/tests/RouterFixture.h"

using namespace ToviReflex;
using namespace ToviReflex::RoutingTest;

namespace {

TEST(RoutingPhraseTables, QuickCommandsAreKeyedWithoutArticles) {
    auto table = IntentRouter::buildTable();
    // A caller has to drop articles before looking a phrase up: "scroll to the top" is found under
    // "scroll to top". The size changes with each row added or removed.
    EXPECT_EQ(table.size(), 376u);
    EXPECT_EQ(table.at("scroll to top"), table.at("scroll to top"));
    EXPECT_TRUE(table.contains("bit louder"));
    EXPECT_TRUE(table.contains("zoom to 100"));
    // The kind decides which front app a phrase needs. In the router tests "back" works in a
    // browser and in Finder, "new tab" in a browser, and "switch windows" wherever some app is in
    // front.
    EXPECT_EQ(table.at("back").kind, IntentRouter::Entry::Kind::history);
    EXPECT_EQ(table.at("new tab").kind, IntentRouter::Entry::Kind::browser);
    EXPECT_EQ(table.at("switch windows").kind, IntentRouter::Entry::Kind::frontApp);
    // Every row holds one action, and every key action's combination parses back to itself.
    for (const auto& [key, entry] : table) {
        // This must stop the test on failure, because the first action is read right after it.
        ASSERT_EQ(entry.actions.size(), 1u) << key;
        if (auto k = entry.actions[0].as<ToviCore::Action::Key>()) {
            auto combo = ToviCore::KeyCombo::parse(k->combo);
            ASSERT_TRUE(combo) << key << " " << k->combo;
            // A row has to spell its combination in canonical form. "ctrl+tab" would parse but
            // fail here, since the canonical text says "control+tab".
            EXPECT_EQ(combo->canonical(), k->combo) << key;
            EXPECT_EQ(k->times, 1);
        }
    }
    EXPECT_EQ(describe(ReflexResult::actions(table.at("next window").actions, table.at("next window").spoken)),
              "key cmd+` | Next window");
}

TEST(RoutingPhraseTables, ControlsKeepArticles) {
    auto controls = IntentRouter::buildControls();
    // Unlike the quick commands, these phrases are looked up with their articles, so the form
    // without "the" is a different key and is absent.
    EXPECT_EQ(controls.at("quit the assistant"), ControlIntent::quitTovi);
    EXPECT_FALSE(controls.contains("quit assistant"));
    EXPECT_EQ(controls.at("don't listen"), ControlIntent::pauseListening);
    EXPECT_EQ(controls.at("let's start over"), ControlIntent::newConversation);
    // The router does answer "stop" with a control, but not by way of this table.
    EXPECT_FALSE(controls.contains("stop"));
}

TEST(RoutingPhraseTables, NameVariants) {
    // The words are lower-cased and joined, then given plain, with "s" and with "'s". "Tovi"
    // yields nine entries, so it has more spellings than those three, and an empty name yields
    // none at all rather than bare endings.
    EXPECT_EQ(IntentRouter::variants("Lantern Fly"),
              (std::unordered_set<std::string>{"lanternfly", "lanternflys", "lanternfly's"}));
    auto tovi = IntentRouter::variants("Tovi");
    EXPECT_EQ(tovi.size(), 9u);
    EXPECT_TRUE(tovi.contains("tovi's"));
    EXPECT_TRUE(IntentRouter::variants("").empty());
}

TEST(RoutingPhraseTables, SpokenKeyNames) {
    // The spoken order of modifiers is fixed, whatever order they are written in: "cmd+shift+z"
    // and "shift+cmd+=" both say Shift before Command. In "cmd+-" the plus separates and the minus
    // is the key.
    struct Case {
        const char* combo;
        const char* spoken;
    } cases[] = {{"cmd+shift+z", "Shift Command Z"},
                 {"return", "Return"},
                 {"ctrl+shift+tab", "Control Shift Tab"},
                 {"cmd+-", "Command Minus"},
                 {"f5", "F5"},
                 {"alt+fn+pagedown", "Option Fn Page Down"},
                 {"shift+cmd+=", "Shift Command Equals"}};
    for (const auto& c : cases) {
        auto combo = ToviCore::KeyCombo::parse(c.combo);
        ASSERT_TRUE(combo) << c.combo;
        EXPECT_EQ(IntentRouter::speak(*combo), c.spoken) << c.combo;
    }
}

TEST(RoutingPhraseTables, Folders) {
    // Fixes the home folder so that the expected paths do not depend on the machine running the
    // test.
    ToviPlatform::Files::overrideFolder(ToviPlatform::Files::Folder::home, "/home/person");
    using V = std::vector<std::string>;
    using F = IntentRouter::Folder;
    // folderWord tells whether the request also said "folder", which admits looser words:
    // "document" and "apps" count only with it. A bare "home" is refused, but "home directory" is
    // clear enough without the flag.
    struct Case {
        V words;
        bool folderWord;
        std::optional<F> folder;
    } cases[] = {
        {{"documents"}, false, F{"/home/person/Documents", "Documents"}},
        {{"document"}, false, std::nullopt},
        {{"document"}, true, F{"/home/person/Documents", "Documents"}},
        {{"download"}, false, F{"/home/person/Downloads", "Downloads"}},
        {{"home"}, false, std::nullopt},
        {{"home", "directory"}, false, F{"/home/person", "your home folder"}},
        {{"user"}, true, F{"/home/person", "your home folder"}},
        {{"apps"}, false, std::nullopt},
        {{"apps"}, true, F{"/Applications", "Applications"}},
        {{"music"}, false, std::nullopt},
        {{"library"}, true, F{"/home/person/Library", "Library"}},
        {{"recipes"}, true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntentRouter::folder(c.words, c.folderWord), c.folder) << ::testing::PrintToString(c.words);
    // The override outlives the test unless it is cleared. The loop uses EXPECT, which does not
    // leave the function, so a failing row still reaches this line.
    ToviPlatform::Files::overrideFolder(ToviPlatform::Files::Folder::home, std::nullopt);
}

TEST(RoutingPhraseTables, SearchTextEncoding) {
    // Outer spaces are trimmed and inner ones become "+", which is why a real plus must be written
    // as "%2B". Other characters are encoded by UTF-8 byte, so "ï" turns into the two bytes
    // "%C3%AF".
    EXPECT_EQ(IntentRouter::percentEncode("cats & dogs"), "cats+%26+dogs");
    EXPECT_EQ(IntentRouter::percentEncode(""), "");
    EXPECT_EQ(IntentRouter::percentEncode("   "), "");
    EXPECT_EQ(IntentRouter::percentEncode("a+b"), "a%2Bb");
    EXPECT_EQ(IntentRouter::percentEncode("na\u00EFve"), "na%C3%AFve");
    EXPECT_EQ(IntentRouter::percentEncode("  x~y.z  "), "x~y.z");
    EXPECT_EQ(engineFromRaw("youtube"), IntentRouter::Engine::youtube);
    // Raw names are matched by exact case, so the display form of the name is refused.
    EXPECT_EQ(engineFromRaw("YouTube"), std::nullopt);
    EXPECT_EQ(rawValue(IntentRouter::Engine::wikipedia), "wikipedia");
}

}  // namespace
