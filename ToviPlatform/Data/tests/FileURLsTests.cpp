/*
 * Pins the text form of file URLs in both directions, plus the percent-encoding and scheme rules,
 * by comparing results with literal strings. Paths become URLs and are read back, and input that
 * cannot be read comes out as an empty optional instead of an error. The escape and scheme helpers
 * are also tested alone.
 */
#include "ToviPlatform/Data/FileURLs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ToviPlatform::FileURLs {
namespace {

TEST(FileURLs, PathsGoThereAndBack) {
    struct Case {
        std::string path;
        std::string url;
    };
    // Slashes stay bare as separators, while é is escaped as its two UTF-8 bytes, %C3%A9.
    const std::vector<Case> cases{
        {"/Users/sam/Documents/Quarterly report.txt", "file:///Users/sam/Documents/Quarterly%20report.txt"},
        {"/tmp/a-b_c.d~e", "file:///tmp/a-b_c.d~e"},
        {"/x/100%+#?&=", "file:///x/100%25%2B%23%3F%26%3D"},
        {"/Résumé", "file:///R%C3%A9sum%C3%A9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileURL(c.path), c.url) << c.path;
        EXPECT_EQ(path(c.url), c.path) << c.url;
    }
}

TEST(FileURLs, ReadsHostsQueriesAndRefusesWhatIsNotAFileURL) {
    EXPECT_EQ(path("file://localhost/tmp/a%20b"), "/tmp/a b");
    EXPECT_EQ(path("file:///tmp/a?x=1#top"), "/tmp/a");
    // Lower-case hex is accepted, and an escaped slash decodes to a real separator.
    EXPECT_EQ(path("file:///a%2fb"), "/a/b");
    // A cut-short or non-hex escape refuses the whole URL; no partial path comes back.
    for (const char* bad : {"http://x/a", "file://host", "file:///a%2", "file:///a%zz", "", "file:/a"})
        EXPECT_EQ(path(bad), std::nullopt) << bad;
}

TEST(FileURLs, PercentEncodingKeepsTheUnreservedAndWhatItIsTold) {
    EXPECT_EQ(percentEncoded("a b/c"), "a%20b%2Fc");
    EXPECT_EQ(percentEncoded("a b/c", "/ "), "a b/c");
    // The explicit length keeps the leading NUL, which would otherwise end the string at once.
    EXPECT_EQ(percentEncoded(std::string("\0\xff", 2)), "%00%FF");
}

TEST(FileURLs, ASchemeIsALetterThenLettersDigitsAndPlusMinusDot) {
    struct Case {
        std::string_view text;
        std::optional<std::size_t> length;
    };
    // The length equals the index of the first colon, so mailto:a@b:c gives 6 and the later colon
    // is ignored.
    for (const Case& c : std::initializer_list<Case>{{"https://x", 5},
                                                     {"svn+ssh://h", 7},
                                                     {"x-man-page:ls", 10},
                                                     {"A1.b:", 4},
                                                     {"mailto:a@b:c", 6},
                                                     {"1http://x", std::nullopt},
                                                     {"ht tp://x", std::nullopt},
                                                     {"://x", std::nullopt},
                                                     {"caf\xc3\xa9:x", std::nullopt},
                                                     {"no colon", std::nullopt},
                                                     {"", std::nullopt}})
        EXPECT_EQ(schemeLength(c.text), c.length) << c.text;
    EXPECT_TRUE(isScheme("tel"));
    EXPECT_FALSE(isScheme("t_l"));
}

}  // namespace
}  // namespace ToviPlatform::FileURLs
