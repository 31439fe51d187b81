#pragma once
// Stand-ins for the tests of a tool call's second half: a sleeper that jumps
// a manual clock to the end of each pause, a perceiver that answers from a
// script of looks, a settler that waits nothing, a screen watch with fixed
// changes and crops, and the engine's services over them, recording what the
// writer asked of them.
// Tests, benchmarks and fuzz targets of the turns share them.
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviAgent/Sight/PictureHelpers.h"
#include "ToviAgent/Task/TaskContext.h"
#include "ToviAgent/Turns/CallWork.h"
#include "ToviCore/Actions/ActingContracts.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Screen/ScreenWatch.h"
#include "ToviPlatform/Pictures/Picture.h"
#include "ToviTesting/Looks.h"

namespace ToviAgent::TurnTesting {

// Every pause ends at once with the clock moved to its end; `onPause` runs first (it may cancel).
// A wait without a deadline is a wait for another thread: it waits on the clock until notified.
class JumpSleeper : public ToviCore::Sleeper {
public:
    explicit JumpSleeper(ToviCore::ManualClock& clock) : clock_(clock) {}
    bool sleep(double seconds, const ToviCore::CancelToken* token) override {
        if (token && token->isCancelled()) return false;
        pauses.push_back(seconds * 1000);
        if (onPause) onPause();
        if (token && token->isCancelled()) return false;
        clock_.advance(seconds);
        return true;
    }
    bool waitFor(std::function<bool()> condition, double deadline, const ToviCore::CancelToken* token) override {
        if (condition()) return true;
        if (token && token->isCancelled()) return false;
        if (!std::isfinite(deadline)) return clock_.waitFor(std::move(condition), deadline, token);
        clock_.advance(deadline - clock_.now());
        return condition();
    }
    void notify() override { clock_.notify(); }

    std::function<void()> onPause;
    std::vector<double> pauses;  // ms

private:
    ToviCore::ManualClock& clock_;
};

// Answers each look from `script` (a function of the look's number and the
// clock); the last scripted look repeats.
class ScriptedPerceiver : public ToviCore::Perceiver {
public:
    explicit ScriptedPerceiver(ToviCore::ManualClock& clock) : clock_(clock) {}
    ToviCore::Observation observe(const ToviCore::ObserveOptions& options) override {
        std::lock_guard<std::mutex> guard(lock_);
        asked.push_back(options);
        auto look = script ? script(static_cast<int>(asked.size()), clock_.now()) : ToviCore::Observation{};
        if (lookMS > 0) clock_.advance(lookMS / 1000);
        return look;
    }
    [[nodiscard]] std::size_t looks() const {
        std::lock_guard<std::mutex> guard(lock_);
        return asked.size();
    }

    std::function<ToviCore::Observation(int n, double now)> script;
    double lookMS = 0;
    std::vector<ToviCore::ObserveOptions> asked;

private:
    mutable std::mutex lock_;
    ToviCore::ManualClock& clock_;
};

// Settles at once and says what it was told about whether the screen changed.
class StillScreen : public ToviCore::Settler {
public:
    explicit StillScreen(std::optional<bool> sawChange = false, double ms = 150) : sawChange(sawChange), ms(ms) {}
    double settle(const ToviCore::Action&, const ToviCore::ActionResult&,
                  const std::shared_ptr<ToviCore::CancelToken>&) override {
        return ms;
    }
    std::optional<bool> lastSawChange() const override { return sawChange; }
    std::optional<bool> sawChange;
    double ms;
};

class FixedWatch : public ToviCore::ScreenWatch {
public:
    ToviCore::WatchMark mark() override { return {}; }
    ToviCore::ScreenChanges changes(const ToviCore::WatchMark&) override { return {}; }
    std::optional<ToviCore::Screenshot> crop(const ToviCore::Rect& region, const ToviCore::Observation&, double,
                                             const std::vector<ToviCore::Rect>& mask) override {
        crops.push_back(region);
        masks = mask;
        return cut;
    }
    std::optional<ToviCore::Screenshot> cut;
    std::vector<ToviCore::Rect> crops;
    std::vector<ToviCore::Rect> masks;
};

// A plain JPEG of one colour with optional rectangles painted on it.
inline std::string jpeg(std::int64_t width, std::int64_t height, ToviPlatform::Colour fill,
                        const std::vector<std::pair<ToviPlatform::PixelRect, ToviPlatform::Colour>>& paint = {}) {
    ToviPlatform::Picture picture(width, height, fill);
    for (const auto& [rect, colour] : paint) picture.fill(rect, colour);
    return Pictures::encode(picture, 0.9).value();
}

inline ToviCore::Observation withPicture(ToviCore::Observation look, std::string data) {
    look.screenshot =
        ToviCore::Screenshot{.jpeg = std::move(data), .width = look.map.imageWidth, .height = look.map.imageHeight};
    return look;
}

inline Look shared(ToviCore::Observation look) {
    return std::make_shared<const ToviCore::Observation>(std::move(look));
}

// The engine's services over the stand-ins; the calls it got are kept.
struct Desk {
    ToviCore::ManualClock clock{100};
    JumpSleeper sleeper{clock};
    std::shared_ptr<ScriptedPerceiver> perceiver = std::make_shared<ScriptedPerceiver>(clock);
    std::shared_ptr<FixedWatch> watch;  // none: the screen is not watched
    EngineSettings settings;
    ToviCore::ObserveOptions options = ToviCore::ObserveOptions::full();
    std::optional<LookResult> lookAnswer;  // what a look request of the model gets
    std::optional<Labelled> labelled;      // the labelled grid that still holds
    std::shared_ptr<LessonStore> lessonStore;
    std::shared_ptr<ToviCore::Settler> settler;  // none: the turn does not settle

    struct Ended {
        TaskState state;
        std::string reply;
        std::optional<std::string> error;
    };
    std::vector<Ended> ended;
    std::vector<std::string> events;  // "observed <elements>", "phase <name>", "sealed <reply>"

    std::shared_ptr<TaskContext> makeTask(std::string text = "open the report") {
        return TaskContext::make({.text = std::move(text),
                                  .kind = "model",
                                  .t0 = clock.now(),
                                  .clock = clock,
                                  .sleeper = sleeper,
                                  .wall = clock});
    }

    TurnServices services() {
        return TurnServices{
            .perceiver = perceiver,
            .settler = settler,
            .clock = clock,
            .sleeper = sleeper,
            .settings = [this] { return settings; },
            .watch = [this]() -> std::shared_ptr<ToviCore::ScreenWatch> { return watch; },
            .lessons = [this] { return lessonStore; },
            .lookOptions = [this] { return options; },
            .lookMark = [] { return std::optional<ToviCore::WatchMark>(); },
            .emit =
                [this](const AgentEvent& event, const std::shared_ptr<TaskContext>&) {
                    if (const auto* observed = std::get_if<AgentEvent::Observed>(&event.value))
                        events.push_back("observed " + std::to_string(observed->elements));
                },
            .phase = [this](Phase phase,
                            const std::shared_ptr<TaskContext>&) { events.push_back("phase " + rawValue(phase)); },
            .show =
                [](const Look& look, const std::shared_ptr<TaskContext>& task,
                   const std::optional<ToviCore::WatchMark>&) {
                    task->setCurrent(look);
                    task->setShown(look);
                },
            .rememberForSight = [](const std::shared_ptr<TaskContext>&, const Look&) {},
            .liveLabelled = [this](const std::shared_ptr<TaskContext>&,
                                   const ToviCore::Observation&) { return labelled; },
            .showLook = [this](const Sight::Look&, const std::shared_ptr<TaskContext>&,
                               const ToviCore::Observation&) { return lookAnswer; },
            .end =
                [this](const std::shared_ptr<TaskContext>& task, TaskState state, const std::string& reply,
                       const std::optional<std::string>& error, bool interrupt, bool silent) {
                    ended.push_back({state, reply, error});
                    (void)task->finish(state, reply, error, clock.now(), silent);
                    if (interrupt) task->token->cancel("ended");
                },
            .seal =
                [this](const std::shared_ptr<TaskContext>& task, TaskState state, const std::string& reply,
                       bool silent) {
                    events.push_back("sealed " + reply);
                    return task->finish(state, reply, std::nullopt, clock.now(), silent).has_value();
                },
        };
    }
};

}  // namespace ToviAgent::TurnTesting
