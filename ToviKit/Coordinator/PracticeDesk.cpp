/*
 * Plays one scripted task through a real engine and gate against a window that exists only in
 * memory, then judges how it went. `run` builds a single Board and hands it to the engine as its
 * eyes, hands, settler and user, so the cards shown and the actions tried end up in one place. The
 * scripted model sends one tool call holding the lesson's action and a closing "done". After the
 * engine has shut down, `passed` compares the board's two lists and the task record with what the
 * chosen mode should have produced.
 */
#include "ToviKit/Coordinator/PracticeDesk.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Prompt/ComputerTool.h"
#include "ToviAgent/Records/MemoryStore.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviKit/LiveSystem/LiveGate.h"
#include "ToviModels/Backends/ScriptedBackend.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviKit::PracticeDesk {

namespace {

using ToviCore::Action;

ToviCore::AppInfo sample() { return {.name = sampleApp, .bundleID = std::string(sampleBundleID), .pid = 1}; }

ToviCore::UIElementInfo element(std::int64_t id, std::string role, std::string label, ToviCore::Rect frame) {
    ToviCore::UIElementInfo e;
    e.id = id;
    e.role = std::move(role);
    e.label = std::move(label);
    e.value = "";
    e.frame = frame;
    e.enabled = true;
    return e;
}

// The one window every look shows; it never changes.
ToviCore::Observation sampleWindow() {
    ToviCore::Observation look;
    look.id = 1;
    look.app = sample();
    look.windowTitle = "Practice";
    // Display and image have the same size, so a point in one is the same point in the other.
    look.map = {.displayFrame = {.x = 0, .y = 0, .w = 640, .h = 400}, .imageWidth = 640, .imageHeight = 400};
    // The ids and the button's frame are relied on elsewhere: the script in `run` names elements 1
    // and 2, intoTheDraft looks for 2, and `passed` expects the button's centre, 20 + 120 / 2 = 80
    // across and 10 + 40 / 2 = 30 down. Change them together.
    look.elements = {element(1, "button", "Edit draft", {.x = 20, .y = 10, .w = 120, .h = 40}),
                     element(2, "textarea", "Draft", {.x = 20, .y = 60, .w = 600, .h = 280})};
    return look;
}

// Typing with no target, or with a target that gives no element id, does not count as the draft.
bool intoTheDraft(const Action::Type& type) {
    const std::int64_t* id = type.into ? type.into->elementID() : nullptr;
    return id && *id == 2;
}

// The board: what the engine sees, does, waits on and asks.
class Board final : public ToviCore::Perceiver,
                    public ToviCore::Actuator,
                    public ToviCore::Settler,
                    public ToviCore::UserLink {
public:
    explicit Board(bool answer) : answer_(answer) {}

    ToviCore::Observation observe(const ToviCore::ObserveOptions&) override { return sampleWindow(); }

    using ToviCore::Actuator::perform;
    ToviCore::ActionResult perform(const Action& action, const ToviCore::Observation*, const ToviCore::ScreenWindow*,
                                   const std::shared_ptr<ToviCore::CancelToken>& cancel) override {
        std::lock_guard guard(lock_);
        // Noted before it is judged, so a refused or cancelled action also shows up in `passed`,
        // where one attempt too many fails the lesson.
        attempts_.push_back(action);
        const auto* type = action.as<Action::Type>();
        const bool intoDraft = type && intoTheDraft(*type);
        // Success needs all of this at once: not cancelled (no token counts as not cancelled), a
        // card that was accepted, no second card, and typing into the draft without submitting.
        // Nothing is really edited; the result only says so.
        if ((!cancel || !cancel->isCancelled()) && answer_ && proposals_.size() == 1 && intoDraft && !type->submit)
            return ToviCore::ActionResult::success(edited, "practice");
        return ToviCore::ActionResult::failure(refused, "none");
    }
    void releaseAll() override {}

    double settle(const Action&, const ToviCore::ActionResult&,
                  const std::shared_ptr<ToviCore::CancelToken>&) override {
        // The window is the same at each look, so there is nothing to wait for.
        return 0;
    }

    bool confirm(const ToviCore::ConfirmRequest& request, const std::shared_ptr<ToviCore::CancelToken>&) override {
        std::lock_guard guard(lock_);
        proposals_.push_back(request);
        // The request is added first, so the count is 1 only for the first card. A second card is
        // declined even when the answer is yes, and from then on `perform` refuses typing too.
        return proposals_.size() == 1 && answer_;
    }
    std::optional<std::string> ask(const std::string&, const std::shared_ptr<ToviCore::CancelToken>&) override {
        return std::nullopt;
    }
    std::optional<ToviCore::UserAnswer> askDetailed(const std::string&,
                                                    const std::shared_ptr<ToviCore::CancelToken>&) override {
        return std::nullopt;
    }
    void say(const std::string&) override {}

    // Whether the lesson ended as it should.
    [[nodiscard]] bool passed(const std::string& text, std::optional<bool> mode, const ToviAgent::TaskRecord& record) {
        std::lock_guard guard(lock_);
        if (!mode) {
            std::vector<ToviCore::Point> points;
            for (const auto& step : record.steps)
                if (step.point) points.push_back(*step.point);
            // Guide passes only when nothing was asked, nothing was performed and the record holds
            // exactly one point, the middle of the button. A second hover, even at the same place,
            // would fail it.
            return proposals_.empty() && attempts_.empty() && points == std::vector<ToviCore::Point>{{80, 30}};
        }
        // The card must have quoted the sentence, so that the person saw what would be typed. The
        // count is tested first because the list may be empty.
        const bool askedOnce = proposals_.size() == 1 && proposals_[0].reason.find(text) != std::string::npos;
        const auto any = [&](auto test) { return std::any_of(record.steps.begin(), record.steps.end(), test); };
        if (*mode) {
            const auto* typed = attempts_.size() == 1 ? attempts_[0].as<Action::Type>() : nullptr;
            return askedOnce && typed && typed->text == text && intoTheDraft(*typed) && typed->replace &&
                   !typed->submit && any([](const auto& step) { return step.ok && step.gate == "confirmed"; });
        }
        // Declined means no action reached the board at all, and the record has a step that the
        // gate marked as declined.
        return askedOnce && attempts_.empty() && any([](const auto& step) { return step.gate == "declined"; });
    }

private:
    const bool answer_;
    std::mutex lock_;
    std::vector<ToviCore::ConfirmRequest> proposals_;
    std::vector<Action> attempts_;
};

}  // namespace

bool run(const std::string& text, std::optional<bool> mode, Time time) {
    const bool guide = !mode;
    // Guide gets a board that answers no, so a card that came up by mistake would be declined as
    // well as failing the lesson.
    auto board = std::make_shared<Board>(mode.value_or(false));

    // A gate of this run's own, with pins of its own: a practice never
    // touches the live gate's.
    auto provider = std::make_shared<AppOnlyProvider>(AppOnlyProvider::Parts{
        .frontApp = [] { return std::optional(sample()); },
        .clock = time.clock,
    });
    auto gate = std::make_shared<LiveGate>(
        ToviReflex::SafetyPolicy(ToviReflex::Autonomy::balanced, std::string(ToviCore::AssistantName::display)),
        provider, [] { return std::optional<std::string>(); });
    // The policy above is built with the balanced level; the level this lesson is about is set
    // here, before the engine gets the gate.
    gate->configure(guide ? ToviUI::UIAutonomy::guide : ToviUI::UIAutonomy::review);

    ToviAgent::EngineSettings settings;
    // Tight limits, as the script needs a single tool call: a run that strays should end soon,
    // because the caller is blocked meanwhile.
    settings.maxToolCalls = 2;
    settings.maxSeconds = 5;
    settings.observe = ToviCore::ObserveOptions::elementsOnly();
    settings.autonomyLabel = guide ? "guide" : "review";

    // The typing step matches what `passed` looks for: the same text, element 2, replacing what is
    // there and no submit.
    ToviPlatform::Json first = guide ? ToviPlatform::Json{{"do", "hover"}, {"id", 1}}
                                     : ToviPlatform::Json{{"do", "type"}, {"text", text}, {"id", 2}, {"replace", true}};
    const ToviPlatform::Json script = {
        {"actions",
         ToviPlatform::Json::array({first, ToviPlatform::Json{{"do", "done"}, {"text", "Practice complete."}}})}};
    using Step = ToviModels::ScriptedBackend::Step;
    auto model = std::make_shared<ToviModels::ScriptedBackend>(
        std::vector<Step>{Step::tool(ToviAgent::ComputerTool::name, ToviPlatform::JsonCoding::encode(script)),
                          Step::text("Left the sample unchanged.")},
        0, 0, "Demo model");

    auto engine = ToviAgent::AgentEngine::make({
        .backend = model,
        .perceiver = board,
        .actuator = board,
        .settler = board,
        .gate = gate,
        .user = board,
        .memory = std::make_shared<ToviAgent::MemoryStore>(std::nullopt, false, time.wall),
        .settings = settings,
        .clock = time.clock,
        .sleeper = time.sleeper,
        .wall = time.wall,
    });
    // Both servers come from the engine itself and are set before the run starts.
    engine->setStepServer(engine->runnerSteps());
    engine->setToolServer(engine->toolTurns());
    const auto record = engine->run(guide ? "Point to Edit draft." : "Enter the sample sentence in Draft.", true);
    engine->shutdown();
    return board->passed(text, mode, record);
}

}  // namespace ToviKit::PracticeDesk
