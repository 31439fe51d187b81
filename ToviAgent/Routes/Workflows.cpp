#include "ToviAgent/Routes/Workflows.h"

#include <algorithm>
#include <set>

#include "ToviAgent/Privacy/ControlPrivacy.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace JC = ToviPlatform::JsonCoding;
using ToviPlatform::Json;
using ToviPlatform::JsonDecodeError;

// --- RecordedWorkflow ----------------------------------------------------------------

RecordedWorkflow RecordedWorkflow::make(std::string id, std::string_view name, std::vector<WorkflowStep> steps) {
    return RecordedWorkflow{.id = std::move(id), .name = ToviPlatform::Text::trimmed(name), .steps = std::move(steps)};
}

bool RecordedWorkflow::valid() const {
    return WorkflowStep::clean(name, maxNameBytes) && !steps.empty() && steps.size() <= maxSteps &&
           std::all_of(steps.begin(), steps.end(), [](const WorkflowStep& step) { return step.valid(); });
}

bool RecordedWorkflow::safeToSave() const {
    return !ControlPrivacy::isSensitive(name) &&
           std::all_of(steps.begin(), steps.end(), [](const WorkflowStep& step) { return step.safeToRecord(); });
}

Json RecordedWorkflow::toJson() const {
    Json list = Json::array();
    for (const auto& step : steps) list.push_back(step.toJson());
    return Json{{"id", id}, {"name", name}, {"steps", std::move(list)}};
}

RecordedWorkflow RecordedWorkflow::fromJson(const Json& json) {
    const Json& object = JC::requireObject(json, "RecordedWorkflow");
    RecordedWorkflow out{.id = JC::requireString(object, "id"), .name = JC::requireString(object, "name")};
    if (!ToviPlatform::Crypto::isUUID(out.id)) throw JsonDecodeError("key \"id\" is not a UUID");
    const Json& steps = JC::requireMember(object, "steps");
    if (!steps.is_array()) throw JsonDecodeError("key \"steps\" is not an array");
    out.steps.reserve(steps.size());
    for (const Json& step : steps) out.steps.push_back(WorkflowStep::fromJson(step));
    return out;
}

// --- WorkflowRecording ---------------------------------------------------------------

void WorkflowRecording::append(const ToviCore::Action& action, const ToviCore::Observation* observation, bool ok) {
    std::lock_guard<std::mutex> guard(lock_);
    if (problem_) return;
    if (!ok) {
        problem_ = failedStep;
        return;
    }
    using A = ToviCore::Action;
    if (action.is<A::Read>() || action.is<A::Wait>() || action.is<A::Say>() || action.is<A::Ask>() ||
        action.is<A::Done>())
        return;
    if (steps_.size() >= RecordedWorkflow::maxSteps) {
        problem_ = tooMany;
        return;
    }
    auto step = WorkflowStep::capturing(action, observation);
    if (!step) {
        problem_ = "Couldn\u2019t record " + action.name() +
                   " safely. Choose a unique control without private details or use an app command.";
        return;
    }
    steps_.push_back(std::move(*step));
}

bool WorkflowRecording::addReviewedStep(const WorkflowStep& step) {
    std::lock_guard<std::mutex> guard(lock_);
    if (problem_ || steps_.size() >= RecordedWorkflow::maxSteps || !step.valid() || !step.safeToRecord()) return false;
    steps_.push_back(step);
    return true;
}

WorkflowRecording::Snapshot WorkflowRecording::snapshot() const {
    std::lock_guard<std::mutex> guard(lock_);
    return Snapshot{steps_, problem_};
}

void WorkflowRecording::finished(TaskState state) {
    if (state == TaskState::done || state == TaskState::asked) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (!problem_) problem_ = unfinished;
}

// --- WorkflowStore -------------------------------------------------------------------

std::vector<RecordedWorkflow> WorkflowStore::decode(const Json& json) {
    if (!json.is_array()) throw JsonDecodeError("workflows is not an array");
    std::vector<RecordedWorkflow> out;
    out.reserve(json.size());
    for (const Json& item : json) out.push_back(RecordedWorkflow::fromJson(item));
    return out;
}

bool WorkflowStore::validates(const std::vector<RecordedWorkflow>& workflows) {
    std::set<std::string> ids;
    for (const auto& workflow : workflows)
        if (!workflow.valid() || !ids.insert(workflow.id).second) return false;
    return true;
}

WorkflowStore::WorkflowStore(std::optional<StoreFiles::Path> directory, bool persist,
                             const ToviCore::WallClock& clock) {
    if (!persist) return;
    url_ = directory.value_or(StoreFiles::defaultDirectory()) / fileName;
    auto loaded = StoreFiles::load<std::vector<RecordedWorkflow>>(*url_, decode, clock);
    warning_ = std::move(loaded.readOnly);
    if (!loaded.value) return;
    if (!validates(*loaded.value)) {
        warning_ = invalidFile;
        StoreFiles::log().error(invalidFile);
        return;
    }
    items_ = std::move(*loaded.value);
}

std::vector<RecordedWorkflow> WorkflowStore::items() const {
    std::lock_guard<std::mutex> guard(lock_);
    return items_;
}

std::optional<std::string> WorkflowStore::warning() const {
    std::lock_guard<std::mutex> guard(lock_);
    return warning_;
}

WorkflowStore::Outcome WorkflowStore::save(const RecordedWorkflow& workflow) {
    if (!workflow.valid() || !workflow.safeToSave()) return Outcome::invalid;
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<RecordedWorkflow> list;
    for (const auto& item : items_)
        if (item.id != workflow.id) list.push_back(item);
    list.push_back(workflow);
    return writeLocked(std::move(list));
}

WorkflowStore::Outcome WorkflowStore::remove(const std::string& id) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<RecordedWorkflow> list;
    for (const auto& item : items_)
        if (item.id != id) list.push_back(item);
    return writeLocked(std::move(list));
}

WorkflowStore::Outcome WorkflowStore::writeLocked(std::vector<RecordedWorkflow> list) {
    if (warning_) return Outcome::readOnly;
    if (url_ && !StoreFiles::writeJSON(*url_, StoreFiles::Fields::encodeList(list))) return Outcome::writeFailed;
    items_ = std::move(list);
    return Outcome::saved;
}

}  // namespace ToviAgent
