#include "ToviKit/Companion/Companion.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "ToviAX/Accessibility/AX.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/ModelServer/ModelsScript.h"
#include "ToviModels/Codex/CodexTransport.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/Desktop.h"

extern char** environ;

namespace ToviKit {

namespace Files = ToviPlatform::Files;
namespace Process = ToviPlatform::Process;
using CompanionWire::Message;

namespace {

constexpr int frontTests = 40;
constexpr double frontPause = 0.01;

std::optional<std::string> variable(const std::map<std::string, std::string>& environment, const std::string& name) {
    const auto found = environment.find(name);
    if (found == environment.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

bool isExecutableFile(const Files::Path& path) {
    std::error_code failed;
    return std::filesystem::is_regular_file(path, failed) && ::access(path.c_str(), X_OK) == 0;
}

bool present(const Files::Path& path) {
    std::error_code failed;
    return std::filesystem::exists(path, failed);
}

bool allowedVariable(std::string_view name) {
    static constexpr std::string_view exact[] = {"HOME",
                                                 "USER",
                                                 "LOGNAME",
                                                 "LANG",
                                                 "LANGUAGE",
                                                 "TZ",
                                                 "TMPDIR",
                                                 "PATH",
                                                 "NO_COLOR",
                                                 "http_proxy",
                                                 "https_proxy",
                                                 "no_proxy",
                                                 "all_proxy",
                                                 "HTTP_PROXY",
                                                 "HTTPS_PROXY",
                                                 "NO_PROXY",
                                                 "ALL_PROXY",
                                                 "SSL_CERT_FILE",
                                                 "SSL_CERT_DIR",
                                                 "NODE_EXTRA_CA_CERTS",
                                                 "TOVI_COMPANION_LISTEN"};
    for (const auto allowed : exact)
        if (name == allowed) return true;
    return name.substr(0, 3) == "LC_" || name.substr(0, 4) == "XDG_";
}

// A write to a host that went away raises SIGPIPE on the writing thread:
// blocked there, it is taken back after the failed write.
void blockPipeSignal() {
    sigset_t pipeSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, nullptr);
}

void takePipeSignal() {
    sigset_t pipeSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    const timespec none{0, 0};
    (void)::sigtimedwait(&pipeSet, nullptr, &none);
}

// Writes all of `bytes`; false once the host cannot take them.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(wrote));
            continue;
        }
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && errno == EPIPE) takePipeSignal();
        return false;
    }
    return true;
}

}  // namespace

CompanionHost CompanionHost::standard(std::int32_t ownPID, ToviPlatform::Timebase& time) {
    CompanionHost host;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view pair(*entry);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) continue;
        host.environment.emplace(std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1)));
    }
    host.openDashboard = [](const std::string& url) {
        const auto desktop = ToviPlatform::currentDesktop();
        return desktop && desktop->workspaceFacility && desktop->workspaceFacility->openURL(url);
    };
    host.sessionApp = [ownPID]() -> std::optional<ToviCore::AppInfo> {
        const auto front = ToviAX::AX::frontmostApp(true);
        if (!front || front->pid == ownPID) return std::nullopt;
        return ToviAX::AX::appInfo(*front);
    };
    host.focus = [&time](const ToviCore::AppInfo& app) { return Companion::bringToFront(app, time); };
    return host;
}

ToviPlatform::Timebase& Companion::realTime() {
    auto& time = ToviCore::systemTime();
    static auto* real = new ToviCore::SleeperTimebase(time.clock, time.sleeper);
    return *real;
}

std::shared_ptr<Companion> Companion::make(ToviPlatform::MainExecutor& main, ToviPlatform::Timebase& time) {
    return std::shared_ptr<Companion>(new Companion(main, time));
}

Companion::Companion(ToviPlatform::MainExecutor& main, ToviPlatform::Timebase& time) : main_(main), time_(time) {}

Companion::~Companion() {
    ending_ = true;
    killNow_ = true;
    time_.wake();
    // child_ changes only in start(), before any thread of the companion's.
    if (child_) {
        (void)child_->signalGroup(SIGKILL);
        (void)child_->signal(SIGKILL);
    }
    threads_.join();
    // The host is gone: what is still queued fails at once.
    writes_.reset();
}

std::optional<Files::Path> Companion::nodeExecutable(const std::map<std::string, std::string>& environment) {
    std::vector<std::string> candidates;
    if (const auto given = variable(environment, "TOVI_NODE")) candidates.push_back(*given);
    candidates.emplace_back("/usr/bin/node");
    candidates.emplace_back("/usr/local/bin/node");
    for (const auto& candidate : candidates)
        if (candidate.front() == '/' && isExecutableFile(candidate)) return Files::Path(candidate);
    return std::nullopt;
}

std::optional<Files::Path> Companion::companionFolder(const std::map<std::string, std::string>& environment) {
    const auto given = variable(environment, "TOVI_RESOURCES");
    const Files::Path folder = variable(environment, "TOVI_COMPANION_DIR")
                                   .value_or((ModelsScript::resourceFolder(given) / "companion").string());
    if (folder.string().front() != '/') return std::nullopt;
    if (!present(folder / "host.mjs") || !present(folder / "node_modules" / "ws")) return std::nullopt;
    return folder;
}

std::vector<std::pair<std::string, std::string>> Companion::childEnvironment(
    const std::map<std::string, std::string>& environment) {
    std::vector<std::pair<std::string, std::string>> kept;
    for (const auto& [name, value] : environment)
        if (allowedVariable(name)) kept.emplace_back(name, value);
    return kept;
}

void Companion::start(std::weak_ptr<CompanionSession> session, const CompanionHost& host) {
    const auto node = nodeExecutable(host.environment);
    if (!node) throw CompanionUnavailable("Node.js was not found");
    const auto folder = companionFolder(host.environment);
    if (!folder) throw CompanionUnavailable("the companion folder is missing or incomplete");
    session_ = std::move(session);
    openDashboard_ = host.openDashboard;
    Process::Pipe input;
    Process::Pipe output;
    try {
        input = Process::openPipe();
        output = Process::openPipe();
        auto child = Process::spawn({.program = *node,
                                     .arguments = {"host.mjs"},
                                     .folder = *folder,
                                     .environment = childEnvironment(host.environment),
                                     .input = input.read.fd(),
                                     .output = output.write.fd(),
                                     .error = 2});
        std::lock_guard guard(lock_);
        child_.emplace(std::move(child));
    } catch (const Process::ProcessError& error) {
        throw CompanionUnavailable(std::string("the companion could not start: ") + error.what());
    }
    input.read = {};
    output.write = {};
    input_ = std::make_shared<Files::Descriptor>(std::move(input.write));
    writes_ = std::make_unique<ToviPlatform::SerialQueue>("tovi.companion.input");
    writes_->async(blockPipeSignal);
    auto reading = std::make_shared<Files::Descriptor>(std::move(output.read));
    threads_.start([this, reading] { readOutput(std::move(*reading)); });
    threads_.start([this] { tickLoop(); });
}

void Companion::readOutput(Files::Descriptor output) {
    const std::weak_ptr<Companion> weak = weak_from_this();
    ToviModels::LineSplitter splitter(CompanionWire::maxLine);
    std::string chunk(std::size_t{1} << 16, '\0');
    for (;;) {
        const ssize_t got = ::read(output.fd(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (auto& line : splitter.feed(std::string_view(chunk.data(), static_cast<std::size_t>(got))))
            main_.post([weak, line = std::move(line)] {
                if (const auto self = weak.lock()) self->take(line);
            });
        if (splitter.overflowed()) break;
    }
    main_.post([weak] {
        if (const auto self = weak.lock()) self->finish();
    });
}

void Companion::tickLoop() {
    const std::weak_ptr<Companion> weak = weak_from_this();
    const auto stopping = [this] { return ending(); };
    while (!ending()) {
        // A sleep may end early (another waiter on the same time woke it).
        const double due = time_.now() + statePeriod;
        while (!ending() && time_.now() < due) (void)time_.sleepUntil(due, stopping);
        if (ending()) break;
        main_.post([weak] {
            if (const auto self = weak.lock()) self->tick();
        });
    }
}

void Companion::take(const std::string& line) {
    if (readingEnded_) return;
    const auto session = session_.lock();
    if (!session || !session->isCurrentCompanion(*this)) {
        readingEnded_ = true;
        return;
    }
    const auto message = CompanionWire::decode(line);
    if (!message) return finish();
    const auto type = message->find("type");
    if (type != message->end() && type->second == "open") {
        const auto url = message->find("url");
        const std::string address = url == message->end() ? "" : url->second;
        if (!CompanionWire::isDashboard(address) || !openDashboard_ || !openDashboard_(address)) finish();
        return;
    }
    session->companionCommand(*message);
}

void Companion::finish() {
    if (readingEnded_) return;
    readingEnded_ = true;
    const auto session = session_.lock();
    if (session && session->isCurrentCompanion(*this)) session->endCompanion("companion disconnected");
}

void Companion::tick() {
    if (ending()) return;
    const auto session = session_.lock();
    if (!session || !session->isCurrentCompanion(*this)) return;
    Message state = session->companionState();
    if (state == previous_) return;
    previous_ = state;
    send(state);
}

void Companion::send(const Message& message) {
    if (!writes_) return;
    std::string line = CompanionWire::encode(message);
    const std::size_t size = line.size();
    if (waiting_.fetch_add(size) + size > maxWaiting) {
        waiting_.fetch_sub(size);
        return;
    }
    writes_->async([this, input = input_, line = std::move(line)] {
        if (input->isOpen() && !writeAll(input->fd(), line)) *input = {};
        waiting_.fetch_sub(line.size());
    });
}

void Companion::stop() {
    if (ending_.exchange(true)) return;
    time_.wake();
    {
        std::lock_guard guard(lock_);
        if (!child_) return;
    }
    if (writes_)
        writes_->async([input = input_] {
            if (input->isOpen()) *input = {};
        });
    threads_.start([this] { terminate(); });
}

void Companion::terminate() {
    if (!child_->alive()) return;
    (void)child_->signalGroup(SIGTERM);
    (void)child_->signal(SIGTERM);
    const auto ended = child_->waitUntil(time_, time_.now() + killGrace, [this] { return killNow_.load(); });
    if (ended) return;
    (void)child_->signalGroup(SIGKILL);
    (void)child_->signal(SIGKILL);
    (void)child_->wait();
}

int Companion::pid() const {
    std::lock_guard guard(lock_);
    return child_ ? child_->pid() : -1;
}

std::optional<Process::ExitStatus> Companion::exitStatus() const {
    std::lock_guard guard(lock_);
    return child_ ? child_->status() : std::nullopt;
}

bool Companion::bringToFront(const ToviCore::AppInfo& app, ToviPlatform::Timebase& time) {
    const auto desktop = ToviPlatform::currentDesktop();
    if (!desktop || !desktop->workspaceFacility) return false;
    auto& workspace = *desktop->workspaceFacility;
    const auto running = workspace.runningApplication(app.pid);
    if (!running || running->terminated) return false;
    const auto isFront = [&] {
        const auto front = workspace.frontmostApplication();
        return front && front->pid == app.pid;
    };
    if (isFront()) return true;
    if (running->hidden) (void)workspace.unhide(app.pid);
    if (desktop->accessibilityFacility)
        (void)ToviAX::AX::set(ToviAX::AX::application(app.pid, ToviAX::AX::defaultTimeout),
                              ToviPlatform::AXAttr::frontmost, ToviPlatform::AttributeValue(true));
    const auto self = workspace.currentApplication();
    if (self.active) {
        workspace.yieldActivation(app.pid);
        (void)workspace.activateFrom(app.pid, self.pid, ToviPlatform::ActivationOptions::none);
    } else {
        (void)workspace.activate(app.pid, ToviPlatform::ActivationOptions::none);
    }
    for (int test = 0; test < frontTests; ++test) {
        if (isFront()) continue;
        (void)time.sleepUntil(time.now() + frontPause);
    }
    return isFront();
}

}  // namespace ToviKit
