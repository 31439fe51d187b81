/*
 * Fixes the behaviour of the JSON layer from raw text up to typed values. Text goes through parse,
 * which answers with an optional, and values go back out through encode, whose exact output is
 * compared. Above that, the typed readers, dates and enum layouts report bad data by throwing
 * JsonDecodeError. The conformance test needs a folder of sample files on disk; the other tests
 * carry their input inline.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ToviPlatform/Data/JsonCodec.h"

using namespace ToviPlatform;
using namespace ToviPlatform::JsonCoding;

namespace {

std::filesystem::path suiteFolder() {
    return std::filesystem::path(TOVI_SOURCE_ROOT) / ".." / "shared" / "testdata" / "JSONTestSuite" / "test_parsing";
}

// Binary mode keeps the bytes exactly as stored, which matters for samples with odd line endings
// or broken UTF-8. An empty file sets the fail bit on ss, but str() still returns an empty string.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// The file name carries the verdict: y_ must parse, n_ must not, and other names may go either
// way. In that last case an accepted value is encoded too, so whatever parse lets through must
// also be writable.
TEST(JsonSuite, AcceptsEveryYesRejectsEveryNoSurvivesTheRest) {
    auto folder = suiteFolder();
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "JSONTestSuite not found at " << folder;
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        std::string text = slurp(entry.path());
        auto parsed = parse(text);
        ++seen;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        if (name.rfind("y_", 0) == 0)
            EXPECT_TRUE(parsed.has_value()) << name;
        else if (name.rfind("n_", 0) == 0)
            EXPECT_FALSE(parsed.has_value()) << name;
        else if (parsed)
            (void)encode(*parsed);  // i_: either answer, but no crash
    }
    // Without this an empty folder would pass with nothing checked.
    EXPECT_GT(seen, 0);
}

// The limit is 512 open levels: 512 nested arrays parse and 513 do not. The runs of 100000 are
// unclosed and so invalid anyway; they show that very deep input gets a refusal and does not
// exhaust the stack.
TEST(JsonParse, NestingLimit) {
    EXPECT_FALSE(parse(std::string(100000, '[')).has_value());
    EXPECT_FALSE(parse(std::string(100000, '{')).has_value());
    EXPECT_TRUE(parse(std::string(512, '[') + std::string(512, ']')).has_value());
    EXPECT_FALSE(parse(std::string(513, '[') + std::string(513, ']')).has_value());
    // Brackets inside strings do not count.
    EXPECT_TRUE(parse("[\"" + std::string(1000, '[') + "\\\"\"]").has_value());
}

TEST(JsonParse, ScalarsAndNumberKinds) {
    EXPECT_EQ(parse("true"), Json(true));
    EXPECT_EQ(parse("null"), Json(nullptr));
    EXPECT_EQ(parse(" \"a\" "), Json("a"));
    auto one = parse("1"), oneDouble = parse("1.0"), negative = parse("-3");
    // Stops the test here if a parse failed, since the lines below dereference all three.
    ASSERT_TRUE(one && oneDouble && negative);
    EXPECT_TRUE(one->is_number_integer());
    EXPECT_FALSE(one->is_number_float());
    EXPECT_TRUE(oneDouble->is_number_float());
    EXPECT_TRUE(negative->is_number_integer());
    EXPECT_EQ(encode(*one), "1");
    // A whole double keeps its fraction part, so 1 and 1.0 stay different kinds through a round
    // trip.
    EXPECT_EQ(encode(*oneDouble), "1.0");
    EXPECT_FALSE(parse("").has_value());
    EXPECT_FALSE(parse("1 2").has_value());
    // C3 opens a two-byte sequence, but 28 is no continuation byte.
    EXPECT_FALSE(parse("[\"\xC3\x28\"]").has_value());  // ill-formed UTF-8
    EXPECT_FALSE(parse("{\"a\":1,}").has_value());
    // The length of 4 takes in the trailing NUL, which counts as stray text after the number.
    EXPECT_FALSE(parse(std::string("123\0", 4)).has_value());
}

TEST(JsonEncode, CompactSortedAndTolerant) {
    Json v = {{"b", 1}, {"a", Json::array({true, nullptr, 2.5})}, {"C", "x/y"}};
    // Keys sort by byte value, so upper-case C comes before a, and the slash is left unescaped.
    EXPECT_EQ(encode(v), R"({"C":"x/y","a":[true,null,2.5],"b":1})");
    EXPECT_EQ(encodePretty(Json{{"b", 1}, {"a", 2}}), "{\n  \"a\": 2,\n  \"b\": 1\n}");
    // An invalid byte does not make encoding fail: FF is replaced by U+FFFD, written as EF BF BD.
    EXPECT_EQ(encode(Json("bad \xFF end")), "\"bad \xEF\xBF\xBD end\"");
    EXPECT_EQ(encode(Json("é\n\"")), "\"é\\n\\\"\"");
}

TEST(JsonTypedReaders, RequireAndOptional) {
    Json o = *parse(R"({"s":"text","i":7,"d":1.5,"whole":2.0,"b":false,"n":null,"big":18446744073709551615,
                        "neg":-9,"when":"2026-01-02T03:04:05Z","frac":"2026-01-02T03:04:05.5Z"})");
    EXPECT_EQ(requireString(o, "s"), "text");
    EXPECT_EQ(requireInt(o, "i"), 7);
    EXPECT_EQ(requireInt(o, "neg"), -9);
    // A double without a fraction passes as an integer, so 2.0 reads as 2, while 1.5 under "d" is
    // refused below.
    EXPECT_EQ(requireInt(o, "whole"), 2);
    EXPECT_DOUBLE_EQ(requireDouble(o, "i"), 7.0);
    EXPECT_DOUBLE_EQ(requireDouble(o, "d"), 1.5);
    EXPECT_FALSE(requireBool(o, "b"));
    EXPECT_EQ(requireDate(o, "when"), Dates::parseISO8601("2026-01-02T03:04:05Z"));
    // A key holding null counts as present here, unlike in optionalMember, which returns a null
    // pointer for it.
    EXPECT_TRUE(requireMember(o, "n").is_null());

    // The key serves twice: it labels a failure and must appear in quotes in the error message.
    struct Bad {
        const char* key;
        std::function<void()> call;
    };
    // The value under "big" is 2^64 - 1, which does not fit a signed 64-bit integer. The optional
    // readers appear as well because they forgive a missing or null key but not a wrong type. The
    // lambdas hold o by reference, so it must outlive this table.
    const Bad bad[] = {
        {"missing", [&] { static_cast<void>(requireString(o, "missing")); }},
        {"n", [&] { static_cast<void>(requireString(o, "n")); }},
        {"i", [&] { static_cast<void>(requireString(o, "i")); }},
        {"d", [&] { static_cast<void>(requireInt(o, "d")); }},
        {"big", [&] { static_cast<void>(requireInt(o, "big")); }},
        {"s", [&] { static_cast<void>(requireDouble(o, "s")); }},
        {"i", [&] { static_cast<void>(requireBool(o, "i")); }},
        {"frac", [&] { static_cast<void>(requireDate(o, "frac")); }},
        {"s", [&] { static_cast<void>(requireDate(o, "s")); }},
        {"missing", [&] { static_cast<void>(requireMember(o, "missing")); }},
        {"b", [&] { static_cast<void>(optionalString(o, "b")); }},
        {"d", [&] { static_cast<void>(optionalInt(o, "d")); }},
        {"s", [&] { static_cast<void>(optionalBool(o, "s")); }},
        {"i", [&] { static_cast<void>(optionalDate(o, "i")); }},
        {"x", [&] { static_cast<void>(requireString(Json::array(), "x")); }},
    };
    for (const auto& b : bad) {
        try {
            b.call();
            ADD_FAILURE() << "no error for " << b.key;
        } catch (const JsonDecodeError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + b.key + "\""), std::string::npos) << e.what();
        }
    }

    EXPECT_EQ(optionalString(o, "missing"), std::nullopt);
    EXPECT_EQ(optionalString(o, "n"), std::nullopt);
    EXPECT_EQ(optionalInt(o, "i"), 7);
    EXPECT_EQ(optionalDouble(o, "n"), std::nullopt);
    EXPECT_EQ(optionalBool(o, "b"), false);
    EXPECT_EQ(optionalDate(o, "when"), Dates::parseISO8601("2026-01-02T03:04:05Z"));
    EXPECT_EQ(optionalMember(o, "n"), nullptr);
    ASSERT_NE(optionalMember(o, "s"), nullptr);
    EXPECT_EQ(*optionalMember(o, "s"), "text");
    EXPECT_THROW(requireObject(Json(3), "settings"), JsonDecodeError);
    EXPECT_NO_THROW(requireObject(o));
}

TEST(JsonDates, EncodeAndStrictDecode) {
    Date d{1767323045.75};  // 2026-01-02T03:04:05.75Z
    // Encoding drops the .75, so a round trip gives back whole seconds. Decoding is stricter: it
    // refuses text with a fraction, and also a bare number.
    EXPECT_EQ(encodeDate(d), Json("2026-01-02T03:04:05Z"));
    EXPECT_EQ(decodeDate(encodeDate(d)).secondsSince1970, 1767323045.0);
    EXPECT_THROW(decodeDate(Json("2026-01-02T03:04:05.750Z")), JsonDecodeError);
    EXPECT_THROW(decodeDate(Json(1767323045)), JsonDecodeError);
}

TEST(JsonLayouts, OptionalKeysAndEnumCases) {
    Json o = Json::object();
    // An empty optional adds no key at all, not a null. Date{0} is a real value and is written as
    // the epoch.
    setOptional(o, "a", std::optional<int>{});
    setOptional(o, "b", std::optional<std::string>{"x"});
    setOptionalDate(o, "c", std::optional<Date>{});
    setOptionalDate(o, "d", std::optional<Date>{Date{0}});
    EXPECT_EQ(encode(o), R"({"b":"x","d":"1970-01-01T00:00:00Z"})");

    EXPECT_EQ(encode(enumCase("done")), R"({"done":{}})");
    Json withPayload = enumCase("click", Json{{"x", 1}});
    EXPECT_EQ(encode(withPayload), R"({"click":{"_0":{"x":1}}})");
    EXPECT_EQ(enumCaseName(withPayload), "click");
    // The payload comes back still wrapped under "_0"; the caller unwraps it.
    EXPECT_EQ(enumPayload(withPayload), (Json{{"_0", {{"x", 1}}}}));
    EXPECT_EQ(enumCaseName(*parse(R"({"done":{}})")), "done");
    // All of these are valid JSON, so the dereference holds and the refusal comes from
    // enumCaseName. It wants an object with exactly one key whose value is itself an object.
    for (const char* bad : {R"({})", R"({"a":{},"b":{}})", R"({"a":1})", R"(["a"])", R"("a")"})
        EXPECT_THROW(static_cast<void>(enumCaseName(*parse(bad))), JsonDecodeError) << bad;
}
