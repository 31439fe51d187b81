/*
 * Turns task records and their parts into JSON and back, and keeps the note on unused words at the
 * end of a task's reply. A TaskRecord encodes its steps and timings through their own toJson, and
 * the timings do the same for their rounds; decoding goes down the same way. Optional members are
 * left out when unset, and read back as unset when absent. The note is not stored apart from the
 * reply: it is rebuilt from the unused and unsure lists whenever it has to be found or replaced,
 * so lists and reply must change together.
 */
#include "ToviAgent/TaskRecords.h"


namespace ToviAgent {

namespace JC = ToviPlatform::JsonCoding;
using ToviPlatform::Json;
using ToviPlatform::JsonDecodeError;

namespace {

// The words stand in the JSON, so changing one makes records written with the old word unreadable.
// rawValue, fromRaw and allCases share this table and cannot drift apart.
constexpr ToviCore::RawTable::Table<TaskState, 4> states{{
    {TaskState::done, "done"},
    {TaskState::stopped, "stopped"},
    {TaskState::failed, "failed"},
    {TaskState::asked, "asked"},
}};

// The array under `key`, or none when the key is absent or null.
const Json* optionalArray(const Json& object, std::string_view key) {
    // A member of the wrong type is an error, not a missing value, so damaged data does not pass
    // for an unset list.
    const Json* member = JC::optionalMember(object, key);
    if (!member || member->is_null()) return nullptr;
    if (!member->is_array()) throw JsonDecodeError("key \"" + std::string(key) + "\" is not an array");
    return member;
}

// Unlike optionalArray, null is refused here too, because it is not an array.
const Json& requireArray(const Json& object, std::string_view key) {
    const Json& member = JC::requireMember(object, key);
    if (!member.is_array()) throw JsonDecodeError("key \"" + std::string(key) + "\" is not an array");
    return member;
}

// Works for a type with a static fromJson. An item that throws ends the whole decode, so no
// shortened list comes back.
template <class T>
std::vector<T> decodeEach(const Json& array) {
    std::vector<T> out;
    out.reserve(array.size());
    for (const Json& item : array) out.push_back(T::fromJson(item));
    return out;
}

std::vector<std::string> decodeStrings(const Json& array) {
    std::vector<std::string> out;
    for (const Json& item : array) {
        // Checked before get, so that a number among the words is reported as a JsonDecodeError
        // like the other faults here.
        if (!item.is_string()) throw JsonDecodeError("expected an array of strings");
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Keeps two cases apart: no list gives nullopt, while an empty array gives an empty vector.
std::optional<std::vector<std::string>> optionalStrings(const Json& object, std::string_view key) {
    if (const Json* array = optionalArray(object, key)) return decodeStrings(*array);
    return std::nullopt;
}

template <class T>
Json encodeEach(const std::vector<T>& values) {
    // Starts as an array, so a task without steps is written as [] and passes requireArray when it
    // is read again.
    Json array = Json::array();
    for (const T& value : values) array.push_back(value.toJson());
    return array;
}

// “a”, “b”.
std::string quotedList(const std::vector<std::string>& words) {
    // Adds the full stop itself. An empty list would give a lone full stop, so unusedNote checks
    // for that before calling.
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += ", ";
        out += "\u201C" + words[i] + "\u201D";
    }
    return out + ".";
}

bool endsWith(std::string_view text, std::string_view tail) {
    // The sizes must be compared first: with a longer tail the subtraction would wrap around and
    // substr would throw.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::string rawValue(TaskState value) { return ToviCore::RawTable::word(states, value); }

// --- StepRecord --------------------------------------------------------------

Json StepRecord::toJson() const {
    Json o = {{"id", id},           {"index", index}, {"action", action}, {"summary", summary}, {"ok", ok},
              {"via", via},         {"message", message}, {"ms", ms},     {"gate", gate}};
    // point, detail and note are the members a step may lack; the others are written even when
    // they are false or zero, since fromJson requires them.
    if (point) o["point"] = point->toJson();
    JC::setOptional(o, "detail", detail);
    JC::setOptional(o, "note", note);
    return o;
}

StepRecord StepRecord::fromJson(const Json& json) {
    const Json& o = JC::requireObject(json, "StepRecord");
    StepRecord s;
    s.id = JC::requireString(o, "id");
    s.index = JC::requireInt(o, "index");
    s.action = JC::requireString(o, "action");
    s.summary = JC::requireString(o, "summary");
    s.ok = JC::requireBool(o, "ok");
    s.via = JC::requireString(o, "via");
    s.message = JC::requireString(o, "message");
    s.ms = JC::requireDouble(o, "ms");
    s.gate = JC::requireString(o, "gate");
    // A null point is treated like a missing one instead of being handed to Point::fromJson.
    if (const Json* p = JC::optionalMember(o, "point"); p && !p->is_null()) s.point = ToviCore::Point::fromJson(*p);
    s.detail = JC::optionalString(o, "detail");
    s.note = JC::optionalString(o, "note");
    return s;
}

// --- RoundTiming -------------------------------------------------------------

std::optional<double> RoundTiming::firstTokenMS() const {
    // Without a first token there is no delay to give, and zero would look like an instant answer.
    // Otherwise a request sent at 1000 with its first token at 1250 gives 250.
    if (!firstTokenAtMS) return std::nullopt;
    return *firstTokenAtMS - sentAtMS;
}

Json RoundTiming::toJson() const {
    Json o = {{"sentAtMS", sentAtMS},       {"modelMS", modelMS},         {"observeMS", observeMS},
              {"actMS", actMS},             {"settleMS", settleMS},       {"inputTokens", inputTokens},
              {"outputTokens", outputTokens}, {"imageBytes", imageBytes}};
    // These two stay absolute times, as sentAtMS does; the delay to the first token is worked out
    // on demand and not written.
    JC::setOptional(o, "firstTokenAtMS", firstTokenAtMS);
    JC::setOptional(o, "endAtMS", endAtMS);
    return o;
}

RoundTiming RoundTiming::fromJson(const Json& json) {
    const Json& o = JC::requireObject(json, "RoundTiming");
    RoundTiming r;
    r.sentAtMS = JC::requireDouble(o, "sentAtMS");
    r.firstTokenAtMS = JC::optionalDouble(o, "firstTokenAtMS");
    r.endAtMS = JC::optionalDouble(o, "endAtMS");
    r.modelMS = JC::requireDouble(o, "modelMS");
    r.observeMS = JC::requireDouble(o, "observeMS");
    r.actMS = JC::requireDouble(o, "actMS");
    r.settleMS = JC::requireDouble(o, "settleMS");
    r.inputTokens = JC::requireInt(o, "inputTokens");
    r.outputTokens = JC::requireInt(o, "outputTokens");
    r.imageBytes = JC::requireInt(o, "imageBytes");
    return r;
}

// --- TaskTimings -------------------------------------------------------------

Json TaskTimings::toJson() const {
    Json o = {{"observeMS", observeMS},   {"modelMS", modelMS},       {"actMS", actMS},
              {"settleMS", settleMS},     {"userMS", userMS},         {"overheadMS", overheadMS},
              {"totalMS", totalMS},       {"modelCalls", modelCalls}, {"inputTokens", inputTokens},
              {"outputTokens", outputTokens}};
    JC::setOptional(o, "firstTokenMS", firstTokenMS);
    JC::setOptional(o, "decisionMS", decisionMS);
    // Unset rounds leave the key out, while an empty list is written as [], and fromJson keeps
    // that difference.
    if (rounds) o["rounds"] = encodeEach(*rounds);
    JC::setOptional(o, "namedSteps", namedSteps);
    JC::setOptional(o, "namedMisses", namedMisses);
    JC::setOptional(o, "busyWaits", busyWaits);
    return o;
}

TaskTimings TaskTimings::fromJson(const Json& json) {
    const Json& o = JC::requireObject(json, "TaskTimings");
    TaskTimings t;
    t.observeMS = JC::requireDouble(o, "observeMS");
    t.modelMS = JC::requireDouble(o, "modelMS");
    t.actMS = JC::requireDouble(o, "actMS");
    t.settleMS = JC::requireDouble(o, "settleMS");
    t.userMS = JC::requireDouble(o, "userMS");
    t.overheadMS = JC::requireDouble(o, "overheadMS");
    t.totalMS = JC::requireDouble(o, "totalMS");
    t.modelCalls = JC::requireInt(o, "modelCalls");
    t.firstTokenMS = JC::optionalDouble(o, "firstTokenMS");
    t.inputTokens = JC::requireInt(o, "inputTokens");
    t.outputTokens = JC::requireInt(o, "outputTokens");
    t.decisionMS = JC::optionalDouble(o, "decisionMS");
    if (const Json* array = optionalArray(o, "rounds")) t.rounds = decodeEach<RoundTiming>(*array);
    t.namedSteps = JC::optionalInt(o, "namedSteps");
    t.namedMisses = JC::optionalInt(o, "namedMisses");
    t.busyWaits = optionalStrings(o, "busyWaits");
    return t;
}

// --- TaskRecord --------------------------------------------------------------

Json TaskRecord::toJson() const {
    Json o = {{"id", id},
              {"text", text},
              {"kind", kind},
              {"started", JC::encodeDate(started)},
              {"reply", reply},
              {"steps", encodeEach(steps)},
              {"timings", timings.toJson()}};
    JC::setOptionalDate(o, "ended", ended);
    // A task without a state has no such key, which fromJson reads back as unset.
    if (state) o["state"] = rawValue(*state);
    JC::setOptional(o, "error", error);
    JC::setOptional(o, "notForTovi", notForTovi);
    JC::setOptional(o, "unused", unused);
    JC::setOptional(o, "unsure", unsure);
    return o;
}

TaskRecord TaskRecord::fromJson(const Json& json) {
    const Json& o = JC::requireObject(json, "TaskRecord");
    TaskRecord r;
    r.id = JC::requireString(o, "id");
    r.text = JC::requireString(o, "text");
    r.kind = JC::requireString(o, "kind");
    r.started = JC::requireDate(o, "started");
    r.ended = JC::optionalDate(o, "ended");
    if (const Json* s = JC::optionalMember(o, "state"); s && !s->is_null()) r.state = ToviCore::decodeRaw<TaskState>(*s, "TaskState");
    r.reply = JC::requireString(o, "reply");
    // steps must be present even when there are none, whereas the rounds inside the timings may be
    // missing.
    r.steps = decodeEach<StepRecord>(requireArray(o, "steps"));
    r.timings = TaskTimings::fromJson(JC::requireMember(o, "timings"));
    r.error = JC::optionalString(o, "error");
    r.notForTovi = JC::optionalBool(o, "notForTovi");
    r.unused = optionalStrings(o, "unused");
    r.unsure = optionalStrings(o, "unsure");
    return r;
}

// The wording must come out the same for the same lists, because replyWithoutUnusedNote finds the
// note by building it again. After a change of wording, notes in replies already saved are no
// longer recognised and a new one is added behind them.
std::string TaskRecord::unusedNote(const std::vector<std::string>& unused, const std::vector<std::string>& unsure) {
    std::string note;
    if (!unused.empty()) note = "Lanternfly didn't use: " + quotedList(unused);
    if (!unsure.empty()) {
        if (!note.empty()) note += " ";
        note += "Lanternfly may not have used: " + quotedList(unsure);
    }
    return note;
}

std::optional<std::string> TaskRecord::unusedNoteText() const {
    // A lasting empty list lets both references below bind without copying the words.
    static const std::vector<std::string> none;
    const auto& u = unused ? *unused : none;
    const auto& s = unsure ? *unsure : none;
    // Unset and empty lists count the same here, so a caller gets either a note with words in it
    // or nothing.
    if (u.empty() && s.empty()) return std::nullopt;
    return unusedNote(u, s);
}

std::string TaskRecord::replyWithoutUnusedNote() const {
    auto note = unusedNoteText();
    // If the reply does not end in the note built from the present lists, nothing is cut.
    if (!note || !endsWith(reply, *note)) return reply;
    // The note is cut by its characters; a whole-text suffix match makes
    // that the same as cutting its bytes.
    std::string rest = reply.substr(0, reply.size() - note->size());
    // Takes off the blank line that addUnused puts between answer and note. A reply that was just
    // the note ends up empty.
    if (endsWith(rest, "\n\n")) rest.resize(rest.size() - 2);
    return rest;
}

// Adds to both lists and rewrites the note at the end of the reply, so repeated calls leave one
// note. With the reply “Done.”, adding “now” and later “later” gives “Done.” and a single note
// naming both. Words are not checked for duplicates.
void TaskRecord::addUnused(const std::vector<std::string>& words, const std::vector<std::string>& unsureWords) {
    if (words.empty() && unsureWords.empty()) return;
    // Must come before the lists grow: the old note is found by rebuilding it from them, and with
    // the new words included it would no longer match the reply.
    const std::string base = replyWithoutUnusedNote();
    auto extend = [](std::optional<std::vector<std::string>>& list, const std::vector<std::string>& more) {
        std::vector<std::string> all = list.value_or(std::vector<std::string>{});
        all.insert(all.end(), more.begin(), more.end());
        // An empty result is stored as unset, so adding unused words alone does not leave an empty
        // unsure list in the JSON.
        if (all.empty()) list.reset();
        else list = std::move(all);
    };
    extend(unused, words);
    extend(unsure, unsureWords);
    // The words are already in the lists by now, so a silent, failed, stopped or still unfinished
    // task keeps them while its reply stays as it is.
    if (silent() || !(state == TaskState::done || state == TaskState::asked)) return;
    const std::string note = unusedNoteText().value_or("");
    // An empty answer gets the note alone, without a blank line in front.
    reply = base.empty() ? note : base + "\n\n" + note;
}

}  // namespace ToviAgent

// Defined here because the table is in an unnamed namespace and cannot be reached from other
// source files.
template <>
std::optional<ToviAgent::TaskState> ToviCore::fromRaw<ToviAgent::TaskState>(std::string_view text) {
    return RawTable::find(ToviAgent::states, text);
}
template <>
const std::vector<ToviAgent::TaskState>& ToviCore::allCases<ToviAgent::TaskState>() {
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const std::vector<ToviAgent::TaskState> all = RawTable::cases(ToviAgent::states);
    return all;
}
