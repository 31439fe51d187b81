/*
 * Keeps a UIModelServer state in step with the server that the settings name. configure() turns
 * settings into addresses, and a pass then runs as a chain of continuations on the main executor:
 * one or two address checks, perhaps a second look, perhaps a tunnel attempt with a re-check,
 * perhaps the tunnel model's check, then endPass() and apply(). Blocking calls run in MonitorWork
 * jobs, which post back and test a weak handle before they touch the monitor. The loop timer is
 * armed only between passes; setState() and finishPass() are the main places that re-arm it.
 */
#include "ToviKit/ModelServer/ModelServerMonitor.h"

#include <algorithm>
#include <utility>

#include "ToviPlatform/Net/HttpTransfer.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviUI/Values/UISettings.h"

namespace ToviKit {

namespace Text = ToviPlatform::Text;
using ToviUI::UIModelServer;

namespace {

// An address with a scheme and a host, and nothing a URL cannot hold.
bool isAddress(const std::string& url) {
    if (url.empty()) return false;
    // Read as unsigned, so bytes from 0x80 up pass; as a signed char they would be negative and
    // fall under the 0x20 test.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    const auto parts = ToviPlatform::Http::splitURL(url);
    return parts.scheme && !parts.scheme->empty() && !parts.host.empty();
}

// `url` with path components appended (a "/" between each), before any
// query or fragment.
std::string appendingPath(const std::string& url, std::initializer_list<std::string_view> components) {
    const std::size_t scheme = url.find("://");
    const std::size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t tail = url.find_first_of("?#", authority);
    std::string head = url.substr(0, tail);
    const std::string rest = tail == std::string::npos ? "" : url.substr(tail);
    for (auto component : components) {
        if (head.find('/', authority) == std::string::npos || head.back() != '/') head += '/';
        head += component;
    }
    return head + rest;
}

}  // namespace

// One probe pass: what it was started with and what it found so far.
struct ModelServerMonitor::Pass {
    std::int64_t gen = 0;
    // Least number of seconds between the end of one tunnel attempt and the start of the next,
    // fixed when the pass begins.
    double gap = 0;
    double timeout = 0;
    std::string text;
    std::optional<std::string> decision;
    ServerProbeResult textResult = ServerProbeResult::down;
    // Empty when no decision server is configured; endPass() then publishes an empty decisionUp_
    // instead of false.
    std::optional<ServerProbeResult> decisionResult;
    std::optional<ServerConnectOutcome> outcome;
    bool tamarinDecided = false;  // allowsTamarin when the tunnel model's check was decided
    // Empty when the tunnel model was not asked about, which endPass() reads as false.
    std::optional<bool> tamarin;
    std::shared_ptr<ProbeTask> task = std::make_shared<ProbeTask>();
};

TunnelChoice ModelServerMonitor::tunnelChoice(const ToviSettings& settings) {
    return {
        .onRunpod = settings.serverHost == ToviUI::UIServerHost::runpod,
        .selfHosted = settings.provider == ToviUI::UIProvider::selfHosted,
        .liveModel = settings.liveModel,
        .baseURL = settings.baseURL,
        .model = settings.model,
        .decisionModel = settings.decisionModel,
        .decisionURL = settings.decisionURL,
    };
}

ModelServerMonitor::ModelServerMonitor(Parts parts) : parts_(std::move(parts)) {
    if (!parts_.probe) parts_.probe = std::make_shared<SilentServerProbe>();
    if (!parts_.starter) parts_.starter = std::make_shared<NoServerStarter>();
    if (!parts_.tunnelEligible)
        parts_.tunnelEligible = [](const ToviSettings& settings) {
            return TamarinTunnel::eligible(tunnelChoice(settings));
        };
}

ModelServerMonitor::~ModelServerMonitor() { shutdown(); }

// MARK: - State

void ModelServerMonitor::setState(UIModelServer next) {
    if (next == state_) return;
    UIModelServer before = std::exchange(state_, std::move(next));
    // Re-arms the timer before the callback, since the due time depends on the new state. The
    // callback may change the state again, so it gets copies and not a reference to state_.
    scheduleLoop();
    if (onChange) onChange(UIModelServer(state_), before);
}

// Excludes canStart(): this one needs a connector, the other needs there to be none.
bool ModelServerMonitor::connectsItself() const {
    return toviServer_ && parts_.connector && parts_.scriptURL && parts_.scriptURL().has_value();
}

bool ModelServerMonitor::canStart() const {
    return toviServer_ && !parts_.connector && parts_.scriptURL && parts_.scriptURL().has_value();
}

bool ModelServerMonitor::tunnelDue(double gap) const {
    // An attempt in flight counts as due, because connectRun() then joins it and starts nothing
    // new. Otherwise the gap runs from the end of the last attempt; with `never`, an uptime of 5
    // gives 1000005 seconds, which passes.
    return connectTask_ != nullptr || now() - lastConnectEndedAt_ >= gap;
}

bool ModelServerMonitor::isHostedModel() const {
    return textURL_ && *textURL_ == std::string(ToviUI::UIModelSettings::sharedModelURL()) + "/models";
}

void ModelServerMonitor::abandonStart() {
    if (!starting_) return;
    starting_ = false;
    // A new number marks the abandoned start as outdated, apart from generation_, which stands for
    // the address.
    ++startGeneration_;
    cancelRun();
}

// MARK: - Settings

void ModelServerMonitor::configure(const ToviSettings& settings, bool force) {
    // This and connectedItself are read before the fields change, since the end of the method
    // compares old with new.
    const bool hadTamarin = allowsTamarin_;
    const auto connector = parts_.connector;
    const bool connectedItself = connectsItself();

    // With a connector the tunnel model never stands in, so a pass uses either tunnel attempts or
    // that fallback, not both.
    allowsTamarin_ = connector ? false : parts_.tunnelEligible(settings);

    const std::string base = Text::trimmed(settings.baseURL);
    if (settings.provider == ToviUI::UIProvider::selfHosted && isAddress(base)) {
        const std::string text = appendingPath(base, {"models"});
        std::optional<std::string> decision;
        const std::string decisionBase = Text::trimmed(settings.decisionURL);
        if (parts_.isToviDecisionServer && parts_.isToviDecisionServer(decisionBase) && isAddress(decisionBase))
            decision = appendingPath(decisionBase, {"v1", "models"});
        // Must be worked out before the two assignments below, or the addresses would always
        // compare equal.
        const bool changed = textURL_ != text || decisionURL_ != decision;
        textURL_ = text;
        decisionURL_ = decision;
        toviServer_ = ToviUI::UIModelSettings::isToviServer(base);
        host = settings.serverHost;
        if (changed) {
            retryHold_ = false;
            // Raised before check(). If a pass is already running, check() only joins it;
            // endPass() then sees the older number, drops the result and starts a pass for the new
            // address.
            ++generation_;
            lastConnectOutcome_.reset();
            abandonStart();
            setState(UIModelServer::checking());
            startLoop();
            check();
        } else {
            startLoop();
            // The same address is probed again only on request or when permission to use the
            // tunnel model changed, so saving unrelated settings costs no pass.
            if (force || allowsTamarin_ != hadTamarin) check();
        }
    } else {
        // Outdates a running pass or start; configuring an already idle monitor again leaves the
        // number alone.
        if (textURL_ || starting_) ++generation_;
        textURL_.reset();
        decisionURL_.reset();
        toviServer_ = false;
        retryHold_ = false;
        lastConnectOutcome_.reset();
        stopLoop();
        abandonStart();
        setState(UIModelServer::notApplicable());
    }

    if (connectedItself && !connectsItself()) {
        // The attempt in flight runs out on its own; the tunnel closes off the main thread.
        connectTask_.reset();
        lastConnectEndedAt_ = never;
        if (connector) parts_.work->start("disconnect", [connector] { connector->disconnect(); });
    }
}

// MARK: - Probe passes

std::shared_ptr<ModelServerMonitor::ProbeTask> ModelServerMonitor::checkTask() {
    // A joined pass keeps the gap it began with. eager_ is not cleared on this path, so an eager
    // request made during a pass shortens the gap of the next one.
    if (probing_) return probeTask_;
    if (!textURL_ || starting_ || closed_) return nullptr;
    probing_ = true;
    auto pass = std::make_shared<Pass>();
    // With the defaults an eager pass may try the tunnel 5 seconds after the last attempt ended,
    // others after 15. min() keeps eager passes from waiting longer if the owner sets a small
    // connectRetryInterval.
    pass->gap = eager_ ? std::min(connectRetryInterval, requestConnectInterval) : connectRetryInterval;
    eager_ = false;
    ++probeCount_;
    // Taken at the start of the pass, so the loop's intervals run from start to start and include
    // the time the checks take.
    lastProbeAt_ = now();
    pass->gen = generation_;
    pass->timeout = isHostedModel() ? hostedModelTimeout : probeTimeout;
    pass->text = *textURL_;
    pass->decision = decisionURL_;
    probeTask_ = pass->task;
    // With probing_ set this only cancels the pending timer; finishPass() arms the next.
    scheduleLoop();
    // The steps capture a plain `this`. That relies on checkOn() testing the weak handle right
    // before it calls them, so any new asynchronous step needs the same test.
    checkPair(pass, [this, pass] { afterFirstPair(pass); });
    return pass->task;
}

void ModelServerMonitor::checkEagerly() {
    eager_ = true;
    check();
}

void ModelServerMonitor::checkOn(const std::string& url, double timeout, std::function<void(ServerProbeResult)> then) {
    auto weak = weakSelf();
    if (closed_) {
        // Posted even though the answer is known, so `then` never runs inside the caller's own
        // call.
        parts_.main->post([weak, then = std::move(then)] {
            if (!weak.expired()) then(ServerProbeResult::down);
        });
        return;
    }
    // The job takes copies of what it needs and no `this`, so it touches no monitor field off the
    // main executor.
    parts_.work->start("check", [probe = parts_.probe, main = parts_.main, cancel = closing_, url, timeout, weak,
                                 then = std::move(then)]() mutable {
        ServerProbeResult result = ServerProbeResult::down;
        try {
            result = probe->check(url, timeout, cancel);
        } catch (...) {
            // A throwing probe counts as down. Without an answer the pair's count would never
            // reach zero, and probing_ would stay set and block later passes.
            result = ServerProbeResult::down;
        }
        main->post([weak, then = std::move(then), result] {
            if (!weak.expired()) then(result);
        });
    });
}

void ModelServerMonitor::checkPair(const std::shared_ptr<Pass>& pass, std::function<void()> next) {
    // Set to the full count before either check starts, so the first answer cannot end the pair
    // early. A plain int is enough because both answers arrive on the main executor.
    auto pending = std::make_shared<int>(pass->decision ? 2 : 1);
    auto one = [pending, next = std::move(next)] {
        if (--*pending == 0) next();
    };
    checkOn(pass->text, pass->timeout, [pass, one](ServerProbeResult result) {
        pass->textResult = result;
        one();
    });
    if (pass->decision)
        checkOn(*pass->decision, pass->timeout, [pass, one](ServerProbeResult result) {
            pass->decisionResult = result;
            one();
        });
    else
        pass->decisionResult.reset();
}

void ModelServerMonitor::afterFirstPair(const std::shared_ptr<Pass>& pass) {
    // A shared server that was up and missed one check gets a second look first.
    if (pass->textResult == ServerProbeResult::down && state_.isUp() && pass->gen == generation_ && connectsItself() &&
        !starting_ && tunnelDue(pass->gap)) {
        auto weak = weakSelf();
        // Repeats the whole pair, then goes on to tunnelStep() whatever it finds; a server that
        // answers this time simply skips the tunnel there.
        auto again = [this, pass] { checkPair(pass, [this, pass] { tunnelStep(pass); }); };
        if (confirmDelay > 0)
            parts_.work->after(confirmDelay, ToviCore::CancelToken::make(), [weak, again](bool) {
                // A cut-short pause still looks again.
                if (!weak.expired()) again();
            });
        else
            again();
        return;
    }
    tunnelStep(pass);
}

void ModelServerMonitor::tunnelStep(const std::shared_ptr<Pass>& pass) {
    // The conditions are tested again here, since settings or a start may have changed during the
    // checks or the pause.
    if (pass->textResult == ServerProbeResult::down && pass->gen == generation_ && connectsItself() && !starting_ &&
        tunnelDue(pass->gap)) {
        // None when no attempt can begin, for instance when the script is gone; the pass then goes
        // on without one.
        if (auto attempt = connectRun()) {
            attempt->whenDone([this, pass](const ServerConnectOutcome& outcome) {
                pass->outcome = outcome;
                // The address is checked again whatever the attempt reported, so the check and not
                // the connector decides whether the server is up. For an outdated pass that check
                // is skipped, as endPass() drops its result anyway.
                if (pass->gen == generation_ && !starting_) {
                    checkPair(pass, [this, pass] { tamarinStep(pass); });
                } else {
                    pass->textResult = ServerProbeResult::down;
                    tamarinStep(pass);
                }
            });
            return;
        }
    }
    tamarinStep(pass);
}

void ModelServerMonitor::tamarinStep(const std::shared_ptr<Pass>& pass) {
    // Remembered because the permission can change while the job below runs; endPass() compares
    // the two and starts over if they differ.
    pass->tamarinDecided = allowsTamarin_;
    if (pass->textResult == ServerProbeResult::down && allowsTamarin_ && pass->gen == generation_ && !starting_ &&
        !closed_) {
        auto weak = weakSelf();
        parts_.work->start("tamarin", [probe = parts_.probe, main = parts_.main, cancel = closing_,
                                       timeout = pass->timeout, weak, this, pass] {
            bool serves = false;
            try {
                serves = probe->servesTamarin(timeout, cancel);
            } catch (...) {
                serves = false;
            }
            main->post([weak, this, pass, serves] {
                if (weak.expired()) return;
                pass->tamarin = serves;
                endPass(pass);
            });
        });
        return;
    }
    endPass(pass);
}

void ModelServerMonitor::endPass(const std::shared_ptr<Pass>& pass) {
    // Cleared first: check() below could not start a new pass otherwise, and scheduleLoop() would
    // refuse to arm the timer.
    probing_ = false;
    if (starting_ || closed_) {
        finishPass(pass);
        return;
    }
    if (pass->gen != generation_ || allowsTamarin_ != pass->tamarinDecided) {
        // The replacement pass starts before this one is reported finished, so finishPass() finds
        // probing_ set and arms no timer beside it.
        check();
        finishPass(pass);
        return;
    }
    ServerProbeResult result = pass->textResult;
    bool decisionSet = false;
    if (allowsTamarin_) {
        const bool tamarin = pass->tamarin.value_or(false);
        // Asked on every current pass while the fallback is allowed, so an answering server also
        // switches back from the tunnel model. With no callback set, only the configured server
        // can be in force.
        const bool inForce = selectTamarin ? selectTamarin(tamarin) : !tamarin;
        // The owner may have changed the settings or shut down meanwhile.
        if (closed_ || starting_ || pass->gen != generation_) {
            finishPass(pass);
            return;
        }
        if (!inForce) {
            // The result is not applied, as it describes a choice the owner did not take. Only
            // "checking" is ended, so that it does not stay on display.
            if (state_.isChecking() && !retryHold_) setState(UIModelServer::down(canStart()));
            finishPass(pass);
            return;
        }
        if (tamarin) {
            result = ServerProbeResult::up;
            // The tunnel model answers in place of the configured server, so the decision server's
            // result is left empty, not false.
            decisionUp_.reset();
            decisionSet = true;
        }
    }
    if (!decisionSet)
        decisionUp_ =
            pass->decisionResult ? std::optional<bool>(*pass->decisionResult == ServerProbeResult::up) : std::nullopt;
    std::optional<ServerConnectOutcome> outcome = pass->outcome;
    // A pass that came too soon for a new attempt reuses the last outcome. If an attempt failed 10
    // seconds ago and the gap is 15, its sentence stays in the state instead of giving way to a
    // plain "down".
    if (!outcome && connectsItself()) outcome = lastConnectOutcome_;
    apply(result, outcome);
    finishPass(pass);
}

void ModelServerMonitor::finishPass(const std::shared_ptr<Pass>& pass) {
    // The loop is armed before the waiters run, since a waiter may start a new pass, which has to
    // cancel this timer.
    scheduleLoop();
    pass->task->resolve(PassEnded{});
}

void ModelServerMonitor::apply(ServerProbeResult result, const std::optional<ServerConnectOutcome>& outcome) {
    switch (result) {
        case ServerProbeResult::up:
            retryHold_ = false;
            lastUpAt_ = now();
            setState(UIModelServer::up());
            return;
        case ServerProbeResult::refused:
            setState(UIModelServer::failed(std::string(refusedMessage)));
            return;
        case ServerProbeResult::down:
            break;
    }
    // The address is still down after an attempt: a failed one shows its sentence, any other shows
    // down without an offer to start, as canStart() is false with a connector.
    if (outcome) {
        if (const auto* failed = outcome->asFailed())
            setState(UIModelServer::failed(failed->sentence));
        else
            setState(UIModelServer::down(false));
        return;
    }
    // With no outcome to tell, an earlier failure message or a held "starting" state is kept, not
    // overwritten by a bare "down".
    if (state_.asFailed() || retryHold_) return;
    setState(UIModelServer::down(canStart()));
}

// MARK: - Tunnel attempts

std::shared_ptr<ModelServerMonitor::ConnectTask> ModelServerMonitor::connectRun() {
    if (connectTask_) return connectTask_;
    if (closed_ || !parts_.connector || !parts_.scriptURL) return nullptr;
    auto script = parts_.scriptURL();
    if (!script) return nullptr;
    // Tells this attempt from a later one. If configure() drops attempt 1 and attempt 2 begins,
    // the end of 1 finds connectID_ at 2 and leaves connectTask_ alone.
    const std::int64_t id = ++connectID_;
    const std::int64_t gen = generation_;
    auto attempt = std::make_shared<ConnectTask>();
    connectTask_ = attempt;
    auto weak = weakSelf();
    parts_.work->start("connect", [connector = parts_.connector, main = parts_.main, script = *script,
                                   timeout = connectTimeout, weak, this, id, gen, attempt] {
        ServerConnectOutcome outcome = ServerConnectOutcome::failed(std::string(connectFailedMessage));
        try {
            outcome = connector->connect(script, timeout);
        } catch (...) {
            outcome = ServerConnectOutcome::failed(std::string(connectFailedMessage));
        }
        main->post([weak, this, id, gen, attempt, outcome] {
            if (weak.expired()) return;
            // Cleared before resolve(), so a waiter that asks for another attempt gets a new one
            // and not this finished one.
            if (connectID_ == id) connectTask_.reset();
            lastConnectEndedAt_ = now();
            // An outcome for an earlier address is still handed to the waiters, but not kept for
            // later passes.
            if (gen == generation_) lastConnectOutcome_ = outcome;
            attempt->resolve(outcome);
        });
    });
    return attempt;
}

// MARK: - Owner's events

void ModelServerMonitor::noteActivity() {
    // Read by loopTick(): recent activity keeps an "up" server checked while the window is hidden.
    lastActivityAt_ = now();
    scheduleLoop();
}

void ModelServerMonitor::noteUnreachable() {
    if (!textURL_ || starting_) return;
    // Leaving "up" before the check also skips the confirming pause in afterFirstPair(), so the
    // pass can go straight to the tunnel.
    if (!state_.asFailed()) setState(UIModelServer::down(canStart()));
    check();
}

void ModelServerMonitor::holdForRetry(const std::string& message) {
    if (starting_ || !textURL_) return;
    retryHold_ = true;
    // Shows "starting" although starting_ stays false, so passes may still run. The loop sets no
    // timer in this state; an up result in apply() ends the hold.
    setState(UIModelServer::starting(message));
}

void ModelServerMonitor::cancelStart(const std::optional<std::string>& notice) {
    // Ends a mere hold without touching the start's number or its run; with neither a hold nor a
    // start, nothing changes and no notice is sent.
    if (retryHold_ && !starting_) {
        retryHold_ = false;
    } else if (!starting_) {
        return;
    } else {
        starting_ = false;
        ++startGeneration_;
        cancelRun();
    }
    setState(UIModelServer::down(canStart()));
    if (notice && onNotice) onNotice(*notice);
}

void ModelServerMonitor::windowVisibilityChanged() { scheduleLoop(); }

// MARK: - Loop

void ModelServerMonitor::startLoop() {
    if (loopRunning_ || closed_) return;
    loopRunning_ = true;
    scheduleLoop();
}

void ModelServerMonitor::stopLoop() {
    // A pass already running is not stopped; its end calls scheduleLoop(), which arms nothing
    // while this is false.
    loopRunning_ = false;
    if (loopToken_) loopToken_->cancel("the loop stopped");
    loopToken_.reset();
    loopWakesAt_.reset();
}

void ModelServerMonitor::scheduleLoop(bool fromTick) {
    // At most one timer is live: each call drops the old one and works out the time afresh, so
    // calling this again is harmless.
    if (loopToken_) loopToken_->cancel("the loop looks again");
    loopToken_.reset();
    loopWakesAt_.reset();
    if (!loopRunning_ || closed_ || probing_) return;  // a pass's end schedules again
    double due = 0;
    if (state_.asDown() || state_.asFailed())
        due = lastProbeAt_ + downInterval;
    else if (state_.isUp())
        due = lastProbeAt_ + upInterval;
    else
        return;  // starting, checking: the next change of state schedules again
    const double at = now();
    // Due already but held back (a hidden window, an idle person): look again a little later.
    if (due <= at) due = fromTick ? at + hiddenRecheck : at;
    auto token = ToviCore::CancelToken::make();
    loopToken_ = token;
    loopWakesAt_ = due;
    auto weak = weakSelf();
    parts_.work->after(due - at, token, [weak, this, token](bool elapsed) {
        // A replaced timer may still call back; its token no longer matches, so it leaves the
        // newer timer's fields alone.
        if (weak.expired() || loopToken_ != token) return;
        loopToken_.reset();
        loopWakesAt_.reset();
        if (elapsed) loopTick();
    });
}

void ModelServerMonitor::loopTick() {
    if (!loopRunning_ || closed_) return;
    const double at = now();
    const double elapsed = at - lastProbeAt_;
    // Without a windowVisible function the window counts as hidden.
    const bool visible = parts_.windowVisible && parts_.windowVisible();
    if ((state_.asDown() || state_.asFailed()) && elapsed >= downInterval && visible)
        check();
    else if (state_.isUp() && elapsed >= upInterval && (visible || at - lastActivityAt_ < upIdleLimit))
        check();
    // If check() began a pass, its end arms the loop instead.
    if (!probing_) scheduleLoop(true);
}

// MARK: - Wake and network

void ModelServerMonitor::watchSystem() {
    if (watching_ || closed_) return;
    watching_ = true;
    auto weak = weakSelf();
    // Watch events are posted to the main executor, so the handlers can use the monitor's fields
    // without locks.
    ToviPlatform::RunLoop onMain = [main = parts_.main](std::function<void()> job) { main->post(std::move(job)); };
    if (parts_.wakeEvents)
        wakeWatch_ = parts_.wakeEvents->watch(onMain, [weak, this](const ToviPlatform::WakeEvent&) {
            if (!weak.expired()) wokeUp();
        });
    if (parts_.networkPath)
        pathWatch_ = parts_.networkPath->watch(onMain, [weak, this](const ToviPlatform::NetworkPathState&) {
            if (!weak.expired()) networkChanged();
        });
}

void ModelServerMonitor::wokeUp() {
    // A good check from before the sleep says nothing about the connection now, so its time is
    // forgotten.
    lastUpAt_ = never;
    eager_ = true;
    check();
}

void ModelServerMonitor::networkChanged() {
    if (closed_) return;
    // Each change restarts the wait: changes at 0, 1 and 1.5 seconds give one pass at 3.5.
    if (pathDebounce_) pathDebounce_->cancel("a newer network change");
    auto token = ToviCore::CancelToken::make();
    pathDebounce_ = token;
    auto weak = weakSelf();
    parts_.work->after(networkDebounce, token, [weak, this, token](bool elapsed) {
        // The token is tested as well as `elapsed`, since a newer change may cancel it after the
        // wait ended but before this runs.
        if (weak.expired() || !elapsed || token->isCancelled()) return;
        if (pathDebounce_ == token) pathDebounce_.reset();
        eager_ = true;
        check();
    });
}

// MARK: - Shutdown

void ModelServerMonitor::shutdown() {
    if (closed_) return;
    // Set before anything is torn down, so events that arrive meanwhile start no pass, timer or
    // attempt. It also makes the destructor's call do nothing after an explicit shutdown().
    closed_ = true;
    if (pathDebounce_) pathDebounce_->cancel("the monitor is shutting down");
    pathDebounce_.reset();
    stopLoop();
    if (pathWatch_) pathWatch_->cancel();
    pathWatch_.reset();
    if (wakeWatch_) wakeWatch_->cancel();
    wakeWatch_.reset();
    if (starting_) cancelRun();
    // Ends an attempt in flight too, so the join below is short.
    if (parts_.connector) parts_.connector->disconnect();
    // Disconnecting and cancelling come before close(): close() joins the jobs, and would
    // otherwise wait for checks and attempts to reach their time-outs.
    closing_->cancel("the monitor is shutting down");
    parts_.work->close();
}

}  // namespace ToviKit
