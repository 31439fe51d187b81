#pragma once
// What the engine lends the routes and the work beside its turn loop: the
// step path, and the rest each needs (Lending.cpp).
#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/FixedRoutes/ChartRoutes.h"
#include "ToviAgent/FixedRoutes/DirectRoutes.h"
#include "ToviAgent/FixedRoutes/RouteParts.h"
#include "ToviAgent/FixedRoutes/StepLists.h"

namespace ToviAgent {

struct AgentEngine::Lending {
    [[nodiscard]] static RouteParts route(AgentEngine& e);
    [[nodiscard]] static ChartRoutes::Parts chart(AgentEngine& e);
    [[nodiscard]] static StepLists::Parts lists(AgentEngine& e);
    [[nodiscard]] static DirectRoutes::Parts direct(AgentEngine& e);
    [[nodiscard]] static AheadStep::Parts ahead(AgentEngine& e);
    [[nodiscard]] static SessionBook::Parts sessions(AgentEngine& e);
};

}  // namespace ToviAgent
