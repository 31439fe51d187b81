/*
 * Opens the tunnel to the shared model server by running the script's "tunnel runpod" form, and
 * closes it through ssh's control socket. connect() makes the private folder and key copy ready,
 * passes them on in the environment, keeps the script's last words with secrets cut, and turns
 * exit code and words into an outcome. disconnect() may come from another thread at any point: it
 * raises a counter, cancels the runner and closes the tunnel. connect() compares that counter
 * around its slow steps, so a disconnect in the meantime wins.
 */
#include "ToviKit/ModelServer/ScriptServerConnector.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>

#include "ToviKit/ModelServer/ScriptText.h"
#include "ToviPlatform/System/Log.h"
#include "ToviPlatform/System/Process.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviKit {

namespace Files = ToviPlatform::Files;
namespace Process = ToviPlatform::Process;
using ToviPlatform::Regex;

namespace {

// Also the beginning of tookTooLong and of the sentences outcome() builds from unknown words.
// connect() recognises a general failure by this beginning, so the texts have to keep it in
// common.
constexpr std::string_view couldNotConnect = "Could not connect to the model server.";
constexpr std::string_view tookTooLong = "Could not connect to the model server. It took too long.";
const std::string newerCopy =
    ToviPlatform::AssistantName::named("This copy of @NAME@ can no longer connect. Ask for a newer copy.");
constexpr std::string_view offline = "This Mac is offline, or Runpod can't be reached.";
constexpr std::string_view noJq = "The jq tool is not installed.";

// How many lines of standard error the last words keep.
constexpr std::size_t keptErrorLines = 5;

const ToviPlatform::Logger& log() {
    static const ToviPlatform::Logger logger("Tovi", "shared-server");
    return logger;
}

// One row of the last words' table: a phrase (or a pattern), ignoring case.
struct OutcomeRow {
    Regex test;
    ServerConnectOutcome result;
};

// The order matters, because outcome() takes the first row that matches. Words holding both "Could
// not resolve host" and "Connection timed out" give the offline sentence, not off. The table is
// built once, on first use.
const std::vector<OutcomeRow>& outcomeRows() {
    static const std::vector<OutcomeRow> rows = [] {
        const auto phrase = [](std::string_view text, ServerConnectOutcome result) {
            // Literal, so the parentheses in "Permission denied (publickey)" are matched as
            // characters and do not form a group.
            return OutcomeRow{Regex(text, {.caseInsensitive = true, .literal = true}), std::move(result)};
        };
        const auto pattern = [](std::string_view text, ServerConnectOutcome result) {
            return OutcomeRow{Regex(text, {.caseInsensitive = true}), std::move(result)};
        };
        std::vector<OutcomeRow> out;
        out.push_back(phrase("No Runpod machine is running", ServerConnectOutcome::off()));
        out.push_back(phrase("The Runpod machine has no SSH address yet", ServerConnectOutcome::off()));
        out.push_back(pattern(R"(The Runpod machine is \S+\.)", ServerConnectOutcome::off()));
        out.push_back(phrase("Runpod refused the API key", ServerConnectOutcome::failed(std::string(newerCopy))));
        out.push_back(phrase("Permission denied (publickey)", ServerConnectOutcome::failed(std::string(newerCopy))));
        out.push_back(phrase("Could not reach Runpod", ServerConnectOutcome::failed(std::string(offline))));
        out.push_back(phrase("Could not resolve host", ServerConnectOutcome::failed(std::string(offline))));
        out.push_back(phrase("Connection refused", ServerConnectOutcome::off()));
        out.push_back(phrase("Connection timed out", ServerConnectOutcome::off()));
        out.push_back(phrase("Operation timed out", ServerConnectOutcome::off()));
        out.push_back(pattern(R"(\bjq: (command )?not found\b)", ServerConnectOutcome::failed(std::string(noJq))));
        return out;
    }();
    return rows;
}

// The code comes in as a value, because building the message could change errno before it is used.
[[noreturn]] void refuse(const std::string& what, const Files::Path& path, int code) {
    throw Files::FileError(what + " " + path.string() + ": " + std::strerror(code), code);
}

// Makes the state folder, or checks the one there: a folder (not a link)
// of this user's that only this user can reach.
void makePrivateFolder(const Files::Path& folder) {
    // A folder that exists already is no error here; it goes through the same checks as a new one.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) refuse("cannot create", folder, errno);
    // The checks use the opened folder, not the path again, so they all concern one and the same
    // object. O_NOFOLLOW makes the open fail if the last part of the path is a link.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) refuse("cannot open the folder", folder, errno);
    struct stat info {};
    const int examined = ::fstat(fd, &info);
    const int code = errno;
    ::close(fd);
    if (examined != 0) refuse("cannot examine", folder, code);
    if (info.st_uid != ::geteuid()) refuse("not this user's folder:", folder, EPERM);
    // The mode must be exactly 0700. A folder with 0750 is refused and not repaired, unlike the
    // key copy.
    if ((info.st_mode & 07777) != 0700) refuse("not a private folder:", folder, EPERM);
}

// True when the copy at `path` is a plain file of this user's holding
// `bytes` and only this user can read it (its permissions are brought back
// to 0600 if they were not).
bool keepCopy(const Files::Path& path, const std::string& bytes) {
    // A copy that cannot be opened or read, or that differs in any checked way, gives false, which
    // makes prepare() write a new one.
    try {
        const Files::Descriptor copy = Files::openExisting(path, Files::Access::read);
        struct stat info {};
        if (::fstat(copy.fd(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return false;
        if (Files::readAll(copy) != bytes) return false;
        return (info.st_mode & 07777) == 0600 || ::fchmod(copy.fd(), 0600) == 0;
    } catch (const Files::FileError&) {
        return false;
    }
}

// Whether anything (a link too) is at `path`.
bool present(const Files::Path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Whether something listens on the UNIX socket at `path`.
enum class Listening { yes, no, unknown };
Listening listensAt(const Files::Path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    // The name needs room for its closing zero byte: with Linux's 108-byte sun_path, 107 bytes fit
    // and 108 do not. Too long a name gives unknown, as nothing was learned about a listener.
    if (name.size() >= sizeof address.sun_path) return Listening::unknown;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Listening::unknown;
    const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int code = errno;
    ::close(fd);
    if (connected == 0) return Listening::yes;
    // ECONNREFUSED means a socket file with nobody behind it, ENOENT no file at all. Other errors,
    // such as a denied permission, prove nothing, and closeTunnel() removes a leftover socket only
    // on a definite no.
    return code == ECONNREFUSED || code == ENOENT ? Listening::no : Listening::unknown;
}

bool isSocketFile(const Files::Path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

ScriptServerConnector::ScriptServerConnector(SharedConnection shared, Files::Path stateDirectory)
    : ScriptServerConnector(std::move(shared), std::move(stateDirectory),
                            std::make_shared<ToviPlatform::SystemTimebase>(), Timing{}) {}

// runner_ takes the member clock_, since the parameter has been moved from by then. This needs
// clock_ declared before runner_ in the class.
ScriptServerConnector::ScriptServerConnector(SharedConnection shared, Files::Path stateDirectory,
                                             std::shared_ptr<ToviPlatform::Timebase> clock, Timing timing)
    : shared_(std::move(shared)),
      stateDirectory_(std::move(stateDirectory)),
      clock_(std::move(clock)),
      timing_(std::move(timing)),
      runner_(clock_) {}

// Removes the key copy but does not ask an ssh master to exit; that is left to disconnect().
ScriptServerConnector::~ScriptServerConnector() { removeKeyCopy(); }

Files::Path ScriptServerConnector::defaultStateDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return stateDirectory(runtime ? std::optional<std::string>(runtime) : std::nullopt, ::geteuid());
}

Files::Path ScriptServerConnector::stateDirectory(const std::optional<std::string>& runtime, unsigned uid) {
    if (runtime && !runtime->empty() && runtime->front() == '/') {
        const Files::Path candidate = Files::Path(*runtime) / appIdentifier;
        const std::string text = candidate.string();
        // The limit of 60 bytes counts the whole joined path, not the runtime folder alone.
        if (text.find(' ') == std::string::npos && text.size() <= 60) return candidate;
    }
    // /tmp is shared by all users, so the user id keeps their folders apart: user 1000 gets a name
    // ending in "-1000". If another user made that folder first, makePrivateFolder() refuses it.
    return Files::Path("/tmp") / (std::string(appIdentifier) + "-" + std::to_string(uid));
}

Files::Path ScriptServerConnector::prepare() {
    makePrivateFolder(stateDirectory_);
    const Files::ReadResult key = Files::read(shared_.tunnelKey);
    if (!key.ok())
        refuse("cannot read", shared_.tunnelKey, key.status == Files::ReadResult::Status::missing ? ENOENT : EIO);
    const Files::Path copy = keyCopy();
    // A fresh file under a temporary name (created exclusively, never
    // through a link, 0600 before any byte), then renamed into place.
    if (!keepCopy(copy, key.data)) Files::writeAtomic(copy, key.data, 0600);
    return copy;
}

void ScriptServerConnector::setExtraEnvironment(std::vector<std::string> entries) {
    std::lock_guard guard(environmentLock_);
    extraEnvironment_ = std::move(entries);
}

std::uint64_t ScriptServerConnector::disconnectsSoFar() const {
    std::lock_guard guard(disconnectsLock_);
    return disconnects_;
}

std::vector<std::string> ScriptServerConnector::secretValues() const {
    std::vector<std::string> values{shared_.runpodKey};
    // The key file's own lines, should the script ever print them.
    const Files::ReadResult key = Files::read(shared_.tunnelKey);
    if (key.ok())
        for (const std::string& line : ToviPlatform::Text::components(key.data, "\n")) {
            // Lines of fewer than 8 characters are left out, since cutting so short a text could
            // also hit harmless output. Lines beginning with "-----" are the PEM borders and hold
            // no key material.
            const std::string trimmed = ToviPlatform::Text::trimmed(line);
            if (trimmed.size() >= 8 && trimmed.rfind("-----", 0) != 0) values.push_back(trimmed);
        }
    return values;
}

ServerConnectOutcome ScriptServerConnector::connect(const Files::Path& script, double timeout) {
    // Taken before anything is prepared, so that a disconnect at any later point of this call
    // shows as a changed count.
    const std::uint64_t before = disconnectsSoFar();
    Files::Path key;
    try {
        key = prepare();
    } catch (const std::exception& error) {
        log().error(std::string("The tunnel's state folder or key copy could not be made ready: ") + error.what());
        return ServerConnectOutcome::failed(std::string(couldNotConnect));
    }
    // That disconnect may have removed the key copy before prepare() wrote it, so the copy is
    // removed again here.
    if (disconnectsSoFar() != before) {
        removeKeyCopy();
        return ServerConnectOutcome::failed(std::string(couldNotConnect));
    }

    std::vector<std::string> environment{"RUNPOD_API_KEY=" + shared_.runpodKey, "TOVI_RUNPOD_SSH_KEY=" + key.string(),
                                         "TOVI_STATE_DIR=" + stateDirectory_.string()};
    {
        std::lock_guard guard(environmentLock_);
        environment.insert(environment.end(), extraEnvironment_.begin(), extraEnvironment_.end());
    }
    const std::vector<std::string> secrets = secretValues();
    // onLine refers to these locals, so they have to stay alive for as long as lines can arrive.
    // Each stream has its own lock and store.
    std::mutex errorsLock;
    std::deque<std::string> errors;  // guarded by errorsLock
    std::mutex outputLock;
    std::string output;  // guarded by outputLock
    const auto onLine = [&](const std::string& line, bool isError) {
        std::string kept = ScriptText::cutSecrets(line, secrets);
        log().debug(std::string(isError ? "tunnel script (stderr): " : "tunnel script: ") + kept);
        if (isError) {
            std::lock_guard guard(errorsLock);
            errors.push_back(std::move(kept));
            if (errors.size() > keptErrorLines) errors.pop_front();
        } else {
            std::lock_guard guard(outputLock);
            output = std::move(kept);
        }
    };
    const ServerStartOutcome run = runner_.runScript(script, {"tunnel", "runpod"}, environment, timeout, onLine);

    // A disconnect that came during the run wins: whatever the run opened
    // is closed again.
    if (disconnectsSoFar() != before) {
        closeTunnel();
        return ServerConnectOutcome::failed(std::string(couldNotConnect));
    }
    const std::string lastWords = [&] {
        std::scoped_lock guard(errorsLock, outputLock);
        if (!errors.empty()) return ToviPlatform::Text::joined({errors.begin(), errors.end()}, "\n");
        return output;
    }();

    // Stays as it is for a cancelled run, which has neither exited nor timed out.
    ServerConnectOutcome result = ServerConnectOutcome::failed(std::string(couldNotConnect));
    if (const auto* exited = run.asExited()) {
        result = exited->code == 0 ? ServerConnectOutcome::connected() : outcome(lastWords);
    } else if (run.isTimedOut()) {
        result = outcome(lastWords);
        // Only a general failure is replaced. If the words named a cause, such as being offline,
        // or meant off, that result is kept; an unknown last line like "Opening" gives way to the
        // sentence about time.
        if (const auto* failed = result.asFailed(); failed && failed->sentence.rfind(couldNotConnect, 0) == 0)
            result = ServerConnectOutcome::failed(std::string(tookTooLong));
    }
    if (result.isConnected())
        log().info("The tunnel to the shared model server is open.");
    else if (result.isOff())
        log().info("The shared model server is not running now.");
    else
        log().notice("The tunnel to the shared model server did not open: " + result.asFailed()->sentence);
    return result;
}

void ScriptServerConnector::disconnect() {
    {
        std::lock_guard guard(disconnectsLock_);
        // Raised before the runner is cancelled. The other way round, connect() could return from
        // the run, find the count unchanged and report a result as if nobody had disconnected.
        ++disconnects_;
    }
    runner_.cancel();
    closeTunnel();
}

void ScriptServerConnector::closeTunnel() {
    // disconnect() and a connect() that notices it can both arrive here; the lock makes the second
    // wait until the first is done.
    std::lock_guard guard(closeLock_);
    const Files::Path control = socket();
    if (present(control)) {
        // Known before it is asked to exit, so its end can be waited for.
        std::optional<Process::HeldProcess> master = findMaster();
        try {
            // "-F /dev/null" keeps the user's ssh configuration out of it. The socket given with
            // "-S" decides which master is asked; the last argument fills the place of the host
            // name that ssh requires.
            Process::Child ssh =
                Process::spawn({.program = timing_.ssh,
                                .arguments = {"-F", "/dev/null", "-S", control.string(), "-O", "exit", "tovi-models"}});
            if (!ssh.waitUntil(*clock_, clock_->now() + timing_.sshExitWait)) ssh.signal(SIGTERM);
        } catch (const Process::ProcessError& error) {
            log().error(std::string("ssh could not be started to close the tunnel: ") + error.what());
        }
        // Without an identified master nothing is signalled. Otherwise it gets up to three waits
        // of masterEndWait: after the exit request, after SIGTERM and after SIGKILL.
        if (master && !master->awaitEnd(timing_.masterEndWait)) {
            log().notice("The tunnel's ssh master outlived its exit request; ending it.");
            master->signal(SIGTERM);
            if (!master->awaitEnd(timing_.masterEndWait)) {
                master->signal(SIGKILL);
                (void)master->awaitEnd(timing_.masterEndWait);
            }
        }
        // A socket its master left behind.
        if (isSocketFile(control) && listensAt(control) == Listening::no) (void)Files::remove(control);
    }
    // Done even when there was no socket, and after the master has been dealt with.
    removeKeyCopy();
}

// The master listening on the socket: "-O check" names its pid, and it
// counts only when it is this user's ssh with this socket on its command
// line.
std::optional<Process::HeldProcess> ScriptServerConnector::findMaster() const {
    const Files::Path control = socket();
    if (listensAt(control) != Listening::yes) return std::nullopt;
    std::string said;
    try {
        Process::Pipe pipe = Process::openPipe();
        Process::Child check =
            Process::spawn({.program = timing_.ssh,
                            .arguments = {"-F", "/dev/null", "-S", control.string(), "-O", "check", "tovi-models"},
                            .error = pipe.write.fd()});
        // This side's write end is closed, so the pipe has no writer left once ssh has ended.
        pipe.write = Files::Descriptor();
        if (!check.waitUntil(*clock_, clock_->now() + timing_.sshExitWait)) check.signal(SIGTERM);
        (void)::fcntl(pipe.read.fd(), F_SETFL, O_NONBLOCK);
        char buffer[512];
        // The size is tested before each read, so the text can reach at most 4095 + 512 = 4607
        // bytes. An empty pipe ends the loop, as reading does not block.
        for (ssize_t n; said.size() < 4096 && (n = ::read(pipe.read.fd(), buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<std::size_t>(n));
    } catch (const Process::ProcessError& error) {
        log().error(std::string("ssh could not be started to check the tunnel: ") + error.what());
        return std::nullopt;
    }
    // Nine digits at most keep the number within an int for atoi. "Master running (pid=4242)"
    // gives 4242.
    static const Regex pidPattern(R"(\(pid=(\d{1,9})\))");
    const auto match = pidPattern.firstMatch(said);
    if (!match) return std::nullopt;
    // Held first and examined after, so that the checks here and the later signals go through the
    // same handle.
    auto master = Process::holdProcess(std::atoi(match->group(said, 1).c_str()));
    if (!master) return std::nullopt;
    const auto identity = master->identity();
    if (!identity || identity->user != ::geteuid()) return std::nullopt;
    const bool isSsh = Files::Path(identity->arguments.front()).filename().string().find("ssh") != std::string::npos;
    bool namesSocket = false;
    for (const std::string& argument : identity->arguments)
        if (argument.find(control.string()) != std::string::npos) namesSocket = true;
    if (!isSsh || !namesSocket) return std::nullopt;
    return master;
}

void ScriptServerConnector::removeKeyCopy() const {
    const Files::Path copy = keyCopy();
    // A link at this path is itself removed, not its target. ENOENT is no error, since another
    // call may have removed the copy after the look.
    if (present(copy) && ::unlink(copy.c_str()) != 0 && errno != ENOENT)
        log().error("The tunnel's key copy could not be removed: " + std::string(std::strerror(errno)));
}

ServerConnectOutcome ScriptServerConnector::outcome(std::string_view text) {
    for (const OutcomeRow& row : outcomeRows())
        if (row.test.matches(text)) return row.result;
    // Used when no row matched: the last line that is not empty. Empty text leaves this empty and
    // gives the plain sentence.
    std::string last;
    for (const std::string& line : ToviPlatform::Text::components(text, "\n"))
        if (!line.empty()) last = line;
    const std::string cleaned = ScriptText::clean(last);
    if (cleaned.empty()) return ServerConnectOutcome::failed(std::string(couldNotConnect));
    return ServerConnectOutcome::failed(std::string(couldNotConnect) + " " + cleaned);
}

// Compares whole sentences, so those beginning with couldNotConnect do not count, with or without
// the script's words after them.
bool ScriptServerConnector::isFailureSentence(std::string_view text) {
    return text == offline || text == newerCopy || text == noJq;
}

}  // namespace ToviKit
