// The account around the running system, against the demo account service
// on a loopback port and a browser that signs in on its page and follows the
// redirect: the launch check, one attempt at a time with each way it ends,
// the session check on virtual time, and the sign-out that quits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ToviKit/Assembly/AccountFlow.h"
#include "ToviKit/Account/BrowserOpener.h"
#include "ToviKit/Account/tests/AccountTesting.h"
#include "ToviKit/Secrets/MemorySecrets.h"
#include "ToviKit/Settings/SettingsStore.h"
#include "ToviKit/Settings/tests/RecordingPreferences.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/LoopbackServer.h"
#include "ToviTesting/ManualClock.h"
#include "ToviUI/State/UIScheduler.h"
#include "ToviUI/Values/tests/SharedModelTesting.h"

namespace ToviKit {
namespace {

using ToviCore::ProviderKind;
using ToviKit::MacAccount;
using ToviKit::Testing::DemoDesk;

// The session store, able to refuse its writes.
class Keychain : public ToviKit::MutableSecretStore {
public:
    std::optional<std::string> secret(ProviderKind kind) const override { return values.secret(kind); }
    bool hasSecret(ProviderKind kind) const override { return values.hasSecret(kind); }
    // While `refuses` is set the call returns false before `values` is touched, so a secret stored
    // earlier stays readable. That one switch serves both a sign-in that cannot save its session
    // and a sign-out that cannot remove it. Tests that write to `keychain->values` directly go
    // round the switch.
    bool setSecret(std::string_view secret, ProviderKind kind) override {
        return !refuses.load() && values.setSecret(secret, kind);
    }
    ToviKit::MemorySecrets values;
    std::atomic<bool> refuses{false};
};

// Each test gets its own fixture, but the cases looped over inside one test share the model, the
// keychain, the clock and the counters. Such loops therefore put back whatever the previous case
// changed and reset the flow before they build the next one.
class AccountFlowTest : public ::testing::Test {
protected:
    // The flow holds a raw pointer to `main`, and its callbacks capture the fixture, so it has to
    // go while both still exist. The test body's locals, its demo desk among them, are already
    // destroyed when this runs.
    void TearDown() override { flow.reset(); }

    // `settings` and `opener` are read here, so a test sets them before calling this. `browser` is
    // read only when a page is opened, which lets a test choose it after launch().
    void make(const ToviKit::AccountService& service) {
        flow = AccountFlow::make({
            .model = model,
            .main = &main,
            .keychain = keychain,
            .service = service,
            .settings = settings,
            .sleeper = clock,
            // On the flow's thread, as a browser command runs there.
            .openBrowser =
                opener ? opener : OpenBrowser([this](const std::string& address, const ToviPlatform::CancelSignal&) {
                    // Counted before the browser is looked at, so an opening with no browser set
                    // counts too. With an `opener` in place this lambda is not used and `opened`
                    // stays as it was.
                    ++opened;
                    main.post([] {});  // the main thread's waits look again
                    if (!browser) return std::optional<std::string>("no browser here");
                    // Runs to its end on this thread before the opening is reported as a success.
                    // With browseAs() the person's sign-in on the page thus happens while the flow
                    // is still inside its call to open the browser.
                    browser(address);
                    return std::optional<std::string>();
                }),
            .start =
                [this](const std::string& email) {
                    started.push_back(email);
                    // Loaded at the moment of the start, so the entry shows what the settings held
                    // when the system would be built; a value stored only afterwards would not be
                    // in it. Tests without settings leave `builtOn` empty.
                    if (settings) builtOn.push_back(ToviKit::SettingsStore(settings, std::nullopt).load());
                    return std::optional<std::string>();
                },
            .stop = [this] { ++stopped; },
            .quit = [this] { ++quits; },
            .alert = [this](const std::string& message,
                            const std::string& info) { alerts.push_back(message + " " + info); },
        });
    }

    // A browser that signs in as `email`, its redirect changed by `edit`.
    void browseAs(const std::string& email, std::function<std::string(std::string)> edit = {}) {
        // Both values are copied into the lambda, because it runs later and on the flow's thread,
        // when this function's arguments are gone.
        browser = [email, edit](const std::string& address) {
            (void)ToviKit::Testing::signInOnPage(address, email, edit);
        };
    }

    // A sign-in through the page as `email`, run to its end.
    void signInAs(const ToviKit::AccountService& service, const std::string& email) {
        // An assertion that fails in here ends only this helper and not the test that called it,
        // as is usual with fatal assertions in a subroutine. Callers that go on to use the session
        // check `started` or the keychain for themselves.
        make(service);
        flow->launch();
        browseAs(email);
        model->signIn.get()(true);
        ASSERT_TRUE(runUntil([&] { return idle(); }));
    }
    // An attempt whose page is open and never comes back.
    void openAPageNobodyAnswers(const ToviKit::AccountService& service) {
        // The browser returns at once and calls nothing back, so the attempt stays busy. The wait
        // is therefore for the opening and not for idle(), which would come only with a cancel or
        // the clock.
        make(service);
        flow->launch();
        browser = [](const std::string&) {};
        model->signIn.get()(true);
        ASSERT_TRUE(runUntil([&] { return opened == 1; }));
    }

    // Runs the main thread's jobs until `done`, for at most 20 s of real time.
    bool runUntil(const std::function<bool()>& done) {
        // The main loop runs on the test's thread and could wait for ever on a condition that
        // never comes. A second thread counts real time and quits the loop after 20 s, so that a
        // hang turns into a failed assertion in the caller.
        std::mutex lock;
        std::condition_variable over;
        bool finished = false;
        std::thread guard([&] {
            std::unique_lock<std::mutex> held(lock);
            if (!over.wait_for(held, std::chrono::seconds(20), [&] { return finished; })) main.quit();
        });
        const bool reached = main.runUntil(done);
        {
            // Set under the lock, so the guard either sees it before it starts to wait or is woken
            // by the notify. Without the lock the notify could fall between its check and its
            // wait, and the join would then take the full 20 s.
            std::lock_guard<std::mutex> held(lock);
            finished = true;
        }
        over.notify_all();
        // Joined before returning, since the guard uses this call's lock, condition and flag by
        // reference.
        guard.join();
        return reached;
    }
    // Tells only that no check or attempt is under way, not how the last one ended. Tests look at
    // the message, `signInRequired` and `started` for that.
    bool idle() const { return !model->signInBusy.get(); }

    // A session made at the service, as an earlier run would have stored it.
    static std::string sessionAt(DemoDesk& desk, const std::string& email) {
        return ToviKit::Testing::sessionAt(desk, email).token;
    }

    // Starts busy and signed out, so a test that finds idle() true after launch() knows that the
    // flow cleared the flag and that it was not merely never set.
    std::shared_ptr<ToviUI::AppModel> model = [] {
        auto made = std::make_shared<ToviUI::AppModel>(std::make_shared<ToviUI::ManualUIScheduler>());
        made->signInRequired.set(true);
        made->signInBusy.set(true);
        return made;
    }();
    // Jobs posted here run when the test pumps the loop through runUntil(). Between two such calls
    // a test can look at the state an action left behind on its own, before any posted job has
    // run.
    ToviPlatform::LoopMainExecutor main;
    std::shared_ptr<Keychain> keychain = std::make_shared<Keychain>();
    // Given to the flow as its sleeper: the five-minute wait and the time between session checks
    // pass only through advance(). Requests to the service, and the limit in runUntil(), still
    // take real time.
    std::shared_ptr<ToviCore::ManualClock> clock = std::make_shared<ToviCore::ManualClock>();
    std::function<void(const std::string&)> browser;
    // In place of `browser`: a real opener.
    OpenBrowser opener;
    // Atomic because the opener counts on the flow's thread while the test's thread reads it in
    // its conditions.
    std::atomic<int> opened{0};
    int stopped = 0, quits = 0;
    std::vector<std::string> started, alerts;
    // The person's settings, and what the running system was built on.
    std::shared_ptr<ToviKit::Testing::RecordingPreferences> settings;
    std::vector<ToviKit::ToviSettings> builtOn;
    // Declared last and so destroyed first, ahead of the executor, clock and lists that its
    // callbacks use.
    std::shared_ptr<AccountFlow> flow;
};

TEST_F(AccountFlowTest, LaunchWithoutAStoredSessionShowsTheSignInScreen) {
    DemoDesk desk;
    make(desk.account());
    flow->launch();
    // Checked without running the main loop: with nothing stored there is nothing to ask the
    // service, and launch() itself has to clear the busy flag.
    EXPECT_TRUE(idle());
    EXPECT_TRUE(model->signInRequired.get());
    EXPECT_EQ(model->accountMessage.get(), std::nullopt);
    EXPECT_TRUE(started.empty());
}

TEST_F(AccountFlowTest, LaunchStartsOnAVerifiedSession) {
    DemoDesk desk;
    const std::string token = sessionAt(desk, "ada@example.com");
    ASSERT_FALSE(token.empty());
    keychain->values.setSecret(token, ProviderKind::local);
    make(desk.account());
    flow->launch();
    // A stored token has to be verified with a request, so unlike the launch without one this ends
    // only once the main loop has run.
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    EXPECT_EQ(started, (std::vector<std::string>{"ada@example.com"}));
    EXPECT_FALSE(model->signInRequired.get());
    // The keychain holds the token alone; the address shown comes from the service's answer to the
    // check.
    EXPECT_EQ(model->accountEmail.get(), "ada@example.com");
    // Already running: a sign-in does nothing.
    model->signIn.get()(true);
    EXPECT_EQ(opened, 0);
}

TEST_F(AccountFlowTest, LaunchOnARefusedOrUncheckableSessionStaysSignedOut) {
    DemoDesk desk;
    const std::string unknown = "lft_" + std::string(64, '0');
    // A refusal is the service's word that the session is over, so the token is removed. A service
    // that cannot be reached says nothing about the session, so the token is kept for a later
    // launch and only the message differs.
    const struct {
        const char* name;
        bool reachable;
        std::string_view message;
        bool tokenKept;
    } cases[] = {
        {"refused", true, AccountFlow::sessionEnded, false},
        {"unreachable", false, AccountFlow::checkFailed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keychain->values.setSecret(unknown, ProviderKind::local);
        auto service = desk.account();
        if (!c.reachable)
            service.base =
                "http://127.0.0.1:" + std::to_string(ToviTesting::LoopbackServer::refusedPort()) + "/api/mac/";
        make(service);
        flow->launch();
        // The model is already idle after the first case, so this wait relies on launch() marking
        // it busy again before it returns. Otherwise the second case would read the first one's
        // message.
        ASSERT_TRUE(runUntil([&] { return idle(); }));
        EXPECT_EQ(model->accountMessage.get(), std::string(c.message));
        EXPECT_EQ(keychain->values.hasSecret(ProviderKind::local), c.tokenKept);
        EXPECT_TRUE(model->signInRequired.get());
        EXPECT_TRUE(started.empty());
        flow.reset();
    }
}

TEST_F(AccountFlowTest, SignInThroughTheBrowserStoresTheSessionAndStarts) {
    DemoDesk desk({.approved = {"ada@example.com"}});
    make(desk.account());
    flow->launch();
    // A message left over from an earlier attempt. It must be gone as soon as the new attempt
    // begins, which is why it is checked before the main loop runs.
    model->accountMessage.set(std::string(AccountFlow::notFinished));
    browseAs("ada@example.com");
    model->signIn.get()(true);
    EXPECT_EQ(model->accountMessage.get(), std::nullopt);
    EXPECT_FALSE(idle());
    // Busy: a second attempt is not started.
    model->signIn.get()(false);
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(started, (std::vector<std::string>{"ada@example.com"}));
    EXPECT_FALSE(model->signInRequired.get());
    EXPECT_EQ(model->accountMessage.get(), std::nullopt);
    const auto token = keychain->values.secret(ProviderKind::local);
    ASSERT_TRUE(token);
    EXPECT_TRUE(MacAccount::isTokenForm(*token));
    // Asks the service itself, since a token of the right form could still be one it never issued.
    EXPECT_EQ(MacAccount::verify(*token, desk.account()), "ada@example.com");
}

TEST_F(AccountFlowTest, TheSystemIsBuiltOnTheAccountsHostedModelUnlessThePersonChoseOne) {
    using ToviUI::UIModelSettings;
    using ToviUI::UIProvider;
    DemoDesk desk({.approved = {"ada@example.com"}});
    // Points the shared model at this desk and has to live through every row, because the expected
    // address and model name come from it.
    const ToviUI::Testing::SharedModelAt hosted(desk.origin() + "/api/model/v1");
    // What the settings hold when only the provider was changed. The rows with the person's own
    // choice expect these two values, which shows that the hosted model's address and name were
    // not written over them.
    const std::string own(UIModelSettings::toviServerURL), ownModel(UIModelSettings::toviServerModel);
    // `chosen` counts only where `before` is set. The two demo rows store the same provider and
    // differ in `chosen` alone: unmarked, demo gives way to the hosted model; marked, it stays.
    // The decision rests on the mark and not on which provider is stored.
    const struct {
        const char* name;
        bool stored;                       // a session from an earlier run, checked at launch
        std::optional<UIProvider> before;  // the provider an earlier run stored
        bool chosen;                       // by the person
        UIProvider provider;
        std::string baseURL;
        std::string model;
    } cases[] = {
        {"a fresh setup signs in", false, std::nullopt, false, UIProvider::selfHosted, desk.origin() + "/api/model/v1",
         "lanternfly-fast"},
        {"a fresh setup with a stored session", true, std::nullopt, false, UIProvider::selfHosted,
         desk.origin() + "/api/model/v1", "lanternfly-fast"},
        {"the stand-in demo model a run without an account stored", false, UIProvider::demo, false,
         UIProvider::selfHosted, desk.origin() + "/api/model/v1", "lanternfly-fast"},
        {"the person's own choice", false, UIProvider::openAI, true, UIProvider::openAI, own, ownModel},
        {"the demo model the person chose", false, UIProvider::demo, true, UIProvider::demo, own, ownModel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings = std::make_shared<ToviKit::Testing::RecordingPreferences>();
        started.clear();
        builtOn.clear();
        // The row before ended signed in, so the model is put back to the state a fresh launch
        // finds.
        model->signInRequired.set(true);
        model->signInBusy.set(true);
        if (c.before) {
            ToviKit::SettingsStore store(settings, std::nullopt);
            auto earlier = store.load();
            earlier.provider = *c.before;
            store.save(earlier);
            // Saving a provider does not mark it as the person's choice; the mark is a step of its
            // own, and the unmarked demo row depends on that.
            if (c.chosen) store.markProviderChosenByPerson();
        }
        if (c.stored) {
            ASSERT_TRUE(keychain->setSecret(sessionAt(desk, "ada@example.com"), ProviderKind::local));
            make(desk.account());
            flow->launch();
            ASSERT_TRUE(runUntil([&] { return idle(); }));
        } else {
            signInAs(desk.account(), "ada@example.com");
        }
        ASSERT_EQ(started, (std::vector<std::string>{"ada@example.com"}));
        ASSERT_EQ(builtOn.size(), 1u);
        EXPECT_EQ(builtOn[0].provider, c.provider);
        EXPECT_EQ(builtOn[0].baseURL, c.baseURL);
        EXPECT_EQ(builtOn[0].model, c.model);
        ToviKit::SettingsStore store(settings, std::nullopt);
        EXPECT_TRUE(store.hasStoredProvider());
        // Both this mark and a stored provider are expected in every row, also where the person's
        // choice won, so neither of them tells which provider is in use.
        EXPECT_EQ(settings->copyValue(ToviKit::SettingsStore::accountModelKey, store.suite()),
                  ToviPlatform::PlistValue(true));
        flow.reset();
        // The next row may be a fresh setup, which must not find this row's session at launch.
        ASSERT_TRUE(keychain->setSecret("", ProviderKind::local));
    }
    EXPECT_EQ(UIModelSettings::sharedModel().baseURL, desk.origin() + "/api/model/v1");
}

TEST_F(AccountFlowTest, EachWayAnAttemptFailsHasItsSentence) {
    DemoDesk desk({.approved = {"ada@example.com"}});
    auto down = desk.account();
    // Only `base` is moved to a port that refuses connections. The authorize endpoint still
    // belongs to the running desk, so the page can be signed in on and the attempt fails at its
    // own call to the service.
    down.base = "http://127.0.0.1:" + std::to_string(ToviTesting::LoopbackServer::refusedPort()) + "/api/mac/";
    const struct {
        const char* name;
        std::function<void()> arrange;
        ToviKit::AccountService service;
        std::string_view message;
    } cases[] = {
        {"not approved", [this] { browseAs("eve@example.com"); }, desk.account(), AccountFlow::refused},
        {"service down", [this] { browseAs("ada@example.com"); }, down, AccountFlow::failed},
        {"keychain refuses",
         [this] {
             browseAs("ada@example.com");
             keychain->refuses = true;
         },
         desk.account(), AccountFlow::notSaved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back for each case, as the keychain case turns it on. `arrange` runs after launch()
        // and just before the attempt, so it shapes the sign-in and not the launch check.
        keychain->refuses = false;
        make(c.service);
        flow->launch();
        c.arrange();
        model->signIn.get()(false);
        ASSERT_TRUE(runUntil([&] { return idle(); }));
        EXPECT_EQ(model->accountMessage.get(), std::string(c.message));
        EXPECT_TRUE(model->signInRequired.get());
        EXPECT_TRUE(started.empty());
        // Read from `values`, so it shows what is really stored whichever case ran: a failed
        // attempt must leave no session behind.
        EXPECT_FALSE(keychain->values.hasSecret(ProviderKind::local));
        EXPECT_EQ(model->signInPage.get(), std::nullopt);
        flow.reset();
    }
}

// Another local process that found the port calls back first, with a state
// of its own: it is turned away and the sign-in waits on for its own callback.
TEST_F(AccountFlowTest, ACallbackWithAnotherStateIsTurnedAwayAndTheWaitGoesOn) {
    DemoDesk desk({.approved = {"ada@example.com"}});
    make(desk.account());
    flow->launch();
    std::atomic<int> forged{0};
    browser = [&forged](const std::string& address) {
        (void)ToviKit::Testing::signInOnPage(address, "ada@example.com", [&forged](std::string location) {
            const auto at = location.find("state=");
            // Sent from inside the edit, so it arrives before the true callback. A redirect ending
            // in "code=x&state=abc" is asked for as "code=x&state=forged": same port and path,
            // another state. Returning `location` unchanged then lets the browser go on to the
            // true one.
            forged = ToviKit::Testing::fetch({.url = location.substr(0, at) + "state=forged"}).head.status;
            return location;
        });
    };
    model->signIn.get()(true);
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    EXPECT_EQ(forged.load(), 400);
    EXPECT_EQ(model->accountMessage.get(), std::nullopt);
    EXPECT_EQ(started, (std::vector<std::string>{"ada@example.com"}));
    EXPECT_TRUE(keychain->values.hasSecret(ProviderKind::local));
}

TEST_F(AccountFlowTest, ABrowserThatNeverComesBackEndsTheAttemptAfterFiveMinutes) {
    DemoDesk desk;
    openAPageNobodyAnswers(desk.account());
    // The timer must be asleep before time moves. A sleep that began after advance(299) would
    // count its 300 s from there, and the last second below would not end it.
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(299);
    EXPECT_FALSE(idle());
    EXPECT_NE(model->signInPage.get(), std::nullopt);
    clock->advance(1);
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    EXPECT_EQ(model->accountMessage.get(), "Sign-in didn’t finish within 5 minutes. Try again.");
    EXPECT_EQ(model->signInPage.get(), std::nullopt);
    // A new attempt can start.
    model->signIn.get()(true);
    // The second attempt is left waiting; TearDown ends it together with the flow.
    ASSERT_TRUE(runUntil([&] { return opened == 2; }));
}

TEST_F(AccountFlowTest, TheWaitsEndSaysHowLongItWas) {
    EXPECT_EQ(AccountFlow::waitRanOut(300), "Sign-in didn’t finish within 5 minutes. Try again.");
    EXPECT_EQ(AccountFlow::waitRanOut(60), "Sign-in didn’t finish within 1 minute. Try again.");
    // Five seconds still read as one minute, so the sentence never says "0 minutes". The 60 s line
    // above fixes the singular.
    EXPECT_EQ(AccountFlow::waitRanOut(5), "Sign-in didn’t finish within 1 minute. Try again.");
}

// The browser command fails at once, as one without a display does: the
// screen shows the page's link and why, and the person signs in through
// the link in a browser of their own.
TEST_F(AccountFlowTest, ABrowserThatCannotStartLeavesTheLinkAndWhy) {
    DemoDesk desk({.approved = {"ada@example.com"}});
    // With `sh -c` the word after the script becomes $0, so an address added behind it is only $1,
    // which the script does not use. The line written to stderr is what must come back as the
    // reason.
    const BrowserOpener failing(
        {.program = "/bin/sh", .arguments = {"-c", "echo 'Error: cannot open display: :99' >&2; exit 1", "sh"}});
    opener = [&failing](const std::string& address, const ToviPlatform::CancelSignal& cancel) {
        return failing.open(address, cancel);
    };
    make(desk.account());
    flow->launch();
    model->signIn.get()(false);
    // Waits for the page and the reason together, because the link may be shown before the command
    // has failed.
    ASSERT_TRUE(runUntil([&] { return model->signInPage.get() && model->signInPage.get()->browserProblem; }));
    // A copy, since the sign-in below clears the page from the model while the address is still in
    // use.
    const auto page = *model->signInPage.get();
    EXPECT_EQ(page.browserProblem, "Error: cannot open display: :99");
    EXPECT_TRUE(page.address.starts_with(desk.account().authorizeEndpoint + "?")) << page.address;
    EXPECT_FALSE(idle());
    EXPECT_EQ(model->accountMessage.get(), std::nullopt);
    // The person opens the link elsewhere.
    std::thread elsewhere([&] { (void)ToviKit::Testing::signInOnPage(page.address, "ada@example.com"); });
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    elsewhere.join();
    EXPECT_EQ(started, (std::vector<std::string>{"ada@example.com"}));
    EXPECT_FALSE(model->signInRequired.get());
    EXPECT_EQ(model->signInPage.get(), std::nullopt);
}

TEST_F(AccountFlowTest, CancelEndsTheWaitAndANewAttemptIsNotEndedByTheOldOne) {
    DemoDesk desk({.approved = {"ada@example.com"}});
    openAPageNobodyAnswers(desk.account());
    ASSERT_TRUE(clock->waitForSleepers(1));
    const auto oldPage = *model->signInPage.get();
    model->cancelSignIn.get()();
    // Back to the two ways in at once, with nothing to say.
    EXPECT_TRUE(idle());
    EXPECT_EQ(model->signInPage.get(), std::nullopt);
    EXPECT_EQ(model->accountMessage.get(), std::nullopt);
    // The old attempt's own end is on its way once its timer has gone; it
    // leaves the new attempt be.
    ASSERT_TRUE(ToviTesting::eventually([&] { return clock->sleeperCount() == 0; }));
    model->signIn.get()(true);
    ASSERT_TRUE(runUntil([&] { return opened == 2; }));
    bool drained = false;
    // A marker job behind whatever the old attempt has posted. Once it has run, an end meant for
    // the old attempt would already have cleared the new one's page or busy flag.
    main.post([&] { drained = true; });
    ASSERT_TRUE(runUntil([&] { return drained; }));
    EXPECT_FALSE(idle());
    ASSERT_NE(model->signInPage.get(), std::nullopt);
    // Each attempt has a page address of its own, so the link of the cancelled one does not pass
    // for the new one.
    EXPECT_NE(model->signInPage.get()->address, oldPage.address);
    const auto page = *model->signInPage.get();
    std::thread elsewhere([&] { (void)ToviKit::Testing::signInOnPage(page.address, "ada@example.com"); });
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    elsewhere.join();
    EXPECT_EQ(started, (std::vector<std::string>{"ada@example.com"}));
    // Cancel with nothing under way does nothing.
    model->cancelSignIn.get()();
    EXPECT_FALSE(model->signInRequired.get());
}

TEST_F(AccountFlowTest, EndingTheFlowEndsAWaitingAttempt) {
    DemoDesk desk;
    openAPageNobodyAnswers(desk.account());
    flow.reset();  // joins the waits without any time passing
    // Ending the flow reports no result to the model, so the busy flag stays as the attempt left
    // it.
    EXPECT_FALSE(idle());
}

TEST_F(AccountFlowTest, SessionCheckEveryFiveMinutesSignsOutOnceRefused) {
    DemoDesk desk({.approved = {"ada@example.com"}});
    signInAs(desk.account(), "ada@example.com");
    ASSERT_EQ(started.size(), 1u);
    const std::string token = *keychain->values.secret(ProviderKind::local);
    // Each pass waits until the check is asleep again before moving time on. The further wait
    // after the loop shows that the second check is over too, which gives the count of zero quits
    // its meaning.
    for (int check = 0; check < 2; ++check) {
        ASSERT_TRUE(clock->waitForSleepers(1));
        clock->advance(300);
    }
    ASSERT_TRUE(clock->waitForSleepers(1));
    EXPECT_EQ(quits, 0);
    // The service ends the session elsewhere; the next check signs out.
    MacAccount::signOut(token, desk.account());
    clock->advance(300);
    ASSERT_TRUE(runUntil([&] { return quits == 1; }));
    EXPECT_EQ(stopped, 1);
    EXPECT_TRUE(model->signInRequired.get());
    EXPECT_FALSE(keychain->values.hasSecret(ProviderKind::local));
    EXPECT_TRUE(alerts.empty());
    // The periodic check must end with the session and not go back to sleep.
    EXPECT_EQ(clock->sleeperCount(), 0u);
}

TEST_F(AccountFlowTest, SessionCheckFindingAnotherAccountSignsOut) {
    std::atomic<int> checks{0};
    // A server of its own, so that one unchanged token can be answered with two accounts: the
    // launch check gets the first address and the periodic check the second. It does not look at
    // the token.
    ToviTesting::LoopbackServer service([&](const ToviTesting::RecordedRequest& r, ToviTesting::LoopbackConnection& c) {
        if (r.target != "/api/mac/session") return c.reply(200, "{}");
        c.reply(200, ++checks == 1 ? R"({"email":"ada@example.com"})" : R"({"email":"bob@example.com"})");
    });
    keychain->values.setSecret("lft_" + std::string(64, '1'), ProviderKind::local);
    make({.base = service.base() + "/api/mac/", .authorizeEndpoint = service.base() + "/oauth2/authorize"});
    flow->launch();
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    ASSERT_EQ(started, (std::vector<std::string>{"ada@example.com"}));
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(299);
    // Still asleep: the first check comes 300 s after the start.
    ASSERT_TRUE(clock->waitForSleepers(1));
    EXPECT_EQ(checks, 1);
    clock->advance(1);
    ASSERT_TRUE(runUntil([&] { return quits == 1; }));
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(stopped, 1);
    EXPECT_TRUE(model->signInRequired.get());
}

TEST_F(AccountFlowTest, SessionCheckIgnoresANetworkFailure) {
    auto desk = std::make_unique<DemoDesk>();
    signInAs(desk->account(), "ada@example.com");
    ASSERT_TRUE(clock->waitForSleepers(1));
    // Taken down while the check is asleep, so that the next check is the first request to meet
    // the missing service.
    desk.reset();
    clock->advance(300);
    // Checked, failed, and asleep again until the next check.
    ASSERT_TRUE(clock->waitForSleepers(1));
    // If the failed check had posted a sign-out, it would have run before this marker, so the zero
    // below is not just an early look.
    bool drained = false;
    main.post([&] { drained = true; });
    ASSERT_TRUE(runUntil([&] { return drained; }));
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(model->signInRequired.get());
}

TEST_F(AccountFlowTest, SignOutEndsTheSessionRemovesItAndQuits) {
    DemoDesk desk;
    for (const bool removable : {true, false}) {
        SCOPED_TRACE(removable ? "removed" : "not removed");
        // Allowed again first, because the sign-in that prepares this pass has to store its
        // session. Refusal is turned on only afterwards, for the sign-out alone.
        keychain->refuses = false;
        keychain->values.setSecret("", ProviderKind::local);
        signInAs(desk.account(), "ada@example.com");
        const std::string token = *keychain->values.secret(ProviderKind::local);
        keychain->refuses = !removable;
        stopped = quits = 0;
        alerts.clear();
        model->signOut.get()();
        // Read before the main loop runs: the sign-in screen is back and the system is stopped at
        // once, while the quit comes later.
        EXPECT_TRUE(model->signInRequired.get());
        EXPECT_EQ(stopped, 1);
        // Busy: a second sign-out does nothing.
        model->signOut.get()();
        ASSERT_TRUE(runUntil([&] { return quits == 1; }));
        EXPECT_EQ(stopped, 1);
        EXPECT_EQ(keychain->values.hasSecret(ProviderKind::local), !removable);
        // Holds in both passes. Where the keychain keeps the token, the service no longer accepts
        // it, and the alert tells the person that it could not be removed.
        EXPECT_THROW((void)MacAccount::verify(token, desk.account()), MacAccount::Failure);
        EXPECT_EQ(alerts, removable ? std::vector<std::string>{}
                                    : std::vector<std::string>{std::string(AccountFlow::notRemoved) + " " +
                                                               std::string(AccountFlow::notRemovedInfo)});
        flow.reset();
        started.clear();
    }
}

}  // namespace
}  // namespace ToviKit
