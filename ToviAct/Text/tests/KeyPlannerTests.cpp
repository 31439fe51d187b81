// Key combinations planned into key events: modifier order and flags, the
// keys that carry flags by themselves, strokes the layout needs Shift for,
// the two combinations never sent, and modifier names read as flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviAct/Text/KeyPlanner.h"

namespace ToviAct {
namespace {

using Events = std::vector<KeyEventSpec>;

// A text that does not parse is recorded as a failure without ending the test; value_or then hands
// back an empty combo, so the remaining cases of a table still run.
ToviCore::KeyCombo combo(const std::string& text) {
    auto parsed = ToviCore::KeyCombo::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(ToviCore::KeyCombo{});
}

// The resolver captures nothing and looks a key up in the shared US table on every call. A key the
// table lacks comes back as nullopt, which the planner reports as an unknown key.
KeyPlanner::Resolver us() {
    return [](std::string_view key) -> std::optional<KeyStroke> {
        const auto& table = KeyCodes::usLayout();
        if (auto it = table.find(key); it != table.end()) return it->second;
        return std::nullopt;
    };
}

// A refused or unknown key leaves here as a KeyPlanError, so callers that expect one wrap the call
// in a try block.
Events plan(const std::string& text, bool allowRefused = false) {
    return KeyPlanner::plan(combo(text), allowRefused, us());
}

TEST(KeyPlanner, PlansModifiersInOrderWithRunningFlags) {
    struct Case {
        std::string combo;
        Events events;
    };
    // Each event is key code, down or up, and the flags that hold once the event has happened. For
    // cmd+shift+4, Shift goes down first with 0x20000, cmd makes it 0x120000, and the releases run
    // backwards: cmd up leaves 0x20000, Shift up leaves 0. Arrow keys add 0xA00000 of their own,
    // so cmd+left carries 0x100000 + 0xA00000 = 0xB00000 on the arrow's two events only.
    const std::vector<Case> cases{
        {"cmd+shift+4",
         {{56, true, 0x20000},
          {55, true, 0x120000},
          {21, true, 0x120000},
          {21, false, 0x120000},
          {55, false, 0x20000},
          {56, false, 0}}},
        {"left", {{123, true, 0xA00000}, {123, false, 0xA00000}}},
        {"cmd+left", {{55, true, 0x100000}, {123, true, 0xB00000}, {123, false, 0xB00000}, {55, false, 0}}},
        {"f5", {{96, true, 0x800000}, {96, false, 0x800000}}},
        {"f20", {{90, true, 0x800000}, {90, false, 0x800000}}},
        {"forwarddelete", {{117, true, 0x800000}, {117, false, 0x800000}}},
        {"pagedown", {{121, true, 0x800000}, {121, false, 0x800000}}},
        {"return", {{36, true, 0}, {36, false, 0}}},
        {"tab", {{48, true, 0}, {48, false, 0}}},
        {"space", {{49, true, 0}, {49, false, 0}}},
        {"delete", {{51, true, 0}, {51, false, 0}}},
        {"escape", {{53, true, 0}, {53, false, 0}}},
        // The layout needs Shift: pressed once though the combo names none.
        {"!", {{56, true, 0x20000}, {18, true, 0x20000}, {18, false, 0x20000}, {56, false, 0}}},
        // Shift named and needed: one press.
        {"shift+!", {{56, true, 0x20000}, {18, true, 0x20000}, {18, false, 0x20000}, {56, false, 0}}},
        {"fn+control+a",
         {{59, true, 0x40000},
          {63, true, 0x840000},
          {0, true, 0x840000},
          {0, false, 0x840000},
          {63, false, 0x40000},
          {59, false, 0}}},
        {"cmd+q", {{55, true, 0x100000}, {12, true, 0x100000}, {12, false, 0x100000}, {55, false, 0}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plan(c.combo), c.events) << c.combo;
    }
}

// The counting resolver answers 99 for whatever it is asked, so a named key that reached it would
// show both in the count and as a wrong code in the plan.
TEST(KeyPlanner, NamedKeysNeverReachTheResolver) {
    int asked = 0;
    const KeyPlanner::Resolver counting = [&](std::string_view) -> std::optional<KeyStroke> {
        ++asked;
        return KeyStroke{.code = 99};
    };
    EXPECT_EQ(KeyPlanner::plan(combo("return"), false, counting), (Events{{36, true, 0}, {36, false, 0}}));
    EXPECT_EQ(KeyPlanner::plan(combo("up"), false, KeyPlanner::namedOnly()),
              (Events{{126, true, 0xA00000}, {126, false, 0xA00000}}));
    EXPECT_EQ(asked, 0);
    // A character key does go to the resolver, exactly once. With no modifiers in the combo the
    // first event is the key itself, so its code is the 99 handed back.
    EXPECT_EQ(KeyPlanner::plan(combo("x"), false, counting).front().code, 99);
    EXPECT_EQ(asked, 1);
}

TEST(KeyPlanner, UnknownKeysKeepTheirText) {
    try {
        (void)KeyPlanner::plan(combo("x"), false, KeyPlanner::namedOnly());
        // Reached only if plan returned normally: FAIL records the failure and returns from the
        // test, while the expected exception jumps straight to the handler.
        FAIL();
    } catch (const KeyPlanError& error) {
        EXPECT_EQ(error, KeyPlanError(KeyPlanError::Kind::unknownKey, "x"));
    }
    // Here the full US table is asked and still has no entry. The error must carry the two-byte
    // character whole, not a part of it.
    try {
        (void)plan("é");
        FAIL();
    } catch (const KeyPlanError& error) {
        EXPECT_EQ(error, KeyPlanError(KeyPlanError::Kind::unknownKey, "é"));
    }
}

TEST(KeyPlanner, RefusesLogOutAndLockBeforeResolving) {
    const std::string logOut =
        "cmd+shift+q logs the person out; it is never sent. Quit an app with the app tool instead.";
    const std::string lock =
        "control+cmd+q locks the Mac; use system lock_screen if that is what the person asked for.";
    struct Case {
        std::string combo;
        std::optional<std::string> refusal;
    };
    // Extra modifiers count differently. Option and fn leave the log-out refusal in place, and fn
    // leaves the lock refusal in place, but Option lifts the lock refusal and control+shift+cmd+q
    // matches neither combination.
    const std::vector<Case> cases{
        {"cmd+shift+q", logOut},
        {"option+cmd+shift+q", logOut},
        {"fn+cmd+shift+q", logOut},
        {"control+cmd+q", lock},
        {"fn+control+cmd+q", lock},
        {"cmd+q", std::nullopt},
        {"control+option+cmd+q", std::nullopt},
        {"cmd+shift+w", std::nullopt},
        {"control+shift+cmd+q", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyPlanner::refusal(combo(c.combo)), c.refusal) << c.combo;
        // namedOnly cannot resolve "q", so a plan that resolved first would throw unknownKey here
        // instead of refused.
        if (c.refusal) {
            try {
                // The resolver knows nothing: the refusal comes first.
                (void)KeyPlanner::plan(combo(c.combo), false, KeyPlanner::namedOnly());
                ADD_FAILURE() << c.combo;
            } catch (const KeyPlanError& error) {
                EXPECT_EQ(error, KeyPlanError(KeyPlanError::Kind::refused, *c.refusal)) << c.combo;
            }
        } else {
            EXPECT_FALSE(plan(c.combo).empty()) << c.combo;
        }
    }
    // With allowRefused set, the same combination is planned like any other: control, cmd and q
    // each go down and up, which makes six events.
    EXPECT_EQ(plan("control+cmd+q", true).size(), 6u);
}

TEST(KeyPlanner, ModifierNamesAsFlags) {
    using Names = std::vector<std::string>;
    // No names at all is a valid answer of 0, distinct from the nullopt that an unknown name
    // gives.
    EXPECT_EQ(KeyPlanner::flags({}), 0u);
    EXPECT_EQ(KeyPlanner::flags(Names{"cmd", "shift"}), 0x120000u);
    EXPECT_EQ(KeyPlanner::flags(Names{"command", "\u21e7"}), 0x120000u);
    // The flags add up without overlap: 0x40000 for control, 0x80000 for option and 0x800000 for
    // fn make 0x8C0000.
    EXPECT_EQ(KeyPlanner::flags(Names{"ctrl", "alt", "fn"}), 0x8C0000u);
    // One unknown name voids the whole list; the flag for cmd is not returned on its own.
    EXPECT_EQ(KeyPlanner::flags(Names{"cmd", "banana"}), std::nullopt);
    EXPECT_EQ(KeyPlanner::flags(Names{"x"}), std::nullopt);
}

TEST(KeyCodes, Tables) {
    // The sizes are pinned, so adding or removing a table entry means changing these counts too.
    EXPECT_EQ(KeyCodes::named().size(), 34u);
    EXPECT_EQ(KeyCodes::usLayout().size(), 68u);
    // The named keys are exactly the parser's non-character keys.
    for (const auto& name : ToviCore::KeyCombo::namedKeys()) EXPECT_TRUE(KeyCodes::named().contains(name)) << name;
    EXPECT_EQ(KeyCodes::usLayout().at("~"), (KeyStroke{50, KeyCodes::shiftFlag}));
    EXPECT_EQ(KeyCodes::usLayout().at("\""), (KeyStroke{39, KeyCodes::shiftFlag}));
    EXPECT_EQ(KeyCodes::usLayout().at("m"), (KeyStroke{46, 0}));
    // Letters are stored in lower case only, and the space bar is reached by its name "space"
    // rather than by the character.
    EXPECT_FALSE(KeyCodes::usLayout().contains("A"));
    EXPECT_FALSE(KeyCodes::usLayout().contains(" "));
    // Bits that belong to no modifier are dropped: 0x200000 and 0x1 add nothing to the set, which
    // leaves Shift and cmd.
    EXPECT_EQ(KeyCodes::modifiers(0x20000 | 0x100000 | 0x200000 | 0x1),
              (std::set<ToviCore::KeyModifier>{ToviCore::KeyModifier::shift, ToviCore::KeyModifier::cmd}));
}

}  // namespace
}  // namespace ToviAct
