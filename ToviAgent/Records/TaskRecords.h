#pragma once
// The account of one task: its steps, its timings, how it ended, and the
// note naming the person's words it did not use. Plain values, stored as
// JSON objects keyed by field name (optional fields left out when absent).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Support/RawValue.h"
#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviAgent {

struct StepRecord {
    // The longest `detail`, in characters.
    static constexpr std::int64_t maxDetail = 300;

    std::string id;          // a fresh UUID's text, made with the step
    std::int64_t index = 0;  // 1-based position in the task
    std::string action;      // the verb's name; "say" for a note shown as a step
    std::string summary;
    bool ok = false;
    std::string via;      // the result's method, "engine" or "gate"
    std::string message;  // empty for notes
    double ms = 0;
    std::string gate;  // "allow", "denied", "declined", …
    std::optional<ToviCore::Point> point;
    std::optional<std::string> detail;
    std::optional<std::string> note;

    bool operator==(const StepRecord&) const = default;

    [[nodiscard]] ToviPlatform::Json toJson() const;
    // Throws ToviPlatform::JsonDecodeError.
    static StepRecord fromJson(const ToviPlatform::Json& json);
};

// One model request and what happened until the next; times in ms, the
// instants counted from the task's start.
struct RoundTiming {
    double sentAtMS = 0;
    std::optional<double> firstTokenAtMS;
    std::optional<double> endAtMS;
    double modelMS = 0;
    double observeMS = 0;
    double actMS = 0;
    double settleMS = 0;
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t imageBytes = 0;

    // Time to the first token of this round's reply; not stored.
    [[nodiscard]] std::optional<double> firstTokenMS() const;

    bool operator==(const RoundTiming&) const = default;

    [[nodiscard]] ToviPlatform::Json toJson() const;
    static RoundTiming fromJson(const ToviPlatform::Json& json);
};

// Where a task's time (ms) and tokens went.
struct TaskTimings {
    double observeMS = 0;
    double modelMS = 0;
    double actMS = 0;
    double settleMS = 0;
    double userMS = 0;
    double overheadMS = 0;
    double totalMS = 0;
    std::int64_t modelCalls = 0;
    std::optional<double> firstTokenMS;
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::optional<double> decisionMS;
    std::optional<std::vector<RoundTiming>> rounds;
    std::optional<std::int64_t> namedSteps;
    std::optional<std::int64_t> namedMisses;
    std::optional<std::vector<std::string>> busyWaits;

    bool operator==(const TaskTimings&) const = default;

    [[nodiscard]] ToviPlatform::Json toJson() const;
    static TaskTimings fromJson(const ToviPlatform::Json& json);
};

enum class TaskState { done, stopped, failed, asked };

[[nodiscard]] std::string rawValue(TaskState value);

struct TaskRecord {
    std::string id;
    std::string text;
    std::string kind;  // "model" or "reflex"
    ToviPlatform::Date started;
    std::optional<ToviPlatform::Date> ended;
    std::optional<TaskState> state;
    std::string reply;
    std::vector<StepRecord> steps;
    TaskTimings timings;
    std::optional<std::string> error;
    std::optional<bool> notForTovi;
    std::optional<std::vector<std::string>> unused;
    std::optional<std::vector<std::string>> unsure;

    // The request was not meant for the agent and the task ended silently.
    [[nodiscard]] bool silent() const { return notForTovi.value_or(false); }
    // How many steps have this gate word: "declined" (the person said no, or
    // did not answer), "denied" (the safety gate refused them).
    [[nodiscard]] std::int64_t stepsGated(std::string_view gate) const;

    // "<name> didn't use: “a”, “b”. <name> may not have used: “c”." (the assistant's name)
    [[nodiscard]] static std::string unusedNote(const std::vector<std::string>& unused,
                                                const std::vector<std::string>& unsure);
    // The note for this record's own lists; none when both are empty.
    [[nodiscard]] std::optional<std::string> unusedNoteText() const;
    // The reply with a trailing note (and the blank line before it) taken off.
    [[nodiscard]] std::string replyWithoutUnusedNote() const;
    // Adds words to the lists and, for a done or asked task that is not
    // silent, puts one note for all of them at the end of the reply.
    void addUnused(const std::vector<std::string>& words, const std::vector<std::string>& unsureWords);

    bool operator==(const TaskRecord&) const = default;

    [[nodiscard]] ToviPlatform::Json toJson() const;
    static TaskRecord fromJson(const ToviPlatform::Json& json);
};

}  // namespace ToviAgent

template <>
std::optional<ToviAgent::TaskState> ToviCore::fromRaw<ToviAgent::TaskState>(std::string_view text);
template <>
const std::vector<ToviAgent::TaskState>& ToviCore::allCases<ToviAgent::TaskState>();
