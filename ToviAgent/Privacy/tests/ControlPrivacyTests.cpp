// Values that must stay on this machine.
#include <gtest/gtest.h>

#include "ToviAgent/Privacy/ControlPrivacy.h"

using namespace ToviAgent;

namespace {

TEST(ControlPrivacy, FindsValuesThatMustStayHere) {
    for (const char* text : {"sam@example.com", "https://bank.example/account", "www.example.org", "example.com",
                             "Call 0123456789", "abcdefghijklmnopqrstuvwxyz0123", "Password", "One-time code",
                             "Enter PIN", "secret key", "Visa ending in 4242", "Card •••• 4242", "sk-abcdef123456",
                             "ghp_abcdefghijkl", "\uFF53\uFF41\uFF4D@example.com"})
        EXPECT_TRUE(ControlPrivacy::isPrivate(text)) << text;
    for (const char* text : {"Save", "Open in new window", "Invoice 12", "Page 3 of 10", "12345", "Pinned notes"})
        EXPECT_FALSE(ControlPrivacy::isPrivate(text)) << text;
    EXPECT_TRUE(ControlPrivacy::repeatsValue("Search", " search "));
    EXPECT_TRUE(ControlPrivacy::repeatsValue("\uFF21\uFF22", "ab"));
    EXPECT_FALSE(ControlPrivacy::repeatsValue("Search", ""));
    EXPECT_FALSE(ControlPrivacy::repeatsValue("Search", "Find"));
}

// A masked number is found whichever mask it wears; a long mask with no
// number after it is read once, not tried in every way it could be split
// (a name of 300 stars took the matcher exponential time).
TEST(ControlPrivacy, MasksAreReadInLinearTime) {
    EXPECT_TRUE(ControlPrivacy::isPrivate("**** **** **** 4242"));
    EXPECT_TRUE(ControlPrivacy::isPrivate("xx-xx-4242"));
    const std::string stars(300, '*');
    EXPECT_FALSE(ControlPrivacy::isPrivate("Saf" + stars + "ari"));
    EXPECT_FALSE(ControlPrivacy::isPrivate(stars + " x"));
}

}  // namespace
