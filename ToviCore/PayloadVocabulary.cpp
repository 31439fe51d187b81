/*
 * Translates the payload enums to their raw words and back. Each enum has one constexpr table that
 * pairs a value with its word, and the functions below only choose the table for their type.
 * rawValue goes from value to word, fromRaw from word to value, and allCases lists the values of a
 * table. Because both directions read the same rows, a word changed in a table changes for writing
 * and reading together.
 */
#include "ToviCore/PayloadVocabulary.h"

namespace ToviCore {

namespace {

using RawTable::Table;
using RawTable::cases;
using RawTable::find;

constexpr Table<MouseButton, 3> mouseButtons{{
    {MouseButton::left, "left"},
    {MouseButton::right, "right"},
    {MouseButton::middle, "middle"},
}};

constexpr Table<AppVerb, 5> appVerbs{{
    {AppVerb::activate, "activate"},
    {AppVerb::quit, "quit"},
    {AppVerb::forceQuit, "force_quit"},
    {AppVerb::hide, "hide"},
    {AppVerb::relaunch, "relaunch"},
}};

constexpr Table<WindowVerb, 8> windowVerbs{{
    {WindowVerb::minimize, "minimize"},
    {WindowVerb::zoom, "zoom"},
    {WindowVerb::fullscreen, "fullscreen"},
    {WindowVerb::close, "close"},
    {WindowVerb::center, "center"},
    {WindowVerb::leftHalf, "left_half"},
    {WindowVerb::rightHalf, "right_half"},
    {WindowVerb::maximize, "maximize"},
}};

// The words are spelled out here and not derived from the enumerator names: doNotDisturbOn is
// "dnd_on", for example. Renaming an enumerator therefore leaves its word as it was.
constexpr Table<SystemVerb, 21> systemVerbs{{
    {SystemVerb::volumeUp, "volume_up"},
    {SystemVerb::volumeDown, "volume_down"},
    {SystemVerb::mute, "mute"},
    {SystemVerb::unmute, "unmute"},
    {SystemVerb::setVolume, "set_volume"},
    {SystemVerb::brightnessUp, "brightness_up"},
    {SystemVerb::brightnessDown, "brightness_down"},
    {SystemVerb::playPause, "play_pause"},
    {SystemVerb::nextTrack, "next_track"},
    {SystemVerb::previousTrack, "previous_track"},
    {SystemVerb::lockScreen, "lock_screen"},
    {SystemVerb::sleepDisplay, "sleep_display"},
    {SystemVerb::screenshot, "screenshot"},
    {SystemVerb::missionControl, "mission_control"},
    {SystemVerb::showDesktop, "show_desktop"},
    {SystemVerb::darkMode, "dark_mode"},
    {SystemVerb::lightMode, "light_mode"},
    {SystemVerb::toggleDarkMode, "toggle_dark_mode"},
    {SystemVerb::doNotDisturbOn, "dnd_on"},
    {SystemVerb::doNotDisturbOff, "dnd_off"},
    {SystemVerb::emptyTrash, "empty_trash"},
}};

constexpr Table<ReplyNext, 4> replyNexts{{
    {ReplyNext::done, "done"},
    {ReplyNext::more, "more"},
    {ReplyNext::ask, "ask"},
    {ReplyNext::notForMe, "not_for_me"},
}};

}  // namespace

// Overload resolution on the enum type picks the table, so a new enum needs its own table and its
// own overload here.
std::string rawValue(MouseButton value) { return RawTable::word(mouseButtons, value); }
std::string rawValue(AppVerb value) { return RawTable::word(appVerbs, value); }
std::string rawValue(WindowVerb value) { return RawTable::word(windowVerbs, value); }
std::string rawValue(SystemVerb value) { return RawTable::word(systemVerbs, value); }
std::string rawValue(ReplyNext value) { return RawTable::word(replyNexts, value); }

// The text alone does not say which enum is meant, so the caller names it:
// fromRaw<AppVerb>("hide") searches appVerbs and no other table. The result is optional because
// the text may match no row.
template <>
std::optional<MouseButton> fromRaw<MouseButton>(std::string_view text) {
    return find(mouseButtons, text);
}
template <>
std::optional<AppVerb> fromRaw<AppVerb>(std::string_view text) {
    return find(appVerbs, text);
}
template <>
std::optional<WindowVerb> fromRaw<WindowVerb>(std::string_view text) {
    return find(windowVerbs, text);
}
template <>
std::optional<SystemVerb> fromRaw<SystemVerb>(std::string_view text) {
    return find(systemVerbs, text);
}
template <>
std::optional<ReplyNext> fromRaw<ReplyNext>(std::string_view text) {
    return find(replyNexts, text);
}

// The vector is built from the table on the first call and shared by later calls, so callers get a
// reference to one list and not a copy. Initialization of a function-local static is thread-safe,
// so first calls may race.
template <>
const std::vector<AppVerb>& allCases<AppVerb>() {
    static const std::vector<AppVerb> all = cases(appVerbs);
    return all;
}
template <>
const std::vector<WindowVerb>& allCases<WindowVerb>() {
    static const std::vector<WindowVerb> all = cases(windowVerbs);
    return all;
}
template <>
const std::vector<SystemVerb>& allCases<SystemVerb>() {
    static const std::vector<SystemVerb> all = cases(systemVerbs);
    return all;
}
template <>
const std::vector<ReplyNext>& allCases<ReplyNext>() {
    static const std::vector<ReplyNext> all = cases(replyNexts);
    return all;
}

}  // namespace ToviCore
