/*
 * Pins both ends of asking a model to point at something: the exact question and schema sent, and
 * how a free-form reply becomes a point. Coordinates travel as 0 to 1000 and come back divided by
 * Pointing::scale, so 500 becomes 0.5.
 */
#include <gtest/gtest.h>

#include "ToviCore/Models/Pointing.h"

using namespace ToviCore;

TEST(PointingText, QuestionAndSchema) {
    EXPECT_EQ(Pointing::question("the red Send button"),
              "Point to: the red Send button\n"
              "Answer with JSON {\"x\":..,\"y\":..}: the centre of it, x and y each from 0 to 1000 across the "
              "picture (0,0 is the top left corner). If it is not in the picture, answer {\"x\":-1,\"y\":-1}.");
    EXPECT_EQ(Pointing::schema(), R"({"type":"object","properties":{"x":{"type":"integer"},"y":{"type":"integer"}},)"
                                  R"("required":["x","y"],"additionalProperties":false})");
    EXPECT_EQ(Pointing::schema().size(), 128u);
    EXPECT_EQ(Pointing::scale, 1000.0);
}

TEST(PointingParse, Answers) {
    struct Case {
        const char* answer;
        std::optional<Point> point;
    };
    // The text from the first opening brace to the last closing brace is parsed, so prose or a
    // code fence around one object does no harm. Both numbers must lie within 0 to 1000; 1000.5
    // fails. The pair 0,0 is refused, yet 0 on one axis is fine, as in 0,10.
    const Case cases[] = {
        {"It is here: {\"x\": 500, \"y\": 250} as you asked.", Point{0.5, 0.25}},
        {"  \n{\"x\":1000,\"y\":1000}\n", Point{1, 1}},
        {"{\"x\":0,\"y\":10}", Point{0, 0.01}},
        {"{\"x\":250.5,\"y\":0.5}", Point{0.2505, 0.0005}},
        {"```json\n{\"y\":1,\"x\":2,\"note\":\"ok\"}\n```", Point{0.002, 0.001}},
        {"{\"x\":1000.5,\"y\":10}", std::nullopt},
        {"{\"x\":0,\"y\":0}", std::nullopt},
        {"{\"x\":-1,\"y\":-1}", std::nullopt},
        {"{\"x\":10}", std::nullopt},
        {"{\"x\":\"10\",\"y\":20}", std::nullopt},
        {"{\"x\":true,\"y\":20}", std::nullopt},
        {"{\"x\":null,\"y\":20}", std::nullopt},
        {"} {\"x\":10,\"y\":20", std::nullopt},                         // closing brace first: parsed whole
        {"{\"x\":10,\"y\":20} and {\"x\":30,\"y\":40}", std::nullopt},  // first to last brace is no JSON
        {"[500,250]", std::nullopt},
        {"", std::nullopt},
        {"not found", std::nullopt},
        {"{\"x\":1e400,\"y\":5}", std::nullopt},
    };
    for (const auto& c : cases) {
        auto point = Pointing::parse(c.answer);
        if (!c.point) {
            EXPECT_FALSE(point) << c.answer;
            // Skips the checks below, which dereference the point.
            continue;
        }
        ASSERT_TRUE(point) << c.answer;
        // Compared with a small tolerance, since fractions such as 0.2505 have no exact binary
        // form.
        EXPECT_DOUBLE_EQ(point->x, c.point->x) << c.answer;
        EXPECT_DOUBLE_EQ(point->y, c.point->y) << c.answer;
    }
}
