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
    EXPECT_EQ(path("file:///a%2fb"), "/a/b");
    for (const char* bad : {"http://x/a", "file://host", "file:///a%2", "file:///a%zz", "", "file:/a"})
        EXPECT_EQ(path(bad), std::nullopt) << bad;
}

TEST(FileURLs, PercentEncodingKeepsTheUnreservedAndWhatItIsTold) {
    EXPECT_EQ(percentEncoded("a b/c"), "a%20b%2Fc");
    EXPECT_EQ(percentEncoded("a b/c", "/ "), "a b/c");
    EXPECT_EQ(percentEncoded(std::string("\0\xff", 2)), "%00%FF");
}

}  // namespace
}  // namespace ToviPlatform::FileURLs
