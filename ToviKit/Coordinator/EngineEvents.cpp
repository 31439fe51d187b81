#include "ToviKit/Coordinator/EngineEvents.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <map>
#include <set>

#include "ToviKit/Backends/DemoBackend.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit::TaskRows {

namespace Text = ToviPlatform::Text;
using ToviAgent::StepRecord;
using ToviAgent::TaskRecord;
using ToviAgent::TaskState;
using ToviUI::UIStep;

namespace {

// Action names in the order the symbol is looked up backwards.
constexpr std::array<std::pair<std::string_view, std::string_view>, 29> kSymbols{{
    {"click", "cursorarrow.click"},
    {"hover", "cursorarrow"},
    {"type", "keyboard"},
    {"key", "command"},
    {"scroll", "scroll"},
    {"drag", "hand.draw"},
    {"stroke", "scribble.variable"},
    {"hold", "hand.tap"},
    {"set_value", "slider.horizontal.3"},
    {"menu", "filemenu.and.selection"},
    {"open", "arrow.up.forward.app"},
    {"app", "app.badge"},
    {"window", "macwindow"},
    {"switch_window", "macwindow.on.rectangle"},
    {"system", "gearshape"},
    {"read", "doc.text.magnifyingglass"},
    {"shell", "terminal"},
    {"applescript", "applescript"},
    {"wait", "hourglass"},
    {"say", "text.bubble"},
    {"ask", "questionmark.bubble"},
    {"remember", "brain"},
    {"camera", "camera"},
    {"capture", "camera.viewfinder"},
    {"record", "record.circle"},
    {"rule", "waveform"},
    {"rule_fired", "ear"},
    {"write", "doc.badge.arrow.up"},
    {"done", "checkmark.circle"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kGerunds{{
    {"Set", "Setting"},
    {"Quit", "Quitting"},
    {"Drag", "Dragging"},
    {"Run", "Running"},
    {"Stop", "Stopping"},
    {"Tap", "Tapping"},
    {"Hit", "Hitting"},
    {"Put", "Putting"},
    {"Get", "Getting"},
    {"Shut", "Shutting"},
    {"Go", "Going"},
    {"See", "Seeing"},
    {"Wait", "Waiting"},
    {"Say", "Saying"},
    {"Ask", "Asking"},
    {"Done", "Finishing"},
}};

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string uuidText(const std::array<std::uint8_t, 16>& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

// The count an existing marker row carries, when the row is one.
std::optional<std::int64_t> markerCount(const UIStep& row) {
    if (row.symbol != markerSymbol) return std::nullopt;
    const std::string_view title = row.title;
    const std::string_view word = title.substr(0, title.find(' '));
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), count);
    if (word.empty() || error != std::errc{} || end != word.data() + word.size()) return 0;
    return count;
}

std::string earlierSteps(std::int64_t count) { return std::to_string(count) + " earlier steps"; }

}  // namespace

std::optional<std::string> uuidOf(std::string_view text) {
    if (!ToviPlatform::Crypto::isUUID(text)) return std::nullopt;
    return Text::uppercased(text);
}

std::string stableUUID(std::string_view text) {
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto& byte = bytes[i % bytes.size()];
        byte = static_cast<std::uint8_t>(byte * 31U + static_cast<unsigned char>(text[i]));
    }
    return uuidText(bytes);
}

std::string rowID(std::string_view text) { return uuidOf(text).value_or(stableUUID(text)); }

std::string symbol(std::string_view action) {
    for (const auto& [name, drawn] : kSymbols)
        if (name == action) return std::string(drawn);
    return "circle";
}

std::string actionKind(std::string_view symbol) {
    for (const auto& [name, drawn] : kSymbols)
        if (drawn == symbol) return std::string(name);
    return "";
}

std::string gerund(std::string_view summary) {
    const std::string text = Text::trimmed(summary);
    if (text.empty()) return text;
    const std::size_t space = text.find(' ');
    const std::string word = text.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : text.substr(space);
    for (const auto& [plain, progressive] : kGerunds)
        if (word == plain) return std::string(progressive) + rest;
    if (Text::clusterCount(word) >= 3 && endsWith(word, "e") && !endsWith(word, "ee"))
        return word.substr(0, word.size() - 1) + "ing" + rest;
    const auto scalars = Text::scalars(word);
    const bool capitalWord =
        Text::isUppercase(scalars.front()) &&
        std::all_of(scalars.begin(), scalars.end(), [](char32_t c) { return Text::inSet(c, Text::CharSet::letters); });
    if (capitalWord) return word + "ing" + rest;
    return text;
}

UIStep uiStep(const StepRecord& step, bool running, ToviPlatform::Date now) {
    UIStep row{.id = rowID(step.id), .symbol = symbol(step.action), .title = step.summary, .ms = step.ms};
    if (running) {
        row.started = now;
        return row;
    }
    row.ok = step.ok;
    if (step.gate == "declined" || step.gate == "denied" || !step.ok)
        row.detail = step.message;
    else if (step.via != "none" && step.via != "noop")
        row.detail = step.via;
    return row;
}

std::vector<UIStep> capRows(std::vector<UIStep> rows) {
    if (rows.size() <= cardRows) return rows;
    std::int64_t earlier = 0;
    if (const auto count = markerCount(rows.front())) {
        earlier = *count;
        rows.erase(rows.begin());
    }
    const auto n = static_cast<std::int64_t>(rows.size());
    std::vector<UIStep> out;
    out.reserve(cappedRows + 1);
    out.push_back({.id = ToviPlatform::Crypto::uuid(),
                   .symbol = std::string(markerSymbol),
                   .title = earlierSteps(earlier + n - static_cast<std::int64_t>(cappedRows)),
                   .ok = true});
    out.insert(out.end(), rows.end() - static_cast<std::ptrdiff_t>(cappedRows), rows.end());
    return out;
}

std::vector<UIStep> mergeSteps(const std::vector<UIStep>& rows, const TaskRecord& record) {
    std::vector<UIStep> sealed;
    std::map<std::string, std::size_t> byID;
    for (const auto& step : record.steps) {
        sealed.push_back(uiStep(step, false, {}));
        byID.emplace(sealed.back().id, sealed.size() - 1);
    }
    const bool stopped = record.state == TaskState::stopped;
    const bool unfinished = stopped || record.state == TaskState::failed;
    std::set<std::string> used;
    std::vector<UIStep> out;
    for (const auto& row : rows) {
        if (const auto found = byID.find(row.id); found != byID.end()) {
            UIStep merged = sealed[found->second];
            merged.started = row.started;
            out.push_back(std::move(merged));
            used.insert(row.id);
        } else if (!row.ok) {
            if (!unfinished) continue;
            UIStep failed = row;
            failed.ok = false;
            if (failed.detail.empty()) failed.detail = stopped ? "Stopped" : "Did not finish";
            out.push_back(std::move(failed));
        } else {
            out.push_back(row);
        }
    }
    for (const auto& row : sealed)
        if (used.insert(row.id).second) out.push_back(row);
    return out;
}

std::optional<std::size_t> taskIndex(const std::vector<ToviUI::UITask>& tasks,
                                     const std::optional<std::string>& taskID) {
    if (!taskID) return std::nullopt;
    const auto id = uuidOf(*taskID);
    if (!id) return std::nullopt;
    for (std::size_t i = tasks.size(); i-- > 0;)
        if (tasks[i].id == *id) return i;
    return std::nullopt;
}

PhaseLine phaseLine(ToviAgent::Phase phase, std::string_view stepSummary) {
    using ToviAgent::Phase;
    using ToviUI::UIPhase;
    const auto stepOr = [&](std::string_view otherwise) {
        return stepSummary.empty() ? std::string(otherwise) : gerund(stepSummary);
    };
    switch (phase) {
        case Phase::idle:
            return {UIPhase::idle, ""};
        case Phase::observing:
            return {UIPhase::observing, "Looking"};
        case Phase::thinking:
            return {UIPhase::thinking, "Thinking"};
        case Phase::acting:
            return {UIPhase::acting, stepOr("Working")};
        case Phase::settling:
            return {UIPhase::settling, stepOr("Waiting for the screen")};
        case Phase::waitingForUser:
            return {UIPhase::waitingForUser, "Waiting for you"};
        case Phase::held:
            return {UIPhase::waitingForUser, "Paused"};
    }
    return {};
}

ToviUI::UITaskState uiState(const std::optional<TaskState>& state) {
    using ToviUI::UITaskState;
    if (!state) return UITaskState::running;
    switch (*state) {
        case TaskState::done:
            return UITaskState::done;
        case TaskState::stopped:
            return UITaskState::stopped;
        case TaskState::failed:
            return UITaskState::failed;
        case TaskState::asked:
            return UITaskState::asked;
    }
    return UITaskState::running;
}

ToviUI::UITimings uiTimings(const ToviAgent::TaskTimings& timings) {
    return {.totalMS = timings.totalMS,
            .modelMS = timings.modelMS + timings.decisionMS.value_or(0),
            .toviMS = timings.observeMS + timings.actMS + timings.settleMS + timings.overheadMS,
            .modelCalls = timings.modelCalls,
            .inputTokens = timings.inputTokens,
            .outputTokens = timings.outputTokens};
}

std::vector<ToviUI::UITask> mergedHistory(std::vector<ToviUI::UITask> listed, const std::vector<ToviUI::UITask>& read) {
    for (const auto& row : read) {
        if (listed.size() >= shownTasks) break;
        const bool held = std::any_of(listed.begin(), listed.end(), [&](const auto& r) { return r.id == row.id; });
        if (!held) listed.push_back(row);
    }
    if (listed.size() > shownTasks) listed.resize(shownTasks);
    return listed;
}

ToviUI::UITask uiTask(const TaskRecord& record) {
    ToviUI::UITask task{.id = rowID(record.id),
                        .text = record.text,
                        .instant = record.kind == "reflex",
                        .state = uiState(record.state),
                        .reply = !record.reply.empty() ? record.reply : record.error.value_or(""),
                        .timings = uiTimings(record.timings),
                        .started = record.started};
    for (const auto& step : record.steps) task.steps.push_back(uiStep(step, false, {}));
    task.declined = declinedNote(record);
    task.demoOnly = demoOnly(record);
    return task;
}

bool demoOnly(const TaskRecord& record) {
    return record.state == ToviAgent::TaskState::done && record.reply == DemoBackend::sentence;
}

std::string declinedNote(const TaskRecord& record) {
    const std::int64_t declined = record.stepsGated("declined"), denied = record.stepsGated("denied");
    if (declined + denied > 1)
        return std::to_string(declined + denied) + " steps " + (denied == 0 ? "declined" : "not done");
    const auto step = std::find_if(record.steps.rbegin(), record.steps.rend(),
                                   [](const StepRecord& s) { return s.gate == "declined" || s.gate == "denied"; });
    if (step == record.steps.rend()) return "";
    const std::string how = step->gate == "declined" ? " declined" : " not allowed";
    // The quoted name of what it acted on, what a click pressed or a command ran ("Click Pay"
    // gives Pay, "Run rm -rf ~" gives rm -rf ~), else the whole summary.
    const std::string& summary = step->summary;
    const std::string open = "\u201C", close = "\u201D";
    const auto from = summary.find(open);
    const auto to = from == std::string::npos ? from : summary.find(close, from + open.size());
    if (to != std::string::npos && to > from + open.size())
        return summary.substr(from + open.size(), to - from - open.size()) + how;
    for (const std::string verb : {"Click ", "Run "})
        if (summary.size() > verb.size() && summary.starts_with(verb)) return summary.substr(verb.size()) + how;
    return (summary.empty() ? std::string("A step") : summary) + how;
}

TaskRecord capSteps(TaskRecord record) {
    if (record.steps.size() <= historySteps) return record;
    const auto earlier = static_cast<std::int64_t>(record.steps.size() - historySteps);
    std::vector<StepRecord> steps;
    steps.reserve(historySteps + 1);
    steps.push_back(StepRecord{
        .id = ToviPlatform::Crypto::uuid(), .index = 0, .summary = earlierSteps(earlier), .ok = true, .gate = "allow"});
    steps.insert(steps.end(), std::make_move_iterator(record.steps.end() - static_cast<std::ptrdiff_t>(historySteps)),
                 std::make_move_iterator(record.steps.end()));
    record.steps = std::move(steps);
    return record;
}

std::optional<FinishMessage> finishMessage(const TaskRecord& record) {
    using ToviUI::UIMessageKind;
    const auto note = record.unusedNoteText();
    FinishMessage message;
    if (record.state == TaskState::stopped) {
        if (!note) return std::nullopt;
        message = {*note, UIMessageKind::notice};
    } else if (record.state == TaskState::failed) {
        // A blank error names no failure, so it reads as none.
        const bool hasError = record.error && !Text::trimmed(*record.error).empty();
        std::string text = hasError ? *record.error : !record.reply.empty() ? record.reply : "That did not work.";
        if (note) text += "\n\n" + *note;
        message = {std::move(text), UIMessageKind::failure};
    } else {
        if (record.kind == "reflex") return std::nullopt;
        message = {record.reply, UIMessageKind::reply};
    }
    message.text = Text::trimmed(message.text);
    if (message.text.empty()) return std::nullopt;
    return message;
}

bool isServerNotice(std::string_view text) {
    using ToviPlatform::AssistantName::named;
    static const std::vector<std::string> beginnings{named("@NAME@'s model server is off"),
                                                     "Could not reach your model server", "Shared model unavailable.",
                                                     "Could not connect to the model server."};
    static const std::vector<std::string> whole{
        "The model server is starting. Try again in a moment.", "This Mac is offline, or Runpod can't be reached.",
        named("This copy of @NAME@ can no longer connect. Ask for a newer copy."), "The jq tool is not installed.",
        named("The server refused @NAME@'s key.")};
    return std::any_of(beginnings.begin(), beginnings.end(),
                       [&](const std::string& start) { return text.starts_with(start); }) ||
           std::find(whole.begin(), whole.end(), text) != whole.end();
}

void clearServerNotices(ToviUI::AppModel& model) {
    if (const auto& notice = model.notice(); notice && isServerNotice(*notice)) model.notice.set({});
    if (const auto& message = model.message();
        message && message->kind == ToviUI::UIMessageKind::notice && isServerNotice(message->text))
        model.dismissMessage(message->id);
}

TaskRecord stoppedRecord(const std::string& id, const ToviUI::UITask& task, ToviPlatform::Date now) {
    TaskRecord record{.id = id,
                      .text = task.text,
                      .kind = task.instant ? "reflex" : "model",
                      .started = task.started,
                      .ended = now,
                      .state = TaskState::stopped,
                      .reply = "Stopped.",
                      .error = "quitting"};
    std::int64_t index = 0;
    for (const auto& row : task.steps)
        record.steps.push_back(StepRecord{.id = ToviPlatform::Crypto::uuid(),
                                          .index = ++index,
                                          .action = actionKind(row.symbol),
                                          .summary = row.title,
                                          .ok = row.ok.value_or(false),
                                          .message = row.detail,
                                          .ms = row.ms,
                                          .gate = "allow"});
    record.timings.totalMS = now.secondsSince(task.started) * 1000;
    return record;
}

}  // namespace ToviKit::TaskRows
