/*
 * Carries an account session through its life: a saved token is checked at launch, a sign-in goes
 * from the service through the browser and back to a stored token, and a running session is
 * rechecked until sign-out ends the app. Slow work runs in jobs_, and its results return through
 * onMain, or through onAttempt when they belong to one sign-in. The fields attempt_, running_ and
 * sessionCheck_ have no lock, because jobs leave them alone and only code called from the model or
 * posted to the main queue uses them. Cancelling cancel_ stops the jobs and silences results still
 * on their way.
 */
#include "ToviKit/Assembly/AccountFlow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

#include "ToviKit/Account/BrowserOpener.h"
#include "ToviKit/Account/RedirectListener.h"
#include "ToviKit/Assembly/AccountSettings.h"
#include "ToviPlatform/System/Log.h"

namespace ToviKit {

using Kind = MacAccount::Failure::Kind;
using ToviCore::CancelToken;
using ToviCore::ProviderKind;

namespace {

// Allocated once and never deleted, so it can still be used while other static objects are being
// destroyed.
const ToviPlatform::Logger& log() {
    static const ToviPlatform::Logger* logger = new ToviPlatform::Logger("Tovi", "account");
    return *logger;
}

// The sentence for a failed authorize or exchange: refusal or anything else.
std::string_view failureMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const MacAccount::Failure& failure) {
        if (failure.kind() == Kind::denied) return AccountFlow::refused;
    } catch (...) {  // any other failure reads as the general sentence below
    }
    return AccountFlow::failed;
}

// Only a clear refusal counts. Network errors, unreadable replies and cancellation all give false,
// so a session is not ended because the service could not be reached.
bool isDenied(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const MacAccount::Failure& failure) {
        return failure.kind() == Kind::denied;
    } catch (...) {
        return false;
    }
}

// A token cancelled with `parent` (or on its own); the link goes with it.
struct LinkedToken {
    // The link runs one way: cancelling the parent cancels this token, while cancelling this token
    // leaves the parent alone. The handler holds the child token itself and not this object, so it
    // does not depend on the object's address.
    explicit LinkedToken(const std::shared_ptr<CancelToken>& parent) : parent(parent) {
        key = parent->addHandler([child = token] { child->cancel("the account flow ended"); });
    }
    // The flow's token outlives many attempts; without this it would keep a handler for each one.
    ~LinkedToken() { parent->removeHandler(key); }
    // A copy would remove the same handler a second time when destroyed, so there are none.
    LinkedToken(const LinkedToken&) = delete;
    LinkedToken& operator=(const LinkedToken&) = delete;

    std::shared_ptr<CancelToken> parent;
    std::shared_ptr<CancelToken> token = CancelToken::make();
    std::optional<int64_t> key;
};

}  // namespace

// One sign-in attempt: its stop, the redirect's listener and the attempt's
// state and verifier.
struct Attempt {
    // Cancelled with the flow, by the person's Cancel, or when the wait runs out.
    LinkedToken stop;
    // Must stay above the account, since members are built in this order and the account takes its
    // redirect address from the listener.
    RedirectListener listener;
    MacAccount account;
    // The wait for the browser ran out.
    std::atomic<bool> ranOut{false};
    // Throws when the listener cannot be set up. Jobs share ownership of the attempt, so it can
    // outlive the flow's own pointer to it.
    Attempt(const std::shared_ptr<CancelToken>& flow, AccountService service)
        : stop(flow), account(listener.redirect(), std::move(service)) {}
};

// The desktop's default command is looked up once, when this is called, and the returned function
// keeps the opener. It gives back a description of the problem, or nothing when the browser
// opened.
OpenBrowser desktopBrowser() {
    return [opener = BrowserOpener(BrowserCommand::desktopDefault())](const std::string& address,
                                                                      const ToviPlatform::CancelSignal& cancel) {
        return opener.open(address, cancel);
    };
}

std::shared_ptr<AccountFlow> AccountFlow::make(AccountParts parts) {
    std::shared_ptr<AccountFlow> flow(new AccountFlow(std::move(parts)));
    auto& model = *flow->parts_.model;
    // The model's handlers hold the flow weakly. They neither keep it alive nor call into it after
    // it is gone, and they can only be set once a shared pointer owns the flow.
    const std::weak_ptr<AccountFlow> weak = flow;
    model.signIn.set([weak](bool google) {
        if (const auto live = weak.lock()) live->signIn(google);
    });
    model.signOut.set([weak] {
        if (const auto live = weak.lock()) live->signOut();
    });
    model.cancelSignIn.set([weak] {
        if (const auto live = weak.lock()) live->cancelSignIn();
    });
    return flow;
}

AccountFlow::AccountFlow(AccountParts parts) : parts_(std::move(parts)) {}

AccountFlow::~AccountFlow() { shutdown(); }

// Cancelling comes first, so sleeping or waiting jobs end early and the join does not sit out
// their full time. The join is needed before the members go, because jobs hold a plain pointer to
// this object.
void AccountFlow::shutdown() {
    cancel_->cancel("the app is quitting");
    jobs_.join();
}

void AccountFlow::onMain(std::function<void(AccountFlow&)> job) {
    parts_.main->post([weak = weak_from_this(), job = std::move(job)] {
        // Both checks happen when the job runs and not when it is posted, so a result that was
        // queued before shutdown is dropped too.
        if (const auto live = weak.lock(); live && !live->cancel_->isCancelled()) job(*live);
    });
}

void AccountFlow::onAttempt(const std::shared_ptr<Attempt>& attempt, std::function<void(AccountFlow&)> job) {
    onMain([attempt, job = std::move(job)](AccountFlow& flow) {
        // Once an attempt was cancelled or replaced, attempt_ no longer equals the captured one
        // and its late results cannot touch the model. The closure keeps the attempt alive, so a
        // new one cannot be mistaken for it.
        if (flow.attempt_ == attempt) job(flow);
    });
}

std::string AccountFlow::waitRanOut(double seconds) {
    // Rounds to whole minutes, with one as the least: 90 seconds is 1.5 and reads "2 minutes",
    // while 20 seconds rounds to 0 and is raised to "1 minute".
    const long minutes = std::max(1L, std::lround(seconds / 60));
    return "Sign-in didn’t finish within " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") +
           ". Try again.";
}

// Without a saved token the model just becomes idle again and signInRequired stays as it was. With
// one, the model stays busy until the service's answer has been handled.
void AccountFlow::launch() {
    auto& model = *parts_.model;
    model.signInBusy.set(true);
    const auto token = parts_.keychain->secret(ProviderKind::local);
    if (!token) {
        model.signInBusy.set(false);
        return;
    }
    jobs_.start([this, token = *token, service = parts_.service, cancel = cancel_] {
        try {
            const std::string email = MacAccount::verify(token, service, cancel);
            onMain([email, token](AccountFlow& flow) {
                flow.start(email, token);
                flow.parts_.model->signInBusy.set(false);
            });
        } catch (...) {
            const bool denied = isDenied(std::current_exception());
            onMain([denied](AccountFlow& flow) {
                auto& model = *flow.parts_.model;
                if (denied) {
                    // Only a refused token is taken out of the keychain. After any other failure
                    // it stays there, so the next launch can check it again.
                    if (!flow.parts_.keychain->setSecret("", ProviderKind::local))
                        log().error("The refused session could not be removed from the keychain.");
                    model.accountMessage.set(std::string(sessionEnded));
                } else {
                    model.accountMessage.set(std::string(checkFailed));
                }
                model.signInBusy.set(false);
            });
        }
    });
}

void AccountFlow::signIn(bool google) {
    auto& model = *parts_.model;
    // The busy flag covers the launch check, an attempt under way and a sign-out, so at most one
    // of them is active at a time.
    if (!model.signInRequired.get() || model.signInBusy.get() || running_) return;
    model.signInBusy.set(true);
    model.accountMessage.set(std::nullopt);
    try {
        // Opens the listener before the browser is given an address, so the redirect already has
        // somewhere to arrive.
        attempt_ = std::make_shared<Attempt>(cancel_, parts_.service);
    } catch (const std::exception& error) {
        log().error(std::string("The sign-in redirect has no place to listen: ") + error.what());
        end(failed);
        return;
    }
    jobs_.start([this, google, attempt = attempt_] {
        try {
            const std::string address = attempt->account.authorize(google, attempt->stop.token);
            onAttempt(attempt, [attempt, address](AccountFlow& flow) { flow.openPage(attempt, address); });
        } catch (...) {
            const auto message = failureMessage(std::current_exception());
            onAttempt(attempt, [message](AccountFlow& flow) { flow.end(message); });
        }
    });
}

// Takes effect at once without waiting for the jobs. The token is cancelled first because end()
// lets go of the attempt.
void AccountFlow::cancelSignIn() {
    if (!attempt_) return;
    attempt_->stop.token->cancel("the person cancelled the sign-in");
    end(std::nullopt);
}

void AccountFlow::openPage(const std::shared_ptr<Attempt>& attempt, const std::string& address) {
    // Shown at once: a browser that fails late, or opens out of sight, leaves the link to the person.
    parts_.model->signInPage.set(ToviUI::UISignInPage{.address = address});
    // The browser's job and the wait run side by side, as the callback may arrive before the
    // opening call returns.
    openBrowser(attempt, address);
    awaitCallback(attempt);
}

void AccountFlow::openBrowser(const std::shared_ptr<Attempt>& attempt, const std::string& address) {
    jobs_.start([this, attempt, address, open = parts_.openBrowser] {
        const auto problem = open(address, *attempt->stop.token);
        if (!problem) return;
        log().error("The browser did not open: " + *problem);
        // A browser that fails to open does not end the attempt. The page is set again with the
        // same address and the problem, and the person can still follow the link.
        onAttempt(attempt, [address, problem](AccountFlow& flow) {
            flow.parts_.model->signInPage.set(ToviUI::UISignInPage{.address = address, .browserProblem = problem});
        });
    });
}

void AccountFlow::awaitCallback(const std::shared_ptr<Attempt>& attempt) {
    // The wait for the browser ends when it comes back, when the attempt
    // ends, or after browserWait.
    auto came = CancelToken::make();
    jobs_.start([sleeper = parts_.sleeper, seconds = parts_.browserWait, attempt, came] {
        // A false result means the sleep was cut short by came, so the time did not run out.
        if (!sleeper->sleep(seconds, came.get())) return;
        // Set before the cancellation: the waiting job wakes because of the cancel and then reads
        // this flag to choose its message.
        attempt->ranOut = true;
        attempt->stop.token->cancel("the browser did not come back");
    });
    jobs_.start([this, attempt, came] {
        std::optional<std::string> callback;
        try {
            // A callback of another attempt (or of a process that found the
            // port) is turned away and the wait goes on for this one's.
            callback = attempt->listener.awaitCallback(*attempt->stop.token,
                                                       [&account = attempt->account](std::string_view c) {
                                                           try {
                                                               (void)account.code(c);
                                                               return true;
                                                           } catch (const MacAccount::Failure&) {
                                                               return false;
                                                           }
                                                       });
        } catch (const std::exception& error) {
            log().error(std::string("The sign-in redirect could not be received: ") + error.what());
        }
        // No callback means a cancelled attempt, an expired wait or a listener error. If the
        // person cancelled, attempt_ is already empty and the posted message is dropped.
        if (!callback) {
            const bool ranOut = attempt->ranOut;
            onAttempt(attempt, [ranOut](AccountFlow& flow) {
                flow.end(ranOut ? waitRanOut(flow.parts_.browserWait) : std::string(notFinished));
            });
            // After the end is on its way: the timer is the attempt's last.
            came->cancel("the attempt ended");
            return;
        }
        // Stops the timer before the exchange begins, so browserWait limits the wait for the
        // browser and not the service's reply.
        came->cancel("the browser came back");
        try {
            const auto session = attempt->account.exchange(*callback, attempt->stop.token);
            // Posted with onMain and not onAttempt, because a session made for a cancelled attempt
            // must still reach finish(), which ends it at the service.
            onMain([attempt, session](AccountFlow& flow) { flow.finish(attempt, session); });
        } catch (...) {
            const auto message = failureMessage(std::current_exception());
            onAttempt(attempt, [message](AccountFlow& flow) { flow.end(message); });
        }
    });
}

void AccountFlow::finish(const std::shared_ptr<Attempt>& attempt, const MacAccount::Session& session) {
    // Cancelled while the service made it: a session nobody will use.
    if (attempt != attempt_) {
        endAtService(session.token);
        return;
    }
    // The token is saved before anything starts, so a system does not run on a session that the
    // next launch could not find.
    if (!parts_.keychain->setSecret(session.token, ProviderKind::local)) {
        // A session nobody can reuse is ended at the service.
        endAtService(session.token);
        end(notSaved);
        return;
    }
    start(session.email, session.token);
    end(std::nullopt);
}

void AccountFlow::endAtService(const std::string& token) {
    // Uses the flow's token, since the attempt's own may already be cancelled and would stop this
    // call as well.
    jobs_.start([token, service = parts_.service, cancel = cancel_] {
        try {
            MacAccount::signOut(token, service, cancel);
        } catch (...) {  // the service ends an unused session by itself; nothing to tell
        }
    });
}

// The common way out of an attempt, successful or not. Clearing attempt_ makes onAttempt drop
// whatever its jobs still post. Without a message the current one is left as it is; signIn already
// cleared the old one.
void AccountFlow::end(std::optional<std::string_view> message) {
    auto& model = *parts_.model;
    attempt_.reset();
    model.signInPage.set(std::nullopt);
    if (message) model.accountMessage.set(std::string(*message));
    model.signInBusy.set(false);
}

void AccountFlow::start(const std::string& email, const std::string& token) {
    if (running_) return;
    // Set before the parts are started, so a second call during the start returns at once. The
    // settings are prepared before parts_.start builds the system.
    running_ = true;
    if (parts_.settings) prepareSettings();
    parts_.model->accountEmail.set(email);
    startChecking(email, token);
    // A returned text is the reason for failure. The app then quits with signInRequired still
    // unchanged.
    if (const auto problem = parts_.start(email)) {
        log().error("The running system could not be built: " + *problem);
        parts_.quit();
        return;
    }
    parts_.model->signInRequired.set(false);
}

void AccountFlow::prepareSettings() {
    if (!prepareAccountSettings(parts_.settings)) log().error("The stand-in demo model could not be forgotten.");
}

void AccountFlow::startChecking(const std::string& email, const std::string& token) {
    // The job owns the link and sessionCheck_ keeps only the inner token. If the link were local
    // to this function, it would be removed on return and quitting would no longer end the check.
    auto check = std::make_shared<LinkedToken>(cancel_);
    sessionCheck_ = check->token;
    jobs_.start([this, check, email, token, service = parts_.service, sleeper = parts_.sleeper,
                 seconds = parts_.checkInterval] {
        const auto& cancel = check->token;
        while (!cancel->isCancelled()) {
            // Sleeps before the first check, because the launch check or the exchange has only
            // just confirmed the session.
            if (!sleeper->sleep(seconds, cancel.get())) return;
            bool ends = false;
            try {
                // Another account's address ends this one's run too.
                ends = MacAccount::verify(token, service, cancel) != email;
            } catch (...) {
                // A refusal ends the run; the network's failures wait for the next check.
                ends = isDenied(std::current_exception());
            }
            // The token may have been cancelled while the service was answering; a sign-out is
            // then already under way and another is not requested.
            if (ends && !cancel->isCancelled()) {
                onMain([](AccountFlow& flow) { flow.signOut(); });
                return;
            }
        }
    });
}

void AccountFlow::signOut() {
    auto& model = *parts_.model;
    if (model.signInBusy.get()) return;
    model.signInBusy.set(true);
    if (sessionCheck_) sessionCheck_->cancel("signing out");
    model.signInRequired.set(true);
    // Read before the removal below, as the service still needs this token to end the session. The
    // local copy goes first, so it is erased even when the service cannot be reached.
    const auto token = parts_.keychain->secret(ProviderKind::local);
    const bool removed = parts_.keychain->setSecret("", ProviderKind::local);
    stop();
    jobs_.start([this, token, removed, service = parts_.service, cancel = cancel_] {
        if (token) {
            try {
                MacAccount::signOut(*token, service, cancel);
            } catch (...) {  // the token is gone here already; the service lets the session lapse
            }
        }
        // The app quits whatever the service answered. If the keychain would not give up the
        // token, the person is told before that.
        onMain([removed](AccountFlow& flow) {
            if (!removed) flow.parts_.alert(std::string(notRemoved), std::string(notRemovedInfo));
            flow.parts_.quit();
        });
    });
}

void AccountFlow::stop() {
    if (sessionCheck_) sessionCheck_->cancel("stopping");
    if (!running_) return;
    // Cleared before the parts are stopped, so a further call during the stop does nothing more
    // and the parts are stopped once for each start.
    running_ = false;
    parts_.stop();
}

}  // namespace ToviKit
