/*
 * Pins the click grammar with tables: text goes in and a whole Verdict comes out, compared by
 * equality, so verb, target words, optional kind and exact refusal must all match. Two helpers
 * build the accepted and refused forms, which keeps each row down to an input and its outcome. The
 * second test checks word splitting and ordinal spotting on their own.
 */
#include <gtest/gtest.h>

#include "ToviAgent/Requests/ClickGrammar.h"

using namespace ToviAgent;
using ClickGrammar::Refusal;
using ClickGrammar::Request;
using ClickGrammar::Verdict;

namespace {

Verdict click(std::string verb, std::vector<std::string> target, std::optional<std::string> kind = std::nullopt) {
    return Verdict{Request{std::move(verb), std::move(target), std::move(kind)}};
}
// The auto parameter makes this a template, so refusals with and without a payload go through the
// same helper.
Verdict refused(auto r) { return Verdict{Refusal{std::move(r)}}; }

// Some rows fix which refusal wins: "click a b c d e f" reports the single character "b", not the
// length. Five target words pass and six are TooLong.
TEST(ClickGrammar, ReadsOnePlainClick) {
    struct Case {
        const char* text;
        Verdict verdict;
    } cases[] = {
        {"Click the OK button.", click("click", {"ok"}, "button")},
        {"Please tap on the Continue button please", click("tap", {"continue"}, "button")},
        {"click button", click("click", {"button"})},
        {"  press the dark mode switch  ", click("press", {"dark", "mode"}, "switch")},
        {"click alpha beta gamma delta epsilon button",
         click("click", {"alpha", "beta", "gamma", "delta", "epsilon"}, "button")},
        {"select my 'Drafts' folder", click("select", {"drafts", "folder"})},
        {"", refused(Refusal::NoVerb{})},
        {"click", refused(Refusal::NoTarget{})},
        {"click the", refused(Refusal::NoTarget{})},
        {"open Safari", refused(Refusal::NoVerb{})},
        {"please", refused(Refusal::NoVerb{})},
        {"click it", refused(Refusal::StopWord{"it"})},
        {"click the general tab", refused(Refusal::StopWord{"tab"})},
        {"click ok and cancel", refused(Refusal::StopWord{"and"})},
        {"click x", refused(Refusal::SingleCharacter{"x"})},
        {"click 7", refused(Refusal::SingleCharacter{"7"})},
        {"click 42", refused(Refusal::Number{"42"})},
        {"click the 2nd link", refused(Refusal::Ordinal{"2nd"})},
        {"click the third link", refused(Refusal::Ordinal{"third"})},
        {"click ok ok", refused(Refusal::Repeated{"ok"})},
        {"click save, then quit", refused(Refusal::Character{})},
        {"click ok!!", refused(Refusal::Character{})},
        {"click a b c d e f", refused(Refusal::SingleCharacter{"b"})},
        {"click alpha beta gamma delta epsilon zeta", refused(Refusal::TooLong{})},
        {"click don\u2019t", refused(Refusal::Character{})},
        {"click ''", refused(Refusal::SingleCharacter{"''"})},
        {"click f12 now", refused(Refusal::StopWord{"f12"})},
    };
    for (const auto& c : cases) EXPECT_EQ(ClickGrammar::parse(c.text), c.verdict) << c.text;
    // Adding or removing a stop word changes this count, so the number has to move with the list.
    EXPECT_EQ(ClickGrammar::stopWords().size(), 169u);
}

TEST(ClickGrammar, WordsAndOrdinals) {
    // An apostrophe inside a word stays, quotes around a word go, and the dash leaves no empty
    // word behind.
    EXPECT_EQ(ClickGrammar::words("Don't Save — 'Later'"), (std::vector<std::string>{"don't", "save", "later"}));
    EXPECT_EQ(ClickGrammar::words("OK/Cancel"), (std::vector<std::string>{"ok", "cancel"}));
    // "3th" passes because the suffix need not agree with the digit.
    for (const char* w : {"21st", "2nd", "4th", "3th"}) EXPECT_TRUE(ClickGrammar::isNumberedOrdinal(w)) << w;
    for (const char* w : {"2nds", "42", "th", ""}) EXPECT_FALSE(ClickGrammar::isNumberedOrdinal(w)) << w;
}

}  // namespace
