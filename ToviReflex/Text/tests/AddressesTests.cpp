/*
 * Checks both address readers: the clean-up of open targets, including home paths, and the
 * splitting of web addresses, including what is refused.
 */
#include <gtest/gtest.h>

#include "ToviPlatform/System/Files.h"
#include "ToviReflex/Text/Addresses.h"

using namespace ToviReflex;

TEST(Addresses, TargetsAreTrimmedUnquotedAndStandardized) {
    const std::string home = ToviPlatform::Files::folder(ToviPlatform::Files::Folder::home).string();
    EXPECT_EQ(Addresses::normalizedOpenTarget("  '~/Downloads/./x/../setup.pkg'  "), home + "/Downloads/setup.pkg");
    EXPECT_EQ(Addresses::normalizedOpenTarget("\u201Chttps://example.com\u201D"), "https://example.com");
    EXPECT_EQ(Addresses::normalizedOpenTarget("'"), "'");
    // Single quotes are tried before double ones, so both layers come off here, while the reverse
    // nesting below keeps its inner pair.
    EXPECT_EQ(Addresses::normalizedOpenTarget("'\"/tmp//a/\"'"), "/tmp/a");
    EXPECT_EQ(Addresses::normalizedOpenTarget("\"'/tmp/a'\""), "'/tmp/a'");
    EXPECT_EQ(Addresses::normalizedOpenTarget("example.com"), "example.com");
}

TEST(Addresses, ParsedAddresses) {
    auto u = Addresses::parsedURL("  example.com/a?b=1#frag ");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme, "https");
    EXPECT_EQ(u->host, "example.com");
    EXPECT_EQ(u->path, "/a");
    EXPECT_EQ(u->query, "b=1");
    EXPECT_EQ(u->fragment, "frag");
    // The password is left out of the user, and the host keeps its brackets, so its colons are not
    // taken for the port.
    u = Addresses::parsedURL("http://me:pw@[::1]:8080/x");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->user, "me");
    EXPECT_EQ(u->host, "[::1]");
    EXPECT_EQ(u->port, 8080);
    EXPECT_FALSE(Addresses::parsedURL(""));
    EXPECT_FALSE(Addresses::parsedURL(std::nullopt));
    EXPECT_FALSE(Addresses::parsedURL("two words"));
}
