#pragma once
// The rows the window shows for the engine's tasks: a step record as a row
// of its task's card, the card kept short, the live rows reconciled with the
// sealed record, the progressive form of a step for the status line, and a
// sealed record as a task row, a history entry and its closing message.
// Pure functions; ids are canonical upper-case UUID text.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviAgent/Records/EngineEvents.h"
#include "ToviAgent/Records/TaskRecords.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviUI/State/AppModel.h"
#include "ToviUI/Values/UIChoices.h"
#include "ToviUI/Values/UITask.h"

namespace ToviKit::TaskRows {

// Rows on a card before it is capped, and the rows a capped card keeps
// after its marker.
inline constexpr std::size_t cardRows = 50;
inline constexpr std::size_t cappedRows = 40;
// Steps a history record keeps after its marker.
inline constexpr std::size_t historySteps = 60;
// Tasks the window lists and history entries it shows.
inline constexpr std::size_t shownTasks = 200;
inline constexpr std::string_view markerSymbol = "ellipsis";

// The UUID the text spells, in canonical upper-case form; none when it is
// not UUID text.
[[nodiscard]] std::optional<std::string> uuidOf(std::string_view text);
// Sixteen bytes folded from the text's bytes (byte[i mod 16] × 31 + byte),
// as UUID text with no version or variant bits: the same text, the same id.
[[nodiscard]] std::string stableUUID(std::string_view text);
// uuidOf the text, else its stableUUID.
[[nodiscard]] std::string rowID(std::string_view text);

// The system symbol drawn for an action name; "circle" for any other.
[[nodiscard]] std::string symbol(std::string_view action);
// The first action name (in the table's order) drawn with the symbol, or "".
[[nodiscard]] std::string actionKind(std::string_view symbol);
// A step summary in its progressive form: "Click Send" → "Clicking Send".
[[nodiscard]] std::string gerund(std::string_view summary);

// A step as a row: running (no result yet, started at `now`) or finished.
[[nodiscard]] ToviUI::UIStep uiStep(const ToviAgent::StepRecord& step, bool running, ToviPlatform::Date now);
// Above 50 rows: one marker counting the earlier steps (adding to an
// existing marker's count) and the last 40 rows.
[[nodiscard]] std::vector<ToviUI::UIStep> capRows(std::vector<ToviUI::UIStep> rows);
// The live rows with the sealed record's steps put in: a row the record
// holds takes the record's form, a row still running fails (stopped or
// failed task) or goes, and record steps never seen live follow.
[[nodiscard]] std::vector<ToviUI::UIStep> mergeSteps(const std::vector<ToviUI::UIStep>& rows,
                                                     const ToviAgent::TaskRecord& record);

// The index of the last task with the id the task id spells.
[[nodiscard]] std::optional<std::size_t> taskIndex(const std::vector<ToviUI::UITask>& tasks,
                                                   const std::optional<std::string>& taskID);

// The window's phase and status line for an engine phase, given the summary
// of the step under way.
struct PhaseLine {
    ToviUI::UIPhase phase = ToviUI::UIPhase::idle;
    std::string status;
    bool operator==(const PhaseLine&) const = default;
};
[[nodiscard]] PhaseLine phaseLine(ToviAgent::Phase phase, std::string_view stepSummary);

// A task's end state as the window names it; none (still open) is running.
[[nodiscard]] ToviUI::UITaskState uiState(const std::optional<ToviAgent::TaskState>& state);
[[nodiscard]] ToviUI::UITimings uiTimings(const ToviAgent::TaskTimings& timings);
// A sealed record as a history row: every step finished.
[[nodiscard]] ToviUI::UITask uiTask(const ToviAgent::TaskRecord& record);
// What a row's header adds for the steps the person said no to or the gate
// refused: "Pay declined" (the step's quoted target, else its summary),
// "rm -rf ~ not allowed", "2 steps declined"; empty when there was none.
[[nodiscard]] std::string declinedNote(const ToviAgent::TaskRecord& record);
// Whether a done task's reply is the demo model's: it only waited.
[[nodiscard]] bool demoOnly(const ToviAgent::TaskRecord& record);
// The window's list once the history read at start is in: the rows listed
// meanwhile (tasks that ended before the read came back) first, then the
// read ones they do not already hold, at most shownTasks.
[[nodiscard]] std::vector<ToviUI::UITask> mergedHistory(std::vector<ToviUI::UITask> listed,
                                                        const std::vector<ToviUI::UITask>& read);
// At most 60 steps: beyond, a marker step counting the earlier ones and the last 60.
[[nodiscard]] ToviAgent::TaskRecord capSteps(ToviAgent::TaskRecord record);

struct FinishMessage {
    std::string text;
    ToviUI::UIMessageKind kind = ToviUI::UIMessageKind::reply;
    bool operator==(const FinishMessage&) const = default;
};
// What the person reads when the task ends, or none.
[[nodiscard]] std::optional<FinishMessage> finishMessage(const ToviAgent::TaskRecord& record);
// Whether the text is one of the model server's notices.
[[nodiscard]] bool isServerNotice(std::string_view text);
// A server notice leaves the notice line, and the message shown when it is one.
void clearServerNotices(ToviUI::AppModel& model);
// The record of a task row still running when the app quits, ended `now`.
[[nodiscard]] ToviAgent::TaskRecord stoppedRecord(const std::string& id, const ToviUI::UITask& task,
                                                  ToviPlatform::Date now);

}  // namespace ToviKit::TaskRows
