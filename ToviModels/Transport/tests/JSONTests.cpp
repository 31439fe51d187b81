/*
 * Pins down the JSON value type: how text is read, how values convert, compare and hash, and the
 * exact bytes the writer gives. Bad text gives an empty result from parse() but an empty object
 * from arguments(). The writer's output is fed back to parse(), so reader and writer check each
 * other. The last test walks a folder of sample files and is skipped when the folder is absent.
 */
#include "ToviModels/Transport/JSON.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using ToviModels::JSON;

namespace {

// Binary mode keeps the bytes as they are on disk; some platforms would otherwise translate line
// endings and change the input under test.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(JSONValue, ParseCases) {
    EXPECT_EQ(JSON::parse("7")->kind(), JSON::Case::integer);
    EXPECT_EQ(*JSON::parse("7")->intValue(), 7);
    // The spelling decides the kind, not the value: 7 is an integer, while 7.0 and 1e2 are numbers
    // although both are whole.
    EXPECT_EQ(JSON::parse("7.0")->kind(), JSON::Case::number);
    EXPECT_EQ(JSON::parse("1e2")->kind(), JSON::Case::number);
    EXPECT_EQ(*JSON::parse("true")->boolValue(), true);
    EXPECT_TRUE(JSON::parse("null")->isNull());
    EXPECT_EQ(*JSON::parse("\"hi\"")->stringValue(), "hi");
    EXPECT_FALSE(JSON::parse("{"));
    EXPECT_FALSE(JSON::parse(""));
    // Text left over after a complete value fails the whole parse; the value in front of it is not
    // returned.
    EXPECT_FALSE(JSON::parse("[1] x"));
    // 2^64 does not fit 64 bits: kept as a double.
    EXPECT_EQ(JSON::parse("18446744073709551616")->kind(), JSON::Case::number);
    // This is 2^63 - 1, the largest signed 64-bit value, and still an integer.
    EXPECT_EQ(JSON::parse("9223372036854775807")->kind(), JSON::Case::integer);
}

TEST(JSONValue, Arguments) {
    EXPECT_EQ(JSON::arguments(""), JSON::object());
    EXPECT_EQ(JSON::arguments("  \n "), JSON::object());
    // Text that is cut off gives the same empty object as blank text, so a caller cannot tell the
    // two apart.
    EXPECT_EQ(JSON::arguments("{\"a\": 1"), JSON::object());
    // Valid JSON of another shape is kept as it is and not forced into an object.
    EXPECT_EQ(JSON::arguments("[1, 2]"), JSON::array({JSON(1), JSON(2)}));
    EXPECT_EQ(JSON::arguments("\"x\""), JSON("x"));
    EXPECT_EQ(JSON::arguments(" {\"a\":1}\n"), JSON::object({{"a", 1}}));
}

TEST(JSONValue, Accessors) {
    EXPECT_EQ(JSON(3.0).intValue(), 3);
    EXPECT_FALSE(JSON(3.5).intValue());
    // Doubles convert only when whole and below a limit that lies above 8.999e15 and no higher
    // than 9e15. That is under 2^53, about 9.007e15, up to which a double holds each whole number
    // exactly.
    EXPECT_FALSE(JSON(9e15).intValue());
    EXPECT_EQ(JSON(8.999e15).intValue(), static_cast<std::int64_t>(8.999e15));
    EXPECT_FALSE(JSON(NAN).intValue());
    EXPECT_EQ(JSON(2).doubleValue(), 2.0);
    EXPECT_FALSE(JSON("2").intValue());
    EXPECT_FALSE(JSON(2).stringValue());
    JSON o = JSON::object({{"a", JSON::array({JSON(1), JSON("b")})}});
    ASSERT_TRUE(o["a"]);
    EXPECT_EQ(*(*o["a"])[1]->stringValue(), "b");
    // A bad index, a missing key and a lookup in something that is not an object all give a null
    // pointer instead of throwing, so the result has to be checked before use.
    EXPECT_EQ((*o["a"])[2], nullptr);
    EXPECT_EQ((*o["a"])[-1], nullptr);
    EXPECT_EQ(o["z"], nullptr);
    EXPECT_EQ(JSON(1)["a"], nullptr);
}

TEST(JSONValue, EqualityAndHash) {
    // The kind is part of equality, so an integer and a double of the same value differ.
    EXPECT_NE(JSON(1), JSON(1.0));
    EXPECT_EQ(JSON(0.0), JSON(-0.0));
    // Equal values must have equal hashes. 0.0 and -0.0 differ in their sign bit, so hashing the
    // raw bits would break this.
    EXPECT_EQ(JSON(0.0).hash(), JSON(-0.0).hash());
    EXPECT_NE(JSON(NAN), JSON(NAN));
    // Canonically equivalent texts: precomposed é and e + combining acute.
    EXPECT_EQ(JSON("\xC3\xA9"), JSON("e\xCC\x81"));
    EXPECT_EQ(JSON("\xC3\xA9").hash(), JSON("e\xCC\x81").hash());
    EXPECT_NE(JSON::array({JSON(1), JSON(2)}), JSON::array({JSON(2), JSON(1)}));
    JSON a = JSON::object({{"x", 1}, {"y", JSON::array({JSON(true)})}});
    JSON b = JSON::object({{"y", JSON::array({JSON(true)})}, {"x", 1}});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(JSON(), JSON(false));
    // A repeated key keeps its last value.
    EXPECT_EQ(JSON::object({{"k", 1}, {"k", 2}}), JSON::object({{"k", 2}}));
}

TEST(JSONValue, WriterForms) {
    struct Case {
        JSON value;
        std::string text;
    };
    // Whole doubles below 1e15 are written without a fraction, so 2.0 becomes 2 and reads back as
    // an integer. NaN and infinity have no JSON form and become null. Keys are sorted by byte: `A`
    // is 0x41, `_` 0x5F and `a` 0x61. The three bytes of the encoded surrogate give three
    // replacement characters.
    const Case cases[] = {
        {JSON(true), "true"},
        {JSON(-42), "-42"},
        {JSON(2.0), "2"},
        {JSON(-0.0), "0"},
        {JSON(0.5), "0.5"},
        {JSON(0.1), "0.1"},
        {JSON(999999999999999.0), "999999999999999"},
        {JSON(1e15), "1e+15"},
        {JSON(NAN), "null"},
        {JSON(INFINITY), "null"},
        {JSON(), "null"},
        {JSON::array(), "[]"},
        {JSON::object(), "{}"},
        {JSON::object({{"b", 1}, {"a", JSON::object({{"d", 1}, {"c", 2}})}}), "{\"a\":{\"c\":2,\"d\":1},\"b\":1}"},
        {JSON::object({{"a", 1}, {"_", 2}, {"A", 3}}), "{\"A\":3,\"_\":2,\"a\":1}"},
        {JSON::array({JSON(3), JSON(1), JSON(2)}), "[3,1,2]"},
        {JSON("\t\"\x01\xC3\xA9"), "\"\\t\\\"\\u0001\xC3\xA9\""},
        {JSON("a\\b/c\n\r\b\f\x1F\x7F"), "\"a\\\\b/c\\n\\r\\u0008\\u000c\\u001f\x7F\""},
        {JSON("\xE2\x80\xA8\xE2\x80\xA9"), "\"\\u2028\\u2029\""},
        // Ill-formed UTF-8: a stray byte, a cut sequence, an encoded surrogate.
        {JSON("a\xFF"
              "b"),
         "\"a\xEF\xBF\xBD"
         "b\""},
        {JSON("\xC3"), "\"\xEF\xBF\xBD\""},
        {JSON::object({{"k\xFF", "\xED\xA0\x80"}}), "{\"k\xEF\xBF\xBD\":\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.text(), c.text);
        EXPECT_TRUE(JSON::parse(c.value.text())) << c.text;
    }
    // The shortest text reads back as the same double.
    for (double d : {0.1 + 0.2, 1.0 / 3.0, 1e300, 5e-324, -123456.789e10}) {
        auto back = JSON::parse(JSON(d).text());
        ASSERT_TRUE(back);
        // The comparison is exact on purpose: 0.1 + 0.2 needs all of 0.30000000000000004, and a
        // shorter 0.3 would read back as another double.
        EXPECT_EQ(*back->doubleValue(), d);
    }
}

// The public JSONTestSuite: y_ files parse, n_ files do not, i_ files
// do not crash.
TEST(JSONValue, JSONTestSuite) {
    std::filesystem::path dir =
        std::filesystem::path(TOVI_SOURCE_ROOT "/../shared/testdata/JSONTestSuite/test_parsing");
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "JSONTestSuite not found at " << dir;
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".json") continue;
        std::string body = readFile(entry.path());
        auto parsed = JSON::parse(body);
        ++seen;
        if (name.rfind("y_", 0) == 0) {
            EXPECT_TRUE(parsed.has_value()) << name;
            if (parsed) {
                // Sorted keys and rewritten numbers may differ from the file, so the second
                // writing is compared with the first and not with the file itself.
                auto again = JSON::parse(parsed->text());
                ASSERT_TRUE(again) << name;
                EXPECT_EQ(again->text(), parsed->text()) << name;
            }
        } else if (name.rfind("n_", 0) == 0) {
            EXPECT_FALSE(parsed.has_value()) << name;
        } else if (parsed) {
            (void)parsed->text();
        }
    }
    // A folder that exists but is nearly empty would otherwise pass with hardly anything tested.
    EXPECT_GT(seen, 300);
}
