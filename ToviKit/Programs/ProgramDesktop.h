#pragma once
// A program's desktop, put together as its profile says: the facilities it
// takes from the simulated desktop given, those this host makes for it
// (ToviPlatform/Linux), none of the rest.
//
//   const auto made = assembleDesktop(Program::app, {.simulated = sim.desktop(), .onDisplay = true});
//   ToviPlatform::ScopedDesktop scoped(made.desktop);
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviKit/Programs/Profiles.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Linux/FilePreferences.h"
#include "ToviPlatform/Linux/FrontWindow.h"
#include "ToviPlatform/Linux/HostDesktop.h"

namespace ToviKit::Programs {

struct DesktopInputs {
    // The desktop the program works on: the practice desktop's profile, or
    // this machine's own (every facility this host's).
    DesktopKind desktop = DesktopKind::practice;
    // The simulated desktop the program works on; required when its profile
    // takes a facility from it.
    std::shared_ptr<const ToviPlatform::Desktop> simulated;
    // The program's own windows as it knows them, where they are this
    // host's (its windows on this desktop); none: the host has none of the
    // program's.
    std::shared_ptr<ToviPlatform::AppWindows> appWindows;
    // The program shows on this host's X display.
    bool onDisplay = false;
    // The preferences folder and the display; this host's defaults.
    ToviPlatform::Linux::HostChoices host;
};

struct ProgramDesktop {
    // The simulated desktop itself when every facility is its.
    std::shared_ptr<const ToviPlatform::Desktop> desktop;
    // The desktop's preferences when they are this host's files, which the
    // program closes as it ends (their writes joined); else none.
    std::shared_ptr<ToviPlatform::Linux::FilePreferences> preferences;
    // None when the profile takes none, or the display cannot be reached.
    std::shared_ptr<ToviPlatform::Linux::FrontWindow> frontWindow;
    // Why a facility meant to come from the display (the hot keys) is the
    // simulated desktop's instead; none when it came.
    std::optional<std::string> displayProblem;
    // What the profile takes from this host and this host does not serve:
    // absent, as on a desktop without it.
    std::vector<ToviPlatform::Facility> unserved;
};

// A std::invalid_argument when the profile takes from a simulated desktop
// and none is given.
[[nodiscard]] ProgramDesktop assembleDesktop(Program program, const DesktopInputs& inputs);

}  // namespace ToviKit::Programs
