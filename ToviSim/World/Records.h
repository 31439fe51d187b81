#pragma once
// What the simulated desktop keeps a record of, for tests to inspect: the
// events it took and the system programs it ran.
#include <optional>

#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviSim {

// The simulation is written in the platform's own vocabulary.
using namespace ToviPlatform;

// One event as the desktop took it.
struct PostedEvent {
    Event event;
    std::optional<pid_t32> pid;  // postToPid; absent: posted at a tap location
    bool byPerson = false;       // injected as the person's input
    double time = 0;             // on the clock
};

// A system program run, as served.
struct ProgramCall {
    ProgramRun run;
    ProgramOutcome outcome;
};

}  // namespace ToviSim
