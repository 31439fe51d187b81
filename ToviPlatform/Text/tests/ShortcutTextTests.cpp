#include "ToviPlatform/Text/ShortcutText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

namespace S = ToviPlatform::ShortcutText;
using M = S::Modifier;

S::Modifiers mods(std::initializer_list<M> members) {
    S::Modifiers out;
    for (const M m : members) out.insert(m);
    return out;
}

TEST(ShortcutText, SymbolsThenTheKey) {
    struct Case {
        const char* text;
        std::optional<S::Parsed> parsed;
    };
    const Case cases[] = {
        {"⌃Space", S::Parsed{mods({M::control}), "Space"}},
        {"⌃ Space", S::Parsed{mods({M::control}), "Space"}},
        {"⌃+Space", S::Parsed{mods({M::control}), "Space"}},
        {"⌃⌥.", S::Parsed{mods({M::control, M::option}), "."}},
        {"⌃+⌥+Space", S::Parsed{mods({M::control, M::option}), "Space"}},
        {" ⌘ + ⇧ + 4 ", S::Parsed{mods({M::shift, M::command}), "4"}},
        {"\t⇧⌘4\t", S::Parsed{mods({M::shift, M::command}), "4"}},
        {"⌘⌃⌃K", S::Parsed{mods({M::control, M::command}), "K"}},
        {"⌃+", S::Parsed{mods({M::control}), "+"}},
        {"⌃ + ", S::Parsed{mods({M::control}), "+"}},
        {"⌃A⌘", S::Parsed{mods({M::control}), "A⌘"}},
        {"⌃cmd+a", S::Parsed{mods({M::control}), "cmd+a"}},
        {"F5", S::Parsed{{}, "F5"}},
        {"Ctrl+Space", S::Parsed{{}, "Ctrl+Space"}},
        {"+⌃", S::Parsed{{}, "+⌃"}},
        {"⌃⌥", std::nullopt},
        {"⌃+⌥", std::nullopt},
        {"⌃ ", std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
        // A space a combining mark joins is part of the key, so the key
        // shown after its symbols reads back the same.
        {"⌥ \u064Cx", S::Parsed{mods({M::option}), " \u064Cx"}},
        {"⌥⌥ \u064C", S::Parsed{mods({M::option}), " \u064C"}},
        // Nothing joins a tab: a mark after one would join the symbols.
        {"⇧\t\u20E7x", std::nullopt},
        // Any white space parts the symbols, as it ends the text.
        {"⌥\u2003⇧x", S::Parsed{mods({M::option, M::shift}), "x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::parse(c.text), c.parsed) << c.text;
        if (c.parsed) {
            EXPECT_EQ(S::parse(c.parsed->modifiers.glyphs() + c.parsed->key), c.parsed) << c.text;
        }
    }
}

TEST(ShortcutText, SymbolsShowInOneOrder) {
    EXPECT_EQ(S::Modifiers{}.glyphs(), "");
    EXPECT_EQ(mods({M::command, M::shift, M::option, M::control}).glyphs(), "⌃⌥⇧⌘");
    EXPECT_EQ(S::glyph(M::option), "⌥");
    // What the symbols show reads back.
    for (unsigned bits = 1; bits < 16; ++bits) {
        const S::Modifiers m{static_cast<std::uint8_t>(bits)};
        EXPECT_EQ(S::parse(m.glyphs() + "K"), (S::Parsed{m, "K"})) << bits;
    }
}

}  // namespace
