#include "ToviAgent/Steps/StepRunner.h"
#include "ToviAgent/Steps/internal/Judged.h"

#include <algorithm>
#include <cmath>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/ActionLanguage/PointCheck.h"
#include "ToviAgent/Steps/ActionPredicates.h"
#include "ToviCore/Actions/WindowDrop.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace Text = ToviPlatform::Text;
using ToviCore::Action;
using ToviCore::ActionResult;
using ToviCore::GateVerdict;
using ToviCore::Observation;

StepOutcome StepRunner::stopped() {
    StepOutcome out;
    out.result = ActionResult::failure("stopped", "none");
    out.stopped = true;
    return out;
}

StepRunner::StepRunner(Parts parts) : parts_(std::move(parts)) {}

EngineSettings StepRunner::settings() const { return parts_.settings ? parts_.settings() : EngineSettings{}; }

std::int64_t StepRunner::epoch() const { return parts_.actionEpoch ? parts_.actionEpoch() : 0; }

void StepRunner::setPhase(Phase phase, const TaskPtr& task) const {
    if (parts_.phase) parts_.phase(phase, task);
}

void StepRunner::emit(const AgentEvent& event, const TaskPtr& task) const {
    if (parts_.emit && !task->isFinished()) parts_.emit(event, task);
}

namespace {

// A click or hold on a listed element by id, or a drag whose ends are ids.
bool aimsAtListedElement(const Action& action) {
    if (const auto* c = action.as<Action::Click>()) return c->target.elementID() != nullptr;
    if (const auto* h = action.as<Action::HoldPress>()) return h->target.elementID() != nullptr;
    if (const auto* d = action.as<Action::Drag>()) return d->from.elementID() && d->to.elementID();
    return false;
}

const ToviCore::Rect* areaRect(const Action& action) {
    if (const auto* c = action.as<Action::Capture>()) return std::get_if<ToviCore::Rect>(&c->area.value);
    if (const auto* r = action.as<Action::Record>()) return std::get_if<ToviCore::Rect>(&r->area.value);
    return nullptr;
}

// Whether an earlier refused result of the same kind covers this one: the same target, a window of the
// refused app, or a target the person's words do not name.
bool reachedAgain(const LiveRefusal& earlier, const StepRunner::Effect& effect, std::string_view said) {
    if (!earlier.kind || *earlier.kind != effect.kind) return false;
    return earlier.target == effect.target || ActionPredicates::windowOfRefusedApp(effect.target, earlier.target) ||
           !ActionPredicates::personNamed(effect.target, said);
}

std::string whole(double value) { return std::to_string(static_cast<std::int64_t>(std::llround(value))); }

}  // namespace

// --- Entry ------------------------------------------------------------------------

StepOutcome StepRunner::execute(const Action& action, const TaskPtr& task, const StepCall& call) {
    const EngineSettings set = settings();
    if (set.autonomyLabel == "guide")
        if (auto out = guide(action, task)) return *out;
    if (set.autonomyLabel != "review")
        if (auto out = runLive(action, task, std::nullopt, "engine")) return *out;

    Judged judged;
    judged.autonomy = set.autonomyLabel;
    const std::int64_t now = epoch();
    {
        std::lock_guard<std::mutex> guard(task->lock);
        judged.current = call.on ? call.on : task->currentLocked();
        judged.view = judged.current;
        if (call.seen && !aimsAtListedElement(action)) {
            if (task->sight && task->sight->first == now)
                judged.view = task->sight->second;
            else if (task->gateLook)
                judged.view = task->gateLook->second;
        }
    }
    judged.index = task->stepCount() + 1;
    const Observation* view = judged.view.get();
    judged.summary = call.seen         ? Sight::summary(action, call.seen->names, view)
                     : task->chartText ? ActionCodec::describe(action, view, true)
                                       : summary(action, view);
    judged.effect = effect(action, view);
    if (const auto* drag = action.as<Action::Drag>(); drag && view) {
        if (const auto* p = drag->to.pointValue())
            if (const auto* w = ToviCore::WindowDrop::window(*p, *view); w && !w->front) {
                judged.dropWindow = *w;
                judged.dropKey = dropKey(drag->from, *w, *view);
            }
    }

    if (task->isHeld()) task->waitWhileHeld();
    if (!task->isLive()) return stopped();

    if (auto out = refuseEarly(action, task, judged, call)) return *out;
    view = judged.view.get();  // a re-check of what was seen may have looked again

    // The gate.
    Observation gateLook;
    const Observation* gateSees = view;
    if (call.seen && view) {
        gateLook = gateView(*view, *call.seen);
        gateSees = &gateLook;
    }
    // A chart step is judged on the chart alone, without the request.
    judged.gateText = task->gateText();
    const GateVerdict verdict =
        parts_.gate ? parts_.gate->assess(action, gateSees, call.chart ? "" : judged.gateText) : GateVerdict::allow();
    judged.verdict = verdict;
    if (const std::string* reason = verdict.denyReason()) {
        {
            std::lock_guard<std::mutex> guard(task->lock);
            task->refusals.push_back({.kind = judged.effect ? std::optional(judged.effect->kind) : std::nullopt,
                                      .target = judged.effect ? judged.effect->target : "",
                                      .what = judged.summary,
                                      .why = *reason,
                                      .words = static_cast<std::int64_t>(task->personWords.size())});
        }
        StepOutcome out = refusal(action, task, judged, "gate", *reason, deniedNote(*reason));
        out.refused = true;
        return out;
    }
    const StepOutcome out = passed(action, task, judged, call);
    if (parts_.gate) parts_.gate->stepEnded(action, verdict.confirmRequest() != nullptr, ending(out));
    return out;
}

StepOutcome StepRunner::passed(const Action& action, const TaskPtr& task, Judged& judged, const StepCall& call) {
    if (auto out = goneDrop(action, task, judged, call)) return *out;
    if (auto out = uncheckedDrop(action, task, judged, call)) return *out;
    if (const ToviCore::ConfirmRequest* request = judged.verdict->confirmRequest())
        return confirmThenPerform(action, task, judged, *request, call);
    if (call.replay) return confirmThenPerform(action, task, judged, {}, call);
    if (judged.autonomy == "review")
        if (auto out = runLive(action, task, judged.index, "allow")) return *out;
    return perform(action, task, judged, "allow", 0, call);
}

ToviCore::StepEnd StepRunner::ending(const StepOutcome& out) {
    using ToviCore::StepEnd;
    if (out.declined) return StepEnd::declined;
    if (out.stopped) return StepEnd::stopped;
    if (!out.ran) return StepEnd::refusedBeforeActing;
    return out.result.ok ? StepEnd::succeeded : StepEnd::failedWhileActing;
}

// --- The engine's own checks ------------------------------------------------------

std::optional<StepOutcome> StepRunner::refuseEarly(const Action& action, const TaskPtr& task, Judged& judged,
                                                   const StepCall& call) {
    std::optional<std::string> cap;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        cap = capRefusal(action, *task);
    }
    if (!cap && action.is<Action::Write>()) {
        bool windowText = false;
        {
            std::lock_guard<std::mutex> guard(task->lock);
            windowText = task->lastReadWasWindowText;
        }
        cap = writeRefusal(task->docRead(), windowText);
    }
    if (cap) {
        StepOutcome out = refusal(action, task, judged, "engine", *cap, *cap);
        out.engineRefused = true;
        return out;
    }

    const Observation* current = judged.current.get();
    // A reflex task handed to the model is a model task from then on.
    const bool ofTheModel = task->kindNow() == "model";
    const bool modelTask = ofTheModel && current;
    std::optional<std::uint64_t> pictured;
    if (modelTask) {
        std::lock_guard<std::mutex> guard(task->lock);
        pictured = task->picturedID;
    }
    const bool sawPicture = pictured && *pictured == current->id;
    if (modelTask && areaRect(action) && !sawPicture) {
        const std::string text =
            "not run: no picture of this screen was shown, so a rectangle is a guess. Look first, or use the "
            "element's id (or nothing, for the front window).";
        StepOutcome out = refusal(action, task, judged, "engine", ToviCore::AssistantName::named(notSeen), text);
        out.result.message = text;
        out.refused = true;
        return out;
    }
    if (modelTask) {
        std::vector<ToviCore::Point> except;
        if (call.seen) except = call.seen->points;
        if (auto shown = task->shownCrop(*current)) {
            for (const auto& [p, use] : PointCheck::points(action))
                if (shown->contains(p.x, p.y)) except.push_back(p);
        }
        if (auto blind = PointCheck::blindPoint(action, *current, sawPicture, except)) {
            const std::string key = whole(blind->x) + "," + whole(blind->y);
            std::int64_t count = 0;
            bool usedLook = false;
            {
                std::lock_guard<std::mutex> guard(task->lock);
                count = ++task->refusedPoints[key];
                usedLook = task->usedLook;
            }
            const bool mayLook = !usedLook && (!parts_.mayLook || parts_.mayLook(task));
            const std::string text = PointCheck::refusal(*blind, count > 1, mayLook);
            StepOutcome out = refusal(action, task, judged, "engine", ToviCore::AssistantName::named(notSeen), text,
                                      ActionCodec::clip(text, StepRecord::maxDetail));
            out.result.message = text;
            out.refused = true;
            return out;
        }
    }
    if (parts_.recheckSeen)
        if (auto out = parts_.recheckSeen(action, task, judged.view, judged.index, judged.summary)) return out;

    if (ofTheModel && judged.dropWindow && judged.dropKey) {
        std::int64_t dropped = 0;
        {
            std::lock_guard<std::mutex> guard(task->lock);
            if (auto it = task->windowDrops.find(*judged.dropKey); it != task->windowDrops.end())
                dropped = it->second.count;
        }
        if (dropped >= 2) {
            const std::string text = "not run: this was already dropped on " + judged.dropWindow->app +
                                     "'s window twice; do not drop it again. Say in a few words what that window "
                                     "shows.";
            return refusal(action, task, judged, "engine", text, text);
        }
    }

    const std::string said = task->gateText();
    for (const LiveRefusal& earlier : task->liveRefusals()) {
        const bool sameWhat = earlier.what == judged.summary;
        if (!sameWhat && !(judged.effect && reachedAgain(earlier, *judged.effect, said))) continue;
        const std::string text = sameResultNote(earlier);
        StepOutcome out = refusal(action, task, judged, "engine", "not run: the same result was refused", text);
        out.result.message = text;
        out.refused = true;
        return out;
    }
    return std::nullopt;
}

std::optional<StepOutcome> StepRunner::goneDrop(const Action& action, const TaskPtr& task, const Judged& judged,
                                                const StepCall& call) {
    // Steps found on a look of their own, replayed or chart steps are checked against their fresh looks.
    if (call.on || call.replay || call.chart || task->kindNow() != "model") return std::nullopt;
    const auto* drag = action.as<Action::Drag>();
    const ToviCore::Point* to = drag ? drag->to.pointValue() : nullptr;
    const Look written = task->shown();
    if (!to || !written) return std::nullopt;
    const auto* window = ToviCore::WindowDrop::window(*to, *written);
    if (!window || window->front) return std::nullopt;
    const std::optional<std::string> gone = dropWindowGone(*window, task->current().get());
    if (!gone) return std::nullopt;
    StepOutcome out = refusal(action, task, judged, "engine", "not run: the window list changed", *gone);
    out.engineRefused = true;
    return out;
}

std::optional<StepOutcome> StepRunner::uncheckedDrop(const Action& action, const TaskPtr& task, const Judged& judged,
                                                     const StepCall& call) {
    if (call.on || call.replay || call.chart || task->kindNow() != "model") return std::nullopt;
    if (!judged.dropKey || !judged.dropWindow) return std::nullopt;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        const auto it = task->windowDrops.find(*judged.dropKey);
        if (it == task->windowDrops.end() || it->second.count < 1 || it->second.checked) return std::nullopt;
    }
    const std::string number = std::to_string(judged.dropWindow->number);
    const std::string note = "not run: this was already dropped on " + judged.dropWindow->app +
                             "'s window, and no look since has shown that window. Check it first " + "(switch_window " +
                             number + ")" + "); drop again only if it shows nothing arrived.";
    StepOutcome out = refusal(action, task, judged, "engine", "not run: it was already dropped there", note);
    out.engineRefused = true;
    return out;
}

std::optional<std::string> StepRunner::capRefusal(const Action& action, const TaskContext& task) {
    const std::string tail = " Answer from what you have, or say in a few words what is in the way.";
    if (action.is<Action::Capture>()) {
        if (task.capturesInARow >= capturesInARowCap)
            return "not run: " + std::to_string(capturesInARowCap) + " captures in a row with nothing else done." +
                   tail;
        if (task.captures >= capturesCap)
            return "not run: " + std::to_string(capturesCap) + " captures in this task already." + tail;
    }
    if (const auto* record = action.as<Action::Record>()) {
        if (task.recordings >= recordingsCap || task.recordSeconds + record->seconds > recordSecondsCap)
            return "not run: this task has made " + std::to_string(task.recordings) + " recordings (" +
                   std::to_string(task.recordSeconds) + " s); the most is " + std::to_string(recordingsCap) + " or " +
                   std::to_string(recordSecondsCap) + " s." + tail;
    }
    if (action.is<Action::Camera>() && task.cameraShots >= cameraCap)
        return "not run: " + std::to_string(cameraCap) + " camera pictures in this task already." + tail;
    return std::nullopt;
}

std::optional<std::string> StepRunner::writeRefusal(const DocRead& read, bool lastReadWasWindowText) {
    if (read.kind != DocRead::Kind::none && read.exact) return std::nullopt;
    if (read.kind != DocRead::Kind::none)
        return ToviCore::AssistantName::named(
            "not run: the document's text could not be shown to you exactly, so @NAME@ does not write it. Tell the "
            "person.");
    if (lastReadWasWindowText)
        return "not run: this document's text is in a field: type into its id with replace true (write is only for a "
               "document read from its saved file).";
    return "not run: write needs the document's text first: read it (no id), then write in your next reply; or, if "
           "its text is in a field, type into the field's id with replace true.";
}

std::string StepRunner::summary(const Action& action, const Observation* view) {
    // Without a look nothing tells whether the text goes into a secure field.
    const bool blind = !view && (action.is<Action::Type>() || action.is<Action::SetValue>());
    return ActionCodec::describe(action, view, blind);
}

bool StepRunner::plainKeys(const std::string& combo) {
    const std::vector<std::string> parts = Text::components(Text::lowercased(combo), "+");
    if (parts.size() <= 1) return true;
    return std::all_of(parts.begin(), parts.end() - 1, [](const std::string& p) { return p == "shift"; });
}

// --- What a step's result is ------------------------------------------------------------

std::optional<StepRunner::Effect> StepRunner::effect(const Action& action, const Observation* observation) {
    const std::string front = observation && observation->app ? Text::lowercased(observation->app->name) : "";
    const std::string window =
        "window:" + front + "|" + (observation ? Text::lowercased(observation->windowTitle) : std::string());
    auto close = [](std::string target) { return Effect{.kind = "close", .target = std::move(target)}; };
    if (const auto* menu = action.as<Action::Menu>()) {
        if (menu->path.empty()) return std::nullopt;
        const std::string last = Text::lowercased(Text::trimmed(menu->path.back()));
        if (last.starts_with("quit") || last.starts_with("hide ") || last == "hide")
            return close("app:" + (menu->app ? Text::lowercased(*menu->app) : front));
        if (last.starts_with("close") || last == "minimize") return close(window);
        return std::nullopt;
    }
    if (const auto* w = action.as<Action::Window>()) {
        if (w->verb == ToviCore::WindowVerb::minimize || w->verb == ToviCore::WindowVerb::close) return close(window);
        return std::nullopt;
    }
    if (const auto* app = action.as<Action::App>()) {
        if (app->verb == ToviCore::AppVerb::quit || app->verb == ToviCore::AppVerb::forceQuit ||
            app->verb == ToviCore::AppVerb::hide)
            return close("app:" + Text::lowercased(app->name));
        return std::nullopt;
    }
    if (const auto* click = action.as<Action::Click>()) {
        const auto* id = click->target.elementID();
        const auto* e = id && observation ? observation->element(*id) : nullptr;
        if (!e || Text::lowercased(e->role) != "button") return std::nullopt;
        const std::string label = Text::lowercased(Text::trimmed(e->label));
        if (label == "close" || label == "close button" || label == "close window" || label == "close tab")
            return close(window);
        return std::nullopt;
    }
    std::optional<std::string> combo;
    if (const auto* key = action.as<Action::Key>()) combo = key->combo;
    if (const auto* hold = action.as<Action::HoldKey>()) combo = hold->combo;
    if (!combo) return std::nullopt;
    const std::vector<std::string> parts = Text::components(Text::lowercased(*combo), "+");
    auto has = [&](std::string_view word) {
        return std::any_of(parts.begin(), parts.end(), [&](const std::string& p) { return Text::trimmed(p) == word; });
    };
    if (!has("cmd") && !has("command")) return std::nullopt;
    if (has("q") || has("h")) return close("app:" + front);
    if (has("w") || has("m")) return close(window);
    return std::nullopt;
}

std::string StepRunner::dropKey(const ToviCore::Target& target, const ToviCore::ScreenWindow& window,
                                const Observation& observation) {
    std::string part;
    if (const auto* id = target.elementID()) {
        if (const auto* e = observation.element(*id)) {
            const auto c = e->centre();
            part = e->role + "|" + e->label + "|" + whole(c.x) + "," + whole(c.y);
        } else {
            part = "element " + std::to_string(*id);
        }
    } else if (const auto* p = target.pointValue()) {
        part = whole(p->x) + "," + whole(p->y);
    } else if (const auto* named = std::get_if<ToviCore::Target::Named>(&target.value)) {
        part = "label|" + named->words;
    }
    return part + '\x01' + (window.windowID != 0 ? std::to_string(window.windowID) : window.app);
}

std::optional<std::string> StepRunner::dropWindowGone(const ToviCore::ScreenWindow& window,
                                                      const Observation* observation) {
    if (!observation) return std::nullopt;
    for (const auto& w : observation->windows)
        if (w.windowID == window.windowID && w.pid == window.pid) return std::nullopt;
    return "not run: the window list changed since the look this drag was written against: " + window.app +
           "'s window (w" + std::to_string(window.number) +
           ") is not on it now. Nothing was dropped. Look again, then send the drag with the window's number from "
           "the new Windows line.";
}

Observation StepRunner::gateView(const Observation& observation, const Sight::Found& seen) {
    static const std::set<std::string, std::less<>> controls{"button",        "menuitem",          "menubaritem",
                                                             "link",          "popupbutton",       "menubutton",
                                                             "toolbarbutton", "disclosuretriangle"};
    auto covers = [](const ToviCore::UIElementInfo& e, ToviCore::Point p) {
        if (!e.frame.contains(p.x, p.y)) return false;
        const std::string role = Text::lowercased(e.role);
        if (controls.contains(role) || role.ends_with("button")) return true;
        const bool plain = role.empty() || role == "group" || role == "unknown" || role == "generic";
        return plain && std::find(e.actions.begin(), e.actions.end(), "press") != e.actions.end();
    };
    Observation out = observation;
    std::int64_t next = 100000;
    for (const auto& e : observation.elements) next = std::max(next, e.id + 100000);
    const std::vector<Sight::Ask> asks = seen.names.all();
    for (std::size_t i = 0; i < seen.points.size(); ++i) {
        const ToviCore::Point p = seen.points[i];
        if (std::any_of(out.elements.begin(), out.elements.end(), [&](const auto& e) { return covers(e, p); }))
            continue;
        std::string label = i < asks.size() ? asks[i].text() : std::string();
        out.elements.push_back({.id = next++,
                                .role = "button",
                                .label = ActionCodec::clip(label, 80),
                                .frame = {p.x - 4, p.y - 4, 8, 8},
                                .enabled = true,
                                .actions = {"press"}});
    }
    return out;
}

std::string StepRunner::deniedNote(const std::string& reason) {
    return "not allowed, so it was not done: " + reason +
           ". Do not try to reach the same result another way. Tell the person in one sentence that it was not done, "
           "or do the rest of the request that does not need it.";
}

std::string StepRunner::declinedNote(const ToviCore::ConfirmRequest& request) {
    return std::string(declinedOpening) + " " +
           request.onDecline.value_or(
               "Do not try to reach the same result another way; ask what they want instead, or finish and say it "
               "was not done.");
}

std::string StepRunner::sameResultNote(const LiveRefusal& earlier) {
    return "not run: it does what \"" + ActionCodec::clip(earlier.what, 60) +
           "\" would have done, which was refused (" + ActionCodec::clip(earlier.why, 120) +
           "). Do not try to reach the same result another way. Tell the person in one sentence that it was not done, "
           "or do the rest of the request that does not need it.";
}

// --- Records ---------------------------------------------------------------------------

StepRecord StepRunner::newStep(const Action& action, const Judged& judged, const std::string& gate) const {
    return StepRecord{.id = TaskContext::newID(),
                      .index = judged.index,
                      .action = action.name(),
                      .summary = judged.summary,
                      .gate = gate};
}

StepOutcome StepRunner::refusal(const Action& action, const TaskPtr& task, const Judged& judged, const std::string& via,
                                const std::string& message, const std::string& note,
                                std::optional<std::string> detail) {
    StepRecord step = newStep(action, judged, "denied");
    step.via = via;
    step.message = message;
    step.detail = std::move(detail);
    record(task, action, judged.view.get(), step);
    StepOutcome out;
    out.result = ActionResult::failure(message, via);
    out.note = note;
    return out;
}

void StepRunner::record(const TaskPtr& task, const Action& action, const Observation* observation,
                        const StepRecord& step, const StepRecord* raw) {
    task->append(step);
    if (parts_.enqueue && !task->isFinished()) parts_.enqueue(AgentEvent::stepFinished(step), task);
    if (auto audit = parts_.audit ? parts_.audit() : nullptr) {
        audit->record(task->id, observation ? observation->app : std::nullopt, action, raw ? *raw : step, observation,
                      task->chartText);
    }
}

}  // namespace ToviAgent
