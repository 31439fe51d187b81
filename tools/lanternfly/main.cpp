// Lanternfly at the command line: a person's request runs through the whole
// agent on the simulated desktop, or on this machine's own, and the
// terminal shows what it does.
//
//   lanternfly ["request"] [--desktop this|practice] [--scene NAME] [--model M] [--autonomy A] [--shots DIR]
//              [--report FILE] [--listen]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "ToviAgent/Records/StoreFiles.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviKit/Assembly/ModelPick.h"
#include "ToviKit/Assembly/ProgramAssembly.h"
#include "ToviKit/Backends/BackendWrappers.h"
#include "ToviKit/Assembly/RunningSystem.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/Coordinator/LiveAppDirectory.h"
#include "ToviKit/History/HistoryRedaction.h"
#include "ToviKit/Scripts/ModelScript.h"
#include "ToviKit/Scripts/ScriptedPerson.h"
#include "ToviReflex/Routing/IntentRouter.h"
#include "ToviModels/Backends/ModelBackends.h"
#include "ToviModels/Backends/ScriptedBackend.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Desktop/Windows.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Text/DesktopWords.h"
#include "ToviPlatform/Pictures/PngCodec.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Memory.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Format/JsonScenes.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "tools/lanternfly/Console.h"
#include "tools/lanternfly/Interrupts.h"
#include "tools/lanternfly/Terminal.h"

namespace {

constexpr const char* usage =
    "usage: lanternfly [\"request\"] [options]\n"
    "       lanternfly --tour\n"
    "\n"
    "Runs a request on the practice desktop (a simulated Mac) or in this machine's own\n"
    "apps, and shows each step: what it does, what the safety gate says, the result and\n"
    "its time. With no request, asks for requests one after another on the same desktop.\n"
    "\n"
    "  --desktop D      this: this machine's own desktop, its apps on the X display DISPLAY\n"
    "                   names (it needs the accessibility bus); practice (the default): the\n"
    "                   simulated desktop of --scene\n"
    "  --scene NAME     the simulated desktop to start from (default: editor; see --list-scenes)\n"
    "  --model M        openai, anthropic, gemini, openrouter or local, with :MODEL if you like,\n"
    "                   or scripted; default: the first key found in ANTHROPIC_API_KEY,\n"
    "                   OPENAI_API_KEY, GEMINI_API_KEY or OPENROUTER_API_KEY, else a model\n"
    "                   server on this machine (ports 11434, 1234), else the scripted model;\n"
    "                   settings: the model of the stored settings (lanternfly-settings),\n"
    "                   its keys from the keychain; chatgpt: the ChatGPT plan through the\n"
    "                   Codex program installed on this machine\n"
    "  --script FILE    the replies the scripted model gives (its scene must be --scene's, or\n"
    "                   it says \"desktop: this\" for this machine's desktop);\n"
    "                   without one it plays the script it has for the scene and request\n"
    "  --autonomy A     careful, balanced (default) or autonomous: how much runs without asking;\n"
    "                   review: every acting step is put to you first; guide: nothing is done,\n"
    "                   the next step is only explained\n"
    "  --shots DIR      a PNG of the screen after each step, in DIR\n"
    "  --report FILE    one JSON document per task (a line each): per step the look, gate, act,\n"
    "                   settle and model times, the bytes of screen text and pictures sent to\n"
    "                   the model, the gate's verdict and the result\n"
    "  --listen         listen to this machine's microphone instead of reading requests: each\n"
    "                   spoken request runs as a typed one does (Ctrl-C quits)\n"
    "  --list-scenes    the scenes there are, each with the requests the scripted model knows\n"
    "  --tour           a short tour of requests on several scenes, saying what each shows\n"
    "  --help           this text\n"
    "\n"
    "A script is lines of \"scene: NAME\" (or \"desktop: this\"), \"request: TEXT\", \"answer: y\" (the person's "
    "answers),\n"
    "\"computer:\" with the actions of one tool call below it (one JSON object a line, indented;\n"
    "\"computer streamed:\" streams them), \"reply: TEXT\" and \"fail: KIND TEXT\"; an id written\n"
    "\"@Label\" is the element labelled so on the screen the model was sent.\n"
    "\n"
    "Files the simulated apps save go to the folder \"Simulated home\" beside the history.\n"
    "Questions and confirmations are asked here; no answer, or no terminal, counts as no.\n"
    "Lines typed while a task runs steer it. Ctrl-C stops the running task; at the prompt it quits.\n";

struct Options {
    std::optional<std::string> request;
    ToviPlatform::DesktopKind desktop = ToviPlatform::DesktopKind::practice;
    std::string scene = "editor";
    bool sceneGiven = false;
    std::optional<std::string> model;
    ToviUI::UIAutonomy autonomy = ToviUI::UIAutonomy::balanced;
    std::optional<std::filesystem::path> shots;
    std::optional<std::filesystem::path> report;
    std::optional<std::filesystem::path> script;
    bool help = false;
    bool listScenes = false;
    bool tour = false;
    bool listen = false;
};

// A sentence for the person when the arguments cannot be used.
std::variant<Options, std::string> parse(int argc, char** argv) {
    Options options;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--list-scenes") {
            options.listScenes = true;
        } else if (arg == "--tour") {
            options.tour = true;
        } else if (arg == "--listen") {
            options.listen = true;
        } else if (arg == "--scene" || arg == "--model" || arg == "--autonomy" || arg == "--shots" ||
                   arg == "--report" || arg == "--script" || arg == "--desktop") {
            const auto v = value();
            if (!v) return arg + " needs a value.";
            if (arg == "--scene") {
                options.scene = *v;
                options.sceneGiven = true;
            }
            if (arg == "--desktop") {
                const auto desktop = ToviPlatform::desktopKindFromRaw(*v);
                if (!desktop) return "Unknown desktop \"" + *v + "\": use this or practice.";
                options.desktop = *desktop;
            }
            if (arg == "--model") options.model = *v;
            if (arg == "--shots") options.shots = *v;
            if (arg == "--report") options.report = *v;
            if (arg == "--script") options.script = *v;
            if (arg == "--autonomy") {
                const auto autonomy = ToviUI::fromRaw<ToviUI::UIAutonomy>(*v);
                if (!autonomy)
                    return "Unknown autonomy \"" + *v + "\": use guide, review, careful, balanced or autonomous.";
                options.autonomy = *autonomy;
            }
        } else if (arg.rfind("--", 0) == 0) {
            return "Unknown option " + arg + " (see --help).";
        } else {
            words.push_back(arg);
        }
    }
    if (!words.empty()) {
        std::string request;
        for (const auto& w : words) request += (request.empty() ? "" : " ") + w;
        // Read as UTF-8, as the terminal's lines are.
        options.request = ToviPlatform::Text::sanitizeUTF8(request);
    }
    if (options.listen && (options.request || options.script || options.tour))
        return "--listen takes its requests from the microphone: give no request, --script or --tour.";
    if (options.desktop == ToviPlatform::DesktopKind::thisComputer && (options.sceneGiven || options.tour))
        return "--scene and --tour are the practice desktop's: leave them out with --desktop this.";
    return options;
}

std::string seconds(double ms) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(ms < 10000 ? 2 : 1) << ms / 1000 << " s";
    return out.str();
}

// Prints the engine's events as they come, and keeps the pictures and reports.
class Narrator {
public:
    Narrator(const Options& options, Lanternfly::Console& console) : options_(options), console_(console) {}

    void operator()(const ToviAgent::AgentEvent& event) {
        std::lock_guard guard(lock_);
        using E = ToviAgent::AgentEvent;
        if (const auto* phase = std::get_if<E::PhaseChanged>(&event.value)) {
            // Waiting for the person shows as the question put to them.
            if (phase->phase != ToviAgent::Phase::idle && phase->phase != ToviAgent::Phase::waitingForUser &&
                phase->phase != phase_)
                line("· " + ToviAgent::rawValue(phase->phase));
            phase_ = phase->phase;
        } else if (const auto* seen = std::get_if<E::Observed>(&event.value)) {
            line("· looked: " + std::to_string(seen->elements) + " elements in " + seconds(seen->ms));
        } else if (const auto* delta = std::get_if<E::ReplyDelta>(&event.value)) {
            // After a step the person declined, the model's words may claim it done: only the
            // sealed reply, which owns up to the refusal, is shown.
            if (declined_) return;
            console_.write((streaming_ ? "" : "\n" + std::string(ToviCore::AssistantName::display) + ": ") +
                           delta->text);
            streamed_ += delta->text;
            streaming_ = true;
        } else if (const auto* started = std::get_if<E::StepStarted>(&event.value)) {
            line("→ step " + std::to_string(started->step.index) + ": " + started->step.summary);
            started_ = started->step.index;
        } else if (const auto* finished = std::get_if<E::StepFinished>(&event.value)) {
            const auto& s = finished->step;
            if (s.gate == "declined") declined_ = true;
            // A step refused before it began is named here.
            if (s.index != started_) line("→ step " + std::to_string(s.index) + ": " + s.summary);
            line("  " + std::string(s.ok ? "done" : "failed") + (s.gate.empty() ? "" : " (gate: " + s.gate + ")") +
                 (s.message.empty() ? "" : ": " + s.message) + " — " + seconds(s.ms));
            shot();
        } else if (const auto* ending = std::get_if<E::TaskFinished>(&event.value)) {
            finish(ending->record);
        }
    }

    // A picture of the screen as it is now.
    void shotNow() {
        std::lock_guard guard(lock_);
        shot();
    }

    // The task's report document, a line of the report file: its secrets and card numbers kept as the history
    // keeps them.
    void report(const ToviAgent::TaskRecord& record, const ToviKit::TaskCost& cost, const std::string& scene,
                const std::string& model) {
        if (!options_.report) return;
        auto document = ToviKit::taskReport(ToviKit::HistoryRedaction::withoutSecrets(record), cost);
        document["desktop"] = std::string(ToviPlatform::rawValue(options_.desktop));
        if (options_.desktop == ToviPlatform::DesktopKind::practice) document["scene"] = scene;
        document["model"] = model;
        std::lock_guard guard(lock_);
        keep("the report", [&] {
            ToviPlatform::Files::appendLine(*options_.report, ToviPlatform::JsonCoding::encode(document) + "\n", 0600);
        });
    }

    // Lines of the program's own, between the engine's.
    void say(const std::string& text) {
        std::lock_guard guard(lock_);
        line(text);
    }

private:
    void shot() {
        if (!options_.shots) return;
        const auto& desktop = ToviPlatform::desktop();
        const auto frame = desktop.screenCapture().captureDisplay(desktop.windows().mainDisplayID());
        const auto png = ToviPlatform::Png::encode(frame.picture);
        if (!png) return;
        std::ostringstream name;
        name << "shot-" << std::setw(3) << std::setfill('0') << ++shots_ << ".png";
        keep("a picture", [&] { ToviPlatform::Files::writeAtomic(*options_.shots / name.str(), *png, 0644); });
    }

    // A file that cannot be written is said once per try; the task goes on.
    template <class F>
    void keep(const char* what, F write) {
        try {
            write();
        } catch (const std::exception& error) {
            std::cerr << "lanternfly: cannot write " << what << ": " << error.what() << "\n";
        }
    }

    void line(const std::string& text) {
        console_.write((streaming_ ? "\n" : "") + text + "\n");
        streaming_ = false;
    }

    // "1 step", "2 steps".
    static std::string counted(std::int64_t n, const std::string& what) {
        return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    }
    // The task's error needs no line of its own: there is none, or the reply already says it.
    static bool said(const ToviAgent::TaskRecord& record) {
        return !record.error || (!record.reply.empty() &&
                                 record.error->find(ToviPlatform::Text::trimmed(record.reply)) != std::string::npos);
    }
    void finish(const ToviAgent::TaskRecord& record) {
        phase_ = ToviAgent::Phase::idle;
        started_ = 0;
        // The sealed reply, unless the streamed words were it (a closing that owns up to a
        // refused step differs from what the model streamed).
        if (!record.reply.empty() &&
            (!streaming_ || ToviPlatform::Text::trimmed(streamed_) != ToviPlatform::Text::trimmed(record.reply)))
            console_.write("\n" + std::string(ToviCore::AssistantName::display) + ": " + record.reply);
        streamed_.clear();
        streaming_ = true;
        declined_ = false;
        const auto& t = record.timings;
        // The steps said no to are named beside the count ("3 steps, 1 declined").
        std::string count = counted(static_cast<std::int64_t>(record.steps.size()), "step");
        for (const auto& [gate, word] : {std::pair{"declined", " declined"}, std::pair{"denied", " not allowed"}})
            if (const std::int64_t n = record.stepsGated(gate); n > 0) count += ", " + std::to_string(n) + word;
        line("\n" + std::string(record.state ? ToviAgent::rawValue(*record.state) : "ended") + " — " + count + ", " +
             seconds(t.totalMS) + ", " + counted(t.modelCalls, "model call") +
             (said(record) ? "" : " (" + *record.error + ")"));
    }

    const Options& options_;
    Lanternfly::Console& console_;
    std::mutex lock_;
    bool streaming_ = false;
    std::string streamed_;   // the reply's words streamed so far
    bool declined_ = false;  // a step of the task under way was declined
    int shots_ = 0;
    ToviAgent::Phase phase_ = ToviAgent::Phase::idle;
    std::int64_t started_ = 0;
};

// The app a request to open one names when this desktop has no such app
// (the installed desktop's apps, asked at the request).
std::optional<std::string> absentApp(const std::string& request) {
    const ToviReflex::IntentRouter router(std::make_shared<ToviKit::LiveAppDirectory>(),
                                          std::string(ToviCore::AssistantName::display));
    return router.absentApp(request);
}

// The scripted model with no script for the request is no model at all: its
// sessions fail as a back-end not set up does, so that the engine ends the
// task failed with that sentence (after a quick command's failed step, the
// step's own sentence first) and never done. For a request to open an app
// this desktop does not have, it says it has none.
std::shared_ptr<ToviCore::ModelBackend> unscriptedModel(const std::optional<std::string>& absent) {
    if (!absent)
        return std::make_shared<ToviModels::UnavailableBackend>(
            "Scripted", ToviCore::LLMError(ToviCore::LLMError::Kind::notConfigured,
                                           "I have no language model to ask. Set ANTHROPIC_API_KEY or OPENAI_API_KEY, "
                                           "or start a model server on this machine, and ask again (lanternfly "
                                           "--list-scenes names the requests the scripted model knows)."));
    const std::string sentence =
        "There is no app called \u201C" + *absent + "\u201D on this desktop, so I cannot open it.";
    std::vector<ToviModels::ScriptedBackend::Step> steps(64, ToviModels::ScriptedBackend::Step::text(sentence));
    return std::make_shared<ToviModels::ScriptedBackend>(std::move(steps));
}

// The model of the settings stored on this host, with its keys from the
// keychain, as lanternfly-settings keeps them; built now, while this host's
// keychain is the installed one (the simulated desktop has its own).
std::variant<ToviKit::ModelPick::Picked, std::string> storedModel() {
    const auto stored = ToviKit::assembleProgram(ToviKit::Programs::Program::settings, {});
    ToviPlatform::ScopedDesktop host(stored.desktop.desktop);
    const auto settings = stored.settingsStore()->load();
    auto picked = ToviKit::ModelPick::fromSettings(settings, stored.keysFor(settings.baseURL));
    if (auto* lazy = dynamic_cast<ToviKit::LazyBackend*>(picked.backend.get())) (void)lazy->resolved();
    return picked;
}

// What Ctrl-C acts on: the running system, lent to it and taken back under
// one lock, so that a Ctrl-C while the program quits never uses a system
// being destroyed.
class CtrlC {
public:
    // Ctrl-C stops the running task, or quits at the prompt.
    void interrupted() {
        std::lock_guard guard(lock_);
        if (system_ && (busy.load() || system_->engine().isRunning())) {
            // At once, above a question's closing words and the task's closing line.
            console_->interject("\nStopping…\n");
            system_->engine().stop();
            return;
        }
        if (system_) system_->flush();
        std::cout << "\n" << std::flush;
        std::_Exit(130);
    }

    // Lends `system` and the console it speaks on to Ctrl-C for the lender's life.
    class Lent {
    public:
        Lent(CtrlC& to, ToviKit::RunningSystem& system, Lanternfly::Console& console) : to_(to) {
            to_.set(&system, &console);
        }
        ~Lent() { to_.set(nullptr, nullptr); }
        Lent(const Lent&) = delete;
        Lent& operator=(const Lent&) = delete;

    private:
        CtrlC& to_;
    };

    // A task is running (read by the terminal's reader too).
    std::atomic<bool> busy{false};

private:
    void set(ToviKit::RunningSystem* system, Lanternfly::Console* console) {
        std::lock_guard guard(lock_);
        system_ = system;
        console_ = console;
    }

    std::mutex lock_;
    ToviKit::RunningSystem* system_ = nullptr;
    Lanternfly::Console* console_ = nullptr;  // lent with system_
};

// One desktop with the running system on it, on the real clock, and the
// coordinator every request goes in by, on this thread: a simulated desktop
// of the scene, or this machine's own.
struct Desk {
    struct Setup {
        ToviPlatform::DesktopKind desktop = ToviPlatform::DesktopKind::practice;
        std::string scene;
        std::filesystem::path home;   // where the simulated apps keep their files
        std::filesystem::path store;  // the history, the audit log, the notes
        std::shared_ptr<ToviCore::ModelBackend> model;
        // The model of a request's own, for that request's task; none: `model` answers every request.
        std::function<std::shared_ptr<ToviCore::ModelBackend>(const std::string& request)> requestModel;
        std::shared_ptr<ToviCore::UserLink> person;
        // Hear and sound through this machine (the microphone, speech recognition, playback).
        bool hostSound = false;
    };
    Desk(const Setup& setup, const Options& options, Narrator& narrator)
        : timebase(ToviCore::systemTime().clock, ToviCore::systemTime().sleeper),
          sim(simulated(setup, timebase)),
          program(ToviKit::assembleProgram(setup.hostSound ? ToviKit::Programs::Program::commandLineListening
                                                           : ToviKit::Programs::Program::commandLine,
                                           {.desktop = setup.desktop, .simulated = sim ? sim->desktop() : nullptr})),
          scoped(program.desktop.desktop) {
        auto& time = ToviCore::systemTime();
        // The simulated desktop grants what the agent needs; the model is
        // the one picked here (the demo model's settings), so no request
        // waits for a model server.
        auto settings = program.openSettings().settings;
        settings.autonomy = options.autonomy;
        coordinator = ToviKit::Coordinator::live({
            .model = model,
            .main = &main,
            .storeFolder = setup.store,
            .ownPID = static_cast<std::int32_t>(::getpid()),
            .desktop = setup.desktop,
            .clock = &time.clock,
            .sleeper = &time.sleeper,
            .wall = &time.wall,
            .user = setup.person,
            .backend = setup.model,
            .requestModel = setup.requestModel,
            .secrets = program.keys,
            .settings = settings,
            .serverProbe = program.serverProbe,
            .onEvent = [&narrator](const ToviAgent::AgentEvent& event) { narrator(event); },
        });
        system = coordinator->system();
        coordinator->app.onTaskReturned = [this](const ToviAgent::TaskRecord& record) { returned = record; };
        // On this machine's own desktop the person is at the same keyboard
        // and mouse: their own input stops a task, as do Escape and the stop
        // shortcut, as in the window app.
        if (setup.desktop == ToviPlatform::DesktopKind::thisComputer) coordinator->start();
    }
    ~Desk() { coordinator.reset(); }

    // Hands the request to the coordinator; the record of the task it
    // became once it ended, or none when it became no task (said why).
    std::optional<ToviAgent::TaskRecord> ask(const std::string& request) {
        returned.reset();
        refused = false;
        const auto outcome = coordinator->handle(request, ToviKit::Coordinator::Source::typed);
        using Outcome = ToviKit::Coordinator::Outcome;
        if (const auto* blocked = std::get_if<Outcome::Blocked>(&outcome.value)) {
            std::cout << ToviCore::AssistantName::display << ": " << blocked->sentence << "\n" << std::flush;
            refused = true;
            return std::nullopt;
        }
        if (!std::holds_alternative<Outcome::Submitted>(outcome.value) &&
            !std::holds_alternative<Outcome::Actions>(outcome.value)) {
            std::cout << "(" << outcome.log() << ")\n" << std::flush;
            return std::nullopt;
        }
        (void)main.runUntil([this] { return returned.has_value(); });
        return returned;
    }

    std::shared_ptr<ToviUI::AppModel> model =
        std::make_shared<ToviUI::AppModel>(std::make_shared<ToviUI::ManualUIScheduler>());
    // The scene's simulated desktop; none on this machine's own.
    static std::unique_ptr<ToviSim::SimMachine> simulated(const Setup& setup, ToviCore::SleeperTimebase& timebase) {
        if (setup.desktop == ToviPlatform::DesktopKind::thisComputer) return nullptr;
        return std::make_unique<ToviSim::SimMachine>(timebase, ToviSim::namedScene(setup.scene, setup.home.string()));
    }

    ToviCore::SleeperTimebase timebase;
    std::unique_ptr<ToviSim::SimMachine> sim;
    ToviKit::AssembledProgram program;
    ToviPlatform::ScopedDesktop scoped;
    ToviPlatform::LoopMainExecutor main;
    std::shared_ptr<ToviKit::Coordinator> coordinator;
    ToviKit::RunningSystem* system = nullptr;  // the coordinator's
    std::optional<ToviAgent::TaskRecord> returned;
    bool refused = false;  // the last request was refused
};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Makes the folder, or says why not.
bool made(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) std::cerr << "lanternfly: cannot make the folder " << folder << ": " << error.message() << "\n";
    return !error;
}

// Makes the folders (the store, the simulated home and its documents) only
// the person may enter, as the window app does, or says why not.
bool madePrivate(const std::vector<std::filesystem::path>& folders) {
    for (const auto& folder : folders) try {
            ToviPlatform::Files::createFolder(folder, 0700);
        } catch (const ToviPlatform::Files::FileError& error) {
            std::cerr << "lanternfly: cannot make the folder " << folder << ": " << error.what() << "\n";
            return false;
        }
    return true;
}

// Tells the person, once the stores are flushed, when the history could not
// keep the task (the task's own result stays as it was).
void tellUnkept(ToviKit::RunningSystem& system) {
    if (const auto why = system.history().notKept())
        std::cout << ToviCore::AssistantName::display << ": this task is not kept in the history (" << *why << ").\n"
                  << std::flush;
}

// A new scratch folder of the tour's own, made with a name nobody had
// (never one already there, nor a link another user left).
std::optional<std::filesystem::path> scratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lanternfly-tour-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::cerr << "lanternfly: cannot make a scratch folder for the tour in "
                  << std::filesystem::temp_directory_path() << "\n";
        return std::nullopt;
    }
    return std::filesystem::path(pattern);
}

// The tour: requests from the scripted model's library, each on a fresh
// desktop with stores of its own, the person's answers given by the script.
int tour(const Options& options) {
    const auto made = scratchFolder();
    if (!made) return 1;
    const auto& scratch = *made;
    std::vector<ToviKit::ModelScript> stops;
    for (const auto& script : ToviKit::libraryScripts())
        if (!script.shows.empty()) stops.push_back(script);
    std::cout << "A tour of " << stops.size()
              << " requests on the simulated desktop, each with the scripted model's replies.\n"
              << "The tour answers the questions and confirmations itself.\n"
              << std::flush;
    int number = 0;
    for (const auto& stop : stops) {
        ++number;
        const auto home = scratch / std::to_string(number);
        if (!madePrivate({home, home / "Documents"})) return 1;
        std::cout << "\n── " << number << " of " << stops.size() << ", on the " << stop.scene
                  << " scene: " << stop.shows << "\n"
                  << std::flush;
        Lanternfly::Console console;
        Narrator narrator(options, console);
        auto person = std::make_shared<ToviKit::ScriptedPerson>(
            stop.answers, [&narrator](const std::string& text, const std::optional<std::string>& answer, bool asked) {
                if (!asked) return narrator.say(text);
                narrator.say("? " + text + "\n  the tour answers: " + answer.value_or("(nothing)"));
            });
        Desk desk({.scene = stop.scene,
                   .home = home,
                   .store = home / "Tovi",
                   .model = ToviKit::scriptedModel(stop),
                   .person = person},
                  options, narrator);
        std::cout << "You: " << stop.request << "\n" << std::flush;
        const auto record = desk.ask(stop.request);
        desk.system->flush();
        if (record) narrator.report(*record, desk.system->lastCost(), stop.scene, "scripted");
        tellUnkept(*desk.system);
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    std::cout << "\nThat was the tour. Ask your own: scripts/run \"request\" --scene NAME (see --help).\n";
    return 0;
}

// Each scene, with the requests its scripts play.
void listScenes(const std::vector<std::string>& scenes) {
    for (const auto& name : scenes) {
        std::cout << name << "\n";
        for (const auto& script : ToviKit::libraryScripts())
            if (script.scene == name) std::cout << "  " << quoted(script.request) << "\n";
    }
}

// The script --script names, read into `given`: it must be for the scene
// and played by the scripted model, which it then sets, with its request
// unless one was given. False, said on the standard error, when it cannot.
bool readGiven(Options& options, std::optional<ToviKit::ModelScript>& given) {
    const auto file = ToviPlatform::Files::read(*options.script);
    if (!file.ok()) {
        std::cerr << "lanternfly: cannot read the script " << *options.script << ".\n";
        return false;
    }
    auto read = ToviKit::readScript(file.data);
    if (const auto* error = std::get_if<std::string>(&read)) {
        std::cerr << "lanternfly: the script " << *options.script << ", " << *error << "\n";
        return false;
    }
    given = std::get<ToviKit::ModelScript>(std::move(read));
    if (given->desktop != options.desktop) {
        std::cerr << "lanternfly: the script is for "
                  << (given->desktop == ToviPlatform::DesktopKind::thisComputer
                          ? "this machine's desktop (give --desktop this)"
                          : "the practice desktop (leave out --desktop this)")
                  << ".\n";
        return false;
    }
    if (given->desktop == ToviPlatform::DesktopKind::practice && given->scene != options.scene) {
        std::cerr << "lanternfly: the script is for the scene " << quoted(given->scene) << ", not "
                  << quoted(options.scene) << " (give --scene " << given->scene << ").\n";
        return false;
    }
    if (options.model && *options.model != "scripted") {
        std::cerr << "lanternfly: a script is played by the scripted model; leave out --model.\n";
        return false;
    }
    options.model = "scripted";
    if (!options.request) options.request = given->request;
    return true;
}

// The model --model names (or the environment, a local server, the stored
// settings choose).
std::variant<ToviKit::ModelPick::Picked, std::string> pickModel(const Options& options) {
    return ToviKit::ModelPick::pick(options.model,
                                    {.environment = [](const std::string& name) -> std::optional<std::string> {
                                         const char* value = std::getenv(name.c_str());
                                         return value ? std::optional<std::string>(value) : std::nullopt;
                                     },
                                     .answers = [](int port) { return ToviKit::ModelPick::loopbackAnswers(port); },
                                     .scripted = [] { return unscriptedModel(std::nullopt); },
                                     .stored = storedModel});
}

}  // namespace

int main(int argc, char** argv) {
    ToviPlatform::handLargeBlocksBack();
    // First, before any thread starts (picking the model starts some), so
    // that every one leaves SIGINT to the watcher.
    CtrlC ctrlC;
    const Lanternfly::InterruptWatch interrupts([&ctrlC] { ctrlC.interrupted(); });
    const auto parsed = parse(argc, argv);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::cerr << "lanternfly: " << *error << "\n";
        return 2;
    }
    Options options = std::get<Options>(parsed);
    if (options.help) {
        std::cout << usage;
        return 0;
    }
    const auto scenes = ToviSim::allSceneNames();
    if (options.listScenes) {
        listScenes(scenes);
        return 0;
    }
    const bool here = options.desktop == ToviPlatform::DesktopKind::thisComputer;
    // This machine's own desktop, or a sentence of what it lacks: never the practice desktop in its place.
    if (here)
        if (const auto missing = ToviPlatform::Linux::whyNoDesktop()) {
            std::cerr << "lanternfly: " << *missing << "\n";
            return 2;
        }
    if (std::find(scenes.begin(), scenes.end(), options.scene) == scenes.end()) {
        std::cerr << "lanternfly: there is no scene \"" << options.scene << "\" (see --list-scenes).\n";
        return 2;
    }
    if (options.shots && !made(*options.shots)) return 2;
    if (options.tour) return tour(options);

    // A script given plays the scripted model, on its own scene.
    std::optional<ToviKit::ModelScript> given;
    if (options.script && !readGiven(options, given)) return 2;

    const auto picked = pickModel(options);
    if (const auto* error = std::get_if<std::string>(&picked)) {
        std::cerr << "lanternfly: " << *error << "\n";
        return 2;
    }
    const auto& model = std::get<ToviKit::ModelPick::Picked>(picked);
    const bool scripted = model.scripted;
    std::cout << "Model: " << model.said << "\n";
    if (here) {
        const char* display = std::getenv("DISPLAY");
        std::cout << "Desktop: this computer's own, on the X display " << (display ? display : "") << "\n"
                  << std::flush;
    } else {
        std::cout << "Scene: " << options.scene << " (simulated desktop)\n" << std::flush;
    }

    const auto store = ToviAgent::StoreFiles::defaultDirectory();
    const auto home = store / "Simulated home";
    if (!madePrivate(here ? std::vector<std::filesystem::path>{store}
                          : std::vector<std::filesystem::path>{store, home, home / "Documents"}))
        return 2;

    Lanternfly::TerminalLines lines(::isatty(STDIN_FILENO) == 1);

    Lanternfly::Console console;
    Narrator narrator(options, console);
    // With the scripted model each request plays its own script: the one
    // given, else the scene's for the request, else one that says it has none.
    std::function<std::shared_ptr<ToviCore::ModelBackend>(const std::string&)> requestModel;
    if (scripted)
        requestModel = [given, scene = options.scene, here](const std::string& request) {
            std::shared_ptr<ToviCore::ModelBackend> script;
            if (given) {
                script = ToviKit::ModelPick::played(*given);
            } else if (!here) {
                script = ToviKit::ModelPick::sceneScript(scene, request);
            }
            return script ? script : unscriptedModel(absentApp(request));
        };
    Desk desk({.desktop = options.desktop,
               .scene = options.scene,
               .home = home,
               .store = store,
               .model = model.backend,
               .requestModel = std::move(requestModel),
               .person = std::make_shared<Lanternfly::TerminalPerson>(lines, console, ToviCore::systemTime().clock),
               .hostSound = options.listen},
              options, narrator);
    auto& system = desk.system;
    std::optional<CtrlC::Lent> lent(std::in_place, ctrlC, *system, console);
    auto& busy = ctrlC.busy;
    // A line typed while a task runs goes in by the same door: "stop" stops
    // it, other words steer it. A yes when no question is open was typed
    // ahead for one: it answers nothing and starts nothing.
    lines.setListener([&desk, &busy, &console](const std::string& line) {
        if (!busy.load() || line.empty()) return;
        if (Lanternfly::TerminalPerson::isYes(line)) {
            console.write("\n  No question is open: that yes was not taken.\n");
            return;
        }
        desk.main.post([&desk, line] { (void)desk.coordinator->handle(line, ToviKit::Coordinator::Source::typed); });
    });

    int failures = 0;
    auto runOne = [&](const std::string& request) {
        console.write("\nYou: " + request + "\n");
        narrator.shotNow();
        busy = true;
        const auto record = desk.ask(request);
        busy = false;
        system->flush();
        if (!record) {
            if (desk.refused) ++failures;
            return;
        }
        narrator.report(*record, system->lastCost(), options.scene, model.said);
        tellUnkept(*system);
        if (record->state != ToviAgent::TaskState::done && record->state != ToviAgent::TaskState::asked) ++failures;
    };
    if (options.listen) {
        // Spoken requests go in by the coordinator's voice intake; each
        // task's report follows its end. Ctrl-C stops a task, else quits.
        desk.coordinator->app.onTaskReturned = [&](const ToviAgent::TaskRecord& record) {
            system->flush();
            narrator.report(record, system->lastCost(), options.scene, model.said);
            tellUnkept(*system);
        };
        // What the listener is doing, and the words heard so far.
        const auto heard = desk.model->listener.observe([&desk, &narrator] {
            const auto& state = desk.model->listener.get().value;
            if (const auto* unavailable = std::get_if<ToviUI::UIListenerState::Unavailable>(&state))
                narrator.say("(listening stopped: " + unavailable->reason + ")");
            else if (std::holds_alternative<ToviUI::UIListenerState::Hearing>(state))
                narrator.say("(hearing…)");
        });
        desk.model->actions.get().setListenMode(ToviUI::UIListenMode::continuous);
        std::cout << "\nListening to this machine's microphone: say a request. Ctrl-C quits.\n" << std::flush;
        (void)desk.main.runUntil([] { return false; });
    } else if (options.request) {
        runOne(*options.request);
    } else {
        for (;;) {
            if (lines.interactive()) std::cout << "\nAsk " << ToviCore::AssistantName::display << "> " << std::flush;
            const auto request = lines.next();
            if (!request) break;
            if (request->empty()) continue;
            runOne(*request);
        }
    }
    // Nothing reaches the system once it is going: not a line typed, not a Ctrl-C.
    lines.setListener({});
    lent.reset();
    system = nullptr;
    desk.coordinator.reset();
    return failures == 0 ? 0 : 1;
}
