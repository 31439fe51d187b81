/*
 * Checks the two texts that tell the model about earlier work: CarriedTry::note, built from tries
 * that failed or were refused, and CarriedTry::lessonsNote, built from an app's lessons. A note
 * comes back with the keys of the tries it quotes, so the tests compare both the wording and the
 * keys. Empty input gives no text, and longer input is limited first by count and then by length,
 * measured in grapheme clusters rather than bytes.
 */
#include <gtest/gtest.h>

#include "ToviAgent/Task/CarriedTry.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {
namespace {

CarriedTry carried(std::string key, bool notAllowed = false, std::optional<std::string> app = std::nullopt) {
    // The key is copied, not moved like app, because kept is built from it right after.
    return CarriedTry{.key = key, .kept = "Click " + key, .app = std::move(app), .notAllowed = notAllowed};
}

TEST(CarriedTry, NoTriesGiveNoNote) { EXPECT_FALSE(CarriedTry::note({})); }

TEST(CarriedTry, OnlyRefusedTriesGiveOnlyTheSecondSentence) {
    const auto note = CarriedTry::note({carried("Buy", true)});
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text,
              "Lanternfly did not allow this earlier in this conversation: “Click Buy”. Send it again only if the "
              "person now asks for it.");
    EXPECT_EQ(note->keys, std::vector<std::string>{"Buy"});
}

// The refused try comes first in the input but last in the note and in keys. The curly quotes
// inside the app's name are dropped, and the record's own name is reworded in the quoted text,
// while keys still holds "Open tovi's record" unchanged.
TEST(CarriedTry, FailedTriesComeFirstWithTheirApp) {
    const auto note =
        CarriedTry::note({carried("Pay", true), carried("Save", false, "Text“Edit”"), carried("Open tovi's record")});
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text,
              "Earlier in this conversation these did not work: “Click Save” (in TextEdit); “Click Open [text: "
              "tovis-record]”. Start another way unless something has changed. Lanternfly did not allow this earlier "
              "in this conversation: “Click Pay”. Send it again only if the person now asks for it.");
    EXPECT_EQ(note->keys, (std::vector<std::string>{"Save", "Open tovi's record", "Pay"}));
}

TEST(CarriedTry, OnlyTheFirstFourAreConsidered) {
    const auto note = CarriedTry::note({carried("a"), carried("b"), carried("c"), carried("d"), carried("e")});
    EXPECT_EQ(note->keys, (std::vector<std::string>{"a", "b", "c", "d"}));
}

// Each quote is 126 characters, so three take 378, and the sentences around them push the note
// past 500. One whole quote goes, and its key goes with it.
TEST(CarriedTry, ALongNoteDropsQuotesThenCutsTheLast) {
    const auto note = CarriedTry::note(
        {carried(std::string(120, 'a')), carried(std::string(120, 'b')), carried(std::string(120, 'c'), true)});
    ASSERT_TRUE(note);
    EXPECT_LE(ToviPlatform::Text::clusterCount(note->text), 500u);
    EXPECT_EQ(note->keys.size(), 2u);

    // With a single try there is no quote left to drop, so the cut falls inside it and the closing
    // advice survives.
    const auto cut = CarriedTry::note({carried(std::string(800, 'x'))});
    ASSERT_TRUE(cut);
    EXPECT_EQ(ToviPlatform::Text::clusterCount(cut->text), 500u);
    EXPECT_NE(cut->text.find("…"), std::string::npos);
    EXPECT_TRUE(cut->text.ends_with("Start another way unless something has changed."));
}

TEST(CarriedTry, SixLessonsGiveANoteOfTheFirstFive) {
    const auto note = CarriedTry::lessonsNote("Mail", {"one.", "two.", "three.", "four.", "five.", "six."});
    EXPECT_EQ(note,
              "Lanternfly's notes from earlier tasks in Mail (from past runs; they may be out of date): one. two. "
              "three. four. five.");
}

TEST(CarriedTry, NoLessonsGiveNoHeading) { EXPECT_FALSE(CarriedTry::lessonsNote("Mail", {})); }

// A second lesson that no longer fits is left out whole, without even a fragment; a single one
// that is too long is cut so that heading, text and ellipsis come to exactly 700.
TEST(CarriedTry, LessonsStayWithinTheirLength) {
    const auto note = CarriedTry::lessonsNote("Mail", {std::string(400, 'a'), std::string(400, 'b')});
    EXPECT_EQ(note->find(std::string(10, 'b')), std::string::npos);
    const auto cut = CarriedTry::lessonsNote("Mail", {std::string(900, 'a')});
    EXPECT_EQ(ToviPlatform::Text::clusterCount(*cut), 700u);
    EXPECT_TRUE(cut->ends_with("…"));
}

}  // namespace
}  // namespace ToviAgent
