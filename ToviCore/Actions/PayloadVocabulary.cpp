/*
 * Ties the enumerators of six payload vocabularies to the exact words that stand for them in text.
 * Each table is a compile-time list of enumerator and word pairs, and the macros at the end take
 * an enum with its table to supply the conversions the header declares. One further table holds
 * spoken phrases and is read by spoken() alone, so it plays no part in parsing. A new enumerator
 * needs a row here and a larger count in its Table type.
 */
#include "ToviCore/Actions/PayloadVocabulary.h"

namespace ToviCore {

namespace {

using RawTable::Table;

constexpr Table<MouseButton, 3> mouseButtons{{
    {MouseButton::left, "left"},
    {MouseButton::right, "right"},
    {MouseButton::middle, "middle"},
}};

// The words are spelt out by hand in snake_case, so forceQuit pairs with "force_quit".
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

// A word cannot be derived from its enumerator's name: doNotDisturbOn is "dnd_on", not
// "do_not_disturb_on".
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

constexpr Table<SoundTrigger, 4> soundTriggers{{
    {SoundTrigger::snap, "snap"},
    {SoundTrigger::clap, "clap"},
    {SoundTrigger::whistle, "whistle"},
    {SoundTrigger::knock, "knock"},
}};

// Repeats the four sounds of soundTriggers, so a new sound needs a row in both tables.
constexpr Table<SoundTrigger, 4> spokenTriggers{{
    {SoundTrigger::snap, "you snap your fingers"},
    {SoundTrigger::clap, "you clap"},
    {SoundTrigger::whistle, "you whistle"},
    {SoundTrigger::knock, "you knock"},
}};

}  // namespace

// MouseButton takes a different macro from the other five enums, which are the ones the header
// declares allCases for.
TOVI_RAW_WORDS(MouseButton, mouseButtons)
TOVI_RAW_CASES(AppVerb, appVerbs)
TOVI_RAW_CASES(WindowVerb, windowVerbs)
TOVI_RAW_CASES(SystemVerb, systemVerbs)
TOVI_RAW_CASES(ReplyNext, replyNexts)
TOVI_RAW_CASES(SoundTrigger, soundTriggers)

std::string spoken(SoundTrigger value) { return RawTable::word(spokenTriggers, value); }

}  // namespace ToviCore
