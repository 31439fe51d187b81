/*
 * Exercises Regex through its public calls: searching, captures, replacing, splitting, escaping,
 * errors, moves and use from several threads. Ranges come back as a byte location and length in
 * the caller's own string, even where that string is not valid UTF-8, so many expectations are
 * byte counts worked out by hand. Tables list a pattern, an input and the expected result, and a
 * small helper turns a match list into plain strings for comparison. Each test builds its own
 * expressions, so no state passes between tests.
 */
#include "ToviPlatform/Text/Regex.h"

#include "ToviPlatform/Text/Text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

using ToviPlatform::ByteRange;
using ToviPlatform::Regex;
using ToviPlatform::RegexError;
using ToviPlatform::RegexMatch;
using ToviPlatform::RegexOptions;

// Where char8_t is a type of its own, a u8 literal does not convert to std::string, hence the
// cast. The length is found by looking for the terminator, so a literal with an embedded NUL would
// be cut short.
std::string u8(const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); }

// Group 0 is the whole match. A group that took no part adds an empty string, so the result has
// one entry per match.
std::vector<std::string> texts(const Regex& re, const std::string& text, std::size_t group = 0) {
    std::vector<std::string> out;
    for (const auto& m : re.allMatches(text)) out.push_back(m.group(text, group));
    return out;
}

TEST(RegexSearch, MatchesAndWholeMatches) {
    const Regex re("\\d+");
    EXPECT_TRUE(re.matches("abc 42"));
    EXPECT_FALSE(re.matches("abc"));
    EXPECT_FALSE(re.matchesWhole("abc 42"));
    EXPECT_TRUE(re.matchesWhole("42"));
    EXPECT_EQ(re.count("1 22 333 x"), 3u);
    EXPECT_EQ(texts(re, "1 22 333 x"), (std::vector<std::string>{"1", "22", "333"}));
    EXPECT_EQ(re.pattern(), "\\d+");
    EXPECT_EQ(re.groupCount(), 0u);
    // The pattern needs at least one digit, so empty text gives no match rather than an empty one.
    EXPECT_FALSE(re.firstMatch("").has_value());
}

TEST(RegexSearch, FirstMatchFromOffset) {
    const Regex re("o");
    const std::string s = "foo boo";
    ASSERT_TRUE(re.firstMatch(s));
    // In "foo boo" the letter o sits at bytes 1, 2, 5 and 6. A search from 3 therefore lands on 5.
    // Offset 7 is the end of the text and 99 lies past it; both give no match and do not throw.
    EXPECT_EQ(re.firstMatch(s)->range(), (ByteRange{1, 1}));
    EXPECT_EQ(re.firstMatch(s, 3)->range(), (ByteRange{5, 1}));
    EXPECT_FALSE(re.firstMatch(s, 7));
    EXPECT_FALSE(re.firstMatch(s, 99));
    // Look-behind sees the text before the starting offset.
    const auto behind = Regex("(?<=o)o").firstMatch(s, 2);
    ASSERT_TRUE(behind);
    // The search starts at the second o, at byte 2, and the look-behind is satisfied by the o at
    // byte 1. Searching a cut-off tail of the string instead would lose that context.
    EXPECT_EQ(behind->range(), (ByteRange{2, 1}));
}

TEST(RegexCaptures, GroupsIncludingUnmatched) {
    const Regex re("(\\w+)@(\\w+)(\\.com)?");
    EXPECT_EQ(re.groupCount(), 3u);
    const std::string s = "mail ann@example or bob@site.com";
    const auto all = re.allMatches(s);
    ASSERT_EQ(all.size(), 2u);
    // There is one more entry than groupCount(), because index 0 holds the whole match.
    ASSERT_EQ(all[0].groups.size(), 4u);
    EXPECT_EQ(all[0].group(s, 1), "ann");
    EXPECT_EQ(all[0].group(s, 2), "example");
    // An optional group that took no part keeps its slot but has no range. group() flattens that
    // to an empty string, and does the same for an index past the last group, such as 9.
    EXPECT_FALSE(all[0].groups[3].has_value());
    EXPECT_EQ(all[0].group(s, 3), "");
    EXPECT_EQ(all[0].group(s, 9), "");
    EXPECT_EQ(all[1].group(s, 0), "bob@site.com");
    // "bob" starts at byte 20, the @ is at 23 and "site" fills 24 to 27, so ".com" begins at 28.
    EXPECT_EQ(*all[1].groups[3], (ByteRange{28, 4}));
    // A group that matched the empty string is present, not missing.
    const auto m = Regex("a(x*)b").firstMatch("zab");
    ASSERT_TRUE(m && m->groups[1]);
    EXPECT_EQ(*m->groups[1], (ByteRange{2, 0}));
}

TEST(RegexReplace, Templates) {
    struct Case {
        const char* pattern;
        const char* text;
        const char* tmpl;
        const char* out;
    } cases[] = {
        {"(\\w+) (\\w+)", "hello world", "$2 $1", "world hello"},
        {"o", "foo", "[$0]", "f[o][o]"},
        {"(\\d+)", "cost 5", "\\$$1.00", "cost $5.00"},
        {"(\\d+)", "cost 5", "\\\\$1", "cost \\5"},
        {"(a)", "a", "$1$1", "aa"},
        {"(a)", "a", "$10", "a0"},  // one group: one digit is read
        {"(a)", "a", "$", "$"},
        {"(a)", "a", "$x", "$x"},
        {"(a)(b)?", "a", "<$2>", "<>"},  // unmatched group is empty
        {"(a)", "a", "$5", ""},          // no such group
        {"x*", "ab", "-", "-a-b-"},
        {"(?:(a)|b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "acdefghijk", "$10|$1", "k|a"},
        {"\\s+", "a  b\tc", " ", "a b c"},
    };
    // A group number takes a second digit only if that many groups exist: with ten groups $10 is
    // the tenth, "k", but with one group it is $1 followed by a 0. The pattern x* matches emptily
    // at 0, 1 and 2 in "ab", which puts a dash around each letter.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.tmpl);
        EXPECT_EQ(Regex(c.pattern).replace(c.text, c.tmpl), c.out);
    }
    EXPECT_EQ(Regex::escapedTemplate("$1 \\"), "\\$1 \\\\");
    // Unescaped, $0 would put the matched "o" back and leave "foo" as it was. Escaped, each of the
    // two matches becomes the two characters $0.
    EXPECT_EQ(Regex("o").replace("foo", Regex::escapedTemplate("$0")), "f$0$0");
}

TEST(RegexOptions, CaseInsensitiveMultilineDotAll) {
    RegexOptions ci;
    ci.caseInsensitive = true;
    EXPECT_TRUE(Regex("hello", ci).matches("HeLLo"));
    EXPECT_TRUE(Regex(u8(u8"stra\u00dfe"), ci).matches(u8(u8"STRA\u1E9EE")));
    EXPECT_FALSE(Regex("hello").matches("HELLO"));

    const std::string lines = "one\ntwo\nthree";
    // Without multiline, ^ holds only at the start of the text, and \w+ cannot cross the newline
    // to reach the end, so nothing matches.
    EXPECT_EQ(Regex("^\\w+$").count(lines), 0u);
    RegexOptions ml;
    ml.multiline = true;
    EXPECT_EQ(texts(Regex("^\\w+$", ml), lines), (std::vector<std::string>{"one", "two", "three"}));

    EXPECT_FALSE(Regex("one.two").matches(lines));
    RegexOptions dot;
    dot.dotMatchesNewlines = true;
    EXPECT_TRUE(Regex("one.two", dot).matches(lines));

    RegexOptions lit;
    lit.literal = true;
    // As an ordinary pattern this would be rejected for its open parenthesis. With literal set,
    // the dot also stands for itself, so "axb(" does not match.
    EXPECT_TRUE(Regex("a.b(", lit).matches("xa.b(y"));
    EXPECT_FALSE(Regex("a.b(", lit).matches("axb("));

    RegexOptions ws;
    ws.ignoreWhitespace = true;
    // The blanks and the # comment drop out of the pattern, leaving abc.
    EXPECT_TRUE(Regex("a b c  # letters", ws).matchesWhole("abc"));
}

TEST(RegexDialect, IcuFeatures) {
    struct Case {
        const char* pattern;
        std::string text;
        std::vector<std::string> found;
    } cases[] = {
        {"(?<=\\$)\\d+", "pay $15 or 20", {"15"}},
        {"(?<!\\$)\\b\\d+", "pay $15 or 20", {"20"}},
        {"a++a", "aaaa", {}},  // possessive gives nothing back
        {"a+a", "aaaa", {"aaaa"}},
        {"(?>a+)b", "aaab", {"aaab"}},
        {"\\p{L}+", u8(u8"na\u00efve \u65e5\u672c 42"), {u8(u8"na\u00efve"), u8(u8"\u65e5\u672c")}},
        {"\\b\\w+\\b", u8(u8"\u00e9t\u00e9 caf\u00e9"), {u8(u8"\u00e9t\u00e9"), u8(u8"caf\u00e9")}},
        {"\\bcaf\\b", u8(u8"caf\u00e9"), {}},  // é is a word character
        {"\\X", u8(u8"e\u0301\U0001F1E9\U0001F1EA"), {u8(u8"e\u0301"), u8(u8"\U0001F1E9\U0001F1EA")}},
        {"(?i)CASE", "Case case", {"Case", "case"}},
        {"\\d{3}-\\d{4}", "call 555-1234 now", {"555-1234"}},
    };
    // In the second row \b is needed: without it the 5 of "$15" would match, since the character
    // before it is 1 and not the dollar sign. In the third row a++ takes all four letters and
    // keeps them, so the final a has nothing left to match.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(texts(Regex(c.pattern), c.text), c.found);
    }
}

TEST(RegexOffsets, ByteOffsetsOnNonASCIIText) {
    const std::string s = u8(u8"\U0001F468\u200D\U0001F469 caf\u00e9 \U0001F1EF\U0001F1F5 end");
    const auto m = Regex("caf.").firstMatch(s);
    ASSERT_TRUE(m);
    const ByteRange r = m->range();
    // The two people and their joiner take 4 + 3 + 4 bytes and the space one more, giving 12. The
    // match is 5 bytes long because é takes two.
    EXPECT_EQ(r.location, 12u);
    EXPECT_EQ(r.length, 5u);
    EXPECT_EQ(m->group(s, 0), u8(u8"caf\u00e9"));
    namespace T = ToviPlatform::Text;
    // The same position in UTF-16 units is 2 + 1 + 2 + 1 = 6. In clusters it is 2, as the joined
    // pair counts as one and the space as another.
    EXPECT_EQ(T::utf8ToUTF16Offset(s, r.location), 6u);
    EXPECT_EQ(T::utf8ToUTF16Offset(s, r.end()) - T::utf8ToUTF16Offset(s, r.location), 4u);
    EXPECT_EQ(T::utf8ToClusterIndex(s, r.location), 2u);
    const auto end = Regex("end").firstMatch(s);
    ASSERT_TRUE(end);
    EXPECT_EQ(T::utf8ToClusterIndex(s, end->range().location), 9u);
    EXPECT_EQ(T::utf16ToUTF8Offset(s, T::utf8ToUTF16Offset(s, end->range().location)), end->range().location);
    // Starting inside a scalar moves on to the next one.
    EXPECT_EQ(Regex(".").firstMatch(s, 1)->range().location, 4u);
}

TEST(RegexOffsets, InvalidUTF8MapsBackToSourceBytes) {
    const std::string s = "ab\xFF\xE2\x82x12";
    const auto m = Regex("\\d+").firstMatch(s);
    ASSERT_TRUE(m);
    // The stray FF is byte 2, the cut-off pair E2 82 is bytes 3 and 4, and x is byte 5, so the
    // digits start at 6.
    EXPECT_EQ(m->range(), (ByteRange{6, 2}));
    const auto bad = Regex("\\x{FFFD}+").firstMatch(s);
    ASSERT_TRUE(bad);
    // The pattern sees two replacement characters, but the range covers the three source bytes
    // they stand for. Counting the characters' own UTF-8 length would give 6.
    EXPECT_EQ(bad->range(), (ByteRange{2, 3}));
    // A replaced text is not a byte copy of its source: the ill-formed parts outside the match
    // come back as U+FFFD.
    EXPECT_EQ(Regex("x").replace(s, "y"), u8(u8"ab\uFFFD\uFFFDy12"));
    EXPECT_EQ(Regex("x").firstMatch(s, 3)->range(), (ByteRange{5, 1}));
}

TEST(RegexOffsets, RandomBytesGiveRangesInsideTheText) {
    std::mt19937 rng(7);
    // Mixes ASCII with lead and continuation bytes, so valid, truncated and stray sequences all
    // turn up. The fixed seed makes a failure repeatable.
    const unsigned char alphabet[] = {'a', '1', ' ', '\n', 0x80, 0xC3, 0xA9, 0xCC, 0x81, 0xE2, 0x82, 0xF0, 0x9F, 0xFF};
    const Regex patterns[] = {Regex("."), Regex("\\X"), Regex("(?<=.)\\b(\\w*)"), Regex("\\x{FFFD}|1")};
    for (int round = 0; round < 500; ++round) {
        std::string s;
        const int len = static_cast<int>(rng() % 16);
        for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(alphabet[rng() % sizeof alphabet]));
        for (const auto& re : patterns) {
            std::size_t last = 0;
            for (const auto& m : re.allMatches(s)) {
                for (const auto& g : m.groups) {
                    if (g) {
                        ASSERT_LE(g->end(), s.size());
                    }
                }
                // Matches come in order and do not overlap. Equality is allowed because the third
                // pattern can match an empty string right where the previous match ended.
                ASSERT_GE(m.range().location, last);
                last = m.range().end();
            }
            ASSERT_TRUE(ToviPlatform::Text::isValidUTF8(re.replace(s, "<$0>")));
            // Runs up to and including the end of the text. An offset that falls inside a scalar
            // may move forward, but never back.
            for (std::size_t from = 0; from <= s.size(); ++from) {
                const auto m = re.firstMatch(s, from);
                if (m) {
                    ASSERT_GE(m->range().location, from);
                }
            }
        }
    }
}

TEST(RegexSplit, Pieces) {
    EXPECT_EQ(Regex(",\\s*").split("a, b,c"), (std::vector<std::string>{"a", "b", "c"}));
    // Two separators give three pieces, even when the outer ones are empty. Empty text still gives
    // one piece, and the empty matches of x* do not cut the text.
    EXPECT_EQ(Regex(",").split(",a,"), (std::vector<std::string>{"", "a", ""}));
    EXPECT_EQ(Regex(",").split(""), (std::vector<std::string>{""}));
    EXPECT_EQ(Regex("x*").split("ab"), (std::vector<std::string>{"ab"}));
}

TEST(RegexEscaping, EscapedPatternMatchesItselfLiterally) {
    const std::string nasty = "a.b*c+d?(e)[f]{g}^h$i|j\\k/l";
    const Regex re(Regex::escapedPattern(nasty));
    EXPECT_TRUE(re.matchesWhole(nasty));
    // Differs from the escaped text in one place, an underscore for the first dot, so a dot left
    // unescaped would show up here.
    EXPECT_FALSE(re.matches("a_b*c+d?(e)[f]{g}^h$i|j\\k/l"));
    EXPECT_EQ(Regex::escapedPattern("1.5"), "1\\.5");
    EXPECT_EQ(Regex::escapedPattern(u8(u8"caf\u00e9")), u8(u8"caf\u00e9"));
}

TEST(RegexErrors, BadPatternsThrow) {
    // Covers unclosed brackets, a reversed repeat range, a repeat with nothing before it, a
    // look-behind of unbounded length and a trailing backslash.
    for (const char* bad : {"(", "[a-", "a{2,1}", "*a", "(?<=a+)b", "\\"}) {
        EXPECT_THROW(Regex{bad}, RegexError) << bad;
    }
    // Ill-formed bytes are accepted in the searched text but rejected in a pattern.
    EXPECT_THROW(Regex("\xFF"), RegexError);
    try {
        Regex re("(abc");
        FAIL();
    } catch (const RegexError& e) {
        EXPECT_NE(std::string(e.what()).find("(abc"), std::string::npos);
    }
}

TEST(RegexLifetime, MoveKeepsTheCompiledPattern) {
    Regex a("b+");
    Regex b(std::move(a));
    // "abbcb" holds the runs "bb" and "b". The move assignment further down must also replace the
    // "x" that its target already held.
    EXPECT_EQ(b.count("abbcb"), 2u);
    Regex c("x");
    c = std::move(b);
    EXPECT_EQ(c.pattern(), "b+");
    EXPECT_TRUE(c.matches("b"));
}

TEST(RegexThreads, OneRegexSharedByEightThreads) {
    const Regex re("(\\p{L}+)-(\\d+)");
    const std::string text = u8(u8"\u00e9t\u00e9-1 winter-22 x-333 \U0001F600 ok-4");
    const std::string expected = u8(u8"1:\u00e9t\u00e9 22:winter 333:x \U0001F600 4:ok");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // All threads call const methods on one object with no lock. Mismatches go into an atomic
        // counter that is read after the joins, so one check covers 8 × 300 rounds.
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                if (re.replace(text, "$2:$1") != expected) ++failures;
                if (re.count(text) != 4) ++failures;
                // "été-1 " takes 8 bytes, since each é is two, so the search starts exactly at
                // "winter".
                const auto m = re.firstMatch(text, 8);
                if (!m || m->group(text, 1) != "winter") ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
