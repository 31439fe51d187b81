// Guide mode: nothing that changes the computer is performed. A hover on a
// listed element marks its place; a capture gives the picture of the screen
// without saving a file or touching the pasteboard; waiting, talking, asking
// and finishing run as usual; everything else is skipped with a sentence.
#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/Steps/StepRunner.h"
#include "ToviAgent/Steps/internal/Judged.h"

namespace ToviAgent {

using ToviCore::Action;
using ToviCore::ActionResult;
using ToviCore::Observation;

namespace {

// The centre of a listed, visible, non-secure element in screen points, when it lies on the display.
std::optional<ToviCore::Point> markPoint(const Observation& look, std::int64_t id) {
    const auto* e = look.element(id);
    if (!e || e->secure || e->frame.w <= 0 || e->frame.h <= 0) return std::nullopt;
    const auto& map = look.map;
    const double sx = map.imageWidth < 1 ? 1 : map.displayFrame.w / static_cast<double>(map.imageWidth);
    const double sy = map.imageHeight < 1 ? 1 : map.displayFrame.h / static_cast<double>(map.imageHeight);
    const ToviCore::Point p{map.displayFrame.x + (e->frame.x + e->frame.w / 2) * sx,
                            map.displayFrame.y + (e->frame.y + e->frame.h / 2) * sy};
    if (!map.displayFrame.contains(p.x, p.y)) return std::nullopt;
    return p;
}

}  // namespace

std::optional<StepOutcome> StepRunner::guide(const Action& action, const TaskPtr& task) {
    if (action.is<Action::Wait>() || action.is<Action::Say>() || action.is<Action::Ask>() || action.is<Action::Done>())
        return std::nullopt;
    if (!task->isLive()) return stopped();

    Judged judged;
    judged.index = task->stepCount() + 1;
    judged.current = task->current();
    judged.view = judged.current;
    StepOutcome out;

    if (const auto* hover = action.as<Action::Hover>(); hover && judged.current) {
        const auto* id = hover->target.elementID();
        if (auto point = id ? markPoint(*judged.current, *id) : std::nullopt) {
            const auto* e = judged.current->element(*id);
            judged.summary = "Point to " + ActionCodec::clip(e->label.empty() ? e->role : e->label, 80);
            StepRecord step = newStep(action, judged, "allow");
            step.action = "point";
            step.ok = true;
            step.via = "guide";
            step.message = "No input sent";
            step.point = point;
            record(task, action, judged.view.get(), step);
            out.result = ActionResult::success("Marked on screen only", "guide");
            return out;
        }
    }

    if (action.is<Action::Capture>() && parts_.perceiver) {
        // The picture only: a capture's file and pasteboard would change the computer.
        ToviCore::ObserveOptions options = settings().observe;
        options.screenshot = true;
        options.elements = false;
        options.seen = false;
        options.pictureOnly = true;
        const Observation look = parts_.perceiver->observe(options);
        if (!task->isLive()) return stopped();
        if (look.screenshot && !look.screenshot->jpeg.empty()) {
            judged.summary = "Look at the screen";
            StepRecord step = newStep(action, judged, "allow");
            step.ok = true;
            step.via = "guide";
            step.message = guideCaptureMessage;
            record(task, action, judged.view.get(), step);
            out.result = ActionResult::success(guideCaptureMessage, "guide");
            out.ran = true;
            out.picture = look.screenshot->jpeg;
            return out;
        }
    }

    judged.summary = "Skipped " + action.name();
    StepRecord step = newStep(action, judged, "denied");
    step.via = "guide";
    step.message = guideMessage;
    record(task, action, judged.view.get(), step);
    out.result = ActionResult::failure(guideMessage, "guide");
    out.note = guideMessage;
    out.engineRefused = true;
    return out;
}

}  // namespace ToviAgent
