#pragma once
// A request run end to end on virtual time: a library scene with a home of
// its own, the running system over it with its stores in that home, the
// scripted model playing a script and a person answering from it.
//
// Time jumps: every sleep moves the clock to its end at once and a wait for
// a condition ends at its deadline when the condition does not hold by then,
// so nothing drives the clock and a task's times are the sums of its waits.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/Assembly/RunningSystem.h"
#include "ToviKit/Scripts/ModelScript.h"
#include "ToviKit/Scripts/ScriptedPerson.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Timebase.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviSense/Seen/SeenStage.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Format/JsonScenes.h"
#include "ToviSim/Library/SceneLibrary.h"

namespace ToviKit::Testing {

class JumpTime final : public ToviCore::Clock,
                       public ToviCore::Sleeper,
                       public ToviCore::WallClock,
                       public ToviPlatform::Timebase {
public:
    // A wait longer than this is a wait for something else to happen, not for time.
    static constexpr double farSeconds = 3600;
    // How often a far wait re-checks when nothing woke it (a missed notify
    // costs this much latency, never correctness).
    static constexpr std::chrono::milliseconds recheck{5};

    // Waits of `far` seconds or more wait for something else (a person's
    // answer) instead of jumping.
    explicit JumpTime(double start = 100, double far = farSeconds) : now_(start), far_(far) {}

    [[nodiscard]] double now() const override { return now_.load(); }
    [[nodiscard]] ToviPlatform::Date date() const override { return ToviPlatform::Date{1'767'225'600 + now()}; }
    bool sleep(double seconds, const ToviCore::CancelToken* token) override {
        const auto cancelled = [token] { return token && token->isCancelled(); };
        if (!reach(now() + seconds, cancelled, token)) return false;
        return !cancelled();
    }
    bool waitFor(std::function<bool()> condition, double deadline, const ToviCore::CancelToken* token) override {
        if (condition()) return true;
        if (token && token->isCancelled()) return false;
        (void)reach(
            deadline, [&] { return condition() || (token && token->isCancelled()); }, token);
        return condition();
    }
    void notify() override { wakes_->raise(); }
    bool sleepUntil(double deadline, const std::function<bool()>& stop) override {
        return reach(
            deadline, stop ? stop : [] { return false; }, nullptr);
    }
    void wake() override { wakes_->raise(); }

private:
    // Shared with cancellation handlers, which may still run after a wait
    // has returned.
    struct Wakes {
        std::mutex lock;
        std::condition_variable changed;
        std::uint64_t generation = 0;
        void raise() {
            {
                std::lock_guard<std::mutex> guard(lock);
                ++generation;
            }
            changed.notify_all();
        }
    };

    // Jumps to a near deadline; a far one waits until `stop` holds, checked
    // on notify(), wake(), cancellation, whenever time moves and at `recheck`.
    bool reach(double deadline, const std::function<bool()>& stop, const ToviCore::CancelToken* token) {
        if (stop()) return false;
        double current = now_.load();
        if (std::isfinite(deadline) && deadline - current < far_) {
            bool moved = false;
            while (deadline > current && !(moved = now_.compare_exchange_weak(current, deadline))) {}
            if (moved) wakes_->raise();
            return true;
        }
        const auto wakes = wakes_;
        const auto key = token ? token->addHandler([wakes] { wakes->raise(); }) : std::nullopt;
        std::unique_lock<std::mutex> guard(wakes->lock);
        for (;;) {
            const std::uint64_t seen = wakes->generation;
            guard.unlock();
            const bool done = stop();
            guard.lock();
            if (done) break;
            (void)wakes->changed.wait_for(guard, recheck, [&] { return wakes->generation != seen; });
        }
        guard.unlock();
        if (token) token->removeHandler(key);
        return false;
    }
    std::atomic<double> now_;
    const double far_;
    std::shared_ptr<Wakes> wakes_ = std::make_shared<Wakes>();
};

struct TaskDesk {
    JumpTime time;
    ToviSense::SeenScheduler scheduler{time, time};
    ToviPlatform::Testing::TemporaryFolder home{"tovi-task"};
    std::shared_ptr<ScriptedPerson> person;
    std::shared_ptr<ToviModels::ScriptedBackend> model;  // unless another back-end was given
    std::unique_ptr<ToviSim::SimDesktop> sim;
    std::unique_ptr<ToviPlatform::ScopedDesktop> scoped;
    std::unique_ptr<RunningSystem> system;
    // Called while the person is asked, before the answer.
    std::function<void()> onAsked;

    explicit TaskDesk(const ModelScript& script, ToviAgent::EngineSettings settings = {},
                      ToviUI::UIAutonomy autonomy = ToviUI::UIAutonomy::balanced,
                      ToviAgent::AgentEventHandler onEvent = {}, const ToviCore::Clock* meterClock = nullptr,
                      double settlePollMS = 250, bool historyIncludesTypedText = false,
                      std::shared_ptr<ToviCore::ModelBackend> backend = nullptr,
                      const std::function<void(ToviSim::Scene&)>& editScene = {}) {
        ToviAX::AXElementRegistry::shared().clear();
        std::filesystem::create_directories(home.path() / "Documents");
        person = std::make_shared<ScriptedPerson>(
            script.answers, [this](const std::string&, const std::optional<std::string>&, bool question) {
                if (question && onAsked) onAsked();
            });
        model = scriptedModel(script);
        auto scene = ToviSim::namedScene(script.scene, home.path().string());
        if (editScene) editScene(scene);
        sim = std::make_unique<ToviSim::SimDesktop>(time, std::move(scene));
        scoped = std::make_unique<ToviPlatform::ScopedDesktop>(sim->desktop());
        settings.maxSeconds = 0;
        system = std::make_unique<RunningSystem>(RunningSystem::Setup{
            .backend = backend ? std::move(backend) : model,
            .user = person,
            .storeFolder = store(),
            .historyIncludesTypedText = historyIncludesTypedText,
            .settings = std::move(settings),
            .autonomy = autonomy,
            .clock = time,
            .sleeper = time,
            .wall = time,
            .readsPictures = false,
            .scheduler = &scheduler,
            .meterClock = meterClock,
            // Each look at the screen paints it; fewer of them keep the tasks quick.
            .settlePollMS = settlePollMS,
            // Time jumps: the screen's frames come once, not once each jump.
            .frameInterval = JumpTime::farSeconds,
            .onEvent = std::move(onEvent),
            // The process's variables do not reach the task: the literature index is the store folder's.
            .environment = [](std::string_view) { return std::optional<std::string>(); },
        });
    }
    ~TaskDesk() {
        system.reset();
        scoped.reset();
        sim.reset();
        ToviAX::AXElementRegistry::shared().clear();
    }

    [[nodiscard]] std::filesystem::path store() const { return home.path() / "Tovi"; }
    // The bytes of a file in the home, or none.
    [[nodiscard]] std::optional<std::string> file(const std::string& inHome) const {
        const auto read = ToviPlatform::Files::read(home.path() / inHome);
        return read.ok() ? std::optional(read.data) : std::nullopt;
    }
    // Every text the model was sent, in order: what a failing task's grader shows.
    [[nodiscard]] std::string conversation() const {
        std::string out;
        const auto requests = model->requests();
        if (requests.empty()) return out;
        for (const auto& message : requests.back().messages)
            for (const auto& part : message.parts) {
                if (const auto* text = part.asText()) out += "[text] " + text->text + "\n";
                if (const auto* call = std::get_if<ToviCore::LLMPart::ToolCall>(&part.value))
                    out += "[call] " + call->arguments + "\n";
                if (const auto* result = std::get_if<ToviCore::LLMPart::ToolResult>(&part.value))
                    out += "[result] " + result->text + "\n";
            }
        return out;
    }
};

}  // namespace ToviKit::Testing
