#include "ToviKit/Coordinator/CoordinatorJobs.h"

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

void CoordinatorJobs::close() {
    gate_->close();
    threads_.join();
}

}  // namespace ToviKit
