#pragma once
// The reflex router's apps in the running system: the names of the shared
// app index (installed, running, helpers) under a revision that changes
// only when those names do. The names are hashed again at most every 2 s,
// or at once after an app launched or quit, so a read in between costs one
// lock. Any thread may read.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ToviAct/Apps/AppIndex.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Desktop/Workspace.h"
#include "ToviReflex/Routing/AppNames.h"

namespace ToviKit {

class LiveAppDirectory final : public ToviReflex::AppDirectory, public ToviReflex::RunningAppLookup {
public:
    // The seconds between two looks at the names.
    static constexpr double recheckSeconds = 2;

    // Watches the installed desktop's launches and quits until it goes.
    // `uptime` in seconds; none: the system's.
    explicit LiveAppDirectory(ToviAct::AppIndex& index = ToviAct::AppIndex::shared(),
                              std::shared_ptr<const ToviCore::Clock> uptime = nullptr);
    ~LiveAppDirectory() override;
    LiveAppDirectory(const LiveAppDirectory&) = delete;
    LiveAppDirectory& operator=(const LiveAppDirectory&) = delete;

    [[nodiscard]] std::vector<std::string> installed() const override { return index_.installedNames(); }
    [[nodiscard]] std::vector<std::string> running() const override { return index_.runningNames(); }
    [[nodiscard]] std::optional<std::set<std::string>> helpers() const override { return index_.helperNames(); }
    // Raised each time a look finds other names than the last one.
    [[nodiscard]] std::optional<std::int64_t> revision() const override;
    [[nodiscard]] std::optional<std::string> runningName(const std::string& installed) const override {
        return index_.runningName(installed);
    }

private:
    // What a launch or quit notice may still reach after the directory went.
    struct Checks {
        std::mutex lock;
        std::int64_t revision = 0;
        std::size_t lastHash = 0;
        double lastCheck = -1000;  // forces the next read to look
    };
    [[nodiscard]] std::size_t namesHash() const;

    ToviAct::AppIndex& index_;
    std::shared_ptr<const ToviCore::Clock> uptime_;
    std::shared_ptr<Checks> checks_ = std::make_shared<Checks>();
    ToviPlatform::Workspace& workspace_;
    std::vector<ToviPlatform::Workspace::ObserverToken> observers_;
};

}  // namespace ToviKit
