#pragma once
// Which facility each program takes from where: the simulated desktop,
// this host, or nowhere; and where its keys and settings are kept. One
// table for every program on the practice desktop, and one profile for a
// program on this machine's own desktop (`--desktop this`: every facility
// this host's), carried out by assembleDesktop (the desktop) and
// ToviKit/Assembly's assembleProgram (the keys and settings on it).
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviPlatform/Desktop/Facility.h"
#include "ToviPlatform/Text/DesktopWords.h"

namespace ToviKit::Programs {

enum class Program {
    commandLine,           // lanternfly
    commandLineListening,  // lanternfly --listen
    app,                   // lanternfly-app
    voice,                 // lanternfly-voice
    server,                // lanternfly-server
    settings,              // lanternfly-settings, and the stored settings lanternfly reads
};

inline constexpr Program allPrograms[] = {Program::commandLine, Program::commandLineListening,
                                          Program::app,         Program::voice,
                                          Program::server,      Program::settings};

// The program as it is started.
[[nodiscard]] std::string_view rawValue(Program program);
[[nodiscard]] std::optional<Program> programFromRaw(std::string_view raw);

enum class Source {
    simulated,
    host,
    // This host's on its X display when the program shows there, else the
    // simulated desktop's (none when that has none).
    hostOnDisplay,
    none,
};

[[nodiscard]] std::string_view rawValue(Source source);

// Where the providers' keys are kept.
enum class Keys {
    none,
    memory,    // for the run only
    keychain,  // the desktop's keychain (the account's session too)
};

// What the program's settings are.
enum class Settings {
    none,
    demo,    // the demo model's, kept nowhere
    stored,  // the person's, in the desktop's preferences (the demo model until one is chosen)
};

using ToviPlatform::DesktopKind;

struct Profile {
    Program program;
    // The desktop the program works on.
    DesktopKind desktop = DesktopKind::practice;
    // The source of every facility not in `except`.
    Source otherwise = Source::none;
    std::vector<std::pair<ToviPlatform::Facility, Source>> except;
    // The window in front, which the floating bar gives the focus back to.
    Source frontWindow = Source::none;
    Keys keys = Keys::none;
    Settings settings = Settings::none;

    [[nodiscard]] Source source(ToviPlatform::Facility facility) const;
};

// The program's profile on `desktop`. A program that works on no desktop
// (the server, the settings) has one profile for both.
[[nodiscard]] const Profile& profile(Program program, DesktopKind desktop = DesktopKind::practice);

// Whether the program works on a desktop, one it is told with --desktop.
[[nodiscard]] bool worksOnADesktop(Program program);

}  // namespace ToviKit::Programs
