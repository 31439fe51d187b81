/*
 * Turns task records into JSON and back, and maintains the note about unused words at the end of a
 * reply. Each record type has one table of keys and members, which its toJson and fromJson both
 * pass to StoreFiles::Fields, so the two directions cannot drift apart. Nested records go through
 * the same pair of methods: a TaskRecord writes its steps and timings, and the timings write their
 * rounds. The note is not stored apart from the reply; it is rebuilt from the unused and unsure
 * lists whenever it has to be found or replaced.
 */
#include "ToviAgent/Records/TaskRecords.h"

#include <algorithm>

#include "ToviAgent/Records/StoreFiles.h"
#include "ToviCore/Support/AssistantName.h"

namespace ToviAgent {

using ToviPlatform::Json;

namespace {

// These words are what the files hold. Changing one leaves the states in existing files without a
// match, while a new state needs a row here and a larger table size.
constexpr ToviCore::RawTable::Table<TaskState, 4> states{{
    {TaskState::done, "done"},
    {TaskState::stopped, "stopped"},
    {TaskState::failed, "failed"},
    {TaskState::asked, "asked"},
}};

// “a”, “b”.
std::string quotedList(const std::vector<std::string>& words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += ", ";
        out += "\u201C" + words[i] + "\u201D";
    }
    // The full stop is added even for an empty list, so unusedNote calls this only for lists that
    // have words.
    return out + ".";
}

using StoreFiles::Fields::field;

// The keys are the file format, so renaming one cuts off the data stored under the old name. A
// plain member is read as required and an optional one as optional; make a new field optional if
// files written without it are to load.
const auto stepFields = std::make_tuple(
    field("id", &StepRecord::id), field("index", &StepRecord::index), field("action", &StepRecord::action),
    field("summary", &StepRecord::summary), field("ok", &StepRecord::ok), field("via", &StepRecord::via),
    field("message", &StepRecord::message), field("ms", &StepRecord::ms), field("gate", &StepRecord::gate),
    field("point", &StepRecord::point), field("detail", &StepRecord::detail), field("note", &StepRecord::note));

const auto roundFields =
    std::make_tuple(field("sentAtMS", &RoundTiming::sentAtMS), field("firstTokenAtMS", &RoundTiming::firstTokenAtMS),
                    field("endAtMS", &RoundTiming::endAtMS), field("modelMS", &RoundTiming::modelMS),
                    field("observeMS", &RoundTiming::observeMS), field("actMS", &RoundTiming::actMS),
                    field("settleMS", &RoundTiming::settleMS), field("inputTokens", &RoundTiming::inputTokens),
                    field("outputTokens", &RoundTiming::outputTokens), field("imageBytes", &RoundTiming::imageBytes));

// rounds is an optional list of records: it is left out when absent, and otherwise each item is
// written by RoundTiming::toJson.
const auto timingFields =
    std::make_tuple(field("observeMS", &TaskTimings::observeMS), field("modelMS", &TaskTimings::modelMS),
                    field("actMS", &TaskTimings::actMS), field("settleMS", &TaskTimings::settleMS),
                    field("userMS", &TaskTimings::userMS), field("overheadMS", &TaskTimings::overheadMS),
                    field("totalMS", &TaskTimings::totalMS), field("modelCalls", &TaskTimings::modelCalls),
                    field("firstTokenMS", &TaskTimings::firstTokenMS), field("inputTokens", &TaskTimings::inputTokens),
                    field("outputTokens", &TaskTimings::outputTokens), field("decisionMS", &TaskTimings::decisionMS),
                    field("rounds", &TaskTimings::rounds), field("namedSteps", &TaskTimings::namedSteps),
                    field("namedMisses", &TaskTimings::namedMisses), field("busyWaits", &TaskTimings::busyWaits));

// The members' types choose the stored form: started and ended become ISO 8601 text, state becomes
// its word from the table above, and steps becomes an array of objects.
const auto recordFields = std::make_tuple(
    field("id", &TaskRecord::id), field("text", &TaskRecord::text), field("kind", &TaskRecord::kind),
    field("started", &TaskRecord::started), field("ended", &TaskRecord::ended), field("state", &TaskRecord::state),
    field("reply", &TaskRecord::reply), field("steps", &TaskRecord::steps), field("timings", &TaskRecord::timings),
    field("error", &TaskRecord::error), field("notForTovi", &TaskRecord::notForTovi),
    field("unused", &TaskRecord::unused), field("unsure", &TaskRecord::unsure));

}  // namespace

std::string rawValue(TaskState value) { return ToviCore::RawTable::word(states, value); }

// Fields finds toJson and fromJson by name when it meets a nested record, so their names and
// signatures have to stay as they are.
Json StepRecord::toJson() const { return StoreFiles::Fields::encode(*this, stepFields); }
StepRecord StepRecord::fromJson(const Json& json) {
    return StoreFiles::Fields::decode<StepRecord>(json, "StepRecord", stepFields);
}

std::optional<double> RoundTiming::firstTokenMS() const {
    if (!firstTokenAtMS) return std::nullopt;
    // Both instants count from the start of the task: sent at 1200 and first token at 1850 gives
    // 650.
    return *firstTokenAtMS - sentAtMS;
}

Json RoundTiming::toJson() const { return StoreFiles::Fields::encode(*this, roundFields); }
RoundTiming RoundTiming::fromJson(const Json& json) {
    return StoreFiles::Fields::decode<RoundTiming>(json, "RoundTiming", roundFields);
}

Json TaskTimings::toJson() const { return StoreFiles::Fields::encode(*this, timingFields); }
TaskTimings TaskTimings::fromJson(const Json& json) {
    return StoreFiles::Fields::decode<TaskTimings>(json, "TaskTimings", timingFields);
}

Json TaskRecord::toJson() const { return StoreFiles::Fields::encode(*this, recordFields); }
TaskRecord TaskRecord::fromJson(const Json& json) {
    return StoreFiles::Fields::decode<TaskRecord>(json, "TaskRecord", recordFields);
}

// The same lists have to give the same text each time, because replyWithoutUnusedNote finds an old
// note by building it again. A note stored with different wording would not be recognised and
// would stay in the reply.
std::string TaskRecord::unusedNote(const std::vector<std::string>& unused, const std::vector<std::string>& unsure) {
    std::string note;
    if (!unused.empty()) note = ToviCore::AssistantName::named("@NAME@ didn't use: ") + quotedList(unused);
    if (!unsure.empty()) {
        if (!note.empty()) note += " ";
        note += ToviCore::AssistantName::named("@NAME@ may not have used: ") + quotedList(unsure);
    }
    return note;
}

std::int64_t TaskRecord::stepsGated(std::string_view gate) const {
    return std::count_if(steps.begin(), steps.end(), [gate](const StepRecord& step) { return step.gate == gate; });
}

std::optional<std::string> TaskRecord::unusedNoteText() const {
    // A lasting empty list lets u and s be references in both cases, with no copy of the words.
    static const std::vector<std::string> none;
    const auto& u = unused ? *unused : none;
    const auto& s = unsure ? *unsure : none;
    if (u.empty() && s.empty()) return std::nullopt;
    return unusedNote(u, s);
}

std::string TaskRecord::replyWithoutUnusedNote() const {
    auto note = unusedNoteText();
    // Only a note at the very end is cut. If anything follows it, or the lists no longer match it,
    // the reply comes back whole.
    if (!note || !reply.ends_with(*note)) return reply;
    // The note is cut by its characters; a whole-text suffix match makes
    // that the same as cutting its bytes.
    std::string rest = reply.substr(0, reply.size() - note->size());
    // Takes off the separator that addUnused puts in: "Done.", a blank line and the note become
    // "Done." again. A reply that was only the note becomes empty.
    if (rest.ends_with("\n\n")) rest.resize(rest.size() - 2);
    return rest;
}

void TaskRecord::addUnused(const std::vector<std::string>& words, const std::vector<std::string>& unsureWords) {
    if (words.empty() && unsureWords.empty()) return;
    // Has to come before the lists grow: the note now in the reply was built from the old lists,
    // and with the new ones it would not be found and a second note would follow it.
    const std::string base = replyWithoutUnusedNote();
    // Adds to the end and keeps repeated words. A list that is still empty is reset to absent, so
    // its key is left out of the JSON.
    auto extend = [](std::optional<std::vector<std::string>>& list, const std::vector<std::string>& more) {
        std::vector<std::string> all = list.value_or(std::vector<std::string>{});
        all.insert(all.end(), more.begin(), more.end());
        if (all.empty())
            list.reset();
        else
            list = std::move(all);
    };
    extend(unused, words);
    extend(unsure, unsureWords);
    // The lists have already grown by now, so a stopped, failed, silent or stateless task keeps
    // the words while its reply stays untouched.
    if (silent() || !(state == TaskState::done || state == TaskState::asked)) return;
    const std::string note = unusedNoteText().value_or("");
    // An empty base gets the note alone, without a blank line in front.
    reply = base.empty() ? note : base + "\n\n" + note;
}

}  // namespace ToviAgent

template <>
std::optional<ToviAgent::TaskState> ToviCore::fromRaw<ToviAgent::TaskState>(std::string_view text) {
    // A word outside the table gives no state instead of a default one.
    return RawTable::find(ToviAgent::states, text);
}
template <>
const std::vector<ToviAgent::TaskState>& ToviCore::allCases<ToviAgent::TaskState>() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<ToviAgent::TaskState> all = RawTable::cases(ToviAgent::states);
    return all;
}
