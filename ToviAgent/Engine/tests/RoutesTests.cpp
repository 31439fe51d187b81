// The direct routes, ready action lists, the hand-over to the model, and
// recording and replaying workflows, through the engine over stand-ins: a
// look of Mail with two windows and a Send button, a step path that answers
// from a script, and a model that says what its first input told it.
#include <gtest/gtest.h>

#include <deque>
#include <future>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Engine/tests/EngineTestSupport.h"
#include "ToviAgent/Engine/tests/ModelFakes.h"
#include "ToviAgent/FixedRoutes/StepLists.h"
#include "ToviAgent/Routes/RouteNotes.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/Looks.h"

namespace ToviAgent {
namespace {

using EngineTesting::AgentEngineTest;
using EngineTesting::JoinedSpawn;
using ToviCore::Action;
using ToviCore::ActionResult;
using ToviCore::Target;
using ToviTesting::element;
using ToviTesting::window;
using RouteStep = AgentEngine::Outcome;

const ToviCore::AppInfo mail{"Mail", "com.apple.mail", 42};

ToviCore::Observation mailLook(bool twoWindows = true) {
    auto look = ToviTesting::look(
        {.app = mail,
         .windowTitle = "Inbox",
         .elements = {element({.id = 5, .role = "button", .label = "Send", .frame = {10, 10, 40, 20}}),
                      element({.id = 6, .role = "textfield", .label = "Subject", .frame = {10, 40, 200, 20}})},
         .windows = {window({.number = 1, .app = "Mail", .title = "Inbox", .pid = 42, .front = true})}});
    if (twoWindows) look.windows.push_back(window({.number = 2, .app = "Mail", .title = "Drafts", .pid = 42}));
    return look;
}

// Every look is the same screen, counted.
class SameScreen : public ToviCore::Perceiver {
public:
    explicit SameScreen(ToviCore::Observation look) : look_(std::move(look)) {}
    ToviCore::Observation observe(const ToviCore::ObserveOptions& options) override {
        std::lock_guard<std::mutex> guard(lock_);
        options_.push_back(options);
        ToviCore::Observation out = look_;
        out.id = options_.size();
        return out;
    }
    std::vector<ToviCore::ObserveOptions> options() const {
        std::lock_guard<std::mutex> guard(lock_);
        return options_;
    }
    void set(ToviCore::Observation look) {
        std::lock_guard<std::mutex> guard(lock_);
        look_ = std::move(look);
    }

private:
    mutable std::mutex lock_;
    ToviCore::Observation look_;
    std::vector<ToviCore::ObserveOptions> options_;
};

// A model whose first turn ends the task with what its input said.
class Echo : public EngineTesting::FakeSession {
public:
    using ModelSession::turn;
    ToviCore::TurnResult turn(const std::vector<ToviCore::LLMPart>& input, const EventHandler&, const ToolHandler&,
                              const std::shared_ptr<ToviCore::CancelToken>&) override {
        std::string text;
        for (const auto& part : input)
            if (const auto* t = std::get_if<ToviCore::LLMPart::Text>(&part.value)) text += t->text;
        std::lock_guard<std::mutex> guard(lock_);
        inputs_.push_back(text);
        return ToviCore::TurnResult{.text = "Handled.", .modelCalls = 1};
    }
    std::vector<std::string> inputs() const {
        std::lock_guard<std::mutex> guard(lock_);
        return inputs_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> inputs_;
};

class EchoBackend : public ToviCore::ModelBackend {
public:
    std::string label() const override { return "echo"; }
    void warm() override {}
    std::shared_ptr<ToviCore::ModelSession> makeSession(const ToviCore::SessionConfig&,
                                                        const std::shared_ptr<ToviCore::CancelToken>&) override {
        if (fail) throw ToviCore::LLMError(ToviCore::LLMError::Kind::network, "The model could not be reached.");
        std::lock_guard<std::mutex> guard(lock_);
        sessions_.push_back(std::make_shared<Echo>());
        return sessions_.back();
    }
    void shutdown() override {}
    // Every input any session was given.
    std::vector<std::string> inputs() const {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<std::string> out;
        for (const auto& s : sessions_)
            for (const auto& input : s->inputs()) out.push_back(input);
        return out;
    }
    std::atomic<bool> fail{false};

private:
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<Echo>> sessions_;
};

const ActionResult worked = ActionResult::success("ok", "ax-press");
const ActionResult refused = ActionResult::failure("Sending needs the person.", "gate");
const ActionResult broke = ActionResult::failure("The window is gone.", "ax-press");

RouteStep declinedStep() {
    return RouteStep{.result = ActionResult::failure("The person declined.", "gate"),
                     .note = "the person declined: it was not done."};
}

class Routes : public AgentEngineTest {
protected:
    void SetUp() override {
        screen = std::make_shared<SameScreen>(mailLook());
        perceiver = screen;
        backend = model;
        engine = makeEngine(noCeiling(), threads.spawn());
        engine->setStepServer([this](const Action& action, const std::shared_ptr<TaskContext>& task,
                                     const WorkflowStep* replay, const Sight::Found*, bool,
                                     const ClinicalPlanning::Form*) {
            RouteStep out{.result = worked, .ran = true};
            std::function<void()> during;
            {
                std::lock_guard<std::mutex> guard(lock);
                steps.push_back(action);
                replayed.push_back(replay != nullptr);
                if (!script.empty()) {
                    out = script.front();
                    script.pop_front();
                }
                during = std::exchange(duringNext, {});
            }
            if (during) during();
            StepRecord record{.id = TaskContext::newID(), .action = action.name(), .ok = out.result.ok};
            task->append(record);
            return out;
        });
    }
    void TearDown() override { threads.joinAll(); }

    // Runs a request while the clock moves on whenever the work sleeps.
    TaskRecord drive(std::function<TaskRecord()> work) {
        auto done = std::async(std::launch::async, std::move(work));
        while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            if (clock.waitForSleepers(1, 0.01)) clock.advance(0.01);
        return done.get();
    }
    TaskRecord request(const std::string& text) {
        return drive([&] { return engine->run(text); });
    }
    std::vector<Action> taken() {
        std::lock_guard<std::mutex> guard(lock);
        return steps;
    }
    void answer(std::vector<RouteStep> answers) {
        std::lock_guard<std::mutex> guard(lock);
        script.assign(answers.begin(), answers.end());
    }
    void whileStepping(std::function<void()> during) {
        std::lock_guard<std::mutex> guard(lock);
        duringNext = std::move(during);
    }
    // What the model's first input said, or empty when the model never got the task.
    std::string modelHeard() {
        const auto inputs = model->inputs();
        return inputs.empty() ? std::string() : inputs.front();
    }

    JoinedSpawn threads;
    std::shared_ptr<SameScreen> screen;
    std::shared_ptr<EchoBackend> model = std::make_shared<EchoBackend>();
    std::shared_ptr<AgentEngine> engine;
    std::mutex lock;
    std::vector<Action> steps;
    std::vector<bool> replayed;
    std::deque<RouteStep> script;
    std::function<void()> duringNext;
};

const Action switchTo2(Action::SwitchWindow{2});
const Action sendClick(Action::Click{Target::element(5)});

TEST_F(Routes, AWindowSwitchIsDoneWithoutTheModel) {
    const TaskRecord record = request("switch to the other mail window");
    EXPECT_EQ(taken(), std::vector<Action>{switchTo2});
    EXPECT_EQ(record.state, TaskState::done);
    EXPECT_EQ(record.reply, "Switched to Drafts.");
    EXPECT_EQ(record.kind, "model");
    EXPECT_TRUE(model->inputs().empty());
    EXPECT_EQ(engine->fastNotes().size(), 1u);
    EXPECT_EQ(engine->fastNotes().front().text,
              "Since your last turn Lanternfly did this directly, without you: switched to Mail \"Drafts\" for the "
              "request \"switch to the other mail window\".");
}

TEST_F(Routes, NothingToSwitchToIsSaidAsThePlannerWordsIt) {
    screen->set(mailLook(false));
    const TaskRecord record = request("switch to the other mail window");
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(record.state, TaskState::done);
    EXPECT_EQ(record.reply, "Mail has no other window open.");
}

TEST_F(Routes, ASwitchThatDidNotWorkGoesToTheModelWithItsNote) {
    struct Case {
        const char* what;
        RouteStep step;
        std::string note;
        std::size_t looks;  // the first, a fresh one after a step that ran, and the turn loop's own
    };
    const std::vector<Case> cases = {
        {"refused", RouteStep{.result = refused},
         "For this request Lanternfly already tried switching to Mail \"Drafts\"; it was not allowed: Sending needs "
         "the person.",
         2},
        {"failed after it ran", RouteStep{.result = broke, .ran = true},
         "For this request Lanternfly already tried switching to Mail \"Drafts\"; it failed: The window is gone. Check "
         "the Windows line before trying again.",
         3},
        {"confirmed slowly, then failed", RouteStep{.result = broke, .userMS = 1001}, "it failed: The window is gone.",
         3},
        {"confirmed in exactly a second, then failed", RouteStep{.result = broke, .userMS = 1000},
         "it failed: The window is gone.", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t looksBefore = screen->options().size();
        const std::size_t heardBefore = model->inputs().size();
        answer({c.step});
        const TaskRecord record = request("switch to the other mail window");
        EXPECT_EQ(record.reply, "Handled.");
        ASSERT_EQ(model->inputs().size(), heardBefore + 1);
        EXPECT_NE(model->inputs().back().find(c.note), std::string::npos) << model->inputs().back();
        EXPECT_EQ(screen->options().size() - looksBefore, c.looks);
    }
}

TEST_F(Routes, ADeclineLeavesItUnlessThePersonKeepsTalking) {
    answer({declinedStep()});
    TaskRecord record = request("switch to the other mail window");
    EXPECT_EQ(record.state, TaskState::stopped);
    EXPECT_EQ(record.reply, "Okay, I left it.");
    EXPECT_TRUE(model->inputs().empty());

    answer({declinedStep()});
    whileStepping([this] { engine->steer("the drafts one"); });
    record = request("switch to the other mail window");
    EXPECT_EQ(record.reply, "Handled.");
    EXPECT_NE(modelHeard().find("For this request Lanternfly asked the person to confirm switching to Mail \"Drafts\"; "
                                "they declined. Do not switch to it again unless they ask."),
              std::string::npos)
        << modelHeard();
}

TEST_F(Routes, AStopDuringTheSwitchLeavesTheStopNote) {
    RouteStep stopped{.result = ActionResult::failure("Stopped.", "engine"), .stopped = true};
    answer({stopped});
    whileStepping([this] { engine->stop(); });
    const TaskRecord record = request("switch to the other mail window");
    EXPECT_EQ(record.state, TaskState::stopped);
    ASSERT_EQ(engine->fastNotes().size(), 1u);
    EXPECT_EQ(engine->fastNotes().front().text,
              "Since your last turn Lanternfly switched to Mail \"Drafts\" for the request \"switch to the other mail "
              "window\" directly, without you; the task was then stopped. The switch may have happened.");
}

// Refuses every step with its reason.
struct Refuses : ToviCore::ActionGate {
    ToviCore::GateVerdict assess(const Action&, const ToviCore::Observation*, const std::string&) override {
        return ToviCore::GateVerdict::deny("Switching needs the person.");
    }
};

TEST_F(Routes, TheEnginesOwnStepPathPutsEveryRoutedStepToTheGate) {
    struct Case {
        const char* what;
        std::shared_ptr<ToviCore::ActionGate> gate;
        int performs;
        std::string reply;
        std::string heard;
    };
    const std::vector<Case> cases = {
        {"allowed", std::make_shared<ToviCore::OpenGate>(), 1, "Switched to Drafts.", ""},
        // The model's closing words hide the refusal, so the reply owns up to it.
        {"refused", std::make_shared<Refuses>(), 0,
         "I did not switch to Mail \u201CDrafts\u201D: Switching needs the person.",
         "For this request Lanternfly already tried switching to Mail \"Drafts\"; it was not allowed: Switching "
         "needs the person."},
    };
    actuator->answer = ActionResult::success("switched", "window");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gate = c.gate;
        const int before = actuator->performs;
        auto own = makeEngine(noCeiling(), threads.spawn());
        own->setStepServer(own->runnerSteps());
        const TaskRecord record = drive([&] { return own->run("switch to the other mail window"); });
        EXPECT_EQ(actuator->performs - before, c.performs);
        EXPECT_EQ(record.reply, c.reply);
        ASSERT_EQ(record.steps.size(), 1u) << "the step path leaves the step's record";
        EXPECT_EQ(record.steps.front().action, "switch_window");
        if (!c.heard.empty()) {
            EXPECT_NE(modelHeard().find(c.heard), std::string::npos) << modelHeard();
        }
    }
    EXPECT_TRUE(taken().empty()) << "the scripted step path was not used";
}

TEST_F(Routes, WithoutAStepPathTheTurnLoopTakesTheRequest) {
    engine->setStepServer({});
    const TaskRecord record = request("switch to the other mail window");
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(record.reply, "Handled.");
}

// Answers the decision model's two questions: a plain click, on `target`.
class Decides : public ToviCore::DecisionClient {
public:
    explicit Decides(std::string target) : target_(std::move(target)) {}
    std::string label() const override { return "decides"; }
    Answers decide(const std::string&, const std::vector<ToviCore::DecisionQuestion>&, std::chrono::duration<double>,
                   const std::shared_ptr<ToviCore::CancelToken>&) override {
        return {{"kind", ToviCore::DecisionAnswer{"click", {{"click", 0.95}, {"other", 0.05}}}},
                {"target", ToviCore::DecisionAnswer{target_, {{target_, 0.95}}}}};
    }

private:
    std::string target_;
};

TEST_F(Routes, OnePlainClickIsDoneWithoutTheModel) {
    struct Case {
        const char* what;
        std::string target;
        std::optional<RouteStep> step;
        std::vector<Action> taken;
        std::string reply;
        std::string heard;  // in the model's first input; empty: the model never got the task
    };
    const std::vector<Case> cases = {
        {"the click", "e5", std::nullopt, {sendClick}, "Clicked Send.", ""},
        {"an element not in the look", "e99", std::nullopt, {}, "Handled.", "click send"},
        {"refused by the gate",
         "e5",
         RouteStep{.result = refused},
         {sendClick},
         "Handled.",
         "For this request Lanternfly already tried clicking [5] button \"Send\"; it was not allowed: Sending needs "
         "the person."},
        {"failed",
         "e5",
         RouteStep{.result = broke, .ran = true},
         {sendClick},
         "Handled.",
         "it failed: The window is gone. The click may still have landed: check the screen before clicking again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine->resetConversation();
        ClickRouterSettings settings;
        settings.backoffSeconds = 0;
        // The decision is made at once, on the asking thread: the route's wait never sees the budget pass.
        engine->setClickRouter(std::make_shared<ClickRouter>(std::make_shared<Decides>(c.target), settings, clock,
                                                             clock, [](std::function<void()> job) { job(); }));
        {
            std::lock_guard<std::mutex> guard(lock);
            steps.clear();
        }
        if (c.step) answer({*c.step});
        const std::size_t heardBefore = model->inputs().size();
        const TaskRecord record = request("click send");
        EXPECT_EQ(taken(), c.taken);
        EXPECT_EQ(record.reply, c.reply);
        EXPECT_TRUE(record.timings.decisionMS.has_value()) << "the decision model's time is booked";
        const auto inputs = model->inputs();
        if (c.heard.empty()) {
            EXPECT_EQ(inputs.size(), heardBefore);
        } else {
            ASSERT_EQ(inputs.size(), heardBefore + 1);
            EXPECT_NE(inputs.back().find(c.heard), std::string::npos) << inputs.back();
        }
    }
}

TEST_F(Routes, AReadyListRunsEachStepAndSettlesBetweenThem) {
    const std::vector<Action> list = {Action(Action::Open{"Notes"}), Action(Action::Say{"hi"}), Action(Action::Done{}),
                                      Action(Action::Key{"cmd+n"}), switchTo2};
    const TaskRecord record = drive([&] { return engine->runActions(list, "open notes", "Opened Notes."); });
    EXPECT_EQ(record.kind, "reflex");
    EXPECT_EQ(record.state, TaskState::done);
    EXPECT_EQ(record.reply, "Opened Notes.");
    EXPECT_EQ(taken(), (std::vector<Action>{list[0], list[1], list[3], list[4]})) << "done is skipped";
    EXPECT_EQ(drive([&] { return engine->runActions({}, "nothing", "Nothing to do."); }).reply, "Nothing to do.");
}

TEST_F(Routes, AReadyListEndsAtItsFirstFailure) {
    const std::vector<Action> list = {Action(Action::Open{"Notes"}), Action(Action::Key{"cmd+n"}),
                                      Action(Action::Key{"cmd+s"})};
    struct Case {
        const char* what;
        RouteStep second;
        TaskState state;
        std::string reply;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {"declined", declinedStep(), TaskState::stopped, "Okay, I left it.", std::nullopt},
        {"refused", RouteStep{.result = refused}, TaskState::failed, refused.message, refused.message},
        {"refused without a reason", RouteStep{.result = ActionResult::failure("", "gate")}, TaskState::failed,
         "That is not allowed.", "That is not allowed."},
        {"failed", RouteStep{.result = broke, .ran = true}, TaskState::failed,
         ActionCodec::personFailure(list[1], nullptr), broke.message},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> guard(lock);
            steps.clear();
        }
        answer({RouteStep{.result = worked, .ran = true}, c.second});
        const TaskRecord record = drive([&] { return engine->runActions(list, "new note", "Done."); });
        EXPECT_EQ(record.state, c.state);
        EXPECT_EQ(record.reply, c.reply);
        EXPECT_EQ(record.error, c.error);
        EXPECT_EQ(taken().size(), 2u) << "the third never runs";
    }
    EXPECT_TRUE(model->inputs().empty());
}

TEST_F(Routes, AFailedReadyListIsHandedToTheModelWithWhatItDid) {
    const Action open(Action::Open{"Notes"});
    const Action key(Action::Key{"cmd+n"});
    answer({RouteStep{.result = worked, .ran = true}, RouteStep{.result = broke, .ran = true}});
    const TaskRecord record = drive([&] { return engine->runActions({open, key}, "new note", "Done.", true); });
    EXPECT_EQ(record.kind, "model") << "handed over";
    EXPECT_EQ(record.reply, "Handled.");
    EXPECT_EQ(record.steps.size(), 2u) << "the list's steps stay in the record";
    EXPECT_NE(modelHeard().find(RouteNotes::handOverNote({{open, worked}}, key, broke, nullptr).substr(0, 60)),
              std::string::npos)
        << modelHeard();

    engine->resetConversation();
    model->fail = true;
    answer({RouteStep{.result = broke, .ran = true}});
    const TaskRecord failed = drive([&] { return engine->runActions({key}, "new note", "Done.", true); });
    EXPECT_EQ(failed.state, TaskState::failed);
    EXPECT_EQ(failed.reply, ActionCodec::personFailure(key, nullptr) + " The model could not be reached.");
}

TEST_F(Routes, AWorkflowIsRecordedFromATasksStepsSavedAndReplayed) {
    // Recorded from a ready list aimed at the controls of the look the task holds.
    auto recording = std::make_shared<WorkflowRecording>();
    const Action fill(Action::Type{.text = "Lunch", .into = Target::element(6), .replace = true});
    auto task = engine->begin("send lunch", "reflex", [&](TaskContext& t) { t.recording = recording; });
    task->setCurrent(std::make_shared<const ToviCore::Observation>(mailLook()));
    const TaskRecord recorded = drive([&] {
        engine->lists().run(task, {fill, sendClick}, "Sent.");
        return task->wait()->wait();
    });
    EXPECT_EQ(recorded.reply, "Sent.");
    const auto snap = recording->snapshot();
    ASSERT_EQ(snap.problem, std::nullopt);
    ASSERT_EQ(snap.steps.size(), 2u);
    EXPECT_EQ(snap.steps[0].summary(), "Mail · Replace \u201CSubject\u201D");
    EXPECT_EQ(snap.steps[1].summary(), "Mail · Click button \u201CSend\u201D");

    WorkflowStore store(std::nullopt, false);
    const auto workflow = RecordedWorkflow::make(TaskContext::newID(), "Lunch note", snap.steps);
    ASSERT_EQ(store.save(workflow), WorkflowStore::Outcome::saved);

    // The controls moved to other ids since: the steps find them by what they are.
    auto later = mailLook();
    for (auto& e : later.elements) e.id += 10;
    screen->set(later);
    {
        std::lock_guard<std::mutex> guard(lock);
        steps.clear();
        replayed.clear();
    }
    const TaskRecord replayedRecord = drive([&] { return engine->replay(store.items().front(), {{0, "Dinner"}}); });
    EXPECT_EQ(replayedRecord.text, "Workflow · Lunch note");
    EXPECT_EQ(replayedRecord.state, TaskState::done);
    EXPECT_EQ(replayedRecord.reply, "Finished \u201CLunch note\u201D.");
    EXPECT_EQ(taken(),
              (std::vector<Action>{Action(Action::Type{.text = "Dinner", .into = Target::element(16), .replace = true}),
                                   Action(Action::Click{Target::element(15)})}));
    EXPECT_EQ(replayed, (std::vector<bool>{true, true}));
    const auto replayLook = screen->options().back();
    EXPECT_TRUE(replayLook.elements);
    EXPECT_FALSE(replayLook.screenshot) << "replay looks take no picture";
    EXPECT_FALSE(replayLook.seen);
}

TEST_F(Routes, AReplayStopsAtTheFirstStepThatNoLongerApplies) {
    const auto fill = WorkflowStep{
        .operation = WorkflowStep::Fill{"textfield", "Subject", true}, .app = "Mail", .bundle = "com.apple.mail"};
    const auto click =
        WorkflowStep{.operation = WorkflowStep::Click{"button", "Send", 1}, .app = "Mail", .bundle = "com.apple.mail"};
    const auto workflow = RecordedWorkflow::make(TaskContext::newID(), "Lunch", {click, click, fill});
    struct Case {
        const char* what;
        std::function<void()> before;
        std::map<std::size_t, std::string> inputs;
        TaskState state;
        std::string reply;
        std::size_t ran;
    };
    auto notes = mailLook();
    notes.app = ToviCore::AppInfo{"Notes", "com.apple.Notes", 43};
    const std::vector<Case> cases = {
        {"all steps", [] {}, {{2, "Hi"}}, TaskState::done, "Finished \u201CLunch\u201D.", 3},
        {"no text for the fill step", [] {}, {}, TaskState::failed, "Check the text for step 3.", 0},
        {"another app in front",
         [&] { screen->set(notes); },
         {{2, "Hi"}},
         TaskState::failed,
         "Stopped at step 1. Check the app, site and control. Lanternfly needs one exact match for \u201CMail · "
         "Click button \u201CSend\u201D\u201D.",
         0},
        {"the second declined",
         [&] {
             answer({RouteStep{.result = worked, .ran = true}, declinedStep()});
         },
         {{2, "Hi"}},
         TaskState::stopped,
         "Declined step 2. No later steps ran.",
         2},
        {"the second failed",
         [&] {
             answer({RouteStep{.result = worked, .ran = true}, RouteStep{.result = broke}});
         },
         {{2, "Hi"}},
         TaskState::failed,
         "Stopped at step 2. The window is gone.",
         2},
        {"in guide mode",
         [&] {
             auto guide = engine->settings();
             guide.autonomyLabel = "guide";
             engine->update(guide);
         },
         {{2, "Hi"}},
         TaskState::failed,
         "This workflow is unavailable or Guide is on.",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        screen->set(mailLook());
        {
            std::lock_guard<std::mutex> guard(lock);
            steps.clear();
            script.clear();
        }
        c.before();
        const TaskRecord record = drive([&] { return engine->replay(workflow, c.inputs); });
        EXPECT_EQ(record.state, c.state);
        EXPECT_EQ(record.reply, c.reply);
        if (c.state == TaskState::failed) {
            EXPECT_EQ(record.error, c.reply);
        }
        EXPECT_EQ(taken().size(), c.ran);
    }
}

TEST_F(Routes, ARecordingLearnsHowItsTaskEnded) {
    struct Case {
        const char* what;
        RouteStep step;
        std::optional<std::string> problem;
    };
    const std::vector<Case> cases = {
        {"done", RouteStep{.result = worked, .ran = true}, std::nullopt},
        {"declined", declinedStep(), WorkflowRecording::failedStep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answer({c.step});
        auto recording = std::make_shared<WorkflowRecording>();
        (void)drive([&] {
            return engine->recordRequest("open notes", true,
                                         AgentEngine::Instant{{Action(Action::Open{"Notes"})}, "Opened."}, recording);
        });
        EXPECT_EQ(recording->snapshot().steps.size(), c.problem ? 0u : 1u);
        EXPECT_EQ(recording->snapshot().problem, c.problem);
    }
    // A stopped task spoils the recording even with no step.
    auto recording = std::make_shared<WorkflowRecording>();
    auto task = engine->begin("send it", "model", [&](TaskContext& t) { t.recording = recording; });
    engine->stop();
    (void)recordOf(task);
    EXPECT_EQ(recording->snapshot().problem, WorkflowRecording::unfinished);
    // A clinical review is never recorded.
    auto clinical = std::make_shared<WorkflowRecording>();
    (void)drive([&] { return engine->recordRequest("Physician review: Ann Lee", true, std::nullopt, clinical); });
    EXPECT_EQ(clinical->snapshot().problem, WorkflowRecording::unfinished);
}

}  // namespace
}  // namespace ToviAgent
