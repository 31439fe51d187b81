/*
 * Checks the readers that judge what sort of utterance a text is: its clauses, a mere
 * acknowledgement, a greeting by name, or a story told to somebody. Most tests pair a list that
 * must match with near misses that must not, and print the failing text. The last test checks the
 * two summary answers, which come out opposite for the samples shown.
 */
#include <gtest/gtest.h>

#include "ToviAgent/Requests/RequestShape.h"

using namespace ToviAgent;

namespace {

TEST(RequestShape, Clauses) {
    using C = std::vector<std::vector<std::string>>;
    // "and" ends a clause and disappears, while "then" stays as the first word of the next one.
    EXPECT_EQ(RequestShape::clauses("Open Safari and then close it."),
              (C{{"open", "safari"}, {"then", "close", "it"}}));
    // A question mark becomes a word of its own, but in the "fine... ?" case below it leaves no
    // trace.
    EXPECT_EQ(RequestShape::clauses("Jake, are you there?"), (C{{"jake"}, {"are", "you", "there", "?"}}));
    EXPECT_EQ(RequestShape::clauses("go to google.com, now"), (C{{"go", "to", "google.com"}, {"now"}}));
    EXPECT_EQ(RequestShape::clauses("it\u2019s fine... ?"), (C{{"it's", "fine"}}));
    EXPECT_TRUE(RequestShape::clauses("?!").empty());
}

TEST(RequestShape, Backchannels) {
    for (const char* t : {"ok thanks", "thank you!", "got it", "yeah yeah", "Mhm."})
        EXPECT_TRUE(RequestShape::isBackchannel(t)) << t;
    // "please" asks for something, so it is no acknowledgement, and five times "ok" is too long to
    // be one.
    for (const char* t : {"yes please", "please", "ok ok ok ok ok", "", "...", "ok open mail"})
        EXPECT_FALSE(RequestShape::isBackchannel(t)) << t;
}

TEST(RequestShape, CalledByName) {
    for (const char* t : {"hey Jake, nice to see you", "hi Jake?", "good morning Sarah", "Jake?", "hello Priya"})
        EXPECT_TRUE(RequestShape::calledByName(t)) << t;
    // Without a greeting the capital matters: "Jake?" matches above and "jake?" does not. A
    // request or question after the name also rules it out.
    for (const char* t :
         {"hey Jake, open Safari", "hey Jake, how are you", "hey Jake, you there?", "good morning", "hey man",
          "hey there", "hey tovi, how are you", "hey lanternfly", "jake?", "Open?", "You?", "Jake", "J?", "R2d2?", ""})
        EXPECT_FALSE(RequestShape::calledByName(t)) << t;
    EXPECT_EQ(RequestShape::greetedName("good morning Sarah"), "sarah");
    EXPECT_EQ(RequestShape::greetedName("hey man"), std::nullopt);
    // The name comes back in lower case and without its leading digit.
    EXPECT_EQ(RequestShape::greetedName("hi 2pac"), "pac");
}

TEST(RequestShape, Narration) {
    for (const char* t : {"I told him about it", "we watched a film", "people are saying it's cold", "I went home"})
        EXPECT_TRUE(RequestShape::narration(t)) << t;
    for (const char* t : {"I said close it", "I said that's fine", "I need coffee", "did I tell you?",
                          "I went home, then open Mail", "can you tell me the time", "I speed"})
        EXPECT_FALSE(RequestShape::narration(t)) << t;
    // The result counts the leading polite words, so it is also the index of the first word after
    // them. A lead with nothing behind it gives nullopt.
    EXPECT_EQ(RequestShape::politeLead({"can", "you", "please", "just"}), 4u);
    EXPECT_EQ(RequestShape::politeLead({"can", "you"}), std::nullopt);
    EXPECT_EQ(RequestShape::politeLead({"help", "me", "out"}), 2u);
}

TEST(RequestShape, SaidToSomeoneOrToTheComputer) {
    EXPECT_TRUE(RequestShape::saidToSomeone("hey Jake, nice to see you"));
    EXPECT_TRUE(RequestShape::saidToSomeone("we watched a film"));
    EXPECT_FALSE(RequestShape::saidToSomeone("open Safari"));
    EXPECT_TRUE(RequestShape::aimedAtComputer("open Safari"));
    EXPECT_FALSE(RequestShape::aimedAtComputer("I told him about it"));
}

}  // namespace
