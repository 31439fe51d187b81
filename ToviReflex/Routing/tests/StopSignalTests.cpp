/*
 * Pins down how IntentRouter hears a request to stop, from a transcript still being spoken,
 * through a finished line, to the answer to a question. Each fixture test gets a fresh router
 * built from the sample apps and the name "Lanternfly". The tables also cover the word cleaning,
 * the command phrase list and the removal of the wake word, so a change to the name variants can
 * show up in several tests at once.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ToviReflex/Routing/IntentRouter.h"
#include "ToviReflex/Routing/tests/RouterFixture.h"

using namespace ToviReflex;

namespace {

struct StopFixture : ::testing::Test {
    IntentRouter router{RoutingTest::sampleApps(), "Lanternfly"};
};

// A live stop depends on length as well as words: "stop the thing now please" holds, but the
// longer "stop the thing now right away" does not. "that's" gives no signal until "enough" follows
// it.
TEST_F(StopFixture, LiveTranscripts) {
    struct Case {
        const char* text;
        StopSignal signal;
    } cases[] = {
        {"stop", StopSignal::hold},
        {"stop the thing now please", StopSignal::hold},
        {"stop the thing now right away", StopSignal::none},
        {"freeze", StopSignal::none},
        {"i said", StopSignal::hold},
        {"you can", StopSignal::hold},
        {"that's", StopSignal::none},
        {"that's enough", StopSignal::hold},
        {"Hey Lanternfly, stop!", StopSignal::hold},
        {"um so stop", StopSignal::hold},
        {"Lanternfly", StopSignal::none},
        {"open safari", StopSignal::none},
        {"tovi stop", StopSignal::hold},
        {"hey tovey wait", StopSignal::hold},
        {"stop what you are", StopSignal::hold},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(router.stopSignal(c.text, true), c.signal) << c.text;
        // With the flag off, the same texts must give no signal, whatever they say.
        EXPECT_EQ(router.stopSignal(c.text, false), StopSignal::none) << c.text;
    }
}

// The name is taken out of the words but remembered in addressed, so "Lanternfly" alone leaves no
// words and is still addressed. "stop stop" and "wait stop" both shrink to a single "stop".
TEST_F(StopFixture, CleaningTheWords) {
    const auto& names = router.nameVariants();
    struct Case {
        const char* text;
        std::vector<std::string> words;
        bool addressed;
    } cases[] = {
        {"Hey Lanternfly, stop!", {"stop"}, true},
        {"um so stop", {"stop"}, false},
        {"stop Lanternfly", {"stop"}, true},
        {"wait stop", {"stop"}, false},
        {"Lantern fly cancel", {"cancel"}, true},
        {"stop please", {"stop"}, false},
        {"stop stop", {"stop"}, false},
        {"ok lanternfly's stop", {"stop"}, true},
        {"Lanternfly", {}, true},
    };
    for (const auto& c : cases) {
        auto cleaned = IntentRouter::stopWords(c.text, names);
        EXPECT_EQ(cleaned.words, c.words) << c.text;
        EXPECT_EQ(cleaned.addressed, c.addressed) << c.text;
    }
}

TEST_F(StopFixture, FinishedLinesAndAwaitedAnswers) {
    EXPECT_TRUE(router.answerStop("Lantern fly cancel"));
    // A bare "cancel" does not stop an awaited answer, though finalStop accepts it; with the name
    // in front, answerStop accepts it too.
    EXPECT_FALSE(router.answerStop("cancel"));
    EXPECT_TRUE(router.finalStop("cancel", false));
    EXPECT_TRUE(router.answerStop("stop what you're doing"));
    EXPECT_FALSE(router.finalStop("Lanternfly", true));
    // "wait" depends on the second argument: false leaves it alone, true makes it a stop.
    EXPECT_FALSE(router.finalStop("wait", false));
    EXPECT_TRUE(router.finalStop("wait", true));
    EXPECT_TRUE(router.finalStop("freeze", true));
    EXPECT_TRUE(router.finalStop("that's enough for now", false));
    EXPECT_TRUE(router.answerStop("tovi halt"));
}

TEST_F(StopFixture, CommandPhrasesAreTheStopsAnswersControlsAndQuickCommandsOnce) {
    const auto phrases = router.commandPhrases();
    for (const char* phrase : {"stop", "stop it", "cancel", "wait", "yes", "no", "pause listening", "volume down",
                               "undo", "take screenshot", "full screen"})
        EXPECT_NE(std::find(phrases.begin(), phrases.end(), phrase), phrases.end()) << phrase;
    EXPECT_TRUE(std::is_sorted(phrases.begin(), phrases.end()));
    // Equal phrases are neighbours once the list is sorted, so no adjacent pair means no
    // duplicates.
    EXPECT_EQ(std::adjacent_find(phrases.begin(), phrases.end()), phrases.end());
    EXPECT_EQ(std::find(phrases.begin(), phrases.end(), "what time is it"), phrases.end());
}

TEST_F(StopFixture, WakeWord) {
    EXPECT_EQ(router.stripWakeWord("Hey Lanternfly, open Safari."), "open Safari");
    // The name with nothing after it gives an empty string, whereas a text without the name gives
    // nullopt.
    EXPECT_EQ(router.stripWakeWord("Lanternfly"), "");
    EXPECT_EQ(router.stripWakeWord("lantern fly \u2014 what time is it?"), "what time is it");
    EXPECT_EQ(router.stripWakeWord("Tovi, stop"), "stop");
    EXPECT_EQ(router.stripWakeWord("open Safari"), std::nullopt);
    EXPECT_EQ(router.stripWakeWord("hey"), std::nullopt);

    // A custom name adds to the accepted names: this router still answers to "lanternfly".
    IntentRouter named(RoutingTest::sampleApps(), "Jarvis");
    EXPECT_EQ(named.stripWakeWord("jarvis open notes"), "open notes");
    EXPECT_EQ(named.stripWakeWord("lanternfly open notes"), "open notes");
}

}  // namespace
