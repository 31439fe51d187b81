// The model server's side wired to the coordinator, the timers' work and
// the sides' work off the main thread.
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/ServerSide/ServerSide.h"
#include "ToviKit/SettingsSide/SettingsSide.h"
#include "ToviKit/Coordinator/EngineEvents.h"

namespace ToviKit {

// Builds the server side on first use and supplies the work objects the sides run on. makeWork
// prefers the injected maker and otherwise creates a threaded one, while sideWork wraps offMain
// for jobs that need no follow-up. server() passes the dependencies on, along with callbacks
// through which the side reads and amends settings, switches the tunnel and clears notices.
std::shared_ptr<MonitorWork> Coordinator::makeWork() {
    if (deps_.makeWork) return deps_.makeWork();
    return std::make_shared<ThreadedMonitorWork>(lent(*main_), lent<ToviCore::Sleeper>(ToviCore::systemTime().sleeper));
}

std::function<void(std::function<void()>)> Coordinator::sideWork() {
    // The sides are the coordinator's own and go with it: they call this only while it lives.
    return [this](std::function<void()> work) {
        // offMain expects work that returns a function. The empty one returned here means the job
        // leaves nothing further to run.
        offMain([work = std::move(work)] {
            work();
            return std::function<void()>();
        });
    };
}

// The first call builds the side and later calls return the same one, so dependencies changed
// afterwards do not reach it. Settings are the exception: they come through a callback and are
// read anew each time.
ServerSide& Coordinator::server() {
    if (server_) return *server_;
    // Used by the callbacks that change things, which become no-ops once the coordinator is gone;
    // selectTamarin then answers false.
    std::weak_ptr<Coordinator> weak = weak_from_this();
    server_ = ServerSide::make({
        .main = main_,
        .model = model_,
        .clock = deps_.serverClock,
        .makeWork = [this] { return makeWork(); },
        .probe = deps_.serverProbe,
        .starter = deps_.serverStarter,
        .modelsScript = deps_.modelsScript,
        .connector = deps_.serverConnector,
        .mainWindowVisible = deps_.mainWindowVisible,
        .makeKeepAlive = deps_.makeKeepAlive,
        .wallClock = deps_.wallClock,
        .zone = deps_.zone,
        .networkPath = deps_.networkPath,
        .wakeEvents = deps_.wakeEvents,
        .audit = deps_.audit,
        .settings = [this] { return settings(); },
        .amendSettings =
            [weak](const std::function<void(ToviSettings&)>& change, bool show) {
                if (const auto self = weak.lock()) self->settings_->amend(change, show);
            },
        .selectTamarin =
            [weak](bool wanted) {
                const auto self = weak.lock();
                return self && self->settings_->selectTamarin(wanted);
            },
        .clearNotices =
            [weak] {
                if (const auto self = weak.lock()) TaskRows::clearServerNotices(*self->model_);
            },
    });
    return *server_;
}

}  // namespace ToviKit
