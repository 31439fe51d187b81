/*
 * Decides for key presses, releases and the window losing the keyboard whether a talk starts, ends
 * or is left alone. The one piece of state is the key name taken at talkDown. A matching release
 * or windowLeft clears it, so one talkDown gives at most one talkUp.
 */
#include "ToviUI/Settings/TalkKey.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviUI {

namespace {

namespace Text = ToviPlatform::Text;

bool sameKey(std::string_view a, std::string_view b) { return Text::uppercased(a) == Text::uppercased(b); }

}  // namespace

TalkKeyHold::Outcome TalkKeyHold::pressed(const ShortcutFormat::Parsed& key, bool repeat,
                                          std::string_view talkShortcut) {
    if (held_) return sameKey(key.key, *held_) ? Outcome::swallow : Outcome::passOn;
    const auto talk = ShortcutFormat::parse(Text::trimmed(talkShortcut));
    if (!talk || talk->modifiers != key.modifiers || !sameKey(talk->key, key.key)) return Outcome::passOn;
    // A repeat of a press that was not taken (the window came forward with it held) starts nothing.
    if (repeat) return Outcome::swallow;
    held_ = key.key;
    return Outcome::talkDown;
}

// Modifiers are not compared, so letting go of Control before the key does not end the talk early
// or leave it stuck.
TalkKeyHold::Outcome TalkKeyHold::released(std::string_view keyName, bool repeat) {
    if (!held_ || !sameKey(keyName, *held_)) return Outcome::passOn;
    if (repeat) return Outcome::swallow;
    held_.reset();
    return Outcome::talkUp;
}

TalkKeyHold::Outcome TalkKeyHold::windowLeft() {
    if (!held_) return Outcome::passOn;
    held_.reset();
    return Outcome::talkUp;
}

}  // namespace ToviUI
