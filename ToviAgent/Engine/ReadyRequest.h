#pragma once
// What a request may bring the engine besides its words: the ready actions
// and reply it came with, and the test of whether the final words asked for
// no more than a step done ahead. Apart from AgentEngine.h, so that those
// who only hand these on need not read the engine.
#include <functional>
#include <string>
#include <vector>

#include "ToviCore/Actions/Action.h"

namespace ToviAgent {

// Ready actions a request came with, and what to say when they are done.
struct ReadyInstant {
    std::vector<ToviCore::Action> actions;
    std::string reply;
};

// Whether the final words asked for no more than what was done ahead.
using AheadCovers = std::function<bool(const std::string&)>;

}  // namespace ToviAgent
