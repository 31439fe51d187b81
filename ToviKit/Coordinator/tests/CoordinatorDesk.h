/*
 * Runs a real `Coordinator` with the engine, model server and clocks around it replaced by parts a
 * test controls. A request goes in through `Desk::handle` or the coordinator itself, and what
 * reaches the engine is kept as short lines of text that tests compare word for word. Work queued
 * for the main thread or the server waits until a test runs it, usually with `pump`, and the
 * manual clocks move only when told to. The coordinator's callbacks point back into the `Desk`, so
 * a desk has to stay where it was built, and the order in which its members are declared matters.
 */
#pragma once
// The coordinator over a fake engine that writes down what it is asked,
// with the model server's side on a clock of its own (`Desk`), and the same
// on the simulated desktop with an input monitor (`LiveDesk`).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviKit/Coordinator/Cards.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/ModelServer/tests/MonitorDesk.h"
#include "ToviKit/Secrets/MemorySecrets.h"
#include "ToviKit/VoicePipeline/VoiceSide.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviUI/State/UIScheduler.h"

namespace ToviKit::CoordinatorTesting {

using Source = Coordinator::Source;

// An engine that writes down what it is asked; `run` and `runActions`
// return at once.
class FakeEngine final : public EngineDriving {
public:
    // Tests set this flag themselves. Neither `run` nor `stop` changes it, so a test that needs a
    // task to be running, or to have ended, has to say so.
    bool isRunning() const override { return running.load(); }
    bool isAwaitingAnswer() const override { return awaiting.load(); }
    bool currentTaskUsesModel() const override { return false; }
    ToviAgent::TaskRecord run(const std::string& text, bool addressed) override {
        // The usual addressed case has no suffix: "run write a note". Only a request that was not
        // addressed is marked, and tests match these lines exactly, so a change of wording here
        // breaks them.
        note("run " + text + (addressed ? "" : " (not addressed)"));
        return {};
    }
    ToviAgent::TaskRecord runActions(const std::vector<ToviCore::Action>& actions, const std::string& title,
                                     const std::string&, bool) override {
        // Writes down only how many actions there were and the title; the two unnamed arguments
        // leave no trace.
        note("actions " + std::to_string(actions.size()) + " " + title);
        return {};
    }
    ToviAgent::TaskRecord recordRequest(const std::string& text, bool addressed,
                                        const std::optional<ToviAgent::AgentEngine::Instant>& instant,
                                        std::shared_ptr<ToviAgent::WorkflowRecording> into) override {
        // The recording is filled before the call is noted, so a test that has waited for the
        // "record" line finds it complete. With `onRecord` set, `into` must not be null.
        if (onRecord) onRecord(*into);
        note("record " + text + (instant ? " (" + std::to_string(instant->actions.size()) + " actions)" : "") +
             (addressed ? "" : " (not addressed)"));
        return {};
    }
    ToviAgent::TaskRecord replay(const ToviAgent::RecordedWorkflow& workflow,
                                 const std::map<std::size_t, std::string>& inputs) override {
        std::string call = "replay " + workflow.name;
        // The map is walked in order of index, so the line is the same whatever order the inputs
        // were added in: 2=Tue and 0=Sam give "replay Form 0=Sam 2=Tue" for a workflow named Form.
        for (const auto& [index, text] : inputs) call += " " + std::to_string(index) + "=" + text;
        note(call);
        return {};
    }
    void steer(const std::string& text) override { note("steer " + text); }
    void stop(const std::string& reason) override {
        // Held over both the count and the note, so `actAhead` sees a stop either wholly done or
        // not begun. `note` takes `lock_` inside this one; taking the two the other way round
        // could deadlock.
        std::lock_guard turn(stopTurn_);
        ++stops;
        note("stop " + reason);
    }
    void prepare(bool sendAhead) override { note(sendAhead ? "prepare" : "prepare (not ahead)"); }
    std::int64_t stopCount() const override { return stops.load(); }
    void hold(double timeout) override {
        // Set before the note, so whoever waits for the "hold" line already finds `isHeld()` true.
        held = true;
        // The cast drops the fraction: a timeout of 2.9 is written as "hold 2".
        note("hold " + std::to_string(static_cast<int>(timeout)));
    }
    void release() override {
        held = false;
        note("release");
    }
    bool isHeld() const override { return held.load(); }
    bool actAhead(const ToviCore::Action& action, const std::string& words, std::optional<std::int64_t> stopsSeen,
                  ToviAgent::AgentEngine::Covers covers) override {
        // As the engine does: a stop since the words were read refuses the step,
        // decided in one turn with the stop itself.
        std::lock_guard turn(stopTurn_);
        // A caller that read its words at stop count 0 is refused once a stop has made it 1.
        // Without a `stopsSeen` there is nothing to compare, and the step is taken.
        if (stopsSeen && *stopsSeen != stops.load()) {
            note("refused ahead " + action.name());
            return false;
        }
        // A step taken without a stop count reads "after -1 stops", which no real count can give.
        note("ahead " + action.name() + " (" + words + ") after " + std::to_string(stopsSeen.value_or(-1)) + " stops");
        aheadCovers = std::move(covers);
        return true;
    }
    void resetConversation() override { note("reset"); }
    // Asks the backend for its label, so it can't be called with null.
    void swap(std::shared_ptr<ToviCore::ModelBackend> backend) override { note("swap " + backend->label()); }
    void setClickRouter(std::shared_ptr<ToviAgent::ClickRouter>) override {}
    ToviAgent::EngineSettings settings() const override {
        std::lock_guard guard(lock_);
        return settings_;
    }
    // Not written to `calls_`, and neither are the autonomy, the rule book or the click router.
    // They can change without upsetting a test that counts calls; read them back through their own
    // accessors or fields.
    void update(const ToviAgent::EngineSettings& settings) override {
        std::lock_guard guard(lock_);
        settings_ = settings;
    }
    // The parameter hides the member of the same name, hence `this->`.
    void setAutonomy(ToviUI::UIAutonomy autonomy) override { this->autonomy = autonomy; }
    void setRuleBook(std::shared_ptr<ToviCore::RuleBook> book) override {
        std::lock_guard guard(lock_);
        rules_ = std::move(book);
    }
    // Not part of the engine's interface: it lets a test see which rule book the coordinator
    // handed over.
    std::shared_ptr<ToviCore::RuleBook> ruleBook() const {
        std::lock_guard guard(lock_);
        return rules_;
    }

    // Returns a copy, so a test can search it while another thread is still adding calls.
    std::vector<std::string> calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }
    // Waits (bounded) until `count` calls were made.
    bool waitForCalls(std::size_t count) const {
        std::unique_lock guard(lock_);
        // `count` is the total since the engine was made, not the number of new calls, and calls
        // already made satisfy it at once. After 20 seconds it gives up and returns false, so the
        // result has to be checked.
        return changed_.wait_for(guard, std::chrono::seconds(20), [&] { return calls_.size() >= count; });
    }

    std::atomic<bool> running{false};
    std::atomic<bool> awaiting{false};
    std::atomic<bool> held{false};
    // Atomic because `stopCount` reads it without taking `stopTurn_`.
    std::atomic<std::int64_t> stops{0};
    std::mutex stopTurn_;  // a stop and a step ahead, one at a time
    // The covers test the last step taken ahead came with.
    ToviAgent::AgentEngine::Covers aheadCovers;
    std::atomic<ToviUI::UIAutonomy> autonomy{ToviUI::UIAutonomy::careful};
    // What a recorded task leaves in its recording (on the task's thread); none: nothing.
    std::function<void(ToviAgent::WorkflowRecording&)> onRecord;

private:
    // The inner block lets go of the lock before waiters are woken, so a thread in `waitForCalls`
    // can take it straight away.
    void note(std::string call) {
        {
            std::lock_guard guard(lock_);
            calls_.push_back(std::move(call));
        }
        changed_.notify_all();
    }
    // Mutable because the const readers have to lock it as well.
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<std::string> calls_;
    ToviAgent::EngineSettings settings_;
    std::shared_ptr<ToviCore::RuleBook> rules_;
};

// What a desk may be given besides its settings (none by default).
struct DeskParts {
    std::shared_ptr<ToviAgent::AuditLog> audit;
    std::shared_ptr<ToviAgent::HistoryStore> history;
    std::shared_ptr<ToviControl::InputMonitor> inputMonitor;
    std::shared_ptr<ToviAgent::WorkflowStore> workflowStore;
    std::optional<CompanionHost> companionHost;
    // Not owned: the clock a test passes here has to outlive the desk.
    ToviPlatform::Timebase* companionTime = nullptr;
    std::shared_ptr<ListenerDriving> listener;
    std::shared_ptr<VocabularyFeed> vocabularyFeed;
    std::shared_ptr<ToviVoice::SoundHearing> soundHearing;
    std::function<std::shared_ptr<ToviCore::ModelBackend>(const std::string& request)> requestModel;
    // The app's models script; none: the desk's own at /opt/lanternfly.
    std::optional<std::function<std::optional<ToviPlatform::Files::Path>()>> modelsScript;
};

// Everything a coordinator needs, with most of it open to the test as plain members. Many
// callbacks read those members when called, so changing `front`, `now`, `permissions` or
// `microphone` after construction takes effect at the next read.
struct Desk {
    explicit Desk(ToviSettings settings = granted(),
                  std::shared_ptr<MutableSecretStore> keys = std::make_shared<MemorySecrets>(), DeskParts parts = {})
        : secrets(std::move(keys)), audit(std::move(parts.audit)), history(std::move(parts.history)) {
        model = std::make_shared<ToviUI::AppModel>(std::make_shared<ToviUI::ManualUIScheduler>());
        engine = std::make_shared<FakeEngine>();
        auto apps = std::make_shared<ToviReflex::StaticAppDirectory>(
            std::vector<std::string>{"Safari", "Notes", "Mail", "Calculator"}, std::vector<std::string>{"Finder"});
        router = std::make_shared<ReflexRouting>(std::make_shared<ToviReflex::IntentRouter>(apps, "Lanternfly"));
        coordinator = Coordinator::make({
            .model = model,
            .main = &main,
            .engine = engine,
            .router = router,
            .settings = std::move(settings),
            .deps = {.frontApp = [this] { return front; },
                     .permissions =
                         [this] {
                             // Counts reads, so a test can tell whether the coordinator asked
                             // again or used what it had.
                             ++permissionReads;
                             return permissions;
                         },
                     .clock = [this] { return now; },
                     .saveSettings = [this](const ToviSettings& s) { saved.push_back(s); },
                     .secrets = secrets,
                     .memory = memory,
                     .lessons = lessons,
                     .history = history,
                     .audit = audit,
                     .workflowStore = parts.workflowStore,
                     .inputMonitor = parts.inputMonitor,
                     .date = [] { return ToviPlatform::Date{1.8e9}; },
                     .appName = [](const std::string& bundle) -> std::optional<std::string> {
                         if (bundle == "com.apple.Notes") return "Notes.app";
                         return std::nullopt;
                     },
                     .makeRouter =
                         [this](const std::string& name) {
                             // The same router is returned whatever the name; only the names asked
                             // for are kept, for tests to check.
                             routerNames.push_back(name);
                             return router;
                         },
                     .makeBackend = [this](const ToviSettings& s) { return makeBackend(s); },
                     .requestModel = parts.requestModel,
                     .serverClock = serverClock,
                     .makeWork =
                         [this] {
                             // The main thread outlives the work.
                             auto work = std::make_shared<MonitorTesting::QueuedWork>(
                                 std::shared_ptr<ToviPlatform::ManualMainExecutor>(std::shared_ptr<void>(), &main),
                                 serverClock);
                             // Kept so that `pump` can run it. The work's pointer to `main` owns
                             // nothing, so work must not be run once the desk is gone.
                             works.push_back(work);
                             return work;
                         },
                     .serverProbe = probe,
                     .serverStarter = starter,
                     .modelsScript = parts.modelsScript.value_or(
                         [] { return std::optional<ToviPlatform::Files::Path>("/opt/lanternfly/models.sh"); }),
                     .wallClock = serverClock,
                     .zone = [] { return ToviPlatform::TimeZone::utc(); },
                     .companionHost = parts.companionHost,
                     .companionTime = parts.companionTime,
                     .listener = parts.listener,
                     .earcon =
                         [this](ToviVoice::Earcons::Kind kind) {
                             // Each tone is kept twice, by name in `tones` and by kind in
                             // `earcons`, so both lists grow together.
                             tones.emplace_back(ToviVoice::Earcons::rawValue(kind));
                             earcons.push_back(kind);
                         },
                     .vocabularyFeed = parts.vocabularyFeed,
                     .soundHearing = parts.soundHearing,
                     .microphoneAccess = [this] { return microphone; }},
        });
    }
    // Lets go of the coordinator while the members its callbacks use are all still there.
    ~Desk() { coordinator.reset(); }

    // Sets nothing but the provider. The granted permissions of a desk come from its `permissions`
    // map, not from these settings.
    static ToviSettings granted() {
        ToviSettings settings;
        settings.provider = ToviUI::UIProvider::anthropic;
        return settings;
    }

    std::string handle(const std::string& text, Source source = Source::typed, bool addressed = false,
                       bool companion = false) {
        return coordinator->handle(text, source, addressed, companion).log();
    }

    // A task row for the running task, so that notes have somewhere to go.
    void taskRow(const std::string& text = "the task", bool instant = false) {
        // Row and current id have to match, or notes for the running task would find no row. The
        // id is fixed, so a second call adds another row with the same id.
        model->tasks.modify([&](std::vector<ToviUI::UITask>& tasks) {
            tasks.push_back({.id = "7F1C4D52-8C5B-4B7E-9A2E-3D6C1B0A9F11", .text = text, .instant = instant});
        });
        coordinator->events().book().currentTaskID = "7F1C4D52-8C5B-4B7E-9A2E-3D6C1B0A9F11";
    }

    // Runs the main thread and the server's work until neither has more to
    // do (a job of one may give the other some: twice quiet in a row).
    void pump() {
        // The main queue runs first, then the server's work, and a round is quiet if the main
        // queue is empty after both. If server work posts one job to the main thread, that round
        // sets `quiet` back to 0 and two more are needed: three in all. Jobs that keep posting new
        // ones would keep this from returning.
        for (int quiet = 0; quiet < 2;) {
            main.runUntilIdle();
            for (const auto& work : works) work->pump();
            quiet = main.pendingCount() > 0 ? 0 : quiet + 1;
        }
    }

    // The step titles of every task in one list, in task order and then step order, so it doesn't
    // tell which task a note belongs to.
    std::vector<std::string> notes() const {
        std::vector<std::string> out;
        for (const auto& task : model->tasks())
            for (const auto& step : task.steps) out.push_back(step.title);
        return out;
    }

    // Declared first and so destroyed last, because the coordinator and the queued work hold plain
    // pointers to it.
    ToviPlatform::ManualMainExecutor main;
    std::shared_ptr<ToviUI::AppModel> model;
    std::shared_ptr<FakeEngine> engine;
    std::shared_ptr<ReflexRouting> router;
    std::map<ToviUI::UIPermissionKind, ToviUI::UIPermissionState> permissions{
        {ToviUI::UIPermissionKind::accessibility, ToviUI::UIPermissionState::granted},
        {ToviUI::UIPermissionKind::screenRecording, ToviUI::UIPermissionState::granted}};
    // The coordinator's own clock, moved by assignment: `now += 60` lets a minute pass. It is
    // separate from `serverClock`, so moving one leaves the other where it was.
    double now = 1000;
    ToviUI::UIPermissionState microphone = ToviUI::UIPermissionState::granted;
    std::vector<ToviVoice::Earcons::Kind> earcons;
    // The app in front of the agent's own.
    std::optional<ToviCore::AppInfo> front;
    int permissionReads = 0;
    // The model server's side: its work runs when pumped, on the server clock.
    std::shared_ptr<ToviCore::ManualClock> serverClock =
        std::make_shared<ToviCore::ManualClock>(5000, ToviPlatform::Date{1.8e9});
    // All the work made through `makeWork`, in order. What isn't in this list is not run by
    // `pump`.
    std::vector<std::shared_ptr<MonitorTesting::QueuedWork>> works;
    std::shared_ptr<MonitorTesting::ScriptedProbe> probe = std::make_shared<MonitorTesting::ScriptedProbe>();
    std::shared_ptr<ServerStarting> starter = std::make_shared<NoServerStarter>();
    // One entry for each save, so its size tells how often settings were saved and its last entry
    // what was saved last.
    std::vector<ToviSettings> saved;
    // The feedback tones played, by name.
    std::vector<std::string> tones;
    std::shared_ptr<MutableSecretStore> secrets;
    std::shared_ptr<ToviAgent::AuditLog> audit;
    std::shared_ptr<ToviAgent::HistoryStore> history;
    std::vector<std::string> routerNames;
    std::shared_ptr<ToviAgent::MemoryStore> memory = std::make_shared<ToviAgent::MemoryStore>(std::nullopt, false);
    std::shared_ptr<ToviAgent::LessonStore> lessons = std::make_shared<ToviAgent::LessonStore>(std::nullopt, false);
    // Looked up at each call, so a test may replace it after the desk is built; `requestModel` in
    // `DeskParts` is fixed at construction. The default gives a null backend.
    std::function<std::shared_ptr<ToviCore::ModelBackend>(const ToviSettings&)> makeBackend = [](const ToviSettings&) {
        return std::shared_ptr<ToviCore::ModelBackend>();
    };
    // Declared last, after all that its callbacks refer to.
    std::shared_ptr<Coordinator> coordinator;
};

// The coordinator on the simulated desktop, with an input monitor; started
// by the desks made of it, shut down with them.
struct LiveDesk {
    // Only stores its arguments and builds the members; it does not start the coordinator, which
    // is left to the test or the desk built on this one.
    explicit LiveDesk(ToviSim::Scene scene = ToviSim::Scene::standard(),
                      std::shared_ptr<ListenerDriving> speech = nullptr)
        : sim(clock, std::move(scene)), listener(std::move(speech)) {}
    // The members refer to one another (the simulated desktop to `clock`, the coordinator to
    // `desk`), so a copy would point into the original.
    LiveDesk(const LiveDesk&) = delete;
    LiveDesk& operator=(const LiveDesk&) = delete;
    // Runs before any member is destroyed, so the coordinator shuts down with the input monitor
    // and the simulated desktop still in place.
    ~LiveDesk() { desk.coordinator->shutdown(); }

    // Drives the simulated desktop and the input monitor only. Advancing it does not move
    // `desk.now`, so a test that needs both to pass has to move both.
    ToviCore::ManualClock clock{100};
    ToviSim::SimDesktop sim;
    // Installed before the monitor and the desk are built and removed after they are gone, because
    // members are destroyed in reverse order. Moving this line below `desk` would build the
    // coordinator without the simulated desktop.
    ToviPlatform::ScopedDesktop installed{sim.desktop()};
    std::shared_ptr<ToviControl::InputMonitor> monitor = std::make_shared<ToviControl::InputMonitor>(clock, clock);
    std::shared_ptr<ListenerDriving> listener;
    // Has to stay last: it takes `monitor` and `listener`, which must already be set when it is
    // built.
    Desk desk{Desk::granted(), std::make_shared<MemorySecrets>(), {.inputMonitor = monitor, .listener = listener}};
};

}  // namespace ToviKit::CoordinatorTesting
