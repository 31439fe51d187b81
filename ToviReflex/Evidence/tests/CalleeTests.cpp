/*
 * Checks how the words after "call" become a wanted person, and how names shown on screen are then
 * held against that person. The first half covers the word tables and the reading of a request
 * into name words, a group flag and an exclusion. The second half feeds such words, with shown
 * names, into the checks for agreement, for things that are not people and for contradiction.
 * Expected words are written as plain strings and split at spaces, so an empty string stands for
 * no words.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Evidence/Calls.h"
#include "ToviReflex/Evidence/tests/EvidenceTestSupport.h"

namespace ToviReflex {
namespace {

using namespace Calls;
using EvidenceTests::split;

TEST(CalleeWords, TablesAsGiven) {
    // Sizes reveal a word lost from a table or added to it, but not one word swapped for another;
    // the membership checks below cover a few such words.
    EXPECT_EQ(relations().size(), 14u);
    EXPECT_EQ(nameEnds().size(), 60u);
    EXPECT_EQ(nobody().size(), 71u);
    EXPECT_EQ(notSurnames().size(), 66u);
    EXPECT_EQ(thingWords().size(), 63u);
    EXPECT_EQ(junk().size(), 100u);
    EXPECT_EQ(callNouns().size(), 83u);
    EXPECT_EQ(calendarWords().size(), 56u);
    // thingWords is notSurnames less 14 words, with 18 more (8 already there).
    for (const char* w : {"and", "the", "only", "dm"}) EXPECT_FALSE(thingWords().count(w)) << w;
    for (const char* w : {"clan", "grandkids", "birthday"}) EXPECT_TRUE(thingWords().count(w)) << w;
}

TEST(CalleeWords, RelationGroups) {
    // Guards the next comparison: relation gives a null pointer for an unknown word, and two nulls
    // would compare equal.
    ASSERT_NE(relation("mum"), nullptr);
    // Words of one relation share a single group object, so comparing pointers is enough to tell
    // "mum" and "mother" are the same person.
    EXPECT_EQ(relation("mum"), relation("mother"));
    EXPECT_NE(relation("mum"), relation("dad"));
    EXPECT_EQ(relation("mother-in-law"), nullptr);
    EXPECT_EQ(relation("jane"), nullptr);
    // Three words become one, so that "mother in law" is not mistaken for "mother". The words
    // around it are left alone.
    EXPECT_EQ(joinInLaw(split("my mother in law and")), split("my mother-in-law and"));
    EXPECT_EQ(joinInLaw({}), Words{});
}

TEST(CalleeWords, NamedCallee) {
    struct Case {
        const char* after;
        const char* words;
        bool mine, group;
        const char* excluded;
    };
    // Reading stops at a joining word: "jane's friend mike" gives mike, but "jane's friend and
    // mike" gives friend. A name keeps at most three words, so "john smith jones brown" loses the
    // last, while a number keeps its four pieces. "my friend" stands for itself when no name
    // follows. Pronouns, "someone" and call kinds such as "audio" name nobody, and then the my and
    // group flags stay false too, as "my audio" and "the group chat" show.
    const Case cases[] = {
        {"mom", "mom", false, false, ""},
        {"my mom", "mom", true, false, ""},
        {"mom and dad", "mom", false, false, ""},
        {"my friend jane", "jane", true, false, ""},
        {"my friend", "friend", true, false, ""},
        {"jane's cell", "jane", false, false, ""},
        {"jane's", "jane", false, false, ""},
        {"jane's wife", "wife", false, false, ""},
        {"jane's friend mike", "mike", false, false, ""},
        {"jane's friend and mike", "friend", false, false, ""},
        {"john smith jones brown", "john smith jones", false, false, ""},
        {"1 800 555 1234", "1 800 555 1234", false, false, ""},
        {"the family group chat", "family", false, true, ""},
        {"the group chat", "", false, false, ""},
        {"mother in law", "mother-in-law", false, false, ""},
        {"her", "", false, false, ""},
        {"someone", "", false, false, ""},
        {"them back", "", false, false, ""},
        {"jane not john", "jane", false, false, "john"},
        {"the club not my boss please", "club", false, false, "boss"},
        {"uh mom", "mom", false, false, ""},
        {"audio", "", false, false, ""},
        {"my audio", "", false, false, ""},
        {"jane on facetime", "jane", false, false, ""},
    };
    for (const Case& c : cases) {
        const Named n = name(split(c.after));
        EXPECT_EQ(n.words, split(c.words)) << c.after;
        EXPECT_EQ(n.mine, c.mine) << c.after;
        EXPECT_EQ(n.group, c.group) << c.after;
        EXPECT_EQ(n.excluded, split(c.excluded)) << c.after;
    }
}

TEST(CalleeWords, Exclusion) {
    EXPECT_EQ(exclusion(split("mom and dad")), split("mom"));
    // At most four words are taken. In the next case the limit is applied before container words
    // are dropped: "a b c d" is cut out first, then "a" goes, leaving three words rather than
    // four.
    EXPECT_EQ(exclusion(split("v w x y z")), split("v w x y"));
    EXPECT_EQ(exclusion(split("a b c d e")), split("b c d"));  // "a" is a container word
    EXPECT_EQ(exclusion(split("him")), Words{});
    // A call word ends the exclusion, so a second instruction in the same line does not become
    // part of the excluded name.
    EXPECT_EQ(exclusion(split("jane call bob")), split("jane"));
    EXPECT_EQ(exclusion(split("the group")), Words{});
}

TEST(CalleeMatching, Numbers) {
    // A shorter number may match the end of a longer one, here with seven digits. Six digits are
    // too few for that and have to be equal in full, as the last comparison shows. Two empty
    // numbers do not match, or missing digits would confirm a call.
    EXPECT_TRUE(sameNumber("5551234", "15551234"));
    EXPECT_FALSE(sameNumber("555123", "0555123"));
    EXPECT_FALSE(sameNumber("", ""));
    EXPECT_TRUE(sameNumber("555123", "555123"));
    // The pieces are joined only if all of them are digits; one other word, or no words, gives no
    // number.
    EXPECT_EQ(numeric({"1", "23"}), "123");
    EXPECT_EQ(numeric({"call", "555"}), std::nullopt);
    EXPECT_EQ(numeric({}), std::nullopt);
}

TEST(CalleeMatching, ClipLabel) {
    EXPECT_EQ(clipLabel("Mom, Hey are you there"), "Mom, \u2026");
    // There is no comma to cut at, so the length decides: 39 characters are kept and the ellipsis
    // makes 40.
    const std::string sixty = "abcdefghij abcdefghij abcdefghij abcdefghij abcdefghij abcdefg";
    EXPECT_EQ(clipLabel(sixty), "abcdefghij abcdefghij abcdefghij abcdef\u2026");
    EXPECT_EQ(clipLabel("Short"), "Short");
}

TEST(CalleeMatching, Confirms) {
    struct Case {
        const char* shown;
        const char* wanted;
        bool yes;
    };
    // A relation may carry one surname and a given name two, so "Mom Smith Jones" fails where
    // "Jane Doe Smith" passes. Endings such as "Cell" or "(Home)" are allowed, but "Birthday" and
    // "Family" turn the name into something else. "jane doe" fails because the shown name is in
    // lower case. Numbers compare by digits: "+1 555 123 4567" ends in the ten wanted ones.
    const Case cases[] = {
        {"Mom", "mom", true},
        {"Mom (Home)", "mom", true},
        {"Mom Smith", "mom", true},
        {"Mom Cell", "mom", true},
        {"Mom Birthday", "mom", false},
        {"Mom & Dad", "mom", false},
        {"Dad", "mom", false},
        {"Mum", "mom", true},
        {"Mom Smith Jones", "mom", false},
        {"Jane Doe", "jane", true},
        {"jane doe", "jane", false},
        {"Jane Doe Smith", "jane", true},
        {"Jane Doe Smith Jones", "jane", false},
        {"Jane Family", "jane", false},
        {"Jane's birthday", "jane", false},
        {"To: Jane", "jane", true},
        {"(555) 123-4567", "5551234567", true},
        {"+1 555 123 4567", "5551234567", true},
        {"555 123 4568", "5551234567", false},
        {"", "jane", false},
    };
    for (const Case& c : cases) EXPECT_EQ(confirms(c.shown, split(c.wanted)), c.yes) << c.shown << " / " << c.wanted;
}

TEST(CalleeMatching, MatchesThingsAndRelations) {
    EXPECT_FALSE(matches("Mom & Dad", split("mom"), {}, false));
    // An exclusion outweighs a match: the same name that was asked for is refused once it is also
    // excluded. No wanted words means no match, not a match with anybody.
    EXPECT_FALSE(matches("Jane", split("jane"), {split("jane")}, false));
    EXPECT_TRUE(matches("Jane", split("jane"), {split("bob")}, false));
    EXPECT_FALSE(matches("Jane", {}, {}, false));
    const Words jane = split("jane"), mom = split("mom");
    EXPECT_TRUE(isThing(Shown{.name = "The Smith Family"}, jane));
    EXPECT_TRUE(isThing(Shown{.name = "Soccer Team"}, jane));
    EXPECT_FALSE(isThing(Shown{.name = "Jane"}, jane));
    // "Office" marks one of Mom's numbers, whereas "Birthday" below makes it an event. The channel
    // flag settles the matter for "design-team".
    EXPECT_FALSE(isThing(Shown{.name = "Mom Office"}, mom));
    EXPECT_TRUE(isThing(Shown{.name = "Mom Birthday"}, mom));
    EXPECT_TRUE(isThing(Shown{.name = "design-team", .channel = true}, jane));
    EXPECT_TRUE(otherRelation(Shown{.name = "Dad"}, mom));
    // "Mother-in-law" belongs to no relation group, yet must still count as somebody other than
    // mom. The last case shows that the check has no say when the wanted person is not a relation.
    EXPECT_TRUE(otherRelation(Shown{.name = "Mother-in-law"}, mom));
    EXPECT_FALSE(otherRelation(Shown{.name = "Mum"}, mom));
    EXPECT_FALSE(otherRelation(Shown{.name = "Dad"}, jane));
}

TEST(CalleeMatching, Contradicts) {
    using S = Shown::Source;
    const Words mom = split("mom"), jane = split("jane"), number = split("5551234567");
    // Silence is not contradiction: a control's own label, or a status such as "Delivered" further
    // down, says nothing about the person and must not block the call.
    EXPECT_FALSE(contradicts(Shown{.name = "Call", .source = S::header, .sideButton = true}, jane, {}, false));
    // Entries found as numbers are weighed against a wanted number, not against a wanted name,
    // which is why this one is let through for jane.
    EXPECT_FALSE(contradicts(Shown{.name = "Bob", .source = S::number}, jane, {}, false));
    EXPECT_TRUE(contradicts(Shown{.name = "555 000 1111", .source = S::number}, number, {}, false));
    EXPECT_FALSE(contradicts(Shown{.name = "555 123 4567", .source = S::number}, number, {}, false));
    EXPECT_TRUE(contradicts(Shown{.name = "Jane's Mom", .source = S::title}, mom, {}, false));
    EXPECT_TRUE(contradicts(Shown{.name = "Bob Smith", .source = S::title}, jane, {}, false));
    EXPECT_FALSE(contradicts(Shown{.name = "Jane Doe", .source = S::title}, jane, {}, false));
    EXPECT_FALSE(contradicts(Shown{.name = "Delivered", .source = S::header}, jane, {}, false));
    EXPECT_TRUE(contradicts(Shown{.name = "Jane", .source = S::title}, jane, {split("jane")}, false));
    EXPECT_TRUE(contradicts(Shown{.name = "Jane & Bob", .source = S::title}, jane, {}, false));
    // The name "Family" comes with a description listing Mom among others, and a group that
    // includes her is still not her.
    EXPECT_TRUE(contradicts(Shown{.name = "Family", .source = S::selectedRow, .described = "Family, Mom, Dad & Sis"},
                            mom, {}, false));
}

TEST(CalleeMatching, LooksLikeNameOrGroup) {
    for (const char* yes : {"Jane", "To: Jane", "Room 12"}) EXPECT_TRUE(looksLikeName(yes)) << yes;
    for (const char* no : {"jane", "Call ended.", "What time?", "555 123 4567", ""})
        EXPECT_FALSE(looksLikeName(no)) << no;
    // Hyphens alone do not make a group: "design-team" is one, while "mother-in-law" and
    // "Jane-Marie Doe" are people. Two relation words side by side are a group, but a relation
    // with a surname is not.
    for (const char* yes : {"Mom & Dad", "Jane, Bob", "Mom Dad", "design-team", "Jane +2", "Book club 5 members",
                            "The group", "#general"})
        EXPECT_TRUE(looksLikeGroup(yes)) << yes;
    for (const char* no : {"Jane", "mother-in-law", "Mom Smith", "Jane-Marie Doe"})
        EXPECT_FALSE(looksLikeGroup(no)) << no;
}

TEST(CalleeMatching, ShownWords) {
    EXPECT_EQ(shownWords("To: Mom"), split("mom"));
    EXPECT_EQ(shownWords("My Mom"), split("mom"));
    // The leading "my" is dropped only when something follows it; otherwise the result would be
    // empty.
    EXPECT_EQ(shownWords("My"), split("my"));
    EXPECT_EQ(shownWords("Mother in law"), split("mother-in-law"));
}

}  // namespace
}  // namespace ToviReflex
