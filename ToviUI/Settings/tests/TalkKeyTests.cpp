/*
 * Replays short runs of keys on TalkKeyHold and checks the answer to each one. A press that
 * matches the talk shortcut starts the talk, and the release of that key or the window losing the
 * keyboard ends it. TalkKeyHold remembers the held key between calls, so the order of the keys
 * matters and each case starts with a new one.
 */
#include "ToviUI/Settings/TalkKey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ToviUI {
namespace {

using Outcome = TalkKeyHold::Outcome;
// Plain integers, so cases can join them with |; they are wrapped as modifiers only at the call.
constexpr std::int64_t ctrl = ShortcutModifiers::control;
constexpr std::int64_t alt = ShortcutModifiers::option;

struct Key {
    enum class Kind { press, release, leave } kind;
    std::int64_t modifiers = 0;
    std::string name;
    bool repeat = false;
};

Key press(std::int64_t modifiers, std::string name, bool repeat = false) {
    return {Key::Kind::press, modifiers, std::move(name), repeat};
}
// The modifiers stay 0 and are never handed on: a release is matched by key name alone, which is
// why letting go of Control first doesn't end the talk.
Key release(std::string name, bool repeat = false) { return {Key::Kind::release, 0, std::move(name), repeat}; }
Key leave() { return {Key::Kind::leave, 0, "", false}; }

// Each case: the talk shortcut the settings hold, the keys in turn and what each one does.
TEST(TalkKeyHold, TheSettingsTalkKeyHeldTalksUntilItIsLetGo) {
    // Repeats of the held key are swallowed, and a repeated release doesn't end the talk. A repeat
    // with nothing held is swallowed too but starts nothing, so its release passes on.
    const struct Case {
        const char* name;
        std::string shortcut;
        std::vector<Key> keys;
        std::vector<Outcome> outcomes;
    } cases[] = {
        {"held and let go",
         "⌃Space",
         {press(ctrl, "Space"), press(ctrl, "Space", true), release("Space", true), release("Space")},
         {Outcome::talkDown, Outcome::swallow, Outcome::swallow, Outcome::talkUp}},
        {"Control let go first: the key's release ends it",
         "⌃Space",
         {press(ctrl, "Space"), release("Control"), release("Space")},
         {Outcome::talkDown, Outcome::passOn, Outcome::talkUp}},
        {"the window loses the keyboard while it is held",
         "⌃Space",
         {press(ctrl, "Space"), leave(), release("Space"), leave()},
         {Outcome::talkDown, Outcome::talkUp, Outcome::passOn, Outcome::passOn}},
        {"other keys and other modifiers pass on",
         "⌃Space",
         {press(0, "Space"), press(ctrl | alt, "Space"), press(ctrl, "A"), release("Space")},
         {Outcome::passOn, Outcome::passOn, Outcome::passOn, Outcome::passOn}},
        {"the key the settings hold, whatever its case",
         "⌃⌥t",
         {press(ctrl, "Space"), press(ctrl | alt, "T"), release("T")},
         {Outcome::passOn, Outcome::talkDown, Outcome::talkUp}},
        {"no talk shortcut", "", {press(ctrl, "Space"), release("Space")}, {Outcome::passOn, Outcome::passOn}},
        {"a repeat with nothing held starts nothing",
         "⌃Space",
         {press(ctrl, "Space", true), release("Space")},
         {Outcome::swallow, Outcome::passOn}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TalkKeyHold hold;
        // The loop indexes both lists with i, so a case with too few outcomes must stop here.
        ASSERT_EQ(c.keys.size(), c.outcomes.size());
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            const Key& k = c.keys[i];
            Outcome got = Outcome::passOn;
            switch (k.kind) {
                case Key::Kind::press:
                    // The shortcut text is given with each press; a release goes by the key
                    // already held.
                    got = hold.pressed({.modifiers = {k.modifiers}, .key = k.name}, k.repeat, c.shortcut);
                    break;
                case Key::Kind::release:
                    got = hold.released(k.name, k.repeat);
                    break;
                case Key::Kind::leave:
                    got = hold.windowLeft();
                    break;
            }
            // Cast to int so that a failure prints readable numbers for the enum class.
            EXPECT_EQ(static_cast<int>(got), static_cast<int>(c.outcomes[i])) << "key " << i;
        }
        // Every case has to finish with the key let go, including those where no talk began; a
        // hold left over would mean a talk that never ends.
        EXPECT_FALSE(hold.held());
    }
}

}  // namespace
}  // namespace ToviUI
