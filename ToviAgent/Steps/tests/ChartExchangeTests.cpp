/*
 * Checks both directions of a JSON exchange: the text an Input writes out, and the answers decode
 * will accept back. The outgoing tests start from one sample Input and compare mostly literal
 * strings, so key order, escaping and list bounds are all part of what they hold. The instruction
 * text handed to schema selects the shape of the answer that is asked for. The incoming tests feed
 * decode answers that are plain, fenced or damaged, and expect a Stop for those it cannot read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviAgent/Steps/ChartExchange.h"

namespace ToviAgent::ClinicalPlanning {
namespace {

using PhysicianReview::Stop;

// The values are picked for their edge cases. Two evidence entries share the section "Labs", so
// removal of duplicates shows. The first text holds quotes, a line feed and a non-ASCII letter for
// the escaping, and "History/Old" holds a solidus. It returns a new value, so a test may change
// its copy freely.
Input sample() {
    return Input{.request = "Draft a chart note and/or a patient email",
                 .headings = {"Ana Ruiz"},
                 .evidence = {{.section = "Labs", .text = "A1c \"7.2\"\n\u00e9"}, {.section = "Labs", .text = "x"}},
                 .availableSections = {"History/Old", "Plan"},
                 .fields = {"EHR note", "Patient email"}};
}

TEST(ChartExchange, InputIsCompactSortedWithThePlainSolidusAndNoPreliminary) {
    // Keys come out in alphabetical order, not in the order sample() sets them, and without
    // spaces. The line feed becomes a backslash and an n, while the accented letter and the
    // solidus pass through unescaped.
    EXPECT_EQ(sample().json(),
              "{\"availableSections\":[\"History/Old\",\"Plan\"],\"evidence\":[{\"section\":\"Labs\",\"text\":\"A1c "
              "\\\"7.2\\\"\\n\u00e9\"},{\"section\":\"Labs\",\"text\":\"x\"}],\"fields\":[\"EHR note\",\"Patient "
              "email\"],\"headings\":[\"Ana Ruiz\"],\"request\":\"Draft a chart note and/or a patient email\"}");
    Input with = sample();
    // An empty open list is still written as [], unlike an unset preliminary, whose key is left
    // out altogether.
    with.preliminary = Assessment{.open = {}, .anchor = "Labs", .findings = "f", .choice = "c", .basis = "b"};
    // The searched text runs from the comma before the key to the following "request" key, so it
    // fixes the place of the member as well as its content.
    EXPECT_NE(with.json().find(",\"preliminary\":{\"anchor\":\"Labs\",\"basis\":\"b\",\"choice\":\"c\",\"findings\":"
                               "\"f\",\"open\":[]},\"request\""),
              std::string::npos)
        << with.json();
}

TEST(ChartExchange, AnchorsAreTheEvidenceSectionsOnceAndTheEmptyTextFirst) {
    Input input = sample();
    input.evidence.push_back({.section = "Allergies", .text = "none"});
    // Three evidence entries with two distinct sections give three anchors: the empty text, then
    // the names in sorted order, although "Allergies" was added last. The empty text is there
    // without any entry that has an empty section.
    EXPECT_EQ(input.anchors(), (std::vector<std::string>{"", "Allergies", "Labs"}));
}

TEST(ChartExchange, SchemasOfTheSteps) {
    const Input input = sample();
    // Schemas escape the solidus as \/, whereas json() writes it plain; both spell the same JSON
    // string, but a byte comparison tells them apart. maxItems is the number of available
    // sections, 2 here, and minItems 0 permits opening none.
    const std::string open =
        "{\"items\":{\"enum\":[\"History\\/Old\",\"Plan\"],\"type\":\"string\"},\"maxItems\":2,\"minItems\":0,"
        "\"type\":\"array\"}";
    const std::string fields =
        "{\"items\":{\"enum\":[\"EHR note\",\"Patient email\"],\"type\":\"string\"},\"maxItems\":2,\"minItems\":0,"
        "\"type\":\"array\"}";
    EXPECT_EQ(input.schema(Instructions::sourceSelection),
              "{\"additionalProperties\":false,\"properties\":{\"fields\":" + fields + ",\"open\":" + open +
                  "},\"required\":[\"fields\",\"open\"],\"type\":\"object\"}");
    EXPECT_EQ(input.schema(Instructions::moreSources), "{\"additionalProperties\":false,\"properties\":{\"open\":" +
                                                           open + "},\"required\":[\"open\"],\"type\":\"object\"}");
    // The anchor enum comes from the evidence: both "Labs" entries collapse to one value, and the
    // empty text in front lets an answer name no section.
    const std::string assessment =
        "{\"additionalProperties\":false,\"properties\":{\"anchor\":{\"enum\":[\"\",\"Labs\"],\"type\":\"string\"},"
        "\"basis\":{\"type\":\"string\"},\"choice\":{\"type\":\"string\"},\"findings\":{\"type\":\"string\"},"
        "\"open\":" +
        open + "},\"required\":[\"anchor\",\"basis\",\"choice\",\"findings\",\"open\"],\"type\":\"object\"}";
    EXPECT_EQ(input.schema(Instructions::assessment), assessment);
    // The cut-off check shares the assessment's schema, so its answer can be decoded into the same
    // type.
    EXPECT_EQ(input.schema(Instructions::cutOffCheck), assessment);
    // Both bounds equal the number of fields, so with two fields an answer with one draft or three
    // does not fit the schema.
    const std::string drafts =
        "{\"additionalProperties\":false,\"properties\":{\"drafts\":{\"items\":{\"additionalProperties\":false,"
        "\"properties\":{\"field\":{\"enum\":[\"EHR note\",\"Patient email\"],\"type\":\"string\"},\"text\":{"
        "\"type\":\"string\"}},\"required\":[\"field\",\"text\"],\"type\":\"object\"},\"maxItems\":2,\"minItems\":2,"
        "\"type\":\"array\"}},\"required\":[\"drafts\"],\"type\":\"object\"}";
    EXPECT_EQ(input.schema(Instructions::drafting), drafts);
    EXPECT_EQ(input.schema(Instructions::recomposeDrafting), drafts);
    // The schema is found by the exact instruction text. One added space matches none of them and
    // ends in a Stop rather than in a default schema.
    EXPECT_THROW((void)input.schema(Instructions::drafting + " "), Stop);
}

TEST(ChartExchange, NoClosedSectionsLeavesOnlyAnEmptyOpenListAndNoFieldsAnEmptyEnum) {
    Input input = sample();
    input.availableSections.clear();
    input.fields.clear();
    const std::string schema = input.schema(Instructions::sourceSelection);
    // With nothing left to open, the enum is dropped and maxItems falls to 0, so [] is the one
    // list that fits. The fields list keeps its enum even when that is empty.
    EXPECT_NE(schema.find("\"open\":{\"items\":{\"type\":\"string\"},\"maxItems\":0,\"minItems\":0"), std::string::npos)
        << schema;
    EXPECT_NE(schema.find("\"items\":{\"enum\":[],\"type\":\"string\"}"), std::string::npos) << schema;
}

TEST(ChartExchange, InstructionsHaveTheirExactLengths) {
    // size() counts bytes, so an edit that changes the length of a text must change the number
    // here too. An edit of equal length passes this test.
    EXPECT_EQ(Instructions::sourceSelection.size(), 1220u);
    EXPECT_EQ(Instructions::moreSources.size(), 541u);
    EXPECT_EQ(Instructions::assessment.size(), 2358u);
    EXPECT_EQ(Instructions::cutOffCheck.size(), 436u);
    EXPECT_EQ(Instructions::drafting.size(), 2526u);
    EXPECT_EQ(Instructions::recomposeDrafting.size(), 2772u);
    // The recompose text is the drafting text plus an addition of 2772 - 2526 = 246 bytes, its
    // line feed included. Lengthening the drafting text therefore moves both numbers.
    EXPECT_TRUE(Instructions::recomposeDrafting.starts_with(Instructions::drafting + "\nA previous patient draft"));
}

// The name serves twice, as the message when a bad answer decodes and as the source of the
// generated test name.
struct AnswerCase {
    const char* name;
    std::string answer;
    bool decodes;
};

class ChartAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ChartAnswers, DecodeStrictlyAsDrafts) {
    const AnswerCase& c = GetParam();
    if (c.decodes) {
        const Documents documents = decode<Documents>(c.answer);
        // The accepted answers differ in their text, so just the count and the field are compared.
        // The assertion has to stop the test before the first draft is read from an empty list.
        ASSERT_EQ(documents.drafts.size(), 1u);
        EXPECT_EQ(documents.drafts[0].field, "Note");
    } else {
        // The exception is caught by hand because its message matters as well: each kind of damage
        // must give the same incompleteAnswer sentence.
        try {
            (void)decode<Documents>(c.answer);
            ADD_FAILURE() << c.name << " decoded";
        } catch (const Stop& stop) {
            EXPECT_STREQ(stop.what(), incompleteAnswer);
        }
    }
}

// The plain good answer, which the cases below wrap in spaces, fences or stray words.
const std::string bare = "{\"drafts\":[{\"field\":\"Note\",\"text\":\"a\"}]}";

// An opening fence must end its line, with or without a label, but the closing one may follow the
// answer directly. A raw line feed is tolerated even inside a string, while a raw tab there is
// not. Extra members are ignored at both levels; missing, null or wrongly typed ones are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChartAnswers,
    ::testing::Values(
        AnswerCase{"bare", bare, true}, AnswerCase{"spaced", "  \n" + bare + "\n ", true},
        AnswerCase{"fenced with a label", "```json\n" + bare + "\n```", true},
        AnswerCase{"fenced", "```\n" + bare + "```", true}, AnswerCase{"one-line fence", "```" + bare + "```", false},
        AnswerCase{"fence at one end", "```json\n" + bare, false},
        AnswerCase{"raw line feed in a string", "{\"drafts\":[{\"field\":\"Note\",\"text\":\"a\nb \\\" c\nd\"}]}",
                   true},
        AnswerCase{"raw line feed between members", "{\"drafts\":\n[{\"field\":\"Note\",\n\"text\":\"a\"}]}", true},
        AnswerCase{"raw tab in a string", "{\"drafts\":[{\"field\":\"Note\",\"text\":\"a\tb\"}]}", false},
        AnswerCase{"extra members", "{\"x\":1,\"drafts\":[{\"field\":\"Note\",\"text\":\"a\",\"y\":[]}]}", true},
        AnswerCase{"missing member", "{\"drafts\":[{\"field\":\"Note\"}]}", false},
        AnswerCase{"null member", "{\"drafts\":[{\"field\":\"Note\",\"text\":null}]}", false},
        AnswerCase{"wrong type", "{\"drafts\":{\"field\":\"Note\",\"text\":\"a\"}}", false},
        AnswerCase{"top-level array", "[" + bare + "]", false}, AnswerCase{"trailing text", bare + " Done.", false},
        AnswerCase{"leading text", "Here: " + bare, false}, AnswerCase{"empty", "", false},
        AnswerCase{"short fence", "```\n``", false}),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores in these names, so "one-line fence"
        // becomes one_line_fence. Names must still differ after the replacement, because
        // duplicates are rejected at registration.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(ChartExchange, RepairedLineFeedsReadAsLineFeeds) {
    // The escaped quote between the two line feeds must not be taken for the end of the string. If
    // it were, the second line feed would count as lying outside and would stay unrepaired.
    const Documents d = decode<Documents>("{\"drafts\":[{\"field\":\"Note\",\"text\":\"a\nb \\\" c\nd\"}]}");
    EXPECT_EQ(d.drafts[0].text, "a\nb \" c\nd");
}

TEST(ChartExchange, AnAssessmentAnswerAlsoReadsAsSourcesButNotTheOtherWayRound) {
    // This holds all five members of an Assessment. Sources needs just open and ignores the other
    // four, so the same answer reads as either type.
    const std::string answer =
        "{\"open\":[\"Plan\"],\"anchor\":\"\",\"findings\":\"f\",\"choice\":\"c\",\"basis\":\"b\"}";
    EXPECT_EQ(decode<Sources>(answer).open, std::vector<std::string>{"Plan"});
    EXPECT_EQ(decode<Assessment>(answer).choice, "c");
    // Here open alone is missing, and that is enough to refuse the answer instead of filling in an
    // empty list.
    EXPECT_THROW((void)decode<Assessment>("{\"anchor\":\"\",\"findings\":\"f\",\"choice\":\"c\",\"basis\":\"b\"}"),
                 Stop);
    const Selection selection = decode<Selection>("{\"open\":[],\"fields\":[\"A\",\"B\"]}");
    EXPECT_EQ(selection.fields, (std::vector<std::string>{"A", "B"}));
    // A number in a list of strings is refused, not turned into text.
    EXPECT_THROW((void)decode<Selection>("{\"open\":[1],\"fields\":[]}"), Stop);
}

}  // namespace
}  // namespace ToviAgent::ClinicalPlanning
