/*
 * Exercises the UTF-8 text functions: grapheme clusters, conversion between encodings and offsets,
 * case mapping and folding, normalization, trimming, splitting and character properties. Offsets
 * are bytes unless a name says UTF-16 or cluster, and for ill-formed input they still refer to the
 * original bytes while returned strings hold U+FFFD instead. Cluster results are checked against
 * Unicode's own break test data, read from the system at run time, and other results against
 * tables written here. Two tests with fixed seeds or threads look for broken invariants rather
 * than single answers. Several tests guard ASCII or low-scalar short cuts by comparing them with
 * ICU.
 */
#include "ToviPlatform/Text/Text.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace T = ToviPlatform::Text;

namespace {

// Where char8_t is a type of its own, a u8 literal needs this cast to become a std::string.
// Copying stops at the first NUL, so inputs with an embedded NUL are built with an explicit length
// instead.
std::string u8(const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); }

// --- Unicode's grapheme break conformance file ------------------------------

struct BreakCase {
    // Counted from 1 over all lines of the data file, comments included, so a failure can be
    // looked up there.
    int line;
    std::string text;
    std::vector<std::size_t> boundaries;  // byte offsets, 0 and end included
    // The untouched line with its trailing comment, used for failure messages only.
    std::string source;
};

// Turns each data line into a text and its expected boundaries. If the data cannot be opened, the
// first read fails and the list comes back empty, which the caller has to check.
std::vector<BreakCase> loadGraphemeBreakTest() {
    std::ifstream in("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
    std::vector<BreakCase> cases;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const auto hash = line.find('#');
        // Without a # the position is npos, and substr then takes the whole line.
        const std::string body = line.substr(0, hash);
        if (body.find_first_not_of(" \t") == std::string::npos) continue;
        BreakCase c{number, "", {}, line};
        std::istringstream words(body);
        std::string w;
        while (words >> w) {
            // The division sign marks a boundary at the current end of the text and the
            // multiplication sign marks none. "÷ 0020 × 0308 ÷" gives a 3-byte text, one byte for
            // the space and two for the mark, with boundaries 0 and 3. The multiplication sign
            // needs its own empty branch, because std::stoul would throw on it.
            if (w == "\xC3\xB7") {  // ÷
                c.boundaries.push_back(c.text.size());
            } else if (w == "\xC3\x97") {  // ×
            } else {
                c.text += T::fromScalar(static_cast<char32_t>(std::stoul(w, nullptr, 16)));
            }
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

TEST(TextClusters, GraphemeBreakTestConformance) {
    const auto cases = loadGraphemeBreakTest();
    // Stops the test when the data is absent or cut short; otherwise the loop below would pass
    // without checking anything.
    ASSERT_GT(cases.size(), 500u) << "GraphemeBreakTest.txt missing (Debian package unicode-data)";
    for (const auto& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.source);
        EXPECT_EQ(T::clusterBoundaries(c.text), c.boundaries);
        // Must hold before the next lines run: they subtract one from the size and index the
        // second boundary.
        ASSERT_GE(c.boundaries.size(), 2u);
        const std::size_t count = c.boundaries.size() - 1;
        EXPECT_EQ(T::clusterCount(c.text), count);
        const auto parts = T::clusters(c.text);
        ASSERT_EQ(parts.size(), count);
        // Cluster index and byte offset have to be inverses of each other at every cluster start,
        // and the pieces must match the slices between neighbouring boundaries.
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(parts[i], c.text.substr(c.boundaries[i], c.boundaries[i + 1] - c.boundaries[i]));
            EXPECT_EQ(T::byteOffsetOfCluster(c.text, i), c.boundaries[i]);
            EXPECT_EQ(T::utf8ToClusterIndex(c.text, c.boundaries[i]), i);
        }
        EXPECT_EQ(T::prefix(c.text, 1), parts.front());
        EXPECT_EQ(T::suffix(c.text, 1), parts.back());
        // The data holds valid scalars only, so the remaining text can be compared with a plain
        // byte slice.
        EXPECT_EQ(T::dropPrefix(c.text, 1), c.text.substr(c.boundaries[1]));
        EXPECT_EQ(T::dropSuffix(c.text, 1), c.text.substr(0, c.boundaries[count - 1]));
    }
}

// The fast path treats every scalar below U+0300 as its own cluster (but for
// CR LF); that holds only while none of them has a joining break property.
TEST(TextClusters, ScalarsBelowCombiningMarksNeverJoin) {
    for (UChar32 c = 0; c < 0x300; ++c) {
        // Asks ICU itself rather than the functions under test, so ICU data that gave one of these
        // scalars a joining property would fail here.
        const auto gcb = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
        EXPECT_TRUE(gcb == U_GCB_OTHER || gcb == U_GCB_CONTROL || gcb == U_GCB_CR || gcb == U_GCB_LF)
            << "U+" << std::hex << c;
    }
}

TEST(TextClusters, EverydayTexts) {
    struct Case {
        std::string text;
        std::size_t count;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\r\nb", 3},
        {"\r\r\n\n", 3},
        {"\n\r", 2},
        {u8(u8"caf\u00e9"), 4},
        {u8(u8"cafe\u0301"), 4},
        {u8(u8"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"), 1},  // family ZWJ
        {u8(u8"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"), 2},                    // two flags
        {u8(u8"\U0001F44D\U0001F3FD!"), 2},                                       // skin tone
        {u8(u8"\u00e9\r\n\u00e9"), 3},
        {u8(u8"\ud55c\uad6d\uc5b4"), 3},
        {u8(u8"\u1112\u1161\u11ab"), 1},  // conjoining jamo
    };
    // Only CR followed by LF joins: "\r\r\n\n" is CR, CR LF, LF, which makes 3, while "\n\r" stays
    // 2. Regional indicators pair up from the left, so four of them make two flags.
    for (const auto& c : cases) EXPECT_EQ(T::clusterCount(c.text), c.count) << c.text;
}

TEST(TextClusters, PrefixSuffixAndDrops) {
    const std::string s = u8(u8"a\U0001F1E9\U0001F1EAe\u0301\r\nz");  // a, flag, é, CRLF, z
    EXPECT_EQ(T::clusterCount(s), 5u);
    EXPECT_EQ(T::prefix(s, 0), "");
    EXPECT_EQ(T::prefix(s, 2), u8(u8"a\U0001F1E9\U0001F1EA"));
    // A count beyond the number of clusters takes the whole text; for the drop functions it leaves
    // nothing.
    EXPECT_EQ(T::prefix(s, 99), s);
    EXPECT_EQ(T::suffix(s, 2), "\r\nz");
    EXPECT_EQ(T::suffix(s, 0), "");
    EXPECT_EQ(T::suffix(s, 99), s);
    EXPECT_EQ(T::dropPrefix(s, 3), "\r\nz");
    EXPECT_EQ(T::dropPrefix(s, 99), "");
    EXPECT_EQ(T::dropSuffix(s, 2), u8(u8"a\U0001F1E9\U0001F1EAe\u0301"));
    EXPECT_EQ(T::dropSuffix(s, 99), "");
    // Index 5 equals the cluster count and names the end of the text. Larger indexes are held to
    // that same offset.
    EXPECT_EQ(T::byteOffsetOfCluster(s, 5), s.size());
    EXPECT_EQ(T::byteOffsetOfCluster(s, 50), s.size());
    // The flag covers bytes 1 to 8, so byte 2 belongs to cluster 1.
    EXPECT_EQ(T::utf8ToClusterIndex(s, 2), 1u);  // inside the flag
    EXPECT_EQ(T::utf8ToClusterIndex(s, s.size()), 5u);
}

TEST(TextClusters, SharedAcrossThreads) {
    const std::string s = u8(u8"e\u0301\U0001F1E9\U0001F1EA\U0001F468\u200D\U0001F469 caf\u00e9");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // The eight clusters are the accented e, the flag, the joined pair, the space and the
            // four letters of "café". Mismatches are only counted here and checked once after the
            // joins.
            for (int i = 0; i < 500; ++i)
                if (T::clusterCount(s) != 8 || T::suffix(s, 4) != u8(u8"caf\u00e9")) ++wrong;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// --- Encodings and offsets ----------------------------------------------------

TEST(TextEncoding, UTF16LengthsAndOffsets) {
    // "a", family (7 scalars, 11 UTF-16 units, 25 bytes), flag (4 units, 8 bytes), "é" (1 unit, 2 bytes)
    const std::string family = u8(u8"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const std::string flag = u8(u8"\U0001F1EF\U0001F1F5");
    const std::string s = "a" + family + flag + u8(u8"\u00e9");
    EXPECT_EQ(family.size(), 25u);
    EXPECT_EQ(T::utf16Length(s), 1u + 11u + 4u + 1u);
    EXPECT_EQ(T::toUTF16(s).size(), T::utf16Length(s));
    EXPECT_EQ(T::fromUTF16(T::toUTF16(s)), s);

    // Byte 5 follows the "a" and the first 4-byte emoji, which takes two units, hence unit 3. Byte
    // 26 is the end of the family, 1 + 25, and unit 12 is 1 + 11. Since each row is a scalar start
    // or the end, the mapping must work both ways.
    struct Case {
        std::size_t byte, unit;
    } cases[] = {{0, 0}, {1, 1}, {5, 3}, {26, 12}, {30, 14}, {34, 16}, {36, 17}};
    for (const auto& c : cases) {
        EXPECT_EQ(T::utf8ToUTF16Offset(s, c.byte), c.unit) << c.byte;
        EXPECT_EQ(T::utf16ToUTF8Offset(s, c.unit), c.byte) << c.unit;
    }
    // Units 1 and 2 are the surrogate pair of the first emoji, so the answer goes back to byte 1.
    EXPECT_EQ(T::utf16ToUTF8Offset(s, 2), 1u);  // inside a surrogate pair: start of the scalar
    EXPECT_EQ(T::utf16ToUTF8Offset(s, 999), s.size());
    EXPECT_EQ(T::utf8ToUTF16Offset(s, 999), T::utf16Length(s));
    EXPECT_EQ(T::utf8ToClusterIndex(s, 26), 2u);
    // Byte 30 lies between the two halves of the flag that starts at 26, so it still reports
    // cluster 2.
    EXPECT_EQ(T::utf8ToClusterIndex(s, 30), 2u);
    EXPECT_EQ(T::utf8ToClusterIndex(s, 34), 3u);
}

TEST(TextEncoding, ScalarsRoundTrip) {
    // Covers the UTF-8 lengths of one to four bytes and ends with the highest scalar there is.
    const std::vector<char32_t> list = {U'a', 0xE9, 0x20AC, 0x1F600, 0x10FFFF};
    const std::string s = T::fromScalars(list);
    EXPECT_EQ(s, u8(u8"a\u00e9\u20ac\U0001F600\U0010FFFF"));
    EXPECT_EQ(T::scalars(s), list);
    // Surrogates and values above 10FFFF are not scalars, so each is encoded as a replacement
    // character, as is the unpaired surrogate in the UTF-16 text below.
    EXPECT_EQ(T::fromScalar(0xD800), u8(u8"\uFFFD"));
    EXPECT_EQ(T::fromScalar(0x110000), u8(u8"\uFFFD"));
    EXPECT_EQ(T::fromUTF16(u"a\xD800z"), u8(u8"a\uFFFDz"));
}

TEST(TextEncoding, InvalidUTF8ReadsAsReplacement) {
    const std::string fffd = u8(u8"\uFFFD");
    struct Case {
        std::string bytes;
        std::string sanitized;
    } cases[] = {
        {"a\x80z", "a" + fffd + "z"},                      // lone continuation
        {"\xC0\xAF", fffd + fffd},                         // overlong lead
        {"\xE0\x80\x80", fffd + fffd + fffd},              // overlong 3-byte
        {"\xED\xA0\x80", fffd + fffd + fffd},              // surrogate
        {"\xE2\x82", fffd},                                // truncated: one maximal subpart
        {"\xE2\x82z", fffd + "z"},                         //
        {"\xF0\x9F\x98", fffd},                            // truncated emoji
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},   // beyond U+10FFFF
        {"\xFF\xFE", fffd + fffd},                         //
        {std::string("a\0b", 3), std::string("a\0b", 3)},  // NUL is fine
    };
    // The number of replacements follows maximal subparts. E2 82 is a proper start that was cut
    // off and gives one, but 80 may not follow E0, so E0 80 80 gives three.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sanitized);
        // A row is valid exactly when cleaning leaves its bytes unchanged, so the table needs no
        // separate flag.
        const bool valid = c.bytes == c.sanitized;
        EXPECT_EQ(T::isValidUTF8(c.bytes), valid);
        EXPECT_EQ(T::sanitizeUTF8(c.bytes), c.sanitized);
        EXPECT_EQ(T::scalars(c.bytes), T::scalars(c.sanitized));
        EXPECT_EQ(T::utf16Length(c.bytes), T::utf16Length(c.sanitized));
        EXPECT_EQ(T::clusterCount(c.bytes), T::clusterCount(c.sanitized));
        EXPECT_TRUE(T::isValidUTF8(T::prefix(c.bytes, 1)));
        EXPECT_TRUE(T::isValidUTF8(T::lowercased(c.bytes)));
        EXPECT_TRUE(T::isValidUTF8(T::nfc(c.bytes)));
        EXPECT_TRUE(T::isValidUTF8(T::folded(c.bytes, {true, true, true})));
        EXPECT_TRUE(T::isValidUTF8(T::trimmed(c.bytes)));
        // The last boundary is the original length: 3 for "a\x80z", although its cleaned form has
        // 5 bytes.
        EXPECT_EQ(T::clusterBoundaries(c.bytes).back(), c.bytes.size());
    }
    // Boundaries of ill-formed text are offsets into the original bytes.
    const std::string bad = "e\xCC\x81\x80\xE2\x82";
    // The e and its accent take bytes 0 to 2, the stray 80 is byte 3, and the cut-off pair is
    // bytes 4 and 5. Each ill-formed part is a cluster of its own.
    EXPECT_EQ(T::clusterBoundaries(bad), (std::vector<std::size_t>{0, 3, 4, 6}));
    // The offsets refer to the source, but the returned piece is the cleaned one.
    EXPECT_EQ(T::suffix(bad, 1), fffd);
}

// Random byte soup (fixed seed): nothing crashes, offsets stay in range and
// every text that comes back is well-formed.
TEST(TextEncoding, RandomBytesKeepInvariants) {
    std::mt19937 rng(20261231);
    const unsigned char alphabet[] = {'a',  'Z',  ' ',  '\r', '\n', 0x80, 0xBF, 0xC3, 0xA9, 0xCC, 0x81, 0xE2,
                                      0x80, 0x8D, 0xED, 0xA0, 0xF0, 0x9F, 0x87, 0xA9, 0xF4, 0x8F, 0xFF, 0xC0};
    for (int round = 0; round < 1500; ++round) {
        std::string s;
        // Lengths run from 0 to 23, so empty text is tried as well.
        const int len = static_cast<int>(rng() % 24);
        for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(alphabet[rng() % sizeof alphabet]));
        const auto b = T::clusterBoundaries(s);
        // Holds for empty text too, whose boundary list is the single entry 0. That keeps the
        // count, size minus one, at zero.
        ASSERT_EQ(b.front(), 0u);
        ASSERT_EQ(b.back(), s.size());
        // Strictly rising boundaries mean that no cluster is empty.
        for (std::size_t i = 1; i < b.size(); ++i) ASSERT_LT(b[i - 1], b[i]);
        ASSERT_EQ(T::clusterCount(s), b.size() - 1);
        const std::string clean = T::sanitizeUTF8(s);
        ASSERT_TRUE(T::isValidUTF8(clean));
        ASSERT_EQ(T::clusterCount(clean), T::clusterCount(s));
        ASSERT_EQ(T::fromUTF16(T::toUTF16(s)), clean);
        ASSERT_EQ(T::fromScalars(T::scalars(s)), clean);
        std::string joined;
        for (const auto& c : T::clusters(s)) joined += c;
        ASSERT_EQ(joined, clean);
        // The upper limit is two more than the cluster count less one, so the last round asks for
        // one cluster too many. Prefix and rest must still add up to the cleaned text.
        for (std::size_t k = 0; k <= b.size(); ++k) ASSERT_EQ(T::prefix(s, k) + T::dropPrefix(s, k), clean);
        for (const std::string& out : {T::lowercased(s), T::uppercased(s), T::folded(s, {true, true, true}), T::nfkc(s),
                                       T::trimmed(s), T::widthFolded(s)})
            ASSERT_TRUE(T::isValidUTF8(out));
        const std::size_t units = T::utf16Length(s);
        for (std::size_t u = 0; u <= units; ++u) ASSERT_LE(T::utf16ToUTF8Offset(s, u), s.size());
        // A cluster boundary is also a scalar boundary, so going through UTF-16 and back must
        // return the same byte even where the source is ill-formed.
        for (std::size_t at : b) ASSERT_EQ(T::utf16ToUTF8Offset(s, T::utf8ToUTF16Offset(s, at)), at);
        (void)T::containsFolded(s, "a", {true, true, true});
    }
}

// --- Case mapping and folding -------------------------------------------------

TEST(TextCase, FullCaseMapping) {
    struct Case {
        std::string in, lower, upper;
    } cases[] = {
        {"Hello, World", "hello, world", "HELLO, WORLD"},
        {u8(u8"stra\u00dfe"), u8(u8"stra\u00dfe"), "STRASSE"},
        {u8(u8"\u0130stanbul"), u8(u8"i\u0307stanbul"), u8(u8"\u0130STANBUL")},
        {u8(u8"\ufb01le"), u8(u8"\ufb01le"), "FILE"},
        {u8(u8"\u039f\u0394\u039f\u03a3"), u8(u8"\u03bf\u03b4\u03bf\u03c2"), u8(u8"\u039f\u0394\u039f\u03a3")},
        {u8(u8"\uff21\uff42"), u8(u8"\uff41\uff42"), u8(u8"\uff21\uff22")},
        {u8(u8"\u00c9t\u00e9"), u8(u8"\u00e9t\u00e9"), u8(u8"\u00c9T\u00c9")},
    };
    // Mapping may change the length: ß becomes SS and the ligature becomes FI. It also depends on
    // position, as the capital sigma at the end of a word turns into the final form ς.
    for (const auto& c : cases) {
        EXPECT_EQ(T::lowercased(c.in), c.lower) << c.in;
        EXPECT_EQ(T::uppercased(c.in), c.upper) << c.in;
    }
    EXPECT_EQ(T::lowercased("TITLE", "tr"), u8(u8"t\u0131tle"));
    EXPECT_EQ(T::uppercased("istanbul", "tr_TR"), u8(u8"\u0130STANBUL"));
}

// ASCII text takes a short cut; ICU must agree with it.
TEST(TextCase, ASCIIShortCutAgreesWithICU) {
    std::string ascii;
    // Collects all 128 ASCII characters, the NUL included, by appending them one at a time.
    for (int c = 0; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));
    const std::string e = u8(u8"\u00e9");  // forces the ICU path
    // The leading é makes the whole text non-ASCII, so the left side goes through ICU while the
    // ASCII part on the right takes the short cut.
    EXPECT_EQ(T::lowercased(e + ascii), e + T::lowercased(ascii));
    EXPECT_EQ(T::uppercased(e + ascii), u8(u8"\u00c9") + T::uppercased(ascii));
    const T::FoldOptions all{true, true, true};
    // Folding marks strips the accent, so the prefix comes out as a plain e.
    EXPECT_EQ(T::folded(e + ascii, all), "e" + T::folded(ascii, all));
    EXPECT_EQ(T::nfkc(e + ascii), e + ascii);
    EXPECT_EQ(T::lowercased("ABC"), "abc");
}

TEST(TextFolding, FoldTable) {
    // The three flags stand for case, marks and width, in that order. The defaults fold case
    // alone.
    const T::FoldOptions caseOnly{};
    const T::FoldOptions caseAndMarks{true, true, false};
    const T::FoldOptions all{true, true, true};
    const T::FoldOptions marksOnly{false, true, false};
    struct Case {
        std::string a, b;
        T::FoldOptions options;
        bool equal;
    } cases[] = {
        {"Hello", "hELLO", caseOnly, true},
        {"Hello", "Hello ", caseOnly, false},
        {u8(u8"Stra\u00dfe"), "STRASSE", caseOnly, true},
        {u8(u8"\ufb01le"), "FILE", caseOnly, true},
        {u8(u8"\u03a3\u03bf\u03c6\u03bf\u03c2"), u8(u8"\u03c3\u03bf\u03c6\u03bf\u03c3"), caseOnly, true},
        {u8(u8"caf\u00e9"), u8(u8"cafe\u0301"), caseOnly, true},  // NFC vs NFD
        {u8(u8"caf\u00e9"), "cafe", caseOnly, false},
        {u8(u8"caf\u00e9"), "CAFE", caseAndMarks, true},
        {u8(u8"caf\u00e9"), "cafe", marksOnly, true},
        {u8(u8"Caf\u00e9"), "cafe", marksOnly, false},
        {u8(u8"\u0130"), "i", caseAndMarks, true},
        {u8(u8"\uff21\uff22\uff23"), "abc", caseOnly, false},
        {u8(u8"\uff21\uff22\uff23"), "abc", all, true},
        {u8(u8"\uff76\uff9e"), u8(u8"\u30ac"), all, true},  // halfwidth katakana ga
        {u8(u8"\u00c5ngstr\u00f6m"), "angstrom", all, true},
    };
    // Comparing two texts directly must give the same answer as folding both and comparing the
    // results. With marks folded but not case, "café" equals "cafe" while "Café" does not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(T::equalFolded(c.a, c.b, c.options), c.equal);
        EXPECT_EQ(T::folded(c.a, c.options) == T::folded(c.b, c.options), c.equal);
    }
    EXPECT_EQ(T::folded(u8(u8"Stra\u00dfe")), "strasse");
    EXPECT_EQ(T::folded(u8(u8"CAFE\u0301")), u8(u8"caf\u00e9"));  // result is NFC
    // Turkish folds dotted and dotless I apart.
    EXPECT_TRUE(T::equalFolded(u8(u8"\u0130stanbul"), "istanbul", {}, "tr"));
    EXPECT_FALSE(T::equalFolded("Istanbul", "istanbul", {}, "tr"));
    EXPECT_TRUE(T::equalFolded("Istanbul", "istanbul"));
}

TEST(TextFolding, ContainsRespectsClusters) {
    const T::FoldOptions marks{true, true, false};
    struct Case {
        std::string haystack, needle;
        T::FoldOptions options;
        bool found;
    } cases[] = {
        {"Hello World", "o w", {}, true},
        {"Hello World", "", {}, false},
        {"", "a", {}, false},
        {u8(u8"Gr\u00fc\u00dfe"), "GRUESSE", {}, false},
        {u8(u8"Gr\u00fc\u00dfe"), u8(u8"\u00dcSS"), {}, true},
        {u8(u8"Gr\u00fc\u00dfe"), "russ", marks, true},
        {u8(u8"cafe\u0301 noir"), "cafe", {}, false},  // would split e + accent
        {u8(u8"cafe\u0301 noir"), "cafe", marks, true},
        {u8(u8"caf\u00e9 noir"), u8(u8"cafe\u0301"), {}, true},
        {"line\r\nnext", "\r", {}, false},  // CR LF is one cluster
        {"line\r\nnext", "\r\n", {}, true},
        {"line\r\nnext", "\nnext", {}, false},
        {u8(u8"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"), u8(u8"\U0001F1EA\U0001F1EB"), {}, false},
        {u8(u8"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"), u8(u8"\U0001F1EB\U0001F1F7"), {}, true},
        {u8(u8"Pay \uff11\uff10\uff10 yen"), "100", {true, false, true}, true},
        {"SEND NOW", "send", {}, true},
        {"SEND NOW", "send", {false, false, false}, false},
    };
    // A hit must begin and end on cluster boundaries of the haystack. That is why "\nnext" is not
    // found after a CR, and why the middle two of four regional indicators are not found across
    // two flags. Folding may lengthen the text: ß becomes ss, so "russ" is found in "Grüße" once
    // marks are ignored. An empty needle is never found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.haystack + " / " + c.needle);
        EXPECT_EQ(T::containsFolded(c.haystack, c.needle, c.options), c.found);
    }
}

TEST(TextNormalization, Forms) {
    EXPECT_EQ(T::nfc(u8(u8"e\u0301")), u8(u8"\u00e9"));
    EXPECT_EQ(T::nfd(u8(u8"\u00e9")), u8(u8"e\u0301"));
    // The canonical forms leave the ligature alone. The compatibility form below splits it, and
    // also turns the superscript into 2 and the fullwidth letter into A.
    EXPECT_EQ(T::nfc(u8(u8"\ufb01")), u8(u8"\ufb01"));
    EXPECT_EQ(T::nfkc(u8(u8"\ufb01\u00b2\uff21")), "fi2A");
    EXPECT_EQ(T::nfc(u8(u8"\u1112\u1161\u11ab")), u8(u8"\ud55c"));
    // Width folding touches fullwidth and halfwidth forms and the ideographic space, and leaves é
    // and the ligature as they are.
    EXPECT_EQ(T::widthFolded(u8(u8"\uff21\uff42\uff10\u3000\uff76 \u00e9")), u8(u8"Ab0 \u30ab \u00e9"));
    EXPECT_EQ(T::widthFolded(u8(u8"\ufb01")), u8(u8"\ufb01"));  // not a width form
}

// --- Sets, trimming, properties -----------------------------------------------

TEST(TextTrimming, SetsAndTrim) {
    struct Case {
        std::string in;
        T::CharSet set;
        std::string out;
    } cases[] = {
        {"  hi  ", T::CharSet::whitespacesAndNewlines, "hi"},
        {"\t\n hi \r\n", T::CharSet::whitespacesAndNewlines, "hi"},
        {"\t\n hi \r\n", T::CharSet::whitespaces, "\n hi \r\n"},
        {u8(u8"\u00a0\u3000hi\u2029\u0085"), T::CharSet::whitespacesAndNewlines, "hi"},
        {u8(u8"\u00a0hi\u2028"), T::CharSet::whitespaces, u8(u8"hi\u2028")},
        {u8(u8"\u200bhi"), T::CharSet::whitespacesAndNewlines, u8(u8"\u200bhi")},  // ZWSP is Cf
        {"   ", T::CharSet::whitespacesAndNewlines, ""},
        {"", T::CharSet::whitespacesAndNewlines, ""},
        {"a b", T::CharSet::whitespacesAndNewlines, "a b"},
        {"...wait!?", T::CharSet::punctuation, "wait"},
        {"12ab34", T::CharSet::decimalDigits, "ab"},
        {u8(u8"e\u0301x"), T::CharSet::letters, ""},
        {u8(u8"\u0301x "), T::CharSet::whitespaces, u8(u8"\u0301x")},  // works on scalars
        {"$5+", T::CharSet::symbols, "5"},
        {u8(u8"\u200e\u0007text\u200f"), T::CharSet::controls, "text"},
    };
    // Trimming stops at the first scalar outside the set at either end. With whitespaces alone,
    // "\t\n hi \r\n" loses only the tab, because the newline is not in that set. The letters set
    // includes marks, so an e with a separate accent is trimmed away whole.
    for (const auto& c : cases) EXPECT_EQ(T::trimmed(c.in, c.set), c.out) << c.in;
}

TEST(TextPieces, ReplacingAll) {
    struct Case {
        std::string in, part, with, out;
    } cases[] = {
        {"aXbXc", "X", "--", "a--b--c"}, {"aaaa", "aa", "b", "bb"},  // left to right, not overlapping
        {"aaa", "aa", "aa!", "aa!a"},                                // the replacement is not searched again
        {"none", "x", "y", "none"},      {"keep", "", "y", "keep"}, {"", "x", "y", ""},
    };
    // An empty part to search for leaves the text unchanged.
    for (const auto& c : cases) EXPECT_EQ(T::replacingAll(c.in, c.part, c.with), c.out) << c.in;
}

TEST(TextPieces, ComponentsAndJoined) {
    struct Case {
        std::string in;
        std::string separator;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {"", ",", {""}},
        {",", ",", {"", ""}},
        {"cmd++", "+", {"cmd", "", ""}},
        {"File -> Save -> As", " -> ", {"File", "Save", "As"}},
        {"a->->b", "->", {"a", "", "b"}},
        {"none", "->", {"none"}},
    };
    // Each separator adds a piece, so "cmd++" cut at + gives "cmd" and two empty pieces. Keeping
    // the empty ones is what lets joining restore the input exactly. Empty input gives one empty
    // piece.
    for (const auto& c : cases) {
        EXPECT_EQ(T::components(c.in, c.separator), c.pieces) << c.in;
        EXPECT_EQ(T::joined(c.pieces, c.separator), c.in) << c.in;
    }
    EXPECT_EQ(T::joined({}, ", "), "");
}

TEST(TextProperties, Table) {
    struct Case {
        char32_t c;
        bool letter, number, punct, symbol, control, format, spaceSep, white, upper, lower, mark;
    } cases[] = {
        //  c       L  N  P  S  Cc Cf Zs WS Up Lo M
        {U'A', 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},     {U'z', 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
        {U'7', 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},     {U'!', 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {U'$', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},     {U' ', 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0},
        {0x09, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0},     {0x85, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0},
        {0xA0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0},     {0x200B, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
        {0x200D, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},   {0x2028, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
        {0x0301, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},   {0x00BD, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // ½ is No
        {0x2160, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0},  // Roman numeral one: Nl, Uppercase
        {0x1F600, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},  {0x00AA, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},  // ª: Lo but Lowercase
        {0x4E2D, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   {0x00AB, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x110000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    // White space is wider than the space separator category: tab, U+0085 and U+2028 count as
    // white but not as separators. The last row lies beyond Unicode and must answer no to every
    // question.
    for (const auto& c : cases) {
        // The cast makes the scalar print as a hexadecimal number in the trace.
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<uint32_t>(c.c));
        EXPECT_EQ(T::isLetter(c.c), c.letter);
        EXPECT_EQ(T::isNumber(c.c), c.number);
        EXPECT_EQ(T::isPunctuation(c.c), c.punct);
        EXPECT_EQ(T::isSymbol(c.c), c.symbol);
        EXPECT_EQ(T::isControl(c.c), c.control);
        EXPECT_EQ(T::isFormat(c.c), c.format);
        EXPECT_EQ(T::isSpaceSeparator(c.c), c.spaceSep);
        EXPECT_EQ(T::isWhiteSpace(c.c), c.white);
        EXPECT_EQ(T::isUppercase(c.c), c.upper);
        EXPECT_EQ(T::isLowercase(c.c), c.lower);
        EXPECT_EQ(T::isMark(c.c), c.mark);
    }
    EXPECT_EQ(T::decimalValue(U'7'), 7);
    EXPECT_EQ(T::decimalValue(0x0663), 3);   // Arabic-Indic three
    EXPECT_EQ(T::decimalValue(0xFF19), 9);   // fullwidth nine
    // ½ counts as a number but is not a decimal digit, so it gives -1, the same as a letter.
    EXPECT_EQ(T::decimalValue(0x00BD), -1);  // ½
    EXPECT_EQ(T::decimalValue(U'x'), -1);
    EXPECT_TRUE(T::isNewline(0x2029));
    EXPECT_FALSE(T::isNewline(0x09));
    // The alphanumerics set takes in marks and numbers that are not digits, such as ½, while
    // decimalDigits leaves ½ out.
    EXPECT_TRUE(T::inSet(0x0301, T::CharSet::alphanumerics));
    EXPECT_TRUE(T::inSet(0x00BD, T::CharSet::alphanumerics));
    EXPECT_FALSE(T::inSet(0x00BD, T::CharSet::decimalDigits));
}

}  // namespace
