/*
 * Lets a test stop the engine's threads at known points inside model and perceiver calls. A gated
 * call records itself, wakes whoever waits for its arrival, and then blocks until the fake is open
 * or a permit is left. The test waits for the arrival, changes what it wants, and gives permits
 * with allow. One mutex in each fake guards its counters and records, and the getters return
 * copies, so tests may read them while engine threads run. Scripted sessions have no gate and take
 * their steps from a queue.
 */
#pragma once
// A model back-end, its sessions and a perceiver for the engine's tests:
// the back-end counts the sessions it makes and lets each one out only when
// the test allows it (or fails it); sessions count closes and keep what was
// sent ahead; the perceiver counts looks and can hold them back. Beside
// them, a session that plays a script of turns and a back-end that hands
// out that one session.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ToviCore/Actions/ActingContracts.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAgent::EngineTesting {

// Waits on its condition for at most a generous real time, so that a test that goes wrong fails instead of hanging.
inline constexpr auto gateBound = std::chrono::seconds(20);

class FakeSession : public ToviCore::ModelSession {
public:
    explicit FakeSession(bool compact = false) : compact_(compact) {}
    std::string label() const override { return "fake"; }
    using ModelSession::turn;
    ToviCore::TurnResult turn(const std::vector<ToviCore::LLMPart>&, const EventHandler&, const ToolHandler&,
                              const std::shared_ptr<ToviCore::CancelToken>&) override {
        return {};
    }
    void steer(const std::vector<ToviCore::LLMPart>&) override {}
    std::vector<std::vector<ToviCore::LLMPart>> takeUnsentSteers() override { return {}; }
    void interrupt() override {}
    // Counts every call, so a test can tell a session closed twice from one closed once.
    void close() override {
        std::lock_guard<std::mutex> guard(lock_);
        ++closes_;
    }
    bool usesCompactReplies() const override { return compact_; }
    void prewarm(const std::vector<ToviCore::LLMPart>& input) override {
        std::lock_guard<std::mutex> guard(lock_);
        // Only text parts are kept, in order and in one flat list over all calls; other kinds of
        // part are skipped.
        for (const auto& part : input)
            if (const auto* text = std::get_if<ToviCore::LLMPart::Text>(&part.value)) sentAhead_.push_back(text->text);
    }
    int closes() const {
        std::lock_guard<std::mutex> guard(lock_);
        return closes_;
    }
    std::vector<std::string> sentAhead() const {
        std::lock_guard<std::mutex> guard(lock_);
        return sentAhead_;
    }

private:
    const bool compact_;
    mutable std::mutex lock_;
    int closes_ = 0;
    std::vector<std::string> sentAhead_;
};

class FakeBackend : public ToviCore::ModelBackend {
public:
    // With `open`, every session comes out at once.
    explicit FakeBackend(bool open = true, bool compact = false) : open_(open), compact_(compact) {}
    std::string label() const override { return "fake back-end"; }
    void warm() override {
        std::lock_guard<std::mutex> guard(lock_);
        ++warms_;
    }
    // The config and the count are recorded on entry, before the gate, so they also include builds
    // still waiting and builds that fail. Only a build that succeeds is added to sessions_.
    std::shared_ptr<ToviCore::ModelSession> makeSession(const ToviCore::SessionConfig& config,
                                                        const std::shared_ptr<ToviCore::CancelToken>&) override {
        std::unique_lock<std::mutex> guard(lock_);
        configs_.push_back(config);
        ++entered_;
        // Wakes a test in awaitEntered while this build is still held; wait_for below gives up the
        // lock so that the test can get in.
        changed_.notify_all();
        // Once the time is up the build goes on as if it had been allowed.
        changed_.wait_for(guard, gateBound, [&] { return open_ || allowed_ > 0; });
        // Permits are used up one per build. They may be given ahead: after allow(2) on a closed
        // back-end the next two builds pass without waiting and the third blocks.
        if (allowed_ > 0) --allowed_;
        // Looked at after the gate, so failNext also reaches a build that is already waiting. A
        // failing build has used its permit by then.
        if (failures_ > 0) {
            --failures_;
            throw ToviCore::LLMError(ToviCore::LLMError::Kind::network, "The model could not be reached.");
        }
        sessions_.push_back(std::make_shared<FakeSession>(compact_));
        return sessions_.back();
    }
    void shutdown() override {}

    // Lets `count` waiting or later builds finish.
    void allow(int count = 1) {
        std::lock_guard<std::mutex> guard(lock_);
        allowed_ += count;
        changed_.notify_all();
    }
    // Needs no notify, because no thread waits for this number; a held build reads it when it is
    // let through.
    void failNext(int count = 1) {
        std::lock_guard<std::mutex> guard(lock_);
        failures_ += count;
    }
    // The count is the total since the back-end was made, not the number of new builds. False
    // means that the bound ran out first.
    [[nodiscard]] bool awaitEntered(int count) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, gateBound, [&] { return entered_ >= count; });
    }
    int entered() const {
        std::lock_guard<std::mutex> guard(lock_);
        return entered_;
    }
    int warms() const {
        std::lock_guard<std::mutex> guard(lock_);
        return warms_;
    }
    std::vector<std::shared_ptr<FakeSession>> sessions() const {
        std::lock_guard<std::mutex> guard(lock_);
        return sessions_;
    }
    std::vector<ToviCore::SessionConfig> configs() const {
        std::lock_guard<std::mutex> guard(lock_);
        return configs_;
    }

private:
    mutable std::mutex lock_;
    // Shared by builds waiting for a permit and tests waiting for arrivals. Their conditions
    // differ, so notify_all is used: notify_one could wake a thread whose condition is still
    // false.
    std::condition_variable changed_;
    bool open_;
    const bool compact_;
    int allowed_ = 0;
    int failures_ = 0;
    int entered_ = 0;
    int warms_ = 0;
    std::vector<std::shared_ptr<FakeSession>> sessions_;
    std::vector<ToviCore::SessionConfig> configs_;
};

class FakePerceiver : public ToviCore::Perceiver {
public:
    explicit FakePerceiver(bool open = true) : open_(open) {}
    ToviCore::Observation observe(const ToviCore::ObserveOptions& options) override {
        std::unique_lock<std::mutex> guard(lock_);
        options_.push_back(options);
        // Taken from the count before the wait, so ids start at 1 and follow the order of arrival,
        // even if looks held at the same time leave in another order.
        const auto id = static_cast<std::uint64_t>(options_.size());
        changed_.notify_all();
        changed_.wait_for(guard, gateBound, [&] { return open_ || allowed_ > 0; });
        if (allowed_ > 0) --allowed_;
        ToviCore::Observation look;
        look.id = id;
        // Title and picture are read after the gate, so setTitle and setPicture still affect a
        // look that is being held.
        look.windowTitle = title_;
        if (picture_) look.screenshot = ToviCore::Screenshot{.jpeg = "LOOK", .width = 10, .height = 10};
        return look;
    }
    // Permits add up and stay until looks use them, so a large number, such as the 100 given at
    // teardown, lets held and later looks through alike.
    void allow(int count = 1) {
        std::lock_guard<std::mutex> guard(lock_);
        allowed_ += count;
        changed_.notify_all();
    }
    void setPicture(bool picture) {
        std::lock_guard<std::mutex> guard(lock_);
        picture_ = picture;
    }
    void setTitle(std::string title) {
        std::lock_guard<std::mutex> guard(lock_);
        title_ = std::move(title);
    }
    [[nodiscard]] bool awaitLooks(std::size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, gateBound, [&] { return options_.size() >= count; });
    }
    std::vector<ToviCore::ObserveOptions> options() const {
        std::lock_guard<std::mutex> guard(lock_);
        return options_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    // Fixed at construction: a perceiver made closed never opens by itself and needs a permit for
    // each look.
    bool open_;
    int allowed_ = 0;
    std::string title_ = "Untitled";
    bool picture_ = false;
    std::vector<ToviCore::ObserveOptions> options_;
};

// A session whose turns follow a script: each step gets the turn's input and
// its tool handler and gives the result, or throws.
class ScriptedSession : public ToviCore::ModelSession {
public:
    using Step = std::function<ToviCore::TurnResult(const std::vector<ToviCore::LLMPart>&, const ToolHandler&)>;
    explicit ScriptedSession(bool compact = false) : compact_(compact) {}
    std::string label() const override { return "scripted"; }
    using ModelSession::turn;
    ToviCore::TurnResult turn(const std::vector<ToviCore::LLMPart>& input, const EventHandler& onEvent,
                              const ToolHandler& onToolCall, const std::shared_ptr<ToviCore::CancelToken>&) override {
        // The step is moved out under the lock but run after it is released. It may therefore call
        // then or inputs on this same session, which would deadlock on the mutex otherwise.
        Step step;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Recorded before the script is looked at, so turns beyond its end are kept as well.
            // Such a turn returns an empty result and sends no events.
            inputs_.push_back(input);
            if (script_.empty()) return {};
            step = std::move(script_.front());
            script_.pop_front();
        }
        // Both events go out before the step runs, so a step that throws looks like a request that
        // failed after its first token.
        onEvent(ToviCore::SessionEvent::requestSent());
        onEvent(ToviCore::SessionEvent::firstToken());
        return step(input, onToolCall);
    }
    void steer(const std::vector<ToviCore::LLMPart>&) override {}
    std::vector<std::vector<ToviCore::LLMPart>> takeUnsentSteers() override { return {}; }
    void interrupt() override {}
    void close() override {}
    bool usesCompactReplies() const override { return compact_; }

    // Steps play in the order added, one per turn. A step may add another while it runs; that one
    // is used by the next turn.
    void then(Step step) {
        std::lock_guard<std::mutex> guard(lock_);
        script_.push_back(std::move(step));
    }
    // The text is captured by copy, since the step runs long after this call has returned. It
    // ignores the input and calls no tool.
    void reply(std::string text) {
        then([text](const auto&, const auto&) { return ToviCore::TurnResult{.text = text, .modelCalls = 1}; });
    }
    std::vector<std::vector<ToviCore::LLMPart>> inputs() const {
        std::lock_guard<std::mutex> guard(lock_);
        return inputs_;
    }

private:
    const bool compact_;
    mutable std::mutex lock_;
    std::deque<Step> script_;
    std::vector<std::vector<ToviCore::LLMPart>> inputs_;
};

// A back-end whose every session is the one given, or that cannot open one.
class OneSessionBackend : public ToviCore::ModelBackend {
public:
    explicit OneSessionBackend(std::shared_ptr<ToviCore::ModelSession> session) : session_(std::move(session)) {}
    std::string label() const override { return "one session"; }
    void warm() override {}
    std::shared_ptr<ToviCore::ModelSession> makeSession(const ToviCore::SessionConfig&,
                                                        const std::shared_ptr<ToviCore::CancelToken>&) override {
        // A null session stands for a model that is not set up: each attempt to open one throws,
        // and the tests see the error's message.
        if (!session_) throw ToviCore::LLMError(ToviCore::LLMError::Kind::notConfigured, "Sign in to a model first.");
        // The same object each time, so inputs and the remaining script carry over from one opened
        // session to the next. The pointer is never changed after construction and needs no lock.
        return session_;
    }
    void shutdown() override {}

private:
    std::shared_ptr<ToviCore::ModelSession> session_;
};

}  // namespace ToviAgent::EngineTesting
