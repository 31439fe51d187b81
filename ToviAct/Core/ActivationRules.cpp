#include "ToviAct/Core/ActivationRules.h"

#include <algorithm>

#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

void ActivationLog::observe(std::optional<std::uint64_t> id) {
    if (!id) {
        appOnly = false;
        return;
    }
    if (*id == 0) {
        appOnly = true;
        return;
    }
    appOnly = false;
    if (!observationID || *observationID < *id) {
        observationID = *id;
        recorded.clear();
    }
}

void ActivationLog::record(std::int32_t pid) {
    if (appOnly) return;
    std::erase(recorded, pid);
    recorded.push_back(pid);
}

std::vector<std::int32_t> ActivationLog::pids() const { return appOnly ? std::vector<std::int32_t>{} : recorded; }

namespace KeyboardHolders {

const std::set<std::string>& agentNames() {
    static const std::set<std::string> names{"securityagent",          "coreauthd",   "coreservicesuiagent",
                                             "usernotificationcenter", "loginwindow", "screensaverengine",
                                             "universalaccessauthwarn"};
    return names;
}

const std::set<std::string>& launcherCombos() {
    static const std::set<std::string> combos{"cmd+space", "option+cmd+space", "option+space", "control+space"};
    return combos;
}

bool isSystemAgent(const std::optional<std::string>& name, const std::optional<std::string>& bundleID) {
    if (name) {
        std::string folded = ToviPlatform::Text::lowercased(*name);
        std::erase(folded, ' ');
        if (agentNames().count(folded)) return true;
    }
    if (!bundleID) return false;
    const std::string id = ToviPlatform::Text::lowercased(*bundleID);
    if (id.starts_with("com.apple.security.") || id.starts_with("com.apple.localauthentication")) return true;
    static const std::set<std::string> agents{"com.apple.securityagent",          "com.apple.coreauthd",
                                              "com.apple.coreservicesuiagent",    "com.apple.loginwindow",
                                              "com.apple.screensaver.engine",     "com.apple.usernotificationcenter",
                                              "com.apple.universalaccessauthwarn"};
    return agents.count(id) > 0;
}

}  // namespace KeyboardHolders
}  // namespace ToviAct
