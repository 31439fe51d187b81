// Reading the model's closing text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ToviAgent/Prompt/FinalText.h"

namespace ToviAgent {
namespace {

using namespace FinalText;

// Expected and actual readings both go through this, so a comparison covers the alternative chosen
// and, for WithoutOffer, the remaining text, and a failure prints in words.
std::string show(const Reading& r) {
    // Indexed by the variant's position, so the names must stand in the order in which Reading
    // declares its alternatives.
    static const char* names[] = {"answer", "moreLeft", "asksToGoOn", "asksToRetry", "withoutOffer"};
    std::string out = names[r.index()];
    if (auto w = std::get_if<WithoutOffer>(&r)) out += "(" + w->text + ")";
    return out;
}

struct ReadCase {
    std::string text;
    bool asked;
    std::optional<std::string> request;
    Reading want;
};

// A trailing offer is cut off and the text before it is judged: "Let me check." is still MoreLeft,
// while "Done." becomes WithoutOffer. A "Done." that follows another line goes with the offer,
// leaving "Opened Notes."
TEST(FinalText, ReadingDecisions) {
    const std::optional<std::string> none;
    std::vector<ReadCase> cases{
        {"", false, none, Answer{}},
        {"  \n\t ", false, none, Answer{}},
        {"Done. Anything else I can help with?", false, none, WithoutOffer{"Done."}},
        {"Let me know if you need anything else.", false, none, WithoutOffer{""}},
        {"I'll now open the settings.", false, none, MoreLeft{}},
        {"I'll now open the settings.", true, none, Answer{}},
        {"Should I keep going?", false, none, AsksToGoOn{}},
        {"Should I keep going or stop?", false, none, Answer{}},
        {"I filled in the order form. Should I keep going?", false, none, Answer{}},
        {"Want me to try a different approach?", false, none, AsksToRetry{}},
        {"Should I try?", false, none, Answer{}},
        {"Should I try again or is there something else?", false, none, AsksToRetry{}},
        {"Found 3 files.\nWant me to open them?", false, none, WithoutOffer{"Found 3 files."}},
        {"Found 3 files.\nWant me to save them?", false, none, Answer{}},
        {"Unread:\nMail \u00B7 3 unread", false, none, Answer{}},
        {"Working on it.", false, none, MoreLeft{}},
        {"I won't do that.", false, none, Answer{}},
        {"The blue button is at the top, so I'll click it.", false, "click the blue button", MoreLeft{}},
        {"The blue button is at the top, so I'll click it?", false, "click the blue button", Answer{}},
        {"The blue button is at the top, so I'll click it.", false, "what does the blue button do", Answer{}},
        {"The blue button is at the top, so I'll click it.", false, none, Answer{}},
        {"Moving to the next level now.", false, none, MoreLeft{}},
        {"Checking the totals next.", false, none, MoreLeft{}},
        {"Scrolling down, reading rows, and checking totals next.", false, none, Answer{}},
        {"Reading rows, checking totals, scrolling now.", false, none, MoreLeft{}},
        {"Loading is slow now.", false, none, Answer{}},
        {"Still loading the page.", false, none, MoreLeft{}},
        {"Opened Notes.\nDone. Anything else?", false, none, WithoutOffer{"Opened Notes."}},
        {"Here are the files:\nReport \u2014 2 pages\nShould I keep going?", false, none, AsksToGoOn{}},
        {"Done. Is there anything else?", true, none, WithoutOffer{"Done."}},
        {"Let me check. Anything else?", false, none, MoreLeft{}},
        {"It\u2019s open. Want me to keep going?", false, none, AsksToGoOn{}},
    };
    for (const auto& c : cases) EXPECT_EQ(show(read(c.text, c.asked, c.request)), show(c.want)) << c.text;
}

// Trailing space is ignored. A last line that reads as a list item, here by its middle dot, is no
// question even when it ends in a question mark.
TEST(FinalText, EndsWithQuestion) {
    struct Case {
        std::string text;
        bool want;
    };
    std::vector<Case> cases{
        {"Which one?", true},
        {"Which one? ", true},
        {"Done.", false},
        {"Pick one:\nMail \u00B7 3 unread?", false},
        {"Two found.\n\nWhich one?", true},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(endsWithQuestion(c.text), c.want) << c.text;
}

TEST(FinalText, WordsAndSentences) {
    EXPECT_EQ(words("It\u2019s $5, OK?"), (std::vector<std::string>{"it's", "$5", "ok"}));
    // Spaced dashes and line breaks split the text and vanish, but closing marks stay with their
    // sentence.
    EXPECT_EQ(sentences("One. Two? three \u2014 four - five\nsix;"),
              (std::vector<std::string>{"One.", "Two?", "three", "four", "five", "six;"}));
    EXPECT_TRUE(isItemLine("a | b"));
    EXPECT_FALSE(isItemLine("a|b"));
}

}  // namespace
}  // namespace ToviAgent
