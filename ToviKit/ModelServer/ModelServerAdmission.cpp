// Request admission: whether a new task may use the self-hosted server now,
// at the cost of one quick check at most in the ordinary case and a bounded
// wait for the tunnel.
#include "ToviKit/ModelServer/ModelServerMonitor.h"

namespace ToviKit {

using ToviUI::UIModelServer;

// `done(true)` lets the request go on and `done(false)` turns it away. It may be called before
// this returns or later, so callers must be ready for both.
void ModelServerMonitor::readyForRequest(std::function<void(bool)> done) {
    noteActivity();
    if (!textURL_) {
        done(true);
        return;
    }
    auto weak = weakSelf();
    // The hosted model and the tunnel fallback wait for a whole pass.
    if ((allowsTamarin_ || isHostedModel()) && !starting_ && !state_.isUp()) {
        // When no pass can be had, the present state decides at once.
        auto pass = checkTask();
        if (!pass) {
            done(state_.isUp());
            return;
        }
        pass->whenDone([weak, this, done](const PassEnded&) {
            if (!weak.expired()) done(state_.isUp());
        });
        return;
    }

    const bool wasUp = state_.isUp();
    if (state_.isNotApplicable()) {
        done(true);
        return;
    }
    if (state_.isChecking() && !connectsItself()) {
        done(true);
        return;
    }
    // A server last seen up is taken at its word without a check, unless an attempt is running or
    // this side connects itself and the last sighting is at least `sharedStaleAfter` old.
    if (wasUp && !connectTask_ && !(connectsItself() && now() - lastUpAt_ >= sharedStaleAfter)) {
        done(true);
        return;
    }

    // Kept to recognise an answer that comes after the generation has moved on. Such an answer no
    // longer concerns the current server, so the request is let through.
    const std::int64_t gen = generation_;
    const std::string url = *textURL_;
    // A request joins the attempt already under way instead of checking or starting another.
    if (connectTask_) {
        afterAttempt(connectTask_, url, gen, std::move(done));
        return;
    }
    checkOn(url, requestCheckTimeout, [this, gen, url, wasUp, done](ServerProbeResult result) {
        if (generation_ != gen) {
            done(true);
            return;
        }
        switch (result) {
            case ServerProbeResult::up:
                // While `starting_` holds, the request is admitted but the shown state is left
                // alone.
                if (!starting_) {
                    retryHold_ = false;
                    lastUpAt_ = now();
                    setState(UIModelServer::up());
                }
                done(true);
                return;
            case ServerProbeResult::refused:
                done(false);
                return;
            case ServerProbeResult::down:
                break;
        }
        // Only a server that is down leads to a connection attempt; a refusal has already been
        // answered above.
        if (connectsItself() && !starting_ && tunnelDue(requestConnectInterval))
            if (auto attempt = connectRun()) {
                afterAttempt(attempt, url, gen, done);
                return;
            }
        // With no attempt to wait for, one failed quick check does not turn a request away if the
        // server was up on entry.
        done(wasUp);
    });
}

void ModelServerMonitor::afterAttempt(const std::shared_ptr<ConnectTask>& attempt, const std::string& url,
                                      std::int64_t gen, std::function<void(bool)> done) {
    awaitForRequest(attempt, [this, url, gen, done](const std::optional<ServerConnectOutcome>& outcome) {
        if (generation_ != gen) {
            done(true);
            return;
        }
        // No outcome means the timer won the race.
        if (!outcome) {
            done(false);
            return;
        }
        probeAfterConnect(url, *outcome, gen, done);
    });
}

void ModelServerMonitor::awaitForRequest(const std::shared_ptr<ConnectTask>& attempt,
                                         std::function<void(const std::optional<ServerConnectOutcome>&)> done) {
    // The attempt and the timer race; the first to answer wins.
    auto answered = std::make_shared<bool>(false);
    auto timer = ToviCore::CancelToken::make();
    attempt->whenDone([answered, timer, done](const ServerConnectOutcome& outcome) {
        if (*answered) return;
        *answered = true;
        timer->cancel("the attempt ended");
        done(outcome);
    });
    // `whenDone` may have answered on the spot for an attempt that had already ended; then no
    // timer is needed.
    if (*answered) return;
    auto weak = weakSelf();
    parts_.work->after(requestConnectTimeout, timer, [weak, this, answered, attempt, done](bool) {
        if (weak.expired() || *answered) return;
        *answered = true;
        done(std::nullopt);
        // The attempt goes on; once it ends a pass looks, and a server that
        // came up clears the request's notice.
        attempt->whenDone([weak, this](const ServerConnectOutcome&) {
            if (weak.expired()) return;
            auto recovered = [weak, this] {
                if (!weak.expired() && state_.isUp() && onRecovered) onRecovered();
            };
            // Without a pass to wait for, recovery is judged from the present state.
            if (auto pass = checkTask())
                pass->whenDone([recovered](const PassEnded&) { recovered(); });
            else
                recovered();
        });
    });
}

void ModelServerMonitor::probeAfterConnect(const std::string& url, const ServerConnectOutcome& outcome,
                                           std::int64_t gen, std::function<void(bool)> done) {
    if (starting_) {
        done(false);
        return;
    }
    checkOn(url, probeTimeout, [this, outcome, gen, done](ServerProbeResult result) {
        if (generation_ != gen) {
            done(true);
            return;
        }
        // `starting_` is tested again because it can change while the probe runs. Unlike the quick
        // check, a failed probe here refuses the request whatever the state was before.
        if (!starting_) apply(result, outcome);
        done(result == ServerProbeResult::up);
    });
}

}  // namespace ToviKit
