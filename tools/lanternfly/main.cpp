// Lanternfly at the command line: a person's request runs through the whole
// agent on the simulated desktop, and the terminal shows what it does.
//
//   lanternfly ["request"] [--scene NAME] [--model M] [--autonomy A] [--shots DIR] [--report FILE]
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "ToviAgent/Records/StoreFiles.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviKit/Assembly/ModelPick.h"
#include "ToviKit/Assembly/RunningSystem.h"
#include "ToviModels/Backends/ScriptedBackend.h"
#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Desktop/Windows.h"
#include "ToviPlatform/Pictures/PngCodec.h"
#include "ToviPlatform/System/Files.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "tools/lanternfly/Terminal.h"

namespace {

constexpr const char* usage =
    "usage: lanternfly [\"request\"] [options]\n"
    "\n"
    "Runs a request on the simulated desktop, as the agent would on a Mac, and shows\n"
    "each step: what it does, what the safety gate says, the result and its time.\n"
    "With no request, asks for requests one after another on the same desktop.\n"
    "\n"
    "  --scene NAME     the simulated desktop to start from (default: editor; see --list-scenes)\n"
    "  --model M        openai, anthropic, gemini, openrouter or local, with :MODEL if you like,\n"
    "                   or scripted; default: the first key found in ANTHROPIC_API_KEY,\n"
    "                   OPENAI_API_KEY, GEMINI_API_KEY or OPENROUTER_API_KEY, else a model\n"
    "                   server on this machine (ports 11434, 1234), else the scripted model\n"
    "  --autonomy A     careful, balanced (default) or autonomous: how much runs without asking\n"
    "  --shots DIR      a PNG of the screen after each step, in DIR\n"
    "  --report FILE    one JSON document per task (a line each): its steps, times and verdicts\n"
    "  --list-scenes    the scenes there are\n"
    "  --help           this text\n"
    "\n"
    "Questions and confirmations are asked here; no answer, or no terminal, counts as no.\n"
    "Lines typed while a task runs steer it. Ctrl-C stops the running task; at the prompt it quits.\n";

struct Options {
    std::optional<std::string> request;
    std::string scene = "editor";
    std::optional<std::string> model;
    ToviReflex::Autonomy autonomy = ToviReflex::Autonomy::balanced;
    std::optional<std::filesystem::path> shots;
    std::optional<std::filesystem::path> report;
    bool help = false;
    bool listScenes = false;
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
        } else if (arg == "--scene" || arg == "--model" || arg == "--autonomy" || arg == "--shots" ||
                   arg == "--report") {
            const auto v = value();
            if (!v) return arg + " needs a value.";
            if (arg == "--scene") options.scene = *v;
            if (arg == "--model") options.model = *v;
            if (arg == "--shots") options.shots = *v;
            if (arg == "--report") options.report = *v;
            if (arg == "--autonomy") {
                if (*v == "careful")
                    options.autonomy = ToviReflex::Autonomy::careful;
                else if (*v == "balanced")
                    options.autonomy = ToviReflex::Autonomy::balanced;
                else if (*v == "autonomous")
                    options.autonomy = ToviReflex::Autonomy::autonomous;
                else
                    return "Unknown autonomy \"" + *v + "\": use careful, balanced or autonomous.";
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
        options.request = request;
    }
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
    explicit Narrator(const Options& options) : options_(options) {}

    void operator()(const ToviAgent::AgentEvent& event) {
        std::lock_guard guard(lock_);
        using E = ToviAgent::AgentEvent;
        if (const auto* phase = std::get_if<E::PhaseChanged>(&event.value)) {
            if (phase->phase != ToviAgent::Phase::idle) line("· " + ToviAgent::rawValue(phase->phase));
        } else if (const auto* seen = std::get_if<E::Observed>(&event.value)) {
            line("· looked: " + std::to_string(seen->elements) + " elements in " + seconds(seen->ms));
        } else if (const auto* delta = std::get_if<E::ReplyDelta>(&event.value)) {
            if (!streaming_) std::cout << "\n" << ToviCore::AssistantName::display << ": ";
            streaming_ = true;
            std::cout << delta->text << std::flush;
        } else if (const auto* started = std::get_if<E::StepStarted>(&event.value)) {
            line("→ step " + std::to_string(started->step.index) + ": " + started->step.summary);
        } else if (const auto* finished = std::get_if<E::StepFinished>(&event.value)) {
            const auto& s = finished->step;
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
        if (streaming_) std::cout << "\n";
        streaming_ = false;
        std::cout << text << "\n" << std::flush;
    }

    void finish(const ToviAgent::TaskRecord& record) {
        if (!streaming_ && !record.reply.empty())
            std::cout << "\n" << ToviCore::AssistantName::display << ": " << record.reply;
        streaming_ = true;
        const auto& t = record.timings;
        line("\n" + std::string(record.state ? ToviAgent::rawValue(*record.state) : "ended") + " — " +
             std::to_string(record.steps.size()) + " steps, " + seconds(t.totalMS) + ", " +
             std::to_string(t.modelCalls) + " model calls" + (record.error ? " (" + *record.error + ")" : ""));
        if (options_.report) {
            keep("the report", [&] {
                ToviPlatform::Files::appendLine(*options_.report,
                                                ToviPlatform::JsonCoding::encode(record.toJson()) + "\n", 0600);
            });
        }
    }

    const Options& options_;
    std::mutex lock_;
    bool streaming_ = false;
    int shots_ = 0;
};

// With no model service, the scripted model can only say so.
std::shared_ptr<ToviCore::ModelBackend> scriptedModel() {
    const std::string sentence =
        "I have no language model to ask, so I can only say this. Set ANTHROPIC_API_KEY or OPENAI_API_KEY, or start "
        "a model server on this machine, and ask again.";
    std::vector<ToviModels::ScriptedBackend::Step> steps(64, ToviModels::ScriptedBackend::Step::text(sentence));
    return std::make_shared<ToviModels::ScriptedBackend>(std::move(steps));
}

std::atomic<ToviKit::RunningSystem*> running{nullptr};
std::atomic<bool> busy{false};

// Ctrl-C stops the running task, or quits at the prompt.
void watchInterrupts() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0) continue;
            auto* system = running.load();
            if (system && busy.load()) {
                std::cout << "\nStopping…\n" << std::flush;
                system->engine().stop();
            } else {
                if (system) system->flush();
                std::cout << "\n" << std::flush;
                std::_Exit(130);
            }
        }
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = parse(argc, argv);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::cerr << "lanternfly: " << *error << "\n";
        return 2;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.help) {
        std::cout << usage;
        return 0;
    }
    const auto scenes = ToviSim::Library::sceneNames();
    if (options.listScenes) {
        for (const auto& name : scenes) std::cout << name << "\n";
        return 0;
    }
    if (std::find(scenes.begin(), scenes.end(), options.scene) == scenes.end()) {
        std::cerr << "lanternfly: there is no scene \"" << options.scene << "\" (see --list-scenes).\n";
        return 2;
    }
    if (options.shots) {
        std::error_code made;
        std::filesystem::create_directories(*options.shots, made);
        if (made) {
            std::cerr << "lanternfly: cannot make the folder " << *options.shots << ": " << made.message() << "\n";
            return 2;
        }
    }

    const auto picked = ToviKit::ModelPick::pick(
        options.model, {.environment = [](const std::string& name) -> std::optional<std::string> {
                            const char* value = std::getenv(name.c_str());
                            return value ? std::optional<std::string>(value) : std::nullopt;
                        },
                        .answers = [](int port) { return ToviKit::ModelPick::loopbackAnswers(port); },
                        .scripted = scriptedModel});
    if (const auto* error = std::get_if<std::string>(&picked)) {
        std::cerr << "lanternfly: " << *error << "\n";
        return 2;
    }
    const auto& model = std::get<ToviKit::ModelPick::Picked>(picked);
    std::cout << "Model: " << model.said << "\nScene: " << options.scene << " (simulated desktop)\n" << std::flush;

    watchInterrupts();
    // Lives until the process ends: its reader thread waits on standard input.
    static auto* const terminal = new Lanternfly::TerminalLines(::isatty(STDIN_FILENO) == 1);
    auto& lines = *terminal;

    auto& time = ToviCore::systemTime();
    ToviCore::SleeperTimebase timebase(time.clock, time.sleeper);
    ToviSim::SimDesktop sim(timebase, ToviSim::Library::named(options.scene));
    ToviPlatform::ScopedDesktop scoped(sim.desktop());

    Narrator narrator(options);
    auto system = std::make_unique<ToviKit::RunningSystem>(ToviKit::RunningSystem::Setup{
        .backend = model.backend,
        .user = std::make_shared<Lanternfly::TerminalPerson>(lines),
        .storeFolder = ToviAgent::StoreFiles::defaultDirectory(),
        .autonomy = options.autonomy,
        .ownPID = static_cast<std::int32_t>(::getpid()),
        .clock = time.clock,
        .sleeper = time.sleeper,
        .wall = time.wall,
        .onEvent = [&narrator](const ToviAgent::AgentEvent& event) { narrator(event); },
    });
    running = system.get();
    lines.setListener([&system](const std::string& line) {
        if (busy.load() && !line.empty()) system->engine().steer(line);
    });

    int failures = 0;
    auto runOne = [&](const std::string& request) {
        std::cout << "\nYou: " << request << "\n" << std::flush;
        narrator.shotNow();
        busy = true;
        const auto record = system->run(request);
        busy = false;
        system->flush();
        if (record.state != ToviAgent::TaskState::done && record.state != ToviAgent::TaskState::asked) ++failures;
    };
    if (options.request) {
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
    running = nullptr;
    system.reset();
    return failures == 0 ? 0 : 1;
}
