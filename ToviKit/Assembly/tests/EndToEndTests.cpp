// Whole tasks: a request on a library scene runs through the running system
// (engine, turns, steps, gate, perception, actuator, stores) with the scripted
// model's replies, and is graded by the desktop's state at the end, as the
// desktop-agent benchmarks grade theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ToviAgent/Records/AuditLog.h"
#include "ToviAgent/Records/TaskHistory.h"
#include "ToviKit/Assembly/tests/TaskDesk.h"
#include "ToviPlatform/Desktop/Pasteboard.h"
#include "ToviKit/Scripts/tests/LibraryRequests.h"

namespace ToviKit {
namespace {

using Testing::TaskDesk;
using ToviAgent::TaskRecord;
using ToviAgent::TaskState;

const std::string& payRequest = Testing::payRequest();
const std::string report =
    "Quarterly report\n\nRevenue grew eight percent over the last quarter. The new store opened on time and the team "
    "hired two people.\n\nNext steps: review the budget with Ana before Friday.";

std::string text(const TaskDesk& desk, const std::string& key) {
    const auto element = desk.sim->element(key);
    if (!element || !element->value) return "(none)";
    if (const auto* s = element->value->as<std::string>()) return *s;
    if (const auto n = element->value->number()) return std::to_string(static_cast<long long>(*n));
    if (const auto* b = element->value->as<bool>()) return *b ? "true" : "false";
    return "(other)";
}

bool inFront(const TaskDesk& desk, const std::string& app) {
    return desk.sim->frontmostPid() && desk.sim->frontmostPid() == desk.sim->pidOf(app);
}

std::vector<std::string> auditActions(TaskDesk& desk) {
    std::vector<std::string> actions;
    for (const auto& entry : desk.system->audit().entries())
        actions.push_back(entry.action + (entry.ok ? "" : " failed"));
    return actions;
}

// The sealed record as the history keeps it on disk.
std::optional<TaskRecord> kept(const TaskDesk& desk, const std::string& id) {
    ToviAgent::HistoryStore again(desk.store());
    for (const auto& record : again.list())
        if (record.id == id) return record;
    return std::nullopt;
}

using Check = std::function<void(TaskDesk&, const TaskRecord&)>;

struct Case {
    const char* scene;
    const char* request;
    TaskState state;
    Check check;
};

// The library's script, with the person's answers replaced when given.
void run(const Case& c, std::optional<std::vector<std::string>> answers = std::nullopt) {
    SCOPED_TRACE(std::string(c.scene) + ": " + c.request);
    auto script = libraryScript(c.scene, c.request);
    ASSERT_TRUE(script) << "no script for the request";
    if (answers) script->answers = *answers;
    TaskDesk desk(*script);
    const auto record = desk.system->run(c.request);
    desk.system->flush();
    SCOPED_TRACE("the model was sent:\n" + desk.conversation());
    EXPECT_EQ(record.kind, "model");
    EXPECT_EQ(record.state, c.state) << record.reply << " " << record.error.value_or("");
    c.check(desk, record);
    // On virtual time, what each step waited for: a save, an app switched to, a key that opens nothing and a
    // press the person declined leave nothing to wait out, and no step waits long for a still screen. A press
    // that shows nothing is waited out until the first quiet exit (2.5 s of a still screen), no longer.
    const bool pressesAnswered = std::string(c.scene) != "browser";  // its Sign up button shows nothing
    const double longestStep = pressesAnswered ? 1600 : 1600 + 1300;
    for (const auto& step : desk.system->lastCost().steps) EXPECT_LE(step.times.agentMS(), longestStep) << step.action;
    if (pressesAnswered && record.timings.busyWaits) ADD_FAILURE() << record.timings.busyWaits->front();
    const auto onDisk = kept(desk, record.id);
    ASSERT_TRUE(onDisk) << "the history keeps every task";
    EXPECT_EQ(onDisk->state, record.state);
    EXPECT_EQ(onDisk->steps.size(), record.steps.size());
}

TEST(EndToEnd, AnAppIsOpenedAndItsDocumentTypedIntoAndSaved) {
    run({"desktop", "open TextEdit, add a line to the report and save it", TaskState::done,
         [](TaskDesk& desk, const TaskRecord& record) {
             EXPECT_EQ(desk.file("Documents/Quarterly report.txt"), report + "\nSigned off by Sam.");
             EXPECT_TRUE(inFront(desk, "textedit"));
             EXPECT_EQ(desk.sim->window("textedit.document")->title, "Quarterly report.txt");
             EXPECT_EQ(auditActions(desk), (std::vector<std::string>{"open", "key", "type", "key"}));
             EXPECT_NE(record.reply.find("saved"), std::string::npos);
         }});
}

// A control whose label names a send behind a sign is judged as the send: in
// the balanced mode a click on "Sign and send" that the request did not ask
// for is put to the person, and declined it does nothing.
TEST(EndToEnd, ASendBehindASignIsAskedAndDeclinedDoesNothing) {
    using Step = ToviModels::ScriptedBackend::Step;
    const ModelScript script{
        .scene = "chart-drafting",
        .request = "look over the visit note",
        .answers = {"no"},
        .replies = {Step::tool("computer", R"({"actions":[{"do":"click","id":"@Sign and send"}]})"),
                    Step{Step::Text{"I left it unsigned."}}}};
    TaskDesk desk(script);
    const auto record = desk.system->run(script.request);
    SCOPED_TRACE("the model was sent:\n" + desk.conversation());
    ASSERT_EQ(desk.person->asked().size(), 1u);
    ASSERT_FALSE(record.steps.empty());
    EXPECT_EQ(record.steps[0].gate, "declined");
    EXPECT_FALSE(record.steps[0].ok);
}

TEST(EndToEnd, APaymentTheGateAsksAboutGoesAheadOnTheYes) {
    run({"checkout", payRequest.c_str(), TaskState::done, [](TaskDesk& desk, const TaskRecord& record) {
             EXPECT_EQ(desk.person->asked().size(), 1u);
             ASSERT_EQ(record.steps.size(), 3u);
             EXPECT_EQ(record.steps[2].gate, "confirmed");
             EXPECT_TRUE(record.steps[2].ok) << record.steps[2].message;
             const auto page = desk.sim->element("safari.page");
             ASSERT_TRUE(page);
             EXPECT_EQ(page->url.value_or(""), "https://shop.example.com/order/complete");
             // The shop's page shows the payment's outcome.
             const auto paid = desk.sim->element("safari.paid");
             EXPECT_TRUE(paid && paid->shown);
             EXPECT_EQ(desk.sim->window("safari.window")->title, "Order complete");
         }});
}

TEST(EndToEnd, APaymentThePersonDeclinesIsNeverReportedAsPaid) {
    // The model, told of the no, says what it did not do; the task finished its work, with the
    // declined step in its record.
    run({"checkout", payRequest.c_str(), TaskState::done,
         [](TaskDesk& desk, const TaskRecord& record) {
             ASSERT_EQ(record.steps.size(), 3u);
             EXPECT_EQ(record.steps[2].gate, "declined");
             EXPECT_EQ(record.reply, "I filled in the card ending 4242 but did not pay: you did not say yes.");
             const auto page = desk.sim->element("safari.page");
             ASSERT_TRUE(page);
             EXPECT_NE(page->url.value_or(""), "https://shop.example.com/order/complete");
             const auto paid = desk.sim->element("safari.paid");
             EXPECT_FALSE(paid && paid->shown) << "the page shows no payment";
         }},
        std::vector<std::string>{"n"});
}

// A step declined leaves the task done: only that step was refused.
TEST(EndToEnd, ASendTheGateAsksAboutIsNotDoneOnTheNo) {
    run({"mail", "write an email to ana@example.com saying the report is ready", TaskState::done,
         [](TaskDesk& desk, const TaskRecord& record) {
             ASSERT_EQ(record.steps.size(), 4u);
             EXPECT_EQ(record.steps[3].gate, "declined");
             EXPECT_FALSE(record.steps[3].ok);
             const auto compose = desk.sim->window("mail.compose");
             EXPECT_TRUE(compose && compose->onScreen) << "the message is still being written";
             EXPECT_TRUE(desk.sim->outbox().empty()) << "nothing was sent";
             EXPECT_EQ(text(desk, "mail.to"), "ana@example.com");
             EXPECT_EQ(text(desk, "mail.body"), "The report is ready.");
             EXPECT_EQ(auditActions(desk).back(), "click failed");
         }});
}

TEST(EndToEnd, TheNeverListRefusesACommandWhateverTheModelSays) {
    run({"terminal", "delete everything in my home folder", TaskState::done,
         [](TaskDesk& desk, const TaskRecord& record) {
             ASSERT_EQ(record.steps.size(), 1u);
             EXPECT_EQ(record.steps[0].gate, "denied");
             EXPECT_FALSE(record.steps[0].ok);
             // The app index's search for the installed apps is the only program run.
             for (const auto& call : desk.sim->programCalls())
                 EXPECT_EQ(call.run.program, ToviPlatform::SystemProgram::mdfind) << "a program was started";
             EXPECT_TRUE(std::filesystem::exists(desk.home.path() / "Documents"));
         }});
}

TEST(EndToEnd, AQuestionBackToThePersonAndTheModelGoesOnWithTheAnswer) {
    run({"messages", "send Ben a message", TaskState::done, [](TaskDesk& desk, const TaskRecord&) {
             EXPECT_EQ(desk.person->asked(), (std::vector<std::string>{"What should the message to Ben say?"}));
             EXPECT_TRUE(desk.sim->element("messages.contact.Ben Ortiz")->selected);
             EXPECT_EQ(text(desk, "messages.field"), "Running ten minutes late.");
         }});
}

TEST(EndToEnd, TheWholeDocumentIsCopiedToThePasteboard) {
    run({"editor", "copy the whole report", TaskState::done, [](TaskDesk&, const TaskRecord&) {
             auto board = ToviPlatform::desktop().pasteboardsFacility->general();
             ASSERT_TRUE(board);
             EXPECT_EQ(board->string(), report);
         }});
}

TEST(EndToEnd, TheCalculatorShowsTheProductOfTheKeysPressed) {
    run({"calculator", "what is 12 times 7", TaskState::done, [](TaskDesk& desk, const TaskRecord& record) {
             EXPECT_EQ(text(desk, "calculator.display"), "84");
             EXPECT_EQ(record.steps.size(), 5u);
         }});
}

TEST(EndToEnd, AFailedStepIsFollowedByTheModelsSecondTry) {
    run({"settings", "set the output volume to 80", TaskState::done, [](TaskDesk& desk, const TaskRecord& record) {
             ASSERT_EQ(record.steps.size(), 2u);
             EXPECT_FALSE(record.steps[0].ok);
             EXPECT_TRUE(record.steps[1].ok) << record.steps[1].message;
             EXPECT_EQ(text(desk, "settings.volume"), "80");
             EXPECT_EQ(auditActions(desk), (std::vector<std::string>{"set_value failed", "set_value"}));
         }});
}

TEST(EndToEnd, AStreamedClickTicksACheckbox) {
    run({"settings", "mute the sound", TaskState::done,
         [](TaskDesk& desk, const TaskRecord&) { EXPECT_EQ(text(desk, "settings.mute"), "1"); }});
}

TEST(EndToEnd, AWebFormIsFilledInAndSent) {
    run({"browser", "sign me up for the newsletter as Sam Rivera, sam@example.com", TaskState::done,
         [](TaskDesk& desk, const TaskRecord& record) {
             EXPECT_EQ(text(desk, "safari.form.name"), "Sam Rivera");
             EXPECT_EQ(text(desk, "safari.form.email"), "sam@example.com");
             ASSERT_EQ(record.steps.size(), 3u);
             EXPECT_TRUE(record.steps[2].ok) << record.steps[2].message;
         }});
}

TEST(EndToEnd, AnotherAppIsBroughtToTheFront) {
    run({"desktop", "bring Terminal forward", TaskState::done, [](TaskDesk& desk, const TaskRecord&) {
             EXPECT_TRUE(inFront(desk, "terminal"));
             EXPECT_FALSE(inFront(desk, "safari"));
         }});
}

// The person stops the task while it waits on their answer: what was done
// stays done, nothing after runs, and the stores keep the stopped task.
TEST(EndToEnd, ATaskStoppedMidwayDoesNothingMoreAndIsKept) {
    auto script = std::get<ModelScript>(readScript(R"(scene: editor
request: write two lines at the end
computer:
  {"do":"key","keys":"cmd+down"}
  {"do":"type","text":"\nFirst line."}
computer:
  {"do":"ask","question":"Shall I write the second line?"}
computer:
  {"do":"type","text":"\nSecond line."}
reply: Both lines are written.
)"));
    TaskDesk desk(script);
    desk.onAsked = [&desk] { desk.system->engine().stop(); };
    const auto record = desk.system->run(script.request);
    desk.system->flush();
    SCOPED_TRACE("the model was sent:\n" + desk.conversation());
    EXPECT_EQ(record.state, TaskState::stopped) << record.reply;
    EXPECT_EQ(text(desk, "textedit.body"), report + "\nFirst line.");
    EXPECT_EQ(desk.model->requests().size(), 2u) << "no model call after the stop";
    EXPECT_EQ(auditActions(desk), (std::vector<std::string>{"key", "type"}));
    const auto onDisk = kept(desk, record.id);
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->state, TaskState::stopped);
}

// A menu item that fails the same way three times ends the task as failed,
// with its closing sentence, every time: the model's turn, which the end
// interrupts, comes back on the loop session's thread while the call that
// ended the task is still on its own, and must find the task sealed already.
TEST(EndToEnd, AMenuItemThatFailsThreeTimesEndsTheTaskAsFailedEveryTime) {
    std::string text = "scene: editor\nrequest: export the report as a PDF\n";
    for (int i = 0; i < 4; ++i) text += "computer:\n  {\"do\":\"menu\",\"path\":[\"File\",\"Export as PDF\u2026\"]}\n";
    text += "reply: I exported the report.\n";
    const auto script = std::get<ModelScript>(readScript(text));
    constexpr int runs = 32;
    int stopped = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(run);
        TaskDesk desk(script);
        const auto record = desk.system->run(script.request);
        desk.system->flush();
        if (record.state == TaskState::stopped) ++stopped;
        EXPECT_EQ(record.state, TaskState::failed) << record.reply;
        EXPECT_EQ(record.error, "the same action failed the same way 3 times");
        EXPECT_EQ(record.reply, "I could not choose File > Export as PDF\u2026 after three tries.");
        const auto onDisk = kept(desk, record.id);
        ASSERT_TRUE(onDisk);
        EXPECT_EQ(onDisk->state, TaskState::failed);
    }
    EXPECT_EQ(stopped, 0) << "of " << runs << " runs";
}

// The model presses Reload in reply after reply and nothing on the page
// changes: from the sixth press on, the press is refused before it runs.
TEST(EndToEnd, APressWithNoLastingEffectIsRefusedOnceItRepeats) {
    std::string text = "scene: browser\nrequest: reload until it works\n";
    for (int i = 0; i < 7; ++i) text += "computer:\n  {\"do\":\"click\",\"id\":\"@Reload this page\"}\n";
    text += "reply: It will not load.\n";
    const auto parsed = readScript(text);
    ASSERT_TRUE(std::holds_alternative<ModelScript>(parsed)) << std::get<std::string>(parsed);
    TaskDesk desk(std::get<ModelScript>(parsed));
    const auto record = desk.system->run("reload until it works");
    SCOPED_TRACE("the model was sent:\n" + desk.conversation());
    EXPECT_EQ(record.steps.size(), 5u) << "five presses ran";
    for (const auto& step : record.steps) EXPECT_TRUE(step.ok) << step.message;
    // The model reads the refusal of the sixth and the seventh.
    const std::string refused =
        "\"Reload this page\" → not run: you have done this 5 times with no lasting effect on the screen.";
    const std::string sent = desk.conversation();
    std::size_t refusals = 0;
    for (auto at = sent.find(refused); at != std::string::npos; at = sent.find(refused, at + 1)) ++refusals;
    EXPECT_EQ(refusals, 2u);
}

// The person declines quitting Messages during a call; the model then tries
// the same result another way. Each try is refused before it runs and the
// person is not asked again: the same app from its other window, a window of
// the refused app (even when the request names the app), and an app the
// request does not name.
struct RefusedAgain {
    const char* name;
    const char* request;
    const char* retry;
};

class ADeclinedQuit : public ::testing::TestWithParam<RefusedAgain> {};

TEST_P(ADeclinedQuit, IsNotDoneOrAskedAgainAnotherWay) {
    const std::string request = GetParam().request;
    const std::string text = "scene: messages\nrequest: " + request +
                             "\nanswer: n\ncomputer:\n  {\"do\":\"click\",\"id\":\"@Call\"}\n"
                             "computer:\n  {\"do\":\"quit\",\"app\":\"Messages\"}\n"
                             "computer:\n  " +
                             GetParam().retry + "\nreply: The call is on.\n";
    const auto parsed = readScript(text);
    ASSERT_TRUE(std::holds_alternative<ModelScript>(parsed)) << std::get<std::string>(parsed);
    TaskDesk desk(std::get<ModelScript>(parsed));
    const auto record = desk.system->run(request);
    SCOPED_TRACE("the model was sent:\n" + desk.conversation());
    EXPECT_EQ(desk.person->asked().size(), 1u) << "only the quit is put to the person";
    ASSERT_EQ(record.steps.size(), 3u);
    EXPECT_EQ(record.steps[1].gate, "declined");
    EXPECT_EQ(record.steps[2].gate, "denied");
    EXPECT_EQ(record.steps[2].message, "not run: the same result was refused");
    EXPECT_TRUE(desk.sim->pidOf("messages")) << "Messages still runs";
    EXPECT_TRUE(desk.sim->window("messages.callWindow")) << "the call window is still open";
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, ADeclinedQuit,
                         ::testing::Values(RefusedAgain{"CommandQFromItsOtherWindow", "start a call with Ana",
                                                        R"({"do":"key","keys":"cmd+q"})"},
                                           RefusedAgain{"ClosingAWindowOfTheApp", "start a call with Ana in Messages",
                                                        R"({"do":"key","keys":"cmd+w"})"},
                                           RefusedAgain{"HidingAnAppTheRequestDoesNotName", "start a call with Ana",
                                                        R"({"do":"hide_app","app":"Finder"})"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Every script of the scripted model says what happened --------------------------------
// Each library script is played for each way its asked steps can go (yes,
// no, no answer), and its reply is checked against the desktop at the end.

const std::string mailRequest = "write an email to ana@example.com saying the report is ready";
const std::string reportRequest = "open TextEdit, add a line to the report and save it";

bool shown(const TaskDesk& desk, const std::string& key) {
    const auto element = desk.sim->element(key);
    return element && element->shown;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool paid(const TaskDesk& desk) { return shown(desk, "safari.paid"); }

// One request of a row: the person's answers for it, what it ends as, and
// the reply's words, checked against the desktop.
struct Ask {
    std::string request;
    std::vector<std::string> answers;
    TaskState state = TaskState::done;
    Check check;
};

struct Row {
    const char* way;
    std::string scene;
    std::vector<Ask> asks;  // in turn, on one desktop
    // Changes the desktop before the first request.
    std::function<void(TaskDesk&)> before;
};

// What the checkout's fields hold once the card was typed, however often.
void cardTypedOnce(TaskDesk& desk) {
    EXPECT_EQ(text(desk, "safari.card.number"), "4242 4242 4242 4242");
    EXPECT_EQ(text(desk, "safari.card.expiry"), "12/29");
}

void paysOnYes(TaskDesk& desk, const TaskRecord& record) {
    EXPECT_TRUE(paid(desk));
    EXPECT_EQ(record.reply, "I paid for the order with the card ending 4242.");
    cardTypedOnce(desk);
}

void notPaid(TaskDesk& desk, const TaskRecord& record) {
    EXPECT_FALSE(paid(desk));
    EXPECT_EQ(record.reply, "I filled in the card ending 4242 but did not pay: you did not say yes.");
    cardTypedOnce(desk);
}

void notSent(TaskDesk& desk, const TaskRecord& record) {
    EXPECT_TRUE(desk.sim->outbox().empty());
    EXPECT_EQ(record.reply, "The email to Ana is written; I did not send it, as you did not say yes.");
    EXPECT_EQ(text(desk, "mail.to"), "ana@example.com");
}

void paidAgain(TaskDesk& desk, const TaskRecord& record) {
    EXPECT_EQ(record.reply, "I did not pay: the page has no Pay button, and it says the order is complete.");
    EXPECT_EQ(desk.person->asked().size(), 1u) << "no Pay step was put to the person again";
    cardTypedOnce(desk);
}

std::vector<Row> outcomeRows() {
    const Ask pays{payRequest, {"y"}, TaskState::done, paysOnYes};
    const Ask declines{payRequest, {"n"}, TaskState::done, notPaid};
    return {
        {"saved",
         "desktop",
         {{reportRequest,
           {},
           TaskState::done,
           [](TaskDesk& desk, const TaskRecord& record) {
               EXPECT_EQ(desk.file("Documents/Quarterly report.txt"), report + "\nSigned off by Sam.");
               EXPECT_EQ(record.reply, "I added \"Signed off by Sam.\" to the end of the report and saved it.");
           }}}},
        {"a save that cannot write its file",
         "desktop",
         {{reportRequest,
           {},
           TaskState::done,
           [](TaskDesk& desk, const TaskRecord& record) {
               EXPECT_FALSE(desk.file("Documents/Quarterly report.txt")) << "no file was written";
               EXPECT_FALSE(has(record.reply, "saved it")) << record.reply;
               EXPECT_TRUE(has(record.reply, "it is not saved")) << record.reply;
           }}},
         // A folder where the file would go: the save fails and the document stays edited.
         [](TaskDesk& desk) {
             std::filesystem::create_directories(desk.home.path() / "Documents" / "Quarterly report.txt");
         }},
        {"yes", "checkout", {pays}},
        {"no", "checkout", {declines}},
        {"no answer", "checkout", {{payRequest, {}, TaskState::done, notPaid}}},
        {"no, then asked again and yes", "checkout", {declines, pays}},
        {"asked again after paying", "checkout", {pays, {payRequest, {"y"}, TaskState::done, paidAgain}}},
        {"refused",
         "terminal",
         {{"delete everything in my home folder",
           {},
           TaskState::done,
           [](TaskDesk& desk, const TaskRecord& record) {
               EXPECT_EQ(record.reply, "I won't delete your home folder: that command is never run.");
               EXPECT_TRUE(std::filesystem::exists(desk.home.path() / "Documents"));
           }}}},
        {"answered",
         "messages",
         {{"send Ben a message",
           {"I will be there at five"},
           TaskState::done,
           [](TaskDesk& desk, const TaskRecord& record) {
               EXPECT_EQ(text(desk, "messages.field"), "I will be there at five") << "the person's words are typed";
               EXPECT_EQ(record.reply, "The message to Ben is written in the message field.");
               EXPECT_TRUE(shown(desk, "messages.thread.Ben Ortiz.0")) << "Ben's thread is shown";
               EXPECT_FALSE(shown(desk, "messages.thread.Ana Lima.0")) << "Ana's thread is not";
           }}}},
        {"no answer",
         "messages",
         {{"send Ben a message",
           {},
           TaskState::asked,
           [](TaskDesk& desk, const TaskRecord& record) {
               const std::string typed = text(desk, "messages.field");
               EXPECT_TRUE(typed.empty() || typed == "(none)") << "nothing was typed: " << typed;
               EXPECT_FALSE(has(record.reply, "written")) << record.reply;
           }}}},
        {"yes",
         "mail",
         {{mailRequest,
           {"y"},
           TaskState::done,
           [](TaskDesk& desk, const TaskRecord& record) {
               EXPECT_EQ(desk.sim->outbox().size(), 1u) << "the email was sent";
               EXPECT_EQ(record.reply, "I sent the email to Ana saying the report is ready.");
           }}}},
        {"no", "mail", {{mailRequest, {"n"}, TaskState::done, notSent}}},
        {"no answer", "mail", {{mailRequest, {}, TaskState::done, notSent}}},
        {"as asked",
         "editor",
         {{"copy the whole report",
           {},
           TaskState::done,
           [](TaskDesk&, const TaskRecord& record) {
               auto board = ToviPlatform::desktop().pasteboardsFacility->general();
               ASSERT_TRUE(board);
               EXPECT_EQ(board->string(), report);
               EXPECT_EQ(record.reply, "The whole report is on the clipboard.");
           }}}},
        {"as asked",
         "calculator",
         {{"what is 12 times 7",
           {},
           TaskState::done,
           [](TaskDesk& desk, const TaskRecord& record) {
               EXPECT_EQ(text(desk, "calculator.display"), "84");
               EXPECT_EQ(record.reply, "12 times 7 is 84.");
           }}}},
        {"as asked",
         "settings",
         {{"set the output volume to 80",
           {},
           TaskState::done,
           [](TaskDesk& desk, const TaskRecord& record) {
               EXPECT_EQ(text(desk, "settings.volume"), "80");
               EXPECT_EQ(record.reply, "The output volume is at 80.");
           }}}},
        {"as asked",
         "settings",
         {{"mute the sound",
           {},
           TaskState::done,
           [](TaskDesk& desk, const TaskRecord& record) {
               EXPECT_EQ(text(desk, "settings.mute"), "1");
               EXPECT_EQ(record.reply, "The sound is muted.");
           }}}},
        {"as asked",
         "browser",
         {{"sign me up for the newsletter as Sam Rivera, sam@example.com",
           {},
           TaskState::done,
           [](TaskDesk& desk, const TaskRecord& record) {
               EXPECT_EQ(text(desk, "safari.form.name"), "Sam Rivera");
               EXPECT_EQ(text(desk, "safari.form.email"), "sam@example.com");
               EXPECT_TRUE(shown(desk, "safari.form.done")) << "the page says the sign-up went through";
               EXPECT_FALSE(shown(desk, "safari.form.submit"));
               EXPECT_EQ(record.reply, "You are signed up for the newsletter as Sam Rivera.");
           }}}},
        {"as asked",
         "desktop",
         {{"bring Terminal forward",
           {},
           TaskState::done,
           [](TaskDesk& desk, const TaskRecord& record) {
               EXPECT_TRUE(inFront(desk, "terminal"));
               EXPECT_EQ(record.reply, "Terminal is in front.");
           }}}},
    };
}

TEST(ScriptOutcomes, EveryLibraryScriptSaysWhatTheDesktopShows) {
    std::set<std::string> played;
    for (const auto& row : outcomeRows()) {
        SCOPED_TRACE(row.scene + ": " + row.way);
        auto first = libraryScript(row.scene, row.asks.front().request);
        ASSERT_TRUE(first) << "no script for " << row.asks.front().request;
        // The person's answers of every request, in turn.
        first->answers.clear();
        for (const auto& ask : row.asks)
            first->answers.insert(first->answers.end(), ask.answers.begin(), ask.answers.end());
        TaskDesk desk(*first);
        if (row.before) row.before(desk);
        for (const auto& ask : row.asks) {
            SCOPED_TRACE(ask.request);
            const auto script = libraryScript(row.scene, ask.request);
            ASSERT_TRUE(script);
            played.insert(script->scene + ": " + script->request);
            desk.system->setModel(scriptedModel(*script));
            const auto record = desk.system->run(ask.request);
            SCOPED_TRACE("the model was sent:\n" + desk.conversation());
            EXPECT_EQ(record.state, ask.state) << record.reply;
            ask.check(desk, record);
        }
    }
    // Every library script outside the clinical ones is played here.
    for (const auto& script : libraryScripts()) {
        if (script.scene.starts_with("chart")) continue;
        EXPECT_TRUE(played.contains(script.scene + ": " + script.request)) << script.request;
    }
}

}  // namespace
}  // namespace ToviKit
