/*
 * Checks the shortcut value from text through tables to JSON and hashing. A long table feeds parse
 * with symbols, written words and spoken words, and expects raw codes and masks, so a wrong table
 * entry cannot cancel itself out. Round trips then tie the parts together: display back through
 * parse, a KeyCombo back through fromCombo, and JSON text back through fromJson.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

#include "ToviControl/Shortcut/Shortcut.h"
#include "ToviPlatform/Data/JsonCodec.h"

using ToviControl::Shortcut;
using ToviPlatform::Json;

namespace {

// An empty expected value means that the text must be refused.
struct ParseCase {
    const char* text;
    std::optional<Shortcut> expected;
};

// Goes through the masking constructor, so only the four modifier bits survive: 0x100 command,
// 0x200 shift, 0x800 option and 0x1000 control. 0x300 is thus shift with command.
Shortcut sc(std::uint32_t code, std::uint32_t mask) { return Shortcut(code, mask); }

// Some rows differ by little and matter for that: "del" is forward delete (117) but "backspace" is
// 51, "cmd+=" is accepted but "cmd+plus" is not, and a newline is allowed after the text but not
// before it. A modifier given as both symbol and word counts once.
const ParseCase parseCases[] = {
    {"\u2303Space", sc(49, 0x1000)},
    {"\u2303\u2325.", sc(47, 0x1800)},
    {"\u2325Space", sc(49, 0x800)},
    {"cmd+shift+4", sc(21, 0x300)},
    {"Command Shift 4", sc(21, 0x300)},
    {"command-shift-4", sc(21, 0x300)},
    {"\u2318\u21e74", sc(21, 0x300)},
    {" \u2318 + \u21e7 + 4 ", sc(21, 0x300)},
    {"\t\u21e7\u23184\t", sc(21, 0x300)},
    {"control option space", sc(49, 0x1800)},
    {"ctrl+enter", sc(36, 0x1000)},
    {"cmd+del", sc(117, 0x100)},
    {"cmd+backspace", sc(51, 0x100)},
    {"cmd+backslash", sc(42, 0x100)},
    {"cmd+`", sc(50, 0x100)},
    {"f5", sc(96, 0)},
    {"F20", sc(90, 0)},
    {"shift+f1", sc(122, 0x200)},
    {"a", std::nullopt},
    {"space", std::nullopt},
    {"escape", std::nullopt},
    {"fn+f5", std::nullopt},
    {"cmd++", std::nullopt},
    {"cmd+plus", std::nullopt},
    {"cmd+=", sc(24, 0x100)},
    {"cmd+equals", sc(24, 0x100)},
    {"cmd+shift", std::nullopt},
    {"hyper+a", std::nullopt},
    {"\u2325\u21de", sc(116, 0x800)},
    {"\u2318\u2196", sc(115, 0x100)},
    {"\u2303\u2326", sc(117, 0x1000)},
    {"\u2318\u21a9", sc(36, 0x100)},
    {"\u2318\u2190", sc(123, 0x100)},
    {"\u2318Key 10", std::nullopt},
    {"\u2318\u21e7", std::nullopt},
    {"\u2318\u21e74\n", sc(21, 0x300)},
    {"\n\u2318\u21e74", std::nullopt},
    {"\u21de", std::nullopt},  // a bare key is no global shortcut
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"cmd+keypad1", std::nullopt},
    // The texts the settings read too (ShortcutFormat.ParsesTheTextForm).
    {"\u2303Space", sc(49, 0x1000)},
    {"\u2303 Space", sc(49, 0x1000)},
    {"\u2303+Space", sc(49, 0x1000)},
    {"\u2303\u2325Space", sc(49, 0x1800)},
    {"\u2303+\u2325+Space", sc(49, 0x1800)},
    {"\u2303 + \u2325 Space", sc(49, 0x1800)},
    {" \u2303Space ", sc(49, 0x1000)},
    {"Ctrl+Space", sc(49, 0x1000)},
    {"\u2303", std::nullopt},
    {"\u2303 + \u2325", std::nullopt},
    {"\u2303+", std::nullopt},
    {"\u2303Ctrl+Space", sc(49, 0x1000)},
    {"\u2303Nothing", std::nullopt},
    {"  ", std::nullopt},
};

}  // namespace

TEST(ShortcutParse, WrittenAndSpokenForms) {
    for (const auto& c : parseCases) {
        // Adds the text to any failure message, since the comparison alone would not show which
        // row failed.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Shortcut::parse(c.text), c.expected);
    }
}

TEST(ShortcutParse, DefaultsReadBackThroughDisplay) {
    // The result is compared with the input itself, so a text added here must already be in the
    // exact form that display writes.
    for (const char* text : {"\u2303Space", "\u2303\u2325.", "\u2325Space"}) {
        auto shortcut = Shortcut::parse(text);
        ASSERT_TRUE(shortcut) << text;
        EXPECT_EQ(shortcut->display(), text);
    }
}

TEST(ShortcutParse, EveryDisplayedShortcutParsesBack) {
    // The four modifiers singly, then 0x1B00 for all four and 0x1300 for control, shift and
    // command. Mask 0 is left out because parse refuses most bare keys.
    const std::uint32_t masks[] = {0x100, 0x200, 0x800, 0x1000, 0x1B00, 0x1300};
    // Walks the real table, so a key added there with a shown form that parse cannot read fails
    // here.
    for (const auto& [name, code] : Shortcut::keyCodes()) {
        for (auto mask : masks) {
            Shortcut shortcut(code, mask);
            SCOPED_TRACE(shortcut.display());
            EXPECT_EQ(Shortcut::parse(shortcut.display()), shortcut);
        }
    }
}

TEST(ShortcutShow, DisplayAndWords) {
    // The two texts part where a key has a glyph: code 36 shows "↩" but is spoken "Return". Code
    // 10 has no name and falls back to "Key 10" in both.
    struct Case {
        Shortcut shortcut;
        const char* display;
        const char* words;
    } cases[] = {
        {sc(21, 0x300), "\u21e7\u23184", "Shift Command 4"},
        {sc(49, 0x1000), "\u2303Space", "Control Space"},
        {sc(47, 0x1800), "\u2303\u2325.", "Control Option ."},
        {sc(36, 0x100), "\u2318\u21a9", "Command Return"},
        {sc(96, 0), "F5", "F5"},
        {sc(123, 0x1B00), "\u2303\u2325\u21e7\u2318\u2190", "Control Option Shift Command Left Arrow"},
        {sc(10, 0x100), "\u2318Key 10", "Command Key 10"},
        {sc(0, 0x200), "\u21e7A", "Shift A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shortcut.display(), c.display);
        EXPECT_EQ(c.shortcut.words(), c.words);
    }
    EXPECT_EQ(Shortcut::keyDisplayName(10), "Key 10");
    EXPECT_EQ(Shortcut::keyDisplayName(0), "A");
    EXPECT_EQ(Shortcut::keyDisplayName(122), "F1");
    EXPECT_EQ(Shortcut::keyDisplayName(111), "F12");
}

TEST(ShortcutTables, SizesAndInverse) {
    // 61 written entries plus 20 function keys.
    EXPECT_EQ(Shortcut::keyCodes().size(), 81u);
    EXPECT_EQ(Shortcut::keyNames().size(), 81u);
    EXPECT_EQ(Shortcut::functionKeyCodes().size(), 20u);
    EXPECT_EQ(Shortcut::displayOverrides().size(), 14u);
    EXPECT_EQ(Shortcut::spokenOverrides().size(), 14u);
    // Two names sharing a code would already make keyNames smaller above. This loop checks that
    // each code leads back to its own name, and at throws if a code is missing.
    for (const auto& [name, code] : Shortcut::keyCodes()) EXPECT_EQ(Shortcut::keyNames().at(code), name);
    // Guards the order of the function key list: 105 is its thirteenth entry.
    EXPECT_EQ(Shortcut::keyCodes().at("f13"), 105u);
}

TEST(ShortcutMask, InitializersMaskAndEventFlagsMap) {
    // 65535 has the low 16 bits set, and only the four modifier bits, 0x1B00 together, may remain.
    EXPECT_EQ(Shortcut(49, 65535).modifiers, 0x1B00u);
    // 0x10000 here and 0x800000 in the next line are not among the four flags that fromEvent
    // tests, so they must leave no trace in the mask.
    EXPECT_EQ(Shortcut::fromEvent(49, 0x40000 | 0x10000), sc(49, 0x1000));
    EXPECT_EQ(Shortcut::fromEvent(21, 0x20000 | 0x100000 | 0x800000), sc(21, 0x300));
    // Code 500 is in no table; fromEvent has to keep it as it is.
    EXPECT_EQ(Shortcut::fromEvent(500, 0x80000), sc(500, 0x800));
    auto both = sc(49, 0x1100);
    EXPECT_TRUE(both.hasControl());
    EXPECT_TRUE(both.hasCommand());
    EXPECT_FALSE(both.hasShift());
    EXPECT_FALSE(both.hasOption());
    // 64 is the code of F17, one of the function codes that lie far from the others.
    EXPECT_TRUE(sc(64, 0).isFunctionKey());
    EXPECT_FALSE(sc(49, 0).isFunctionKey());
}

TEST(ShortcutCombo, ToAndFromKeyCombo) {
    // Code 10 has no key name, so no combo can be built from it.
    EXPECT_FALSE(sc(10, 0x100).keyCombo());
    auto combo = sc(49, 0x1100).keyCombo();
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->key, "space");
    EXPECT_EQ(combo->modifiers,
              (std::set<ToviCore::KeyModifier>{ToviCore::KeyModifier::control, ToviCore::KeyModifier::cmd}));
    EXPECT_EQ(Shortcut::fromCombo(*combo), sc(49, 0x1100));
    // F5 alone would be accepted, so it is fn that causes this refusal. In the next line it is the
    // lack of a modifier.
    EXPECT_FALSE(Shortcut::fromCombo(ToviCore::KeyCombo{{ToviCore::KeyModifier::fn}, "f5"}));
    EXPECT_FALSE(Shortcut::fromCombo(ToviCore::KeyCombo{{}, "return"}));
}

TEST(ShortcutJson, RoundTripKeepsBothNumbers) {
    // Code 0 with mask 0 is a bare "a", which fromCombo refuses. JSON must still carry it, since
    // fromJson checks the numbers and not the shortcut rules.
    for (auto shortcut : {sc(49, 0x1000), sc(0, 0), sc(126, 0x1B00)}) {
        auto text = ToviPlatform::JsonCoding::encode(shortcut.toJson());
        auto back = Shortcut::fromJson(*ToviPlatform::JsonCoding::parse(text));
        EXPECT_EQ(back, shortcut) << text;
    }
    EXPECT_EQ(ToviPlatform::JsonCoding::encode(sc(49, 0x1000).toJson()), R"({"keyCode":49,"modifiers":4096})");
    // Decoding keeps the number as written, unmasked.
    auto raw = Shortcut::fromJson(Json{{"keyCode", 49}, {"modifiers", 65535}});
    EXPECT_EQ(raw.keyCode, 49u);
    EXPECT_EQ(raw.modifiers, 65535u);
    // 4294967295 is the largest value that fits, and the extra member "other" must be ignored.
    auto big = Shortcut::fromJson(Json{{"keyCode", 4294967295u}, {"modifiers", 0}, {"other", "x"}});
    EXPECT_EQ(big.keyCode, 4294967295u);
}

TEST(ShortcutJson, MalformedFormsThrow) {
    // Covers a missing key, numbers out of range (4294967296 is one too many), a fraction, values
    // of other types and documents that are not objects.
    const char* texts[] = {
        R"({"keyCode":49})",
        R"({"modifiers":4096})",
        R"({"keyCode":-1,"modifiers":0})",
        R"({"keyCode":4294967296,"modifiers":0})",
        R"({"keyCode":49.5,"modifiers":0})",
        R"({"keyCode":"49","modifiers":0})",
        R"({"keyCode":true,"modifiers":0})",
        R"({"keyCode":null,"modifiers":0})",
        R"({"keyCode":49,"modifiers":[4096]})",
        R"({"keyCode":1e400,"modifiers":0})",
        R"([49,4096])",
        R"("⌃Space")",
        R"(null)",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto json = ToviPlatform::JsonCoding::parse(text);
        // Refusal by the JSON parser is good enough too; fromJson is tried only on what the parser
        // lets through.
        if (!json) continue;  // not even JSON
        EXPECT_THROW(Shortcut::fromJson(*json), ToviPlatform::JsonDecodeError);
    }
    // The counterpart to 49.5 above: a float with no fractional part is accepted.
    EXPECT_EQ(Shortcut::fromJson(*ToviPlatform::JsonCoding::parse(R"({"keyCode":49.0,"modifiers":0})")).keyCode, 49u);
}

TEST(ShortcutHash, EqualValuesHashAlike) {
    // The first two values are equal and must merge into one. The third differs only in its mask
    // and must stay apart, which relies on operator== and not on the hashes being different.
    std::unordered_set<Shortcut> set{sc(49, 0x1000), sc(49, 0x1000), sc(49, 0x800)};
    EXPECT_EQ(set.size(), 2u);
}
