#pragma once
// The apps the reflex router may open or switch to, read from the desktop's
// workspace at each ask: the installed bundles by name, and the running
// regular apps.
#include <string>
#include <vector>

#include "ToviReflex/Routing/AppNames.h"

namespace ToviKit {

class WorkspaceApps final : public ToviReflex::AppDirectory {
public:
    [[nodiscard]] std::vector<std::string> installed() const override;
    [[nodiscard]] std::vector<std::string> running() const override;
};

}  // namespace ToviKit
