// The history's form of a task record: fixed wording for private steps,
// opened addresses shortened, dictation's text dropped.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ToviKit/History/HistoryRedaction.h"

namespace ToviKit {
namespace {

using ToviAgent::StepRecord;
using ToviAgent::TaskRecord;

StepRecord stepOf(std::string action, std::string summary, bool ok = true) {
    return StepRecord{.id = "s", .index = 1, .action = std::move(action), .summary = std::move(summary), .ok = ok};
}

// `n` characters, each one letter and a combining accent (three bytes).
std::string accented(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += "e\u0301";
    return out;
}

TEST(HistoryRedaction, SummaryByAction) {
    struct Case {
        std::string action, old, want;
    };
    const std::string ruleEnd = " (a standing rule)";
    const std::string fiftyNine = "Started by your " + std::string(59 - 16 - 18, 'x') + ruleEnd;
    const std::string sixty = "Started by your " + std::string(60 - 16 - 18, 'x') + ruleEnd;
    ASSERT_EQ(fiftyNine.size(), 59u);
    const std::vector<Case> cases{
        {"type", "Type “hunter2”", "Type text"},
        {"set_value", "Set the field to 42", "Set a value"},
        {"shell", "Run rm -rf ~/x", "Run shell command"},
        {"applescript", "Run tell app", "Run AppleScript"},
        {"say", "Say the code", "Say something"},
        {"ask", "Ask for the PIN", "Ask a question"},
        {"remember", "Remember my locker is 12", "Remember a note"},
        {"camera", "Look", "Look through the camera"},
        {"capture", "Capture the bank page", "Capture part of the screen"},
        {"record", "Record", "Record the screen"},
        {"rule", "Remove the rule about Mail", "Removed a rule"},
        {"rule", "When Mail opens, say hi", "Set a rule"},
        {"write", "Write the letter", "Wrote a document"},
        {"switch_window", "Switch to Ideas", "Switch window"},
        {"done", "All done with the password", "Done"},
        {"rule_fired", "Started by your morning rule (a standing rule)",
         "Started by your morning rule (a standing rule)"},
        {"rule_fired", fiftyNine, fiftyNine},
        {"rule_fired", sixty, "Started by a standing rule"},
        {"rule_fired", "Started by your rule", "Started by a standing rule"},
        {"rule_fired", "Started by the rule (a standing rule)", "Started by a standing rule"},
        {"open", "Open https://bank.example.com/account?id=7", "Open https://bank.example.com/…"},
        {"open", "Open Calculator", "Open Calculator"},
        {"open", "Opening Calculator", "Open"},
        {"open", "", "Open"},
        {"click", "Click “Sign in”", "Click “Sign in”"},
        {"wait", "Wait 2 s", "Wait 2 s"},
        {"watch", "Watch the inbox", "Step"},
        {"", "anything", "Step"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryRedaction::summary(c.old, c.action), c.want) << c.action << ": " << c.old;
}

TEST(HistoryRedaction, MessageByActionAndOutcome) {
    struct Case {
        std::string action;
        std::optional<std::string> worked, failed;
    };
    const std::vector<Case> cases{
        {"type", "typed text", "typing did not work"},
        {"write", "wrote the document", "writing the document did not work"},
        {"set_value", "set a value", "setting the value did not work"},
        {"shell", "ran a command", "the command did not work"},
        {"applescript", "ran a command", "the command did not work"},
        {"click", std::nullopt, std::nullopt},
        {"read", std::nullopt, std::nullopt},
        {"watch", "ok", "did not work"},
        {"say", "ok", "did not work"},
        {"open", "ok", "did not work"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HistoryRedaction::message(stepOf(c.action, "", true)), c.worked) << c.action;
        EXPECT_EQ(HistoryRedaction::message(stepOf(c.action, "", false)), c.failed) << c.action;
    }
}

TEST(HistoryRedaction, OpenedTargets) {
    struct Case {
        std::string text, want;
    };
    const std::vector<Case> cases{
        {"https://example.com/private/path", "https://example.com/…"},
        {"https://example.com?q=secret", "https://example.com/…"},
        {"https://example.com", "https://example.com"},
        {"  https://example.com \n", "https://example.com"},
        {"https://me:hunter2@example.com", "https://example.com/…"},
        {"~/Documents/Taxes/return.pdf", "…/return.pdf"},
        {"/Users/sam/notes/", "…/notes"},
        {"file:///Users/sam/a.txt", "…/a.txt"},
        {"Calculator", "Calculator"},
        {std::string(60, 'a'), std::string(60, 'a')},
        {accented(60), accented(60)},
        {std::string(61, 'a'), "a link"},
        {accented(61), "a link"},
        {"search?q=my secret", "a link"},
        {"not a url :// at all", "a link"},
        {"two\nlines", "a link"},
        {"mailto:sam@example.com", "mailto:sam@example.com"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HistoryRedaction::target(c.text), c.want) << c.text;
}

TEST(HistoryRedaction, Dictation) {
    struct Case {
        std::string kind, text;
        std::vector<std::string> actions;
        bool want;
    };
    const std::vector<Case> cases{
        {"reflex", "put it in", {"click", "type"}, true},
        {"model", "put it in", {"type"}, false},
        {"reflex", "press return", {"key"}, false},
        {"model", "type hello there", {}, true},
        {"model", "  Dictate: dear Ana ", {}, true},
        {"model", "type: hunter2", {}, true},
        {"model", "tovi, dictate a note", {}, true},
        {"model", "Tovi type this", {}, true},
        {"model", "Lanternfly, type my code", {}, true},  // every name the agent answers to
        {"model", "tovi", {}, false},
        {"model", "tovi,", {}, false},
        {"model", "tovi, open Mail", {}, false},
        {"model", "please type my name", {}, false},
        {"model", "typewriter sounds", {}, false},
        {"model", "", {}, false},
        {"model", "   ", {}, false},
    };
    for (const auto& c : cases) {
        TaskRecord record{.text = c.text, .kind = c.kind};
        for (const auto& action : c.actions) record.steps.push_back(stepOf(action, ""));
        EXPECT_EQ(HistoryRedaction::isDictation(record), c.want) << c.kind << ": " << c.text;
    }
}

// A secret the request states is kept nowhere in the record, whether typed
// text is kept or the record is redacted; the rest of the request stays.
TEST(HistoryRedaction, ASecretTheRequestStatesIsReplacedEverywhere) {
    TaskRecord record{.text = "sign in to the clinic portal, my password is Tr0ub4dor&3 and my PIN is 2468",
                      .kind = "model",
                      .reply = "Signed in with Tr0ub4dor&3.",
                      .unused = std::vector<std::string>{"2468"}};
    record.steps = {stepOf("type", "Type Tr0ub4dor&3"), stepOf("click", "Click Sign in")};
    record.steps[0].detail = "typed Tr0ub4dor&3 into Password";
    const std::string mask(HistoryRedaction::secretMask);
    const TaskRecord kept = HistoryRedaction::withoutSecrets(record);
    EXPECT_EQ(kept.text, "sign in to the clinic portal, my password is " + mask + " and my PIN is " + mask);
    EXPECT_EQ(kept.reply, "Signed in with " + mask + ".");
    EXPECT_EQ(kept.unused, std::vector<std::string>{mask});
    EXPECT_EQ(kept.steps[0].summary, "Type " + mask);
    EXPECT_EQ(kept.steps[0].detail, "typed " + mask + " into Password");
    EXPECT_EQ(kept.steps[1], record.steps[1]);
    for (const TaskRecord& stored : {kept, HistoryRedaction::redact(record)}) {
        const std::string json = stored.toJson().dump();
        EXPECT_EQ(json.find("Tr0ub4dor&3"), std::string::npos) << json;
        EXPECT_EQ(json.find("2468"), std::string::npos) << json;
    }
    // A request without a secret is kept as it is.
    const TaskRecord plain{.text = "change my password", .kind = "model", .reply = "Done."};
    EXPECT_EQ(HistoryRedaction::withoutSecrets(plain), plain);
}

// A card number keeps only its last four digits wherever the record holds
// it, typed text kept or not; a stated secret that reads as one is hidden
// whole, and shorter digit runs stay.
TEST(HistoryRedaction, ACardNumberKeepsOnlyItsLastFourDigitsEverywhere) {
    const std::string mask(HistoryRedaction::secretMask);
    TaskRecord record{.text = "pay for my order with the card 4242 4242 4242 4242, expiring 12/29",
                      .kind = "model",
                      .reply = "I paid with 4242-4242-4242-4242.",
                      .error = "card 4242424242424242 declined",
                      .unused = std::vector<std::string>{"4000 0566 5566 5556"}};
    record.steps = {stepOf("type", "Type \u201C4242 4242 4242 4242\u201D into Card number"),
                    stepOf("type", "Type \u201C12/29\u201D into Expiry")};
    record.steps[0].message = "typed 4242 4242 4242 4242";
    record.steps[0].detail = "4242 4242 4242 4242";
    record.steps[0].note = "the card 4242 4242 4242 4242";
    const TaskRecord kept = HistoryRedaction::withoutSecrets(record);
    EXPECT_EQ(kept.text, "pay for my order with the card " + mask + " 4242, expiring 12/29");
    EXPECT_EQ(kept.reply, "I paid with " + mask + " 4242.");
    EXPECT_EQ(kept.error, "card " + mask + " 4242 declined");
    EXPECT_EQ(kept.unused, std::vector<std::string>{mask + " 5556"});
    EXPECT_EQ(kept.steps[0].summary, "Type \u201C" + mask + " 4242\u201D into Card number");
    EXPECT_EQ(kept.steps[0].message, "typed " + mask + " 4242");
    EXPECT_EQ(kept.steps[0].detail, mask + " 4242");
    EXPECT_EQ(kept.steps[0].note, "the card " + mask + " 4242");
    EXPECT_EQ(kept.steps[1], record.steps[1]);
    for (const TaskRecord& stored : {kept, HistoryRedaction::redact(record)}) {
        const std::string json = stored.toJson().dump();
        for (const char* whole : {"4242 4242 4242", "4242-4242", "4242424242", "0566"})
            EXPECT_EQ(json.find(whole), std::string::npos) << whole << " in " << json;
    }
    // A passcode of card length is a secret: none of it stays.
    const TaskRecord coded{.text = "my passcode is 123456789012", .kind = "model", .reply = "Used 123456789012."};
    EXPECT_EQ(HistoryRedaction::withoutSecrets(coded).text, "my passcode is " + mask);
    EXPECT_EQ(HistoryRedaction::withoutSecrets(coded).reply, "Used " + mask + ".");
    // A phone number and a short order number are no card numbers.
    const TaskRecord plain{.text = "call 555-123-4567 about order 12345678", .kind = "model", .reply = "Done."};
    EXPECT_EQ(HistoryRedaction::withoutSecrets(plain), plain);
}

TEST(HistoryRedaction, AKeptStepsNoteIsCutPastEightyCharacters) {
    struct Case {
        std::string note, want;
    };
    const std::vector<Case> cases{
        {accented(80), accented(80)},
        {accented(81), accented(79) + "…"},
        {std::string(81, 'n'), std::string(79, 'n') + "…"},
        {"short", "short"},
    };
    for (const auto& c : cases) {
        auto s = stepOf("click", "Click OK");
        s.note = c.note;
        EXPECT_EQ(HistoryRedaction::step(s).note, c.want) << c.note.size();
    }
}

TEST(HistoryRedaction, AKeptStepKeepsItsOwnWordsWithTheDetailCleaned) {
    auto s = stepOf("click", "Click “Pay”", false);
    s.message = "no such button";
    s.detail = "No \"Pay\" button. Options: Cancel, Back";
    s.point = ToviCore::Point{.x = 10, .y = 20};
    const auto out = HistoryRedaction::step(s);
    EXPECT_EQ(out.summary, "Click “Pay”");
    EXPECT_EQ(out.message, "no such button");
    EXPECT_EQ(out.detail, "No \"…\" button. Options: …");
    EXPECT_EQ(out.point, s.point);
    EXPECT_EQ(out.id, s.id);
}

TEST(HistoryRedaction, OtherStepsLoseTheirDetailAndNote) {
    for (const std::string action : {"type", "watch", "open", "shell"}) {
        auto s = stepOf(action, "Run hunter2", false);
        s.message = "hunter2 was rejected";
        s.detail = "hunter2";
        s.note = "hunter2";
        const auto out = HistoryRedaction::step(s);
        EXPECT_EQ(out.detail, std::nullopt) << action;
        EXPECT_EQ(out.note, std::nullopt) << action;
        EXPECT_EQ(out.message.find("hunter2"), std::string::npos) << action;
        EXPECT_EQ(out.summary.find("hunter2"), std::string::npos) << action;
    }
}

TEST(HistoryRedaction, AReflexThatTypedKeepsNoneOfTheText) {
    for (const bool ok : {true, false}) {
        auto s = stepOf("type", "Type “hunter2”", ok);
        s.message = ok ? "typed 7 characters" : "no field";
        s.detail = "field had “hunter2”";
        s.note = "hunter2";
        TaskRecord record{.text = "type hunter2", .kind = "reflex", .reply = "Typed.", .steps = {s}};
        record.addUnused({"hunter2"}, {"maybe"});
        const auto out = HistoryRedaction::redact(record);
        EXPECT_EQ(out.text, "Type text");
        EXPECT_EQ(out.reply, "Typed.");
        EXPECT_EQ(out.unused, std::nullopt);
        EXPECT_EQ(out.unsure, std::nullopt);
        ASSERT_EQ(out.steps.size(), 1u);
        EXPECT_EQ(out.steps[0].summary, "Type text");
        EXPECT_EQ(out.steps[0].message, ok ? "typed text" : "typing did not work");
        EXPECT_EQ(out.steps[0].detail, std::nullopt);
        EXPECT_EQ(out.steps[0].note, std::nullopt);
        EXPECT_EQ(out.toJson().dump().find("hunter2"), std::string::npos) << out.toJson().dump();
    }
}

TEST(HistoryRedaction, AWindowSwitchWithoutTheModelGetsAPlainReply) {
    struct Case {
        std::vector<std::string> actions;
        std::int64_t modelCalls;
        std::string want;
    };
    const std::vector<Case> cases{
        {{"switch_window"}, 0, "Switched window."},
        {{"switch_window", "switch_window"}, 0, "Now in “Bank – Sam”."},
        {{"switch_window"}, 1, "Now in “Bank – Sam”."},
        {{"click"}, 0, "Now in “Bank – Sam”."},
    };
    for (const auto& c : cases) {
        TaskRecord record{.text = "switch window", .kind = "reflex", .reply = "Now in “Bank – Sam”."};
        record.timings.modelCalls = c.modelCalls;
        for (const auto& action : c.actions) record.steps.push_back(stepOf(action, "Switch to Bank"));
        EXPECT_EQ(HistoryRedaction::redact(record).reply, c.want) << c.actions.size() << " " << c.modelCalls;
    }
}

TEST(HistoryRedaction, ARequestThatIsNotDictationKeepsItsWords) {
    TaskRecord record{.text = "what is on screen", .kind = "model", .reply = "A letter."};
    record.addUnused({"on"}, {});
    const auto out = HistoryRedaction::redact(record);
    EXPECT_EQ(out.text, record.text);
    EXPECT_EQ(out.reply, record.reply);
    EXPECT_EQ(out.unused, record.unused);
}

}  // namespace
}  // namespace ToviKit
