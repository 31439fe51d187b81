// Texts that must not be kept, and the time it takes to tell.
#include <gtest/gtest.h>

#include <string>

#include "ToviAgent/Privacy/ControlPrivacy.h"

using namespace ToviAgent;

namespace {

// One row of the table below; text doubles as the failure message, so a row that breaks names
// itself.
struct Case {
    std::string text;
    bool sensitive;
};

TEST(ControlPrivacy, EachPartOfThePatternAndItsEdges) {
    // Separators do not break a digit run: "1.2.3-4 5\t6" still counts six digits. In the long
    // token row, 13 letters, an underscore and 12 dashes make 26 characters, so those marks count
    // towards the length as letters do.
    const Case cases[] = {
        {"sam@example.com", true},
        {"@handle", true},
        {"ftp://files", true},
        {"www.example", true},
        {"awww.example", false},
        {"\uFF37\uFF37\uFF37\uFF0Eexample", true},  // full-width www. composes to www.
        {"12345", false},
        {"123456", true},
        {"Call 012 345", true},
        {"1.2.3-4 5\t6", true},
        {"Invoice 12", false},
        {std::string(25, 'a'), false},
        {std::string(26, 'a'), true},
        {std::string(13, 'A') + "_" + std::string(12, '-'), true},
        {"PIN", true},
        {"Passcode", true},
        {"Pinned notes", false},
        {"Bearer", true},
        {"api-key", true},
        {"privatekey", true},
        {"sign-in code", true},
        {"signin number", true},
        {"one time phrase", true},
        {"recovery_key", true},
        {"seed phrase", true},
        {"tokens", false},
        {"card ending 4242", true},
        {"card ending\n4242", false},
        {"code 12 34", false},
        {"ssn is 1234", true},
        {"sk-abc", true},
        {"ghp_x", true},
        {"gha_x", false},
        {"xoxb-1", true},
        {"eyJhbGciOiJI.", true},
        // the stricter extras stay: bare hosts and masked card numbers
        {"example.com", true},
        {"Card •••• 4242", true},
        {"Save", false},
        {"Open in new window", false},
        {"Page 3 of 10", false},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure.
    for (const auto& c : cases) EXPECT_EQ(ControlPrivacy::isSensitive(c.text), c.sensitive) << c.text;
}

// Keeps pattern() and isSensitive() apart: a bare host name must not creep into the pattern, yet
// isSensitive still has to catch what only the extras know.
TEST(ControlPrivacy, PatternAloneIsTheEightParts) {
    EXPECT_TRUE(ControlPrivacy::pattern().matches("a@b"));
    EXPECT_FALSE(ControlPrivacy::pattern().matches("example.com"));
    EXPECT_FALSE(ControlPrivacy::pattern().matches("eyJhbGci."));  // the extras take a shorter token opening
    EXPECT_TRUE(ControlPrivacy::isSensitive("eyJhbGci."));
}

// The limit itself is still searched: 1024 bytes are judged by content, 1025 are sensitive
// whatever they say.
TEST(ControlPrivacy, TextsOverKilobyteAreSensitiveUnsearched) {
    std::string text;
    while (text.size() < 1024) text += "ab ";
    // The loop overshoots to 342 times 3, or 1026 bytes, so the text is cut to land exactly on the
    // limit. Its words of one or two letters match nothing, which leaves size as the only reason
    // for the verdict.
    text.resize(1024);
    EXPECT_FALSE(ControlPrivacy::isSensitive(text));
    EXPECT_TRUE(ControlPrivacy::isSensitive(text + "c"));
    // Bytes, not characters: 342 letters of two bytes and their spaces are over.
    std::string wide;
    // Each round adds a two-byte letter and a space, so 341 rounds give 1023 bytes. One more
    // letter makes 1025 bytes in only 683 characters, which a count of characters would let
    // through.
    for (int i = 0; i < 341; ++i) wide += "\u00E9 ";
    EXPECT_FALSE(ControlPrivacy::isSensitive(wide));
    EXPECT_TRUE(ControlPrivacy::isSensitive(wide + "\u00E9"));
}

TEST(ControlPrivacy, RepeatedValues) {
    EXPECT_TRUE(ControlPrivacy::repeatsValue("Search", " search "));
    // Full-width letters compose to plain "AB" first and are compared without case afterwards.
    EXPECT_TRUE(ControlPrivacy::repeatsValue("\uFF21\uFF22", "ab"));
    // The value counts as not empty because it is tested before trimming; once trimmed, both sides
    // are empty and equal. A value with no bytes at all, as in the next line, never repeats
    // anything.
    EXPECT_TRUE(ControlPrivacy::repeatsValue("", "   "));
    EXPECT_FALSE(ControlPrivacy::repeatsValue("", ""));
    EXPECT_FALSE(ControlPrivacy::repeatsValue("Search", ""));
    EXPECT_FALSE(ControlPrivacy::repeatsValue("Search", "Find"));
    // Only case is ignored; an accent still makes two texts different.
    EXPECT_FALSE(ControlPrivacy::repeatsValue("Cafe", "Caf\u00E9"));
}

// The mask has to take the place of the entire address, not just the part around the "@", and
// leave the words beside it. A text without a match comes back as it was.
TEST(ControlPrivacy, MasksCoverWholeValues) {
    EXPECT_EQ(ControlPrivacy::masked("Mail sam@example.com now", "#"), "Mail # now");
    EXPECT_EQ(ControlPrivacy::masked("Save", "#"), "Save");
}

// The secret a person states, in the forms people write it; what only
// mentions a password or a code is left as it is.
TEST(ControlPrivacy, StatedSecretsAreReplacedWhereTheyStand) {
    // Hides the outer Case within this test, since a row here needs the list of secrets and the
    // rewritten text.
    struct Case {
        const char* text;
        std::vector<std::string> secrets;
        const char* without;
    };
    // A bare word after the keyword is a secret only when it holds a digit, so "PIN 8642" gives
    // one and "pin the tab" none. Quotation marks stay around the mask, and the "!" after "s3cr3t"
    // stays outside it.
    const Case cases[] = {
        {"log in to the bank, my password is hunter2", {"hunter2"}, "log in to the bank, my password is #"},
        {"My Password is hunter2.", {"hunter2"}, "My Password is #."},
        {"password: s3cr3t! then sign in", {"s3cr3t"}, "password: #! then sign in"},
        {"use passcode 4411 to unlock it", {"4411"}, "use passcode # to unlock it"},
        {"my PIN is 0000, then pay", {"0000"}, "my PIN is #, then pay"},
        {"enter PIN 8642", {"8642"}, "enter PIN #"},
        {"the pin code is 1357", {"1357"}, "the pin code is #"},
        {"the code is 774411 and press enter", {"774411"}, "the code is # and press enter"},
        {"type the code=AB12 into the box", {"AB12"}, "type the code=# into the box"},
        {"my passphrase is \"correct horse battery\"", {"correct horse battery"}, "my passphrase is \"#\""},
        {"the password was 'open sesame' yesterday", {"open sesame"}, "the password was '#' yesterday"},
        {"password hunter2 and PIN 1234", {"hunter2", "1234"}, "password # and PIN #"},
        {"change my password", {}, "change my password"},
        {"reset the passcode for Ana", {}, "reset the passcode for Ana"},
        {"write the code for the login page", {}, "write the code for the login page"},
        {"pin the tab", {}, "pin the tab"},
        {"my password is", {}, "my password is"},
    };
    for (const Case& c : cases) {
        // Names the row for both checks below, which together hold the list of secrets and the
        // replaced text to the same reading.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ControlPrivacy::statedSecrets(c.text), c.secrets);
        EXPECT_EQ(ControlPrivacy::withoutStatedSecrets(c.text, "#"), c.without);
    }
}

// Hostile texts of up to 1024 bytes finish (a name of 300 stars once took the
// matcher exponential time); a run of the benchmark measures them.
// A card number keeps its last four digits; digit runs too short for one, or
// inside a word, stay as they are.
TEST(ControlPrivacy, CardNumbersKeepTheirLastFourDigits) {
    // Eleven digits stay and fifteen are masked. Three spaces end a run, so in "4242   4242 4242
    // 4242" the first group stands alone and the other twelve digits just reach the minimum. A
    // letter touching either end leaves the whole run alone.
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"4242 4242 4242 4242", "# 4242"},
        {"pay with the card 4111-1111-1111-1234, expiring 12/29", "pay with the card # 1234, expiring 12/29"},
        {"371449635398431.", "# 8431."},
        {"\u201C4242424242424242\u201D", "\u201C# 4242\u201D"},
        {"12345678901", "12345678901"},
        {"call 555-123-4567 at 10:30", "call 555-123-4567 at 10:30"},
        {"order A123456789012345", "order A123456789012345"},
        {"4242424242424242x", "4242424242424242x"},
        {"4242  4242 4242 4242", "# 4242"},
        {"4242   4242 4242 4242", "4242   # 4242"},
        {"4242-", "4242-"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ControlPrivacy::withCardNumbersMasked(c.text, "#"), c.shown) << c.text;
}

TEST(ControlPrivacy, HostileTextsAreReadInLinearTime) {
    EXPECT_TRUE(ControlPrivacy::isSensitive("**** **** **** 4242"));
    EXPECT_TRUE(ControlPrivacy::isSensitive("xx-xx-4242"));
    const std::string stars(300, '*');
    // Stars alone are no masked card number: without digits after them the verdict stays false,
    // however long the run.
    EXPECT_FALSE(ControlPrivacy::isSensitive("Saf" + stars + "ari"));
    EXPECT_FALSE(ControlPrivacy::isSensitive(stars + " x"));
    // Each text stops just short of a match to make a matcher try as much as it can. The first is
    // five digits, one too few, followed by 1019 spaces.
    const std::string hostile[] = {
        std::string(1024, '1').replace(5, 1019, std::string(1019, ' ')),
        [] {
            std::string s;
            while (s.size() + 6 <= 1024) s += "1 1 1 ";
            return s.substr(0, 1020) + "a";
        }(),
        [] {
            // Runs of 25 letters are one short of a long token, so all 39 of them must be tried
            // and refused.
            std::string s;
            while (s.size() + 26 <= 1024) s += std::string(25, 'a') + " ";
            return s;
        }(),
        [] {
            std::string s;
            while (s.size() + 30 <= 1024) s += "card " + std::string(20, 'x') + " 1 2 ";
            return s;
        }(),
    };
    // A text over the limit would be called sensitive without being searched, and would prove
    // nothing about the matcher.
    for (const auto& text : hostile) EXPECT_LE(text.size(), 1024u);
    EXPECT_FALSE(ControlPrivacy::isSensitive(hostile[2]));
    EXPECT_FALSE(ControlPrivacy::isSensitive(hostile[3]));
    // A long run of digit groups, a word at its end, is read once.
    std::string groups;
    while (groups.size() + 4 <= 100000) groups += "1  1";
    // The run holds 50000 digits, but the "x" touching its end makes it part of a word, so nothing
    // is masked. Starting afresh from each group would make the work grow with the square of the
    // length.
    EXPECT_EQ(ControlPrivacy::withCardNumbersMasked(groups + "x", "#"), groups + "x");
}

}  // namespace
