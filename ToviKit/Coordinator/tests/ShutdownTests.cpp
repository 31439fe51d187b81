// The quit through the running system as the programs build it: what
// shutdown ends and in which order, and that it returns, every thread it
// joins ended, while a model call or a recogniser's start hangs.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ToviKit/Assembly/RunningSystem.h"
#include "ToviKit/Coordinator/tests/LiveRound.h"
#include "ToviKit/Coordinator/tests/VoiceDesk.h"
#include "ToviKit/LiveSystem/LiveSystem.h"
#include "ToviKit/StandingRules/RuleSide.h"
#include "ToviKit/StandingRules/SoundRuleBook.h"
#include "ToviKit/StandingRules/tests/FakeEars.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviVoice/Listener/VoiceListener.h"

namespace ToviKit {
namespace {

using CoordinatorTesting::FakeListener;
using CoordinatorTesting::LiveRound;
using ToviVoice::ListenMode;

// Something that waits until it is let go, from any thread.
class Hold {
public:
    // Until let go; whether by `token` (cancelled) rather than go().
    bool wait(const ToviCore::CancelToken* token = nullptr) {
        const auto key = token ? token->addHandler([this] { go(); }) : std::nullopt;
        std::unique_lock guard(lock_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(guard, [&] { return gone_ || (token && token->isCancelled()); });
        guard.unlock();
        if (token) token->removeHandler(key);
        return token && token->isCancelled();
    }
    void go() {
        std::lock_guard guard(lock_);
        gone_ = true;
        changed_.notify_all();
    }
    [[nodiscard]] bool entered() {
        std::lock_guard guard(lock_);
        return entered_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool gone_ = false;
};

// A model call that never answers and heeds no stop: it ends only when its
// back-end shuts down, as a call to a server that stopped answering ends
// when its connections are closed.
class HungSession final : public ToviCore::ModelSession {
public:
    explicit HungSession(std::shared_ptr<Hold> shut) : shut_(std::move(shut)) {}
    std::string label() const override { return "hung"; }
    ToviCore::TurnResult turn(const std::vector<ToviCore::LLMPart>&, const EventHandler&, const ToolHandler&,
                              const std::shared_ptr<ToviCore::CancelToken>&) override {
        shut_->wait();
        throw ToviCore::LLMError(ToviCore::LLMError::Kind::network, "The back-end shut down.");
    }
    void steer(const std::vector<ToviCore::LLMPart>&) override {}
    std::vector<std::vector<ToviCore::LLMPart>> takeUnsentSteers() override { return {}; }
    void interrupt() override {}
    void close() override {}

private:
    std::shared_ptr<Hold> shut_;
};

class HungBackend final : public ToviCore::ModelBackend {
public:
    enum class Hangs { warm, turn };
    explicit HungBackend(Hangs hangs) : hangs_(hangs) {}
    std::string label() const override { return "hung"; }
    void warm() override {
        if (hangs_ == Hangs::warm) shut_->wait();
    }
    std::shared_ptr<ToviCore::ModelSession> makeSession(const ToviCore::SessionConfig&,
                                                        const std::shared_ptr<ToviCore::CancelToken>&) override {
        return std::make_shared<HungSession>(shut_);
    }
    void shutdown() override {
        if (onShutdown) onShutdown();
        shut_->go();
    }
    [[nodiscard]] bool hanging() const { return shut_->entered(); }
    void letGo() { shut_->go(); }

    std::function<void()> onShutdown;

private:
    const Hangs hangs_;
    const std::shared_ptr<Hold> shut_ = std::make_shared<Hold>();
};

// A recogniser whose start never ends on its own: only its token does.
class HungRecognizer final : public ToviVoice::SpeechRecognizing {
public:
    std::string name() const override { return "hung"; }
    void setOnSegment(ToviVoice::SegmentCallback) override {}
    void setOnFailure(ToviVoice::FailureCallback) override {}
    void prepareModel(const std::function<void(double)>&, const ToviCore::CancelToken*) override {}
    ToviVoice::PCMFormat start(const ToviCore::CancelToken* token) override {
        (void)start_.wait(token);
        throw ToviCore::CancellationError();
    }
    int currentSession() const override { return 0; }
    void append(const ToviVoice::PCMBuffer&, double) override {}
    int cut(const std::vector<ToviVoice::TimedBuffer>&) override { return 0; }
    bool waitClosed(int, double) override { return true; }
    void stop() override {}
    void setVocabulary(std::vector<std::string>) override {}
    [[nodiscard]] bool starting() { return start_.entered(); }
    void letGo() { start_.go(); }

private:
    Hold start_;
};

// Listening on from the start, through `listener`.
std::function<void(Coordinator::LiveSetup&)> listeningWith(std::shared_ptr<ListenerDriving> listener) {
    return [listener](Coordinator::LiveSetup& setup) {
        setup.listener = listener;
        setup.settings->listenMode = ToviUI::UIListenMode::continuous;
    };
}

// Whether the quit returns while something it might wait for hangs; once
// it has been asked, that is let go (`letGo`), so a quit that waits ends too.
bool quitReturns(LiveRound& round, const std::function<void()>& letGo) {
    auto quit = ToviTesting::runAsync([&] { round.coordinator->shutdown(); });
    const bool returned = ToviTesting::settles(quit);
    letGo();
    EXPECT_TRUE(ToviTesting::settles(quit));
    return returned;
}

// Until `condition` holds, running the main thread.
bool until(LiveRound& round, const std::function<bool()>& condition) {
    return ToviTesting::eventually([&] {
        round.main.runUntilIdle();
        return condition();
    });
}

TEST(CoordinatorShutdown, ListeningGoesOffAndThenTheScreensFramesStop) {
    auto listener = std::make_shared<FakeListener>();
    const auto script = libraryScript("settings", "set the output volume to 80");
    ASSERT_TRUE(script);
    LiveRound round(scriptedModel(*script), {}, "settings", nullptr, listeningWith(listener));
    const auto frames = round.coordinator->system()->perceiver().frames();
    round.coordinator->start();
    ASSERT_TRUE(until(round, [&] { return listener->mode() == ListenMode::continuous; }));
    // A task's first look starts the frames.
    const auto looked = round.ask("set the output volume to 80");
    ASSERT_TRUE(looked);
    ASSERT_TRUE(frames->isRunning());
    listener->clear();
    round.coordinator->shutdown();
    EXPECT_EQ(listener->calls(), (std::vector<std::string>{"mode off"}));
    EXPECT_FALSE(frames->isRunning());
    EXPECT_EQ(round.coordinator->jobsInFlight(), 0u);
}

// Listening is brought in line with the settings at start, off included
// (the listener may be on from an earlier run of the same process).
TEST(CoordinatorShutdown, TheStartAppliesTheListenModeEvenWhenItIsOff) {
    auto listener = std::make_shared<FakeListener>();
    LiveRound round(nullptr, {}, "settings", nullptr,
                    [&](Coordinator::LiveSetup& setup) { setup.listener = listener; });
    round.coordinator->start();
    EXPECT_TRUE(until(round, [&] { return listener->calls() == std::vector<std::string>{"mode off"}; }))
        << testing::PrintToString(listener->calls());
}

// The back-end shuts down before the standing rules end and listening
// goes off.
TEST(CoordinatorShutdown, TheBackEndShutsDownBeforeTheRulesEndAndListeningGoesOff) {
    auto listener = std::make_shared<FakeListener>();
    auto ears = std::make_shared<RuleTesting::FakeEars>();
    auto backend = std::make_shared<HungBackend>(HungBackend::Hangs::turn);
    LiveRound round(backend, {}, "settings", nullptr, [&](Coordinator::LiveSetup& setup) {
        listeningWith(listener)(setup);
        setup.soundHearing = ears;
    });
    round.coordinator->start();
    ASSERT_TRUE(round.coordinator->rules().book()->set(ToviCore::SoundTrigger::snap, "press return").ok);
    ASSERT_TRUE(until(round, [&] { return listener->mode() == ListenMode::continuous; }));
    struct Seen {
        std::size_t rules = 0;
        std::vector<std::string> listenerCalls;
    };
    std::optional<Seen> seen;
    backend->onShutdown = [&] {
        seen = Seen{.rules = round.coordinator->rules().book()->rules().size(), .listenerCalls = listener->calls()};
    };
    listener->clear();
    round.coordinator->shutdown();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->rules, 1u) << "the rules ended first";
    EXPECT_TRUE(seen->listenerCalls.empty()) << "listening went off first";
    EXPECT_TRUE(round.coordinator->rules().book()->rules().empty());
    EXPECT_EQ(listener->calls(), (std::vector<std::string>{"mode off"}));
}

// A model call that heeds no stop, under way in the back-end's warm-up
// (started with the coordinator) or in a task's turn: the quit shuts the
// back-end down before it joins its jobs, so it returns, every job ended.
TEST(CoordinatorShutdown, AHungModelCallEndsWithTheBackEndAndTheQuitReturns) {
    for (const auto hangs : {HungBackend::Hangs::warm, HungBackend::Hangs::turn}) {
        SCOPED_TRACE(hangs == HungBackend::Hangs::warm ? "the warm-up" : "a task's turn");
        auto backend = std::make_shared<HungBackend>(hangs);
        LiveRound round(backend);
        round.coordinator->start();
        if (hangs == HungBackend::Hangs::turn)
            (void)round.coordinator->handle("tell me a story", Coordinator::Source::typed);
        ASSERT_TRUE(until(round, [&] { return backend->hanging(); }));
        EXPECT_TRUE(quitReturns(round, [&] { backend->letGo(); })) << "the quit waited for the hung call";
        EXPECT_EQ(round.coordinator->jobsInFlight(), 0u);
    }
}

// The speech recogniser's start hangs on a clock that stands still, so its
// own limit never passes: the quit's off abandons it, and the threads that
// drive the listener end.
TEST(CoordinatorShutdown, AHungRecogniserStartIsAbandonedAndTheQuitReturns) {
    ToviCore::ManualClock still(1000);
    auto recognizer = std::make_shared<HungRecognizer>();
    auto voice = ToviVoice::VoiceListener::make({
        .makeSource = [](const ToviVoice::VoiceSettings&) { return std::shared_ptr<ToviVoice::AudioSource>(); },
        .makeRecognizer = [recognizer](const std::string&) { return recognizer; },
        .microphoneStatus = [] { return ToviVoice::MicrophonePermission::granted; },
        .clock = &still,
        .sleeper = &still,
    });
    auto listener = std::make_shared<DrivenListener<ToviVoice::VoiceListener>>(voice);
    LiveRound round(nullptr, {}, "settings", nullptr, listeningWith(listener));
    round.coordinator->start();
    ASSERT_TRUE(until(round, [&] { return recognizer->starting(); }));
    EXPECT_TRUE(quitReturns(round, [&] { recognizer->letGo(); })) << "the quit waited for the hung start";
    EXPECT_EQ(voice->mode(), ListenMode::off);
    EXPECT_EQ(round.coordinator->jobsInFlight(), 0u);
}

}  // namespace
}  // namespace ToviKit
