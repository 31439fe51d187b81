// The clipboard's bytes read and written without a display: types and
// targets, text in its encodings, file lists, and a transfer in pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviPlatform/Desktop/Pasteboard.h"
#include "ToviPlatform/Linux/SelectionData.h"

namespace ToviPlatform::Linux {
namespace {

using namespace SelectionData;

// The mapping is not one to one: several text targets lead to the string type, while that type
// offers UTF8_STRING first, so the lossless encoding is preferred.
TEST(SelectionData, TypesAndTargetsStandForEachOther) {
    EXPECT_EQ(targetsOf(PasteboardType::string).front(), "UTF8_STRING");
    EXPECT_EQ(targetsOf(PasteboardType::fileURL), std::vector<std::string_view>{"text/uri-list"});
    EXPECT_EQ(targetsOf(PasteboardType::png), std::vector<std::string_view>{"image/png"});
    EXPECT_EQ(targetsOf(PasteboardType::transient), std::vector<std::string_view>{PasteboardType::transient})
        << "a type of no well-known target is served under its own name";
    for (const auto target : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "text/plain"})
        EXPECT_EQ(pasteboardTypeOf(target), std::string(PasteboardType::string)) << target;
    EXPECT_EQ(pasteboardTypeOf("text/uri-list"), std::string(PasteboardType::fileURL));
    EXPECT_EQ(pasteboardTypeOf("image/png"), std::string(PasteboardType::png));
    EXPECT_EQ(pasteboardTypeOf("x-kde-passwordManagerHint"), std::string(PasteboardType::concealed))
        << "a password manager's mark keeps its copy from being saved";
    EXPECT_EQ(pasteboardTypeOf("org.nspasteboard.TransientType"), std::string(PasteboardType::transient));
    // These give no type: requests of the selection protocol itself, a target that is not
    // supported, an empty name, a bare word, and a name with a byte outside ASCII.
    for (const auto target :
         {"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "text/x-moz-url", "", "WEIRD", "caf\xe9.type"})
        EXPECT_EQ(pasteboardTypeOf(target), std::nullopt) << target;
}

TEST(SelectionData, TextComesAsItsTargetEncodesIt) {
    // The explicit length of 6 keeps the NUL in the input; built from the literal alone, the
    // string would end before it.
    EXPECT_EQ(text("UTF8_STRING", std::string("caf\xc3\xa9\0", 6)), "café") << "a trailing NUL dropped";
    EXPECT_EQ(text("UTF8_STRING", "bad \xff"), "bad \xEF\xBF\xBD");
    // STRING is Latin-1 by convention, so the single byte e9 is a whole character here, whereas
    // under UTF8_STRING a stray byte becomes U+FFFD.
    EXPECT_EQ(text("STRING", "caf\xe9"), "café");
    EXPECT_EQ(text("text/plain", "caf\xe9"), "café");
}

TEST(SelectionData, FileListsAreLinesWithoutCommentsAndBlanks) {
    // Both CRLF and bare LF end a line, and a line of spaces counts as blank. The %20 stays
    // escaped, as the result is still a list of URLs.
    EXPECT_EQ(uriList("# copied\r\nfile:///home/a/one.txt\r\n\r\nfile:///home/a/two%20words.txt\n  \n"),
              (std::vector<std::string>{"file:///home/a/one.txt", "file:///home/a/two%20words.txt"}));
    EXPECT_EQ(uriList(std::string("file:///x\0", 10)), std::vector<std::string>{"file:///x"});
    EXPECT_EQ(uriList("file:///bad\xff"), std::vector<std::string>{"file:///bad\xEF\xBF\xBD"});
    // The last entry gets its CRLF too, so the ending is a terminator and not a separator.
    EXPECT_EQ(uriListOf({"file:///a", "file:///b"}), "file:///a\r\nfile:///b\r\n");
    EXPECT_TRUE(looksLikePNG(std::string("\x89PNG\r\n\x1a\n\0\0", 10)));
    EXPECT_FALSE(looksLikePNG("not a picture"));
}

TEST(SelectionData, PiecesGatherUntilTheEmptyOneWithinTheLimit) {
    // The limit is 10 bytes and 7 stands for the type of the pieces. Six bytes having arrived as
    // announced does not finish the transfer; the empty piece does.
    Pieces whole(10);
    whole.announce(6);
    EXPECT_TRUE(whole.add(7, "abc"));
    EXPECT_TRUE(whole.add(7, "def"));
    EXPECT_FALSE(whole.done());
    EXPECT_TRUE(whole.add(7, ""));
    EXPECT_TRUE(whole.done());
    EXPECT_EQ(std::move(whole).bytes(), "abcdef");

    Pieces tooMany(5);
    EXPECT_TRUE(tooMany.add(7, "abc"));
    EXPECT_FALSE(tooMany.add(7, "def")) << "past the limit";
    (void)tooMany.add(7, "");
    // The closing piece did arrive, yet nothing is handed out: a transfer once past its limit must
    // not yield its first 3 bytes as if they were the whole.
    EXPECT_EQ(std::move(tooMany).bytes(), std::nullopt);

    Pieces announcedTooMany(5);
    // An announcement of 6 against a limit of 5 spoils the transfer before a single piece is
    // stored.
    announcedTooMany.announce(6);
    EXPECT_TRUE(announcedTooMany.spoilt());

    Pieces mixed(100);
    EXPECT_TRUE(mixed.add(7, "abc"));
    EXPECT_FALSE(mixed.add(8, "def")) << "a piece of another type";

    Pieces unfinished(100);
    EXPECT_TRUE(unfinished.add(7, "abc"));
    EXPECT_EQ(std::move(unfinished).bytes(), std::nullopt) << "no empty piece came";
}

}  // namespace
}  // namespace ToviPlatform::Linux
