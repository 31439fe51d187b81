#include "ToviKit/ModelServer/ScriptServerStarter.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "ToviKit/ModelServer/ScriptText.h"
#include "ToviPlatform/System/ChildRun.h"
#include "ToviPlatform/System/Process.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace P = ToviPlatform;
namespace Files = ToviPlatform::Files;
using P::Process::Child;

struct ScriptServerStarter::Run {
    bool cancelled = false;  // guarded by the starter's lock_
    bool timedOut = false;   // guarded by the starter's lock_
};

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Whether an environment entry's value is a secret by its name.
bool namesSecret(std::string_view name) {
    const std::string lower = P::Text::asciiLowercased(name);
    for (std::string_view word : {"api_key", "token", "secret", "password"})
        if (P::Text::contains(lower, word)) return true;
    return false;
}

}  // namespace

ServerStartOutcome NoServerStarter::run(const Files::Path&, ToviUI::UIServerHost, double, const ScriptLineHandler&,
                                        const std::shared_ptr<ToviCore::CancelToken>&) {
    return ServerStartOutcome::exited(1);
}

ScriptServerStarter::ScriptServerStarter() : ScriptServerStarter(std::make_shared<P::SystemTimebase>()) {}

ScriptServerStarter::ScriptServerStarter(std::shared_ptr<P::Timebase> clock)
    : ScriptServerStarter(std::move(clock), Timing{}) {}

ScriptServerStarter::ScriptServerStarter(std::shared_ptr<P::Timebase> clock, Timing timing)
    : clock_(std::move(clock)), timing_(timing) {}

ScriptServerStarter::~ScriptServerStarter() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        closing_ = true;
        if (current_) current_->cancelled = true;
    }
    clock_->wake();
    {
        // A cancelled run is over within the readers' waits.
        std::unique_lock<std::mutex> guard(lock_);
        runsEnded_.wait(guard, [&] { return runs_ == 0; });
    }
    enders_.join();
}

ServerStartOutcome ScriptServerStarter::run(const Files::Path& script, ToviUI::UIServerHost host, double timeout,
                                            const ScriptLineHandler& onLine,
                                            const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    return runScript(script, {"up", host == ToviUI::UIServerHost::runpod ? "runpod" : "aws"}, {}, timeout, onLine,
                     cancel);
}

void ScriptServerStarter::cancel() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!current_) return;
        current_->cancelled = true;
    }
    clock_->wake();
}

std::size_t ScriptServerStarter::lingering() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lingering_;
}

ServerStartOutcome ScriptServerStarter::runScript(const Files::Path& script, const std::vector<std::string>& arguments,
                                                  const std::vector<std::string>& extraEnvironment, double timeout,
                                                  const ScriptLineHandler& onLine,
                                                  const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    auto run = std::make_shared<Run>();
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (closing_) return ServerStartOutcome::cancelled();
        current_ = run;
        ++runs_;
    }
    // The run's last act: its starter may go once it is counted out.
    struct Counted {
        ScriptServerStarter& starter;
        std::shared_ptr<Run> run;
        ~Counted() {
            std::lock_guard<std::mutex> guard(starter.lock_);
            if (starter.current_ == run) starter.current_.reset();
            if (--starter.runs_ == 0) starter.runsEnded_.notify_all();
        }
    } counted{*this, run};
    // The token's cancel marks this run as cancel() would, at once when it
    // came before; the handler is gone before the run is counted out.
    struct Listening {
        const std::shared_ptr<ToviCore::CancelToken>& token;
        std::optional<std::int64_t> key;
        ~Listening() {
            if (token) token->removeHandler(key);
        }
    } listening{cancel, std::nullopt};
    if (cancel)
        listening.key = cancel->addHandler([this, run] {
            {
                std::lock_guard<std::mutex> guard(lock_);
                run->cancelled = true;
            }
            clock_->wake();
        });
    const auto wantsEnd = [&] {
        std::lock_guard<std::mutex> guard(lock_);
        return run->cancelled;
    };
    const auto closing = [&] {
        std::lock_guard<std::mutex> guard(lock_);
        return closing_;
    };

    Environment environment{{"PATH", std::string(searchPath)},
                            {"HOME", Files::folder(Files::Folder::home).string()},
                            {"LANG", std::string(language)}};
    std::vector<std::string> secrets;
    for (const std::string& entry : extraEnvironment) {
        const auto equals = entry.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        environment.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
        if (namesSecret(environment.back().first)) secrets.push_back(environment.back().second);
    }
    std::vector<std::string> childArguments{script.string()};
    childArguments.insert(childArguments.end(), arguments.begin(), arguments.end());

    const std::function<void(std::string, bool)> deliver = [&](std::string line, bool isError) {
        try {
            onLine(ScriptText::cutSecrets(line, secrets), isError);
        } catch (...) {
            // A handler's failure loses its line, never the run.
        }
    };
    // One splitter per stream, each fed by its own reader only.
    ScriptText::LineSplitter outLines([&](std::string line) { deliver(std::move(line), false); });
    ScriptText::LineSplitter errorLines([&](std::string line) { deliver(std::move(line), true); });
    std::optional<P::Process::ChildRun> running;
    try {
        running.emplace(
            P::Process::Spawn{.program = "/bin/sh", .arguments = childArguments, .environment = environment},
            P::Process::ChildRun::Output{
                .apart = true,
                .sink = [&](std::string_view bytes, bool isError) { (isError ? errorLines : outLines).feed(bytes); },
                .ended = [&](bool isError) { (isError ? errorLines : outLines).finish(); },
                .done = [this] { clock_->wake(); },
            });
    } catch (const P::Process::ProcessError&) {
        return ServerStartOutcome::exited(127);
    }
    Child* child = &running->child();

    // Ends the group once: asked first, made to once the grace has passed.
    bool ended = false;
    double endedAt = 0;
    const auto endGroup = [&] {
        if (ended) return;
        ended = true;
        endedAt = clock_->now();
        running->askToEnd();
    };

    auto status = child->waitUntil(*clock_, clock_->now() + timeout, wantsEnd);
    if (!status) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!run->cancelled) run->timedOut = true;
        }
        endGroup();
        status = child->waitUntil(*clock_, endedAt + timing_.killGrace, closing);
        if (!status) {
            running->makeEnd();
            status = child->wait();
        }
    }

    // Helpers the script left behind may hold the pipes: they get a while,
    // then the readers stop. A cancel meanwhile still ends the group.
    const double readersUntil = clock_->now() + timing_.readersWait;
    while (!running->readersDone()) {
        if (!ended && wantsEnd()) endGroup();
        if (clock_->sleepUntil(readersUntil, [&] { return running->readersDone() || (!ended && wantsEnd()); })) break;
    }
    if (!running->readersDone()) {
        running->stopReading();
        clock_->sleepUntil(clock_->now() + timing_.readersStopWait, [&] { return running->readersDone(); });
    }

    bool timedOut = false;
    bool cancelled = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        timedOut = run->timedOut;
        cancelled = run->cancelled;
    }
    if (ended)
        endLater(std::make_shared<Child>(std::move(*child)), endedAt + timing_.killGrace);
    else
        child->release();

    if (timedOut) return ServerStartOutcome::timedOut();
    if (cancelled) return ServerStartOutcome::cancelled();
    const int code = status->shellStatus();
    // An end nobody could read counts as a failure.
    return ServerStartOutcome::exited(code >= 0 ? code : 1);
}

void ScriptServerStarter::endLater(std::shared_ptr<Child> child, double killAt) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++lingering_;
    }
    // The script itself has ended but stays unreaped, so its group's id is
    // still its own: what is left of the group is killed when the grace
    // has passed (at once when the starter goes).
    enders_.start([this, child = std::move(child), killAt] {
        clock_->sleepUntil(killAt, [this] {
            std::lock_guard<std::mutex> guard(lock_);
            return closing_;
        });
        child->signalGroup(SIGKILL);
        child->release();
        std::lock_guard<std::mutex> guard(lock_);
        --lingering_;
    });
}

}  // namespace ToviKit
