/*
 * Lists application names from the desktop workspace, asking it afresh on each call and keeping no
 * state between calls.
 */
#include "ToviKit/Coordinator/WorkspaceApps.h"

#include <filesystem>

#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/Workspace.h"

namespace ToviKit {

std::vector<std::string> WorkspaceApps::installed() const {
    std::vector<std::string> names;
    for (const auto& app : ToviPlatform::desktop().workspace().installedApplications()) {
        std::string name = std::filesystem::path(app.path).filename().string();
        // "Mail.app" has 8 characters and becomes "Mail"; a bare ".app" has just 4 and stays
        // whole.
        if (name.size() > 4 && name.ends_with(".app")) name.resize(name.size() - 4);
        // A path that ends in a separator has an empty filename and is left out.
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> WorkspaceApps::running() const {
    std::vector<std::string> names;
    for (const auto& app : ToviPlatform::desktop().workspace().runningApplications())
        if (app.activationPolicy == ToviPlatform::ActivationPolicy::regular && !app.terminated && app.localizedName)
            names.push_back(*app.localizedName);
    return names;
}

}  // namespace ToviKit
