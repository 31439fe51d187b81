#pragma once
// What the simulated desktop keeps a record of, for tests to inspect: the
// events it took, the system programs it ran and the messages it sent.
#include <optional>
#include <string>
#include <vector>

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

// A message sent from a mail window, as it stood when Send was pressed.
struct SentMessage {
    std::string app;  // the sending app's bundle id
    std::string to;
    std::string cc;
    std::string subject;
    std::string body;
    std::vector<std::string> attachments;  // file URLs, in the order attached
    double time = 0;                       // on the clock
    bool operator==(const SentMessage&) const = default;
};

}  // namespace ToviSim
