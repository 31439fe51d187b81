#include "ToviKit/Coordinator/CoordinatorJobs.h"

#include <atomic>
#include <utility>

namespace ToviKit {

void CoordinatorJobs::offMain(std::function<std::function<void()>()> work) {
    if (gate_->isClosed()) return;
    threads_.start([gate = gate_, main = &main_, work = std::move(work)] {
        const auto pass = gate->enter();
        if (!pass) return;
        auto then = work();
        if (!then) return;
        main->post([gate, then = std::move(then)] {
            if (!gate->isClosed()) then();
        });
    });
}

bool CoordinatorJobs::runWaiting(std::function<void()> job, double seconds, const ToviCore::Clock& clock,
                                 ToviCore::Sleeper& sleeper) {
    const double deadline = clock.now() + seconds;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // Not refused by a close that comes first: the close joins it.
    threads_.start([job = std::move(job), ended, &sleeper] {
        job();
        ended->store(true);
        sleeper.notify();
    });
    return sleeper.waitFor([ended] { return ended->load(); }, deadline);
}

void CoordinatorJobs::close() {
    gate_->close();
    threads_.join();
}

}  // namespace ToviKit
