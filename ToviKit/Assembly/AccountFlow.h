#pragma once
// The person's account around the running system: the check of the stored
// session at launch, one sign-in attempt at a time through the person's
// browser and the loopback redirect (its page's link shown while it waits,
// with why the browser did not open when it did not, so the person can open
// it in a browser of their own; the person's Cancel or a wait of
// `browserWait` ends it), the session check every 300 seconds while the
// system runs, and the sign-out that ends with the app quitting.
//
// Everything that changes the model runs on the main thread; the calls to
// the account service and the wait for the browser run on threads the flow
// owns, cancelled and joined when it ends. The session token goes only to
// the keychain store and the service: it is never logged or shown.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/Account/MacAccount.h"
#include "ToviKit/Secrets/MutableSecretStore.h"
#include "ToviPlatform/Desktop/Preferences.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviPlatform/System/Threads.h"
#include "ToviUI/State/AppModel.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviKit {

// Opens an address in the person's browser and blocks until that is done
// (why the browser did not open, or nothing) or `cancel` is cancelled
// (nothing).
using OpenBrowser =
    std::function<std::optional<std::string>(const std::string& address, const ToviPlatform::CancelSignal& cancel)>;
// The browser the desktop chooses, through xdg-open (BrowserOpener).
[[nodiscard]] OpenBrowser desktopBrowser();

struct AccountParts {
    std::shared_ptr<ToviUI::AppModel> model;
    // Outlives the flow.
    ToviPlatform::MainExecutor* main = nullptr;
    // The session store: the token is its `local` secret.
    std::shared_ptr<MutableSecretStore> keychain;
    AccountService service;
    // Where the person's settings are kept: before the running system is
    // built for the account, its hosted model is chosen there unless the
    // person chose a provider (once per setup; the stand-in demo model a
    // run without an account stored is no choice). None: left as they are.
    std::shared_ptr<ToviPlatform::Preferences> settings;
    // Shared with the flow's threads: the time of the session check and of
    // the wait for the browser.
    std::shared_ptr<ToviCore::Sleeper> sleeper;
    double checkInterval = 300;
    // How long the browser may take to come back before the attempt ends.
    double browserWait = 300;
    // The person's browser, on a thread of the flow.
    OpenBrowser openBrowser = desktopBrowser();
    // Builds and starts the running system for the account; the problem
    // when it could not.
    std::function<std::optional<std::string>(const std::string& email)> start = [](const std::string&) {
        return std::nullopt;
    };
    // Shuts the running system down (history and audit flushed).
    std::function<void()> stop = [] {};
    // Asks the app to quit.
    std::function<void()> quit = [] {};
    // A modal alert: its message and its informative text.
    std::function<void(const std::string&, const std::string&)> alert = [](const std::string&, const std::string&) {};
};

class AccountFlow : public std::enable_shared_from_this<AccountFlow> {
public:
    // The flow, with the model's sign-in and sign-out actions set to it.
    [[nodiscard]] static std::shared_ptr<AccountFlow> make(AccountParts parts);
    ~AccountFlow();
    AccountFlow(const AccountFlow&) = delete;
    AccountFlow& operator=(const AccountFlow&) = delete;

    // The launch check of the stored session.
    void launch();
    // One attempt; ignored unless signed out and idle.
    void signIn(bool google);
    // Ends the attempt under way without a sentence; nothing without one.
    void cancelSignIn();
    // Ends the session and quits; ignored while busy.
    void signOut();
    // Stops the session check, then the running system.
    void stop();
    // Cancels every call and wait, and returns once the threads ended.
    void shutdown();

    static constexpr std::string_view sessionEnded = "Your session ended. Sign in again.";
    static constexpr std::string_view checkFailed =
        "Couldn’t check your account. Check your connection and sign in again.";
    static constexpr std::string_view notFinished = "Sign-in didn’t finish. Try again.";
    // The browser did not come back within `seconds`.
    [[nodiscard]] static std::string waitRanOut(double seconds);
    static constexpr std::string_view refused =
        "Use your approved, verified email. Ask your administrator if you need access.";
    static constexpr std::string_view failed =
        "Couldn’t complete sign-in. Check your internet connection and try again.";
    static inline const std::string notSaved =
        ToviPlatform::AssistantName::named("Allow @NAME@ to save your session in Keychain, then try again.");
    static inline const std::string notRemoved =
        ToviPlatform::AssistantName::named("Couldn’t remove your @NAME@ session from Keychain.");
    static inline const std::string notRemovedInfo =
        ToviPlatform::AssistantName::named("Remove the @NAME@ sign-in item in Keychain Access before reopening.");

private:
    explicit AccountFlow(AccountParts parts);

    // Runs `job` on the main thread while the flow exists.
    void onMain(std::function<void(AccountFlow&)> job);
    // Runs `job` on the main thread while `attempt` is the one under way.
    void onAttempt(const std::shared_ptr<struct Attempt>& attempt, std::function<void(AccountFlow&)> job);
    void start(const std::string& email, const std::string& token);
    // The account's model chosen in the settings, unless the person chose one.
    void prepareSettings();
    void startChecking(const std::string& email, const std::string& token);
    void openPage(const std::shared_ptr<struct Attempt>& attempt, const std::string& address);
    // The browser, its failure told beside the page's link.
    void openBrowser(const std::shared_ptr<struct Attempt>& attempt, const std::string& address);
    void awaitCallback(const std::shared_ptr<struct Attempt>& attempt);
    void finish(const std::shared_ptr<struct Attempt>& attempt, const MacAccount::Session& session);
    // Ends a session at the service in the background, its failure ignored.
    void endAtService(const std::string& token);
    // Ends the attempt, with the sentence to show when there is one.
    void end(std::optional<std::string_view> message);

    AccountParts parts_;
    // Ends every call and wait of the flow.
    std::shared_ptr<ToviCore::CancelToken> cancel_ = ToviCore::CancelToken::make();
    std::shared_ptr<ToviCore::CancelToken> sessionCheck_;
    // The sign-in attempt under way.
    std::shared_ptr<struct Attempt> attempt_;
    bool running_ = false;
    // Last, so that it joins before the rest goes.
    ToviPlatform::ThreadGroup jobs_{"tovi.account"};
};

}  // namespace ToviKit
