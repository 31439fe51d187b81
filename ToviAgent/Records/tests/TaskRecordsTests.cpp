// Task and step records through their JSON form, the unused-words note, and
// the small vocabularies of the engine (phases, settings, picture policy).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ToviAgent/Records/EngineEvents.h"
#include "ToviAgent/Records/EngineSettings.h"
#include "ToviAgent/Records/TaskRecords.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviAgent {
namespace {

using ToviPlatform::Date;
using ToviPlatform::Json;
using ToviPlatform::JsonDecodeError;
namespace JC = ToviPlatform::JsonCoding;

// Every optional is set, so a field forgotten on either side of the JSON form shows up as a
// difference. The curly quotes take non-ASCII text through the same path.
StepRecord fullStep() {
    return StepRecord{"3F2504E0-4F89-41D3-9A0C-0305E82C3301",
                      2,
                      "click",
                      "Click “Save”",
                      true,
                      "ax",
                      "Clicked Save.",
                      12.5,
                      "allow",
                      ToviCore::Point{10.5, 20},
                      "long output",
                      "a remark"};
}

// Sets every optional of the record, its timings and its round, which lets other tests remove or
// spoil one key at a time. The numbers agree with each other: 40 + 900 + 30 + 20 + 5 + 5 gives the
// total of 1000, and 1850 - 1200 gives the first token time of 650.
TaskRecord fullRecord() {
    RoundTiming round;
    round.sentAtMS = 1200;
    round.firstTokenAtMS = 1850;
    round.endAtMS = 2300;
    round.modelMS = 900;
    round.observeMS = 40;
    round.actMS = 30;
    round.settleMS = 20;
    round.inputTokens = 1500;
    round.outputTokens = 60;
    round.imageBytes = 48000;
    TaskTimings timings;
    timings.observeMS = 40;
    timings.modelMS = 900;
    timings.actMS = 30;
    timings.settleMS = 20;
    timings.userMS = 5;
    timings.overheadMS = 5;
    timings.totalMS = 1000;
    timings.modelCalls = 1;
    timings.firstTokenMS = 650;
    timings.inputTokens = 1500;
    timings.outputTokens = 60;
    timings.decisionMS = 3;
    timings.rounds = std::vector<RoundTiming>{round};
    timings.namedSteps = 4;
    timings.namedMisses = 1;
    timings.busyWaits = std::vector<std::string>{"Safari"};
    TaskRecord r{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                 "save the file",
                 "model",
                 Date{1767225600},
                 Date{1767225660},
                 TaskState::done,
                 "Saved.",
                 {fullStep()},
                 timings,
                 "none"};
    // An explicit false differs from an absent value, and the round trip has to keep the two
    // apart.
    r.notForTovi = false;
    r.unused = std::vector<std::string>{"alpha"};
    r.unsure = std::vector<std::string>{"beta"};
    return r;
}

// The counterpart of fullRecord: every optional is absent and the lists are empty. Without an end
// or a state it also serves as a task that is still running.
TaskRecord minimalRecord() {
    return TaskRecord{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                      "hello",
                      "reflex",
                      Date{1767225600},
                      std::nullopt,
                      std::nullopt,
                      "",
                      {},
                      TaskTimings{},
                      std::nullopt};
}

// Goes through text and back, so the tests see what a file would give and not the Json value in
// memory. The result of parse is dereferenced unchecked, so it must only be given records whose
// encoding parses.
Json encoded(const TaskRecord& r) { return *JC::parse(JC::encode(r.toJson())); }

TEST(TaskRecordJson, EveryFieldRoundTrips) {
    const TaskRecord r = fullRecord();
    EXPECT_EQ(TaskRecord::fromJson(encoded(r)), r);
    EXPECT_EQ(StepRecord::fromJson(*JC::parse(JC::encode(fullStep().toJson()))), fullStep());
    const Json j = r.toJson();
    // These spellings are checked directly because a round trip would not notice a mistake made
    // the same way in writing and reading.
    EXPECT_EQ(j["started"], "2026-01-01T00:00:00Z");
    EXPECT_EQ(j["state"], "done");
    EXPECT_EQ(j["steps"][0]["point"], (Json{{"x", 10.5}, {"y", 20.0}}));
}

TEST(TaskRecordJson, AbsentOptionalsAreLeftOutAndReadBackAbsent) {
    const TaskRecord r = minimalRecord();
    const Json j = encoded(r);
    // An absent value must leave no key at all, not a key holding null.
    for (const char* key : {"ended", "state", "error", "notForTovi", "unused", "unsure"})
        EXPECT_FALSE(j.contains(key)) << key;
    EXPECT_EQ(TaskRecord::fromJson(j), r);
    EXPECT_FALSE(TaskRecord::fromJson(j).silent());

    Json step = StepRecord{"id", 1, "say", "Note", true, "engine", "", 0, "allow"}.toJson();
    for (const char* key : {"point", "detail", "note"}) EXPECT_FALSE(step.contains(key)) << key;
    Json timings = TaskTimings{}.toJson();
    for (const char* key : {"firstTokenMS", "decisionMS", "rounds", "namedSteps", "namedMisses", "busyWaits"})
        EXPECT_FALSE(timings.contains(key)) << key;
}

TEST(TaskRecordJson, StateNullOrMissingIsAbsent) {
    Json j = encoded(fullRecord());
    // Reading is more lenient than writing: null is never written for a missing state, but it is
    // accepted and means the same as no key.
    j["state"] = nullptr;
    EXPECT_EQ(TaskRecord::fromJson(j).state, std::nullopt);
    j.erase("state");
    EXPECT_EQ(TaskRecord::fromJson(j).state, std::nullopt);
}

TEST(TaskRecordJson, DatesComeBackAsWholeSeconds) {
    TaskRecord r = minimalRecord();
    // The fraction is cut off, not rounded: 1767225600.75 comes back as 1767225600, where rounding
    // would give 1767225601. A record with fractional dates therefore does not equal its reloaded
    // self.
    r.started = Date{1767225600.75};
    r.ended = Date{1767225601.2};
    const TaskRecord back = TaskRecord::fromJson(encoded(r));
    EXPECT_EQ(back.started, Date{1767225600});
    EXPECT_EQ(back.ended, Date{1767225601});
}

TEST(TaskRecordJson, SilentOnlyWhenNotForToviIsTrue) {
    Json j = encoded(minimalRecord());
    EXPECT_FALSE(TaskRecord::fromJson(j).silent());
    // Absent and false lead to the same answer from silent(), although they are stored
    // differently.
    j["notForTovi"] = false;
    EXPECT_FALSE(TaskRecord::fromJson(j).silent());
    j["notForTovi"] = true;
    EXPECT_TRUE(TaskRecord::fromJson(j).silent());
}

// Each required key, taken away from a full record (at the path given),
// makes the whole record unreadable.
TEST(TaskRecordJson, EveryRequiredKeyIsRequired) {
    const Json full = encoded(fullRecord());
    // Each loop starts from a fresh copy of the full record, so exactly one key is missing at a
    // time. A key added as required belongs in one of these lists; an optional one belongs in the
    // test for absent values.
    const std::vector<std::string> recordKeys{"id", "text", "kind", "started", "reply", "steps", "timings"};
    const std::vector<std::string> stepKeys{"id", "index", "action", "summary", "ok", "via", "message", "ms", "gate"};
    const std::vector<std::string> timingKeys{"observeMS",  "modelMS", "actMS",      "settleMS",    "userMS",
                                              "overheadMS", "totalMS", "modelCalls", "inputTokens", "outputTokens"};
    // firstTokenAtMS is not listed because a round may lack it.
    const std::vector<std::string> roundKeys{"sentAtMS", "modelMS",     "observeMS",    "actMS",
                                             "settleMS", "inputTokens", "outputTokens", "imageBytes"};
    for (const auto& key : recordKeys) {
        Json j = full;
        j.erase(key);
        EXPECT_THROW(TaskRecord::fromJson(j), JsonDecodeError) << key;
    }
    for (const auto& key : stepKeys) {
        Json j = full;
        // The key is removed deep inside, yet the whole record is read, which shows that a fault
        // in one step is not skipped or filled with a default.
        j["steps"][0].erase(key);
        EXPECT_THROW(TaskRecord::fromJson(j), JsonDecodeError) << "step " << key;
    }
    for (const auto& key : timingKeys) {
        Json j = full;
        j["timings"].erase(key);
        EXPECT_THROW(TaskRecord::fromJson(j), JsonDecodeError) << "timings " << key;
    }
    for (const auto& key : roundKeys) {
        Json j = full;
        j["timings"]["rounds"][0].erase(key);
        EXPECT_THROW(TaskRecord::fromJson(j), JsonDecodeError) << "round " << key;
    }
}

TEST(TaskRecordJson, BadValuesAreRefused) {
    struct Case {
        const char* what;
        std::function<void(Json&)> spoil;
    };
    // Many of these are near misses that a lenient reader would convert: 1.5 must not become index
    // 1, and the text "true" must not become a bool. Optional fields are strict too: when state or
    // unused is present with the wrong type, it is an error and not treated as absent.
    const std::vector<Case> cases{
        {"state in capitals", [](Json& j) { j["state"] = "Done"; }},
        {"state not text", [](Json& j) { j["state"] = 1; }},
        {"date with a fraction", [](Json& j) { j["started"] = "2026-01-01T00:00:00.5Z"; }},
        {"date in another form", [](Json& j) { j["ended"] = "2026-01-01 00:00:00"; }},
        {"date as a number", [](Json& j) { j["started"] = 1767225600; }},
        {"index with a fraction", [](Json& j) { j["steps"][0]["index"] = 1.5; }},
        {"ok as text", [](Json& j) { j["steps"][0]["ok"] = "true"; }},
        {"point without y",
         [](Json& j) {
             j["steps"][0]["point"] = Json{{"x", 1}};
         }},
        {"steps not a list", [](Json& j) { j["steps"] = Json::object(); }},
        {"unused holding a number", [](Json& j) { j["unused"] = Json::array({1}); }},
        {"rounds not a list", [](Json& j) { j["timings"]["rounds"] = "none"; }},
        {"record not an object", [](Json& j) { j = Json::array(); }},
    };
    for (const auto& c : cases) {
        // Spoiling a fresh copy keeps the cases independent, and every one must end in the same
        // exception type.
        Json j = encoded(fullRecord());
        c.spoil(j);
        EXPECT_THROW(TaskRecord::fromJson(j), JsonDecodeError) << c.what;
    }
}

TEST(RoundTimingTest, FirstTokenTimeIsCountedFromTheRequest) {
    RoundTiming round;
    round.sentAtMS = 1200;
    // Without a first token there is no difference to take, so the result is absent and not zero
    // or negative.
    EXPECT_EQ(round.firstTokenMS(), std::nullopt);
    EXPECT_FALSE(round.toJson().contains("firstTokenAtMS"));
    round.firstTokenAtMS = 1850;
    // Both moments count from the same start, so the wait is 1850 - 1200 = 650.
    EXPECT_EQ(round.firstTokenMS(), 650);
    // Only the moment itself is stored. The wait is worked out when asked for, so the two cannot
    // disagree in a file.
    EXPECT_FALSE(round.toJson().contains("firstTokenMS"));
}

TEST(UnusedNoteTest, NoteText) {
    struct Case {
        std::vector<std::string> unused, unsure;
        std::string want;
    };
    // Each non-empty list gives one sentence, and a single space joins them. Words go in exactly
    // as they are: duplicates stay, and spaces or straight quotes inside a word are neither
    // trimmed nor escaped.
    const std::vector<Case> cases{
        {{}, {}, ""},
        {{"alpha", "beta"}, {}, "Lanternfly didn't use: \u201Calpha\u201D, \u201Cbeta\u201D."},
        {{"alpha", "beta"},
         {"gamma"},
         "Lanternfly didn't use: \u201Calpha\u201D, \u201Cbeta\u201D. Lanternfly may not have used: "
         "\u201Cgamma\u201D."},
        {{}, {"gamma"}, "Lanternfly may not have used: \u201Cgamma\u201D."},
        {{"same", "same"}, {}, "Lanternfly didn't use: \u201Csame\u201D, \u201Csame\u201D."},
        {{" \"x\" "}, {}, "Lanternfly didn't use: \u201C \"x\" \u201D."},
    };
    for (const auto& c : cases) EXPECT_EQ(TaskRecord::unusedNote(c.unused, c.unsure), c.want);
}

TEST(UnusedNoteTest, AddUnusedRewritesOneNoteForDoneAndAskedTasks) {
    // The note expected after the first call, and below it the one after the second. The second
    // holds both words in one sentence, so the old note must be replaced and not followed by
    // another.
    const std::string a = "Lanternfly didn't use: \u201Calpha\u201D.";
    const std::string ab = "Lanternfly didn't use: \u201Calpha\u201D, \u201Cbeta\u201D.";
    struct Case {
        std::optional<TaskState> state;
        std::optional<bool> notForTovi;
        std::string reply;
        std::string afterFirst, afterSecond;
    };
    // A blank line separates the note from the reply, but an empty reply becomes the note alone.
    // Stopped, failed, running and silent tasks keep their reply untouched.
    const std::vector<Case> cases{
        {TaskState::done, std::nullopt, "Saved.", "Saved.\n\n" + a, "Saved.\n\n" + ab},
        {TaskState::asked, false, "Which one?", "Which one?\n\n" + a, "Which one?\n\n" + ab},
        {TaskState::done, std::nullopt, "", a, ab},
        {TaskState::stopped, std::nullopt, "Stopped.", "Stopped.", "Stopped."},
        {TaskState::failed, std::nullopt, "Failed.", "Failed.", "Failed."},
        {std::nullopt, std::nullopt, "Running", "Running", "Running"},
        {TaskState::done, true, "Quiet", "Quiet", "Quiet"},
    };
    for (const auto& c : cases) {
        TaskRecord r = minimalRecord();
        r.state = c.state;
        r.notForTovi = c.notForTovi;
        r.reply = c.reply;
        r.addUnused({"alpha"}, {});
        EXPECT_EQ(r.reply, c.afterFirst);
        // For a done task this turns "Saved." with a note on alpha into "Saved." with a note on
        // alpha and beta. That only works if the old note is taken off before the new one is
        // built.
        r.addUnused({"beta"}, {});
        EXPECT_EQ(r.reply, c.afterSecond);
        // The words are gathered in every case, including those whose reply gets no note, so the
        // note text can still be had from the record.
        EXPECT_EQ(r.unused, (std::vector<std::string>{"alpha", "beta"}));
        // Adding an empty list must not turn an absent list into a present, empty one, which would
        // add a key to the JSON.
        EXPECT_EQ(r.unsure, std::nullopt);
        EXPECT_EQ(r.unusedNoteText(), ab);
        // Only replies that carry the note are checked here. Stripping it must also remove the
        // blank line before it, so that the original reply returns exactly.
        if (r.reply.ends_with(ab)) {
            EXPECT_EQ(r.replyWithoutUnusedNote(), c.reply);
        }
    }
}

TEST(UnusedNoteTest, EmptyListsChangeNothing) {
    TaskRecord r = minimalRecord();
    r.state = TaskState::done;
    r.reply = "Done.";
    // Comparing the whole record also catches lists that went from absent to empty, not just a
    // changed reply.
    const TaskRecord before = r;
    r.addUnused({}, {});
    EXPECT_EQ(r, before);
    EXPECT_EQ(r.unusedNoteText(), std::nullopt);
    // A present but empty list counts as nothing to say: the result is absent, while the static
    // unusedNote gives an empty string for the same input.
    r.unused = std::vector<std::string>{};
    EXPECT_EQ(r.unusedNoteText(), std::nullopt);
}

TEST(UnusedNoteTest, AReplyChangedAfterTheNoteIsLeftWhole) {
    TaskRecord r = minimalRecord();
    r.state = TaskState::done;
    r.reply = "Done.";
    r.addUnused({"alpha"}, {"beta"});
    // The note is recognized only at the very end of the reply. With text after it, nothing is
    // cut, so later words are never lost.
    r.reply += " More.";
    EXPECT_EQ(r.replyWithoutUnusedNote(), r.reply);
}

TEST(TaskStateTest, NamesAreExact) {
    // Every state must survive the way to its text and back, since records store the text.
    for (TaskState s : ToviCore::allCases<TaskState>()) EXPECT_EQ(ToviCore::fromRaw<TaskState>(rawValue(s)), s);
    // A new state fails here, a prompt to decide how it affects notes and stored records.
    EXPECT_EQ(ToviCore::allCases<TaskState>().size(), 4u);
    EXPECT_EQ(ToviCore::fromRaw<TaskState>("Done"), std::nullopt);
}

TEST(PhaseTest, TextIsTheNameComparedExactly) {
    const std::vector<std::string> names{"idle",     "observing",      "thinking", "acting",
                                         "settling", "waitingForUser", "held"};
    std::vector<std::string> got;
    for (Phase p : ToviCore::allCases<Phase>()) {
        got.push_back(rawValue(p));
        EXPECT_EQ(ToviCore::fromRaw<Phase>(rawValue(p)), p);
    }
    // The order counts as well as the spelling, because the names are collected in the order
    // allCases gives them.
    EXPECT_EQ(got, names);
    for (const char* bad : {"Idle", " idle", "waitingforuser", ""})
        EXPECT_EQ(ToviCore::fromRaw<Phase>(bad), std::nullopt);
}

TEST(AgentEventTest, PayloadsAreCopies) {
    TaskRecord r = minimalRecord();
    const AgentEvent event = AgentEvent::taskStarted(r);
    // The event was made before this change, so its record must still hold the old, empty reply.
    // An event sharing the caller's record would show "changed".
    r.reply = "changed";
    const auto* started = std::get_if<AgentEvent::TaskStarted>(&event.value);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->record.reply, "");
    // A default-built event is a real one, a change to the idle phase. A std::variant built
    // without a value takes its first alternative, so reordering the alternatives could change
    // this.
    const AgentEvent unset;
    ASSERT_TRUE(std::holds_alternative<AgentEvent::PhaseChanged>(unset.value));
    EXPECT_EQ(std::get<AgentEvent::PhaseChanged>(unset.value).phase, Phase::idle);
    // Adding or removing a kind of event fails here.
    EXPECT_EQ(std::variant_size_v<AgentEvent::Value>, 11u);
}

TEST(EngineSettingsTest, Defaults) {
    // Pins every value checked below, so changing a default means changing it here as well. The
    // time limit of 14400 seconds is four hours.
    const EngineSettings s;
    EXPECT_EQ(s.maxToolCalls, 20000);
    EXPECT_EQ(s.maxSeconds, 14400);
    EXPECT_EQ(s.busyFirstMS, 7000);
    EXPECT_FALSE(s.speakProgress);
    EXPECT_EQ(s.userName, std::nullopt);
    EXPECT_EQ(s.autonomyLabel, "balanced");
    EXPECT_EQ(s.effort, ToviCore::ReasoningEffort::low);
    EXPECT_EQ(s.maxOutputTokens, 1024);
    EXPECT_EQ(s.thinkingMaxOutputTokens, 4096);
    EXPECT_EQ(s.writeMaxOutputTokens, 8192);
    EXPECT_EQ(s.keepImages, 2);
    EXPECT_EQ(s.screenshots, ScreenshotPolicy::automatic);
    EXPECT_TRUE(s.prepareScreen);
    EXPECT_EQ(s.prepareMaxAgeMS, 500);
    EXPECT_EQ(s.fastPathGraceMS, 150);
    EXPECT_EQ(s.cameraMaxEdge, 1920);
    EXPECT_EQ(s.cameraWaitMS, 8000);
    EXPECT_EQ(s.firstCameraWaitMS, 30000);
    EXPECT_EQ(s.maxWaitMS, 5000);
    EXPECT_EQ(s.maxOutputChars, 16000);
    EXPECT_FALSE(s.watchScreen);
    EXPECT_EQ(s.cropMaxFraction, 0.4);
    EXPECT_FALSE(s.planAhead);
    EXPECT_TRUE(s.learnLessons);
    EXPECT_TRUE(s.recordTries);
    EXPECT_TRUE(s.hasTimeCeiling());
    EngineSettings none;
    // Zero means no time limit, not a limit that is reached at once.
    none.maxSeconds = 0;
    EXPECT_FALSE(none.hasTimeCeiling());
}

TEST(EngineSettingsTest, DefaultLookOptions) {
    // The options are read through EngineSettings, so the test fails whether a default changes
    // there or in ObserveOptions itself.
    const ToviCore::ObserveOptions o = EngineSettings().observe;
    EXPECT_TRUE(o.screenshot);
    EXPECT_TRUE(o.elements);
    EXPECT_EQ(o.maxEdge, 1280);
    EXPECT_EQ(o.quality, 0.6);
    EXPECT_EQ(o.maxElements, 220);
    EXPECT_EQ(o.axBudgetMS, 350);
    EXPECT_FALSE(o.seen);
    EXPECT_TRUE(o.seenTags);
    EXPECT_TRUE(o.seenWait);
    EXPECT_FALSE(o.pictureOnly);
}

TEST(ScreenshotPolicyTest, TextIsExact) {
    // Here name and text differ: auto is a C++ keyword and cannot name an enumerator, so code has
    // to go through rawValue and fromRaw to get the stored form.
    EXPECT_EQ(rawValue(ScreenshotPolicy::automatic), "auto");
    EXPECT_EQ(ToviCore::fromRaw<ScreenshotPolicy>("always"), ScreenshotPolicy::always);
    EXPECT_EQ(ToviCore::fromRaw<ScreenshotPolicy>("auto"), ScreenshotPolicy::automatic);
    for (const char* bad : {"Always", " auto", "AUTO", ""})
        EXPECT_EQ(ToviCore::fromRaw<ScreenshotPolicy>(bad), std::nullopt) << bad;
    // The hash is that of the text, "always", and not of the enumerator's number, so reordering
    // the enumerators leaves it unchanged.
    EXPECT_EQ(std::hash<ScreenshotPolicy>()(ScreenshotPolicy::always), std::hash<std::string>()("always"));
}

}  // namespace
}  // namespace ToviAgent
