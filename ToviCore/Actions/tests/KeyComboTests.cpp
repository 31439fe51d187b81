/*
 * Runs tables of key texts through two parsers: one reads a single key with modifiers, the other
 * reads several keys held at once. A row pairs an input with a canonical text, a list of names or
 * an error message, and a loop turns rows into expectations that print the failing input. A parsed
 * combination is also printed and parsed again, which ties the parser to its printer. The
 * remaining tests pin the alias tables, the raw words and order of the modifiers, and hashing. The
 * tables are constant, so the tests do not depend on the order they run in.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

#include "ToviCore/Actions/KeyCombo.h"

using namespace ToviCore;

namespace {

// One input with its whole expected outcome. Because the canonical text is compared in full, a row
// pins modifier order, letter case and alias choice at once.
struct ParseCase {
    const char* text;
    std::optional<std::string> canonical;  // nothing when the text is no combination
};

const ParseCase parseCases[] = {
    {" cmd + shift + 4 ", "shift+cmd+4"},
    {"cmd+shift+4", "shift+cmd+4"},
    {"Ctrl-A", "control+a"},
    {"cmd space", "cmd+space"},
    {"\u2318 space", "cmd+space"},
    {"\u2318+c", "cmd+c"},
    {"\u2318", "\u2318"},
    {"cmd++", "cmd++"},
    {"cmd+-", "cmd+-"},
    {"cmd--", "cmd+-"},
    {"+", "+"},
    {"-", "-"},
    {"a-", "a"},
    {"Enter", "return"},
    {"RET", "return"},
    {"\u23ce", "return"},
    {"F12", "f12"},
    {"f1", "f1"},
    {"f20", "f20"},
    {"ctrl+alt+del", "control+option+forwarddelete"},
    {"shift+cmd+cmd+k", "shift+cmd+k"},
    {"fn+option+control+shift+cmd+x", "control+option+shift+cmd+fn+x"},
    {"shift+up+left", std::nullopt},  // "up" is no modifier
    {"cmd+", std::nullopt},
    {"cmd-", std::nullopt},
    {"F21", std::nullopt},
    {"CMD", std::nullopt},
    {"shift", std::nullopt},
    {"cmd+shift", std::nullopt},
    {"page up", std::nullopt},
    {"", std::nullopt},
    {" \t\n", std::nullopt},
    {"cmd+ab", std::nullopt},
    {"\u00e9", "\u00e9"},
    {"E\u0301", "e\u0301"},  // one character of two scalars
    {"cmd + \t", std::nullopt},
    // Control characters and line breaks are no keys, however they arrive.
    {"+\n+", std::nullopt},
    {"cmd+\n", std::nullopt},
    {"cmd+\u0001", std::nullopt},
    {"\u0001", std::nullopt},
    {"cmd+\x7f", std::nullopt},
    {"shift+\u0085", std::nullopt},
    {"cmd+\u2028", std::nullopt},
    {"cmd+\r", std::nullopt},
    {"cmd+\r\n", std::nullopt},
    {"cmd+\u200b", "cmd+\u200b"},  // invisible, but a character one can type
};

}  // namespace

TEST(KeyComboParse, CasesGiveCanonicalText) {
    for (const auto& c : parseCases) {
        auto combo = KeyCombo::parse(c.text);
        if (!c.canonical) {
            // The streamed text is evaluated only when the expectation fails, which is when combo
            // holds a value, so the dereference does not touch an empty optional.
            EXPECT_FALSE(combo) << "'" << c.text << "' gave " << combo->canonical();
            continue;
        }
        // The check has to be fatal because the next lines dereference combo. It ends the whole
        // test, so rows after a failing one are not tried.
        ASSERT_TRUE(combo) << "'" << c.text << "'";
        EXPECT_EQ(combo->canonical(), *c.canonical) << "'" << c.text << "'";
        // The canonical text reads back as the same combination.
        EXPECT_EQ(KeyCombo::parse(combo->canonical()), combo) << "'" << c.text << "'";
    }
}

TEST(KeyComboParse, FieldsAreModifierSetAndLowerCaseKey) {
    auto combo = KeyCombo::parse(" cmd + shift + 4 ");
    ASSERT_TRUE(combo);
    // The set ignores the order of the input: cmd was typed before shift, and any order of
    // insertion would compare equal.
    EXPECT_EQ(combo->modifiers, (std::set<KeyModifier>{KeyModifier::cmd, KeyModifier::shift}));
    EXPECT_EQ(combo->key, "4");
    // An optional equals a plain KeyCombo only when it holds an equal value, so a failed parse
    // fails here too without a separate check.
    EXPECT_EQ(KeyCombo::parse("Ctrl-A"), (KeyCombo{{KeyModifier::control}, "a"}));
}

// Compares the key field and not the canonical text, so a wrong alias shows up without the
// modifier in the way. For example "cmd+pgup" must give the key "pageup".
TEST(KeyComboParse, EveryKeyAliasReachesItsKey) {
    const std::pair<const char*, const char*> aliases[] = {
        {"enter", "return"},
        {"ret", "return"},
        {"\u21a9", "return"},
        {"\u23ce", "return"},
        {"esc", "escape"},
        {"\u238b", "escape"},
        {"spacebar", "space"},
        {"\u2423", "space"},
        {"backspace", "delete"},
        {"bksp", "delete"},
        {"\u232b", "delete"},
        {"del", "forwarddelete"},
        {"forward_delete", "forwarddelete"},
        {"forward-delete", "forwarddelete"},
        {"\u2326", "forwarddelete"},
        {"arrowup", "up"},
        {"uparrow", "up"},
        {"up_arrow", "up"},
        {"\u2191", "up"},
        {"arrowdown", "down"},
        {"downarrow", "down"},
        {"down_arrow", "down"},
        {"\u2193", "down"},
        {"arrowleft", "left"},
        {"leftarrow", "left"},
        {"left_arrow", "left"},
        {"\u2190", "left"},
        {"arrowright", "right"},
        {"rightarrow", "right"},
        {"right_arrow", "right"},
        {"\u2192", "right"},
        {"page_up", "pageup"},
        {"pgup", "pageup"},
        {"page_down", "pagedown"},
        {"pgdn", "pagedown"},
        {"pgdown", "pagedown"},
        {"\u21e5", "tab"},
        {"plus", "+"},
        {"minus", "-"},
        {"equals", "="},
        {"equal", "="},
        {"comma", ","},
        {"period", "."},
        {"dot", "."},
        {"slash", "/"},
        {"backslash", "\\"},
        {"semicolon", ";"},
        {"quote", "'"},
        {"backtick", "`"},
        {"grave", "`"},
        {"leftbracket", "["},
        {"rightbracket", "]"},
    };
    for (const auto& [alias, key] : aliases) {
        // Behind "cmd+" so that hyphens and spaces in an alias are not separators.
        auto combo = KeyCombo::parse(std::string("cmd+") + alias);
        // Stops at the first alias that does not parse, since the key is read from combo right
        // after.
        ASSERT_TRUE(combo) << alias;
        EXPECT_EQ(combo->key, key) << alias;
    }
    // A bare hyphenated alias splits at its hyphen and is no combination.
    EXPECT_FALSE(KeyCombo::parse("forward-delete"));
}

TEST(KeyComboParse, LastPartIsAKeyEvenWhenItSpellsAModifier) {
    // "fn" is a modifier alias but as the last part it is the key "fn": two
    // characters and not named, so nothing.
    EXPECT_FALSE(KeyCombo::parse("cmd+fn"));
    // One character is enough to make a key, so the sign stays in the key field as typed and is
    // not read as a second shift.
    auto combo = KeyCombo::parse("shift+\u21e7");
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->key, "\u21e7");
}

TEST(KeyComboTables, SizesAndModifierWords) {
    // The sizes are pinned so that an alias or named key added to or dropped from the tables must
    // be matched by a change here.
    EXPECT_EQ(KeyCombo::modifierAliases().size(), 19u);
    EXPECT_EQ(KeyCombo::namedKeys().size(), 34u);
    EXPECT_TRUE(KeyCombo::namedKeys().contains("f20"));
    EXPECT_FALSE(KeyCombo::namedKeys().contains("f21"));

    // Modifier lookup ignores letter case and trims spaces and tabs at both ends. A word outside
    // the table gives an empty result, not an error.
    EXPECT_EQ(KeyCombo::modifier(" Command\t"), KeyModifier::cmd);
    EXPECT_EQ(KeyCombo::modifier("GLOBE"), KeyModifier::fn);
    EXPECT_EQ(KeyCombo::modifier("\u2325"), KeyModifier::option);
    EXPECT_FALSE(KeyCombo::modifier("cmd\n"));  // line breaks are not trimmed
    EXPECT_FALSE(KeyCombo::modifier("hyper"));
}

TEST(KeyModifierRaw, RawValuesOrderAndJson) {
    // This order is the one canonical texts follow, as in "control+option+shift+cmd+fn+x". Moving
    // an enumerator would change the printed form of combinations.
    const std::vector<KeyModifier> order{KeyModifier::control, KeyModifier::option, KeyModifier::shift,
                                         KeyModifier::cmd, KeyModifier::fn};
    EXPECT_EQ(allCases<KeyModifier>(), order);
    const char* words[] = {"control", "option", "shift", "cmd", "fn"};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(rawValue(order[i]), words[i]);
        EXPECT_EQ(fromRaw<KeyModifier>(words[i]), order[i]);
        EXPECT_EQ(decodeRaw<KeyModifier>(rawJson(order[i]), "KeyModifier"), order[i]);
        // The first entry has no predecessor to compare with. The strict comparison of neighbours
        // also rules out two modifiers of equal rank.
        if (i > 0) {
            EXPECT_LT(order[i - 1], order[i]);
        }
    }
    // Raw values are matched exactly, unlike aliases: KeyCombo::modifier understands "Command",
    // but "command" is no raw value.
    EXPECT_FALSE(fromRaw<KeyModifier>("Cmd"));
    EXPECT_FALSE(fromRaw<KeyModifier>("command"));
    // Decoding throws where fromRaw returns nothing, both for an unknown word and for JSON that is
    // not a string.
    EXPECT_THROW(decodeRaw<KeyModifier>(ToviPlatform::Json("ctrl"), "KeyModifier"), ToviPlatform::JsonDecodeError);
    EXPECT_THROW(decodeRaw<KeyModifier>(ToviPlatform::Json(1), "KeyModifier"), ToviPlatform::JsonDecodeError);
}

// The first two texts differ in modifier order and in the alias used, yet must be equal and hash
// alike, so three inserts leave two entries. Results are dereferenced unchecked, so the texts used
// here must be ones that parse.
TEST(KeyComboHash, EqualCombosHashAlike) {
    std::unordered_set<KeyCombo> set;
    set.insert(*KeyCombo::parse("cmd+shift+4"));
    set.insert(*KeyCombo::parse("shift+command+4"));
    set.insert(*KeyCombo::parse("cmd+4"));
    EXPECT_EQ(set.size(), 2u);
    EXPECT_NE(*KeyCombo::parse("cmd+4"), *KeyCombo::parse("shift+4"));
}

namespace {

// The error field decides how a row is read: null means the parse must succeed and names is
// compared, otherwise only the message is compared.
struct HeldCase {
    const char* text;
    std::vector<std::string> names;  // empty when it fails
    const char* error;
};

// Names list the modifiers first, in canonical order, then the keys in the order given, with
// repeats dropped: "cmd+shift+a+b" gives shift, cmd, a, b. Hyphens and inner spaces do not
// separate here, so "cmd-a" is one part and no key. The message quotes at most 30 characters of a
// bad part: the 26 letters and then 0123.
const HeldCase heldCases[] = {
    {"up+left", {"up", "left"}, nullptr},
    {"shift+up+up", {"shift", "up"}, nullptr},
    {"cmd+shift+a+b", {"shift", "cmd", "a", "b"}, nullptr},
    {" right + down ", {"right", "down"}, nullptr},
    {"shift++", {"shift", "+"}, nullptr},
    {"a+b+c", {"a", "b", "c"}, nullptr},
    {"arrowup+esc", {"up", "escape"}, nullptr},
    {"a+b+c+d", {}, "at most 3 keys can be held together besides modifiers"},
    {"shift+cmd", {}, "name at least one key that is not a modifier, e.g. \"up\" or \"shift+up\""},
    {"shift+", {}, "name at least one key that is not a modifier, e.g. \"up\" or \"shift+up\""},
    {"", {}, "no keys given"},
    {" \n\t", {}, "no keys given"},
    {"shift+page up", {}, "\u201cpage up\u201d is not a key"},
    {"up+cmd-a", {}, "\u201ccmd-a\u201d is not a key"},
    {"up+shift a", {}, "\u201cshift a\u201d is not a key"},
    {"up+abcdefghijklmnopqrstuvwxyz0123456789", {}, "\u201cabcdefghijklmnopqrstuvwxyz0123\u201d is not a key"},
};

}  // namespace

TEST(HeldKeysParse, CasesGiveNamesOrMessages) {
    for (const auto& c : heldCases) {
        auto result = HeldKeys::parse(c.text);
        if (c.error) {
            const auto* error = std::get_if<HeldKeysError>(&result);
            ASSERT_TRUE(error) << "'" << c.text << "'";
            EXPECT_EQ(error->message, c.error) << "'" << c.text << "'";
            continue;
        }
        const auto* held = std::get_if<HeldKeys>(&result);
        // The message is built only when the assertion fails. On a success std::get for the error
        // would throw, because the result holds the other alternative.
        ASSERT_TRUE(held) << "'" << c.text << "': " << std::get<HeldKeysError>(result).message;
        EXPECT_EQ(held->names(), c.names) << "'" << c.text << "'";
    }
}

TEST(HeldKeysParse, PartsAreReadLikeSplitText) {
    // Parts given as a list are trimmed and lowercased, empty ones are skipped, and the second
    // "up" is dropped as a repeat of "UP".
    auto result = HeldKeys::parse(std::vector<std::string>{" Shift ", "", "UP", "Left\t", "up"});
    ASSERT_TRUE(std::holds_alternative<HeldKeys>(result));
    const auto& held = std::get<HeldKeys>(result);
    EXPECT_EQ(held, (HeldKeys{{KeyModifier::shift}, {"up", "left"}}));
    EXPECT_EQ(held.canonical(), "shift+up+left");
    // Each held key becomes its own combination carrying the full modifier set, so shift with two
    // keys gives two combinations.
    EXPECT_EQ(held.combos(), (std::vector<KeyCombo>{{{KeyModifier::shift}, "up"}, {{KeyModifier::shift}, "left"}}));
    // Whole combinations are accepted as parts when they carry no modifiers.
    EXPECT_TRUE(std::holds_alternative<HeldKeys>(HeldKeys::parse(std::vector<std::string>{"cmd", "page_up"})));
}

// Gives a value only when the text parses and at least two different keys remain. "up+up" shrinks
// to one key, "shift+up" is an ordinary combination, and four keys exceed the limit of three;
// modifiers do not count as keys.
TEST(HeldKeysTogether, OnlySeveralKeysThatAreNotOneCombo) {
    auto together = HeldKeys::together("up+left");
    ASSERT_TRUE(together);
    EXPECT_TRUE(together->modifiers.empty());
    EXPECT_EQ(together->keys, (std::vector<std::string>{"up", "left"}));
    EXPECT_FALSE(HeldKeys::together("shift+up"));
    EXPECT_FALSE(HeldKeys::together("up"));
    EXPECT_FALSE(HeldKeys::together("a+b+c+d"));
    EXPECT_FALSE(HeldKeys::together("up+up"));
    EXPECT_TRUE(HeldKeys::together("shift+up+left"));
}

TEST(HeldKeysParse, LongPartIsCutByCharacters) {
    // Thirty-one characters of two scalars each: the cut keeps thirty whole ones.
    std::string part;
    for (int i = 0; i < 31; ++i) part += "e\u0301";
    auto result = HeldKeys::parse("up+" + part);
    ASSERT_TRUE(std::holds_alternative<HeldKeysError>(result));
    // Each character takes three bytes, one for the letter and two for the combining mark, so
    // thirty characters are 90 bytes. Cutting at 30 bytes would keep ten characters, and cutting
    // at 30 scalars would keep fifteen.
    EXPECT_EQ(std::get<HeldKeysError>(result).message, "\u201c" + part.substr(0, 30 * 3) + "\u201d is not a key");
}
