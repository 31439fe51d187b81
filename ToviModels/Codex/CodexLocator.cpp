/*
 * Finds the codex program, runs short commands of it with a reduced environment in a private
 * folder, and builds the flags that switch off its extra features and MCP servers. A Surroundings
 * value carries the home folder and environment through these steps, and searchDirectories()
 * serves both the search and the child's PATH. leanFlags() calls run() once for the feature list
 * and then once or twice for the server list, and throws when it cannot read what it needs. The
 * scratch folder is the state shared between calls, guarded by its own mutex.
 */
#include "ToviModels/Codex/CodexLocator.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "ToviCore/Models/LLMTypes.h"
#include "ToviPlatform/System/Process.h"
#include "ToviPlatform/System/Threads.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/AssistantName.h"

// Has to stay at global scope: declared inside the namespace below, it would name a different
// variable from the C library's.
extern char** environ;

namespace ToviModels::CodexLocator {

namespace Files = ToviPlatform::Files;
namespace Process = ToviPlatform::Process;
using ToviCore::LLMError;

namespace {

LLMError notConfigured(std::string message) { return LLMError(LLMError::Kind::notConfigured, std::move(message)); }

// Whether `folder` is a folder of this user's that only this user can
// enter, and not a link.
bool isPrivateFolder(const Files::Path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return false;
    // The mask takes in the setuid, setgid and sticky bits, so 01700 is refused just as 0750 is. A
    // link fails S_ISDIR because lstat() does not follow it.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

// Uses XDG_RUNTIME_DIR if it is absolute and passes the check, otherwise a folder per user under
// the temporary one, such as tovi-501 for user id 501.
std::optional<Files::Path> privateBase() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        if (isPrivateFolder(runtime)) return Files::Path(runtime);
    const Files::Path own = Files::folder(Files::Folder::temporary) / ("tovi-" + std::to_string(::geteuid()));
    // EEXIST is accepted because an earlier run may have made the folder. The name is predictable
    // and could belong to someone else, so the check that follows decides, not mkdir().
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (isPrivateFolder(own)) return own;
    return std::nullopt;
}

// A server name as one key of the setting: bare when it is a plain word,
// otherwise quoted, so no name can reach another setting.
std::string settingKey(const std::string& name) {
    // An empty name counts as not bare and becomes a pair of quotes. A name like a.b is quoted
    // too, since its dot would otherwise start another key level.
    const bool bare = !name.empty() && name.find_first_not_of(
                                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                           "0123456789_-") == std::string::npos;
    if (bare) return name;
    std::string quoted = "\"";
    // Read as unsigned, bytes from 0x80 up stay above 0x20 and are copied unchanged, which keeps
    // UTF-8 names whole. As signed values they would be taken for control characters.
    for (const unsigned char c : name) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            static const char* hex = "0123456789ABCDEF";
            quoted += "\\u00";
            quoted += hex[c >> 4];
            quoted += hex[c & 15];
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

}  // namespace

Surroundings Surroundings::current() {
    Surroundings around;
    around.home = Files::folder(Files::Folder::home).string();
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        // The split is at the first equals sign, so A=b=c gives the name A and the value b=c.
        // Entries without a name or without a sign are skipped.
        if (equals == std::string_view::npos || equals == 0) continue;
        around.environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return around;
}

// The fixed places come before the PATH entries, so a codex in /usr/local/bin wins over one in a
// folder that only PATH names. Duplicates keep their first position: PATH=/usr/bin:/opt/x adds
// just /opt/x at the end.
std::vector<std::string> searchDirectories(const Surroundings& around) {
    std::vector<std::string> candidates{around.home + "/.local/bin",
                                        "/opt/homebrew/bin",
                                        "/usr/local/bin",
                                        around.home + "/.codex/packages/standalone/current/bin",
                                        around.home + "/.npm-global/bin",
                                        "/usr/bin"};
    if (auto path = around.environment.find("PATH"); path != around.environment.end())
        for (const std::string& entry : ToviPlatform::Text::components(path->second, ":"))
            if (!entry.empty()) candidates.push_back(entry);
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (auto& candidate : candidates)
        if (!candidate.empty() && seen.insert(candidate).second) out.push_back(std::move(candidate));
    return out;
}

namespace {

// stat() follows links, so a linked codex counts. The regular-file test is needed because folders
// can pass the X_OK check as well.
bool isExecutableFile(const Files::Path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<Files::Path> find(const Surroundings& around) {
    // The person named the program: that one or none.
    if (auto named = around.environment.find(overrideVariable);
        named != around.environment.end() && !named->second.empty()) {
        const Files::Path path(named->second);
        if (path.is_absolute() && isExecutableFile(path)) return path;
        return std::nullopt;
    }
    // searchDirectories() drops empty entries, so front() below has a character to read.
    for (const std::string& folder : searchDirectories(around)) {
        // Only an absolute place: a relative PATH entry would name whatever
        // the working folder holds.
        if (folder.front() != '/') continue;
        const Files::Path candidate = Files::Path(folder) / "codex";
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

// Works from a list of names to keep, so other variables of the app, for instance OPENAI_API_KEY,
// do not reach the child. A variable Codex needs has to be added to the list.
std::vector<std::pair<std::string, std::string>> childEnvironment(const Surroundings& around) {
    static const std::set<std::string> kept{"HOME",
                                            "USER",
                                            "LOGNAME",
                                            "SHELL",
                                            "LANG",
                                            "TZ",
                                            "TMPDIR",
                                            "CODEX_HOME",
                                            "XDG_CONFIG_HOME",
                                            "XDG_DATA_HOME",
                                            "XDG_CACHE_HOME",
                                            "XDG_STATE_HOME",
                                            "XDG_RUNTIME_DIR",
                                            "SSL_CERT_FILE",
                                            "SSL_CERT_DIR"};
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, value] : around.environment) {
        // Both are appended below with fixed values, so the child gets each name once.
        if (name == "PATH" || name == "NO_COLOR") continue;
        if (kept.count(name) || name.rfind("LC_", 0) == 0) out.emplace_back(name, value);
    }
    std::string path;
    // Built from the search folders and not copied, so a codex that is a script can find its
    // helpers in those places even if the app's own PATH lacks them.
    for (const std::string& folder : searchDirectories(around)) path += (path.empty() ? "" : ":") + folder;
    out.emplace_back("PATH", path);
    out.emplace_back("NO_COLOR", "1");
    return out;
}

// One folder per process, made on first use and then shared by later calls; the mutex keeps two
// threads from each making one.
Files::Path scratchDirectory() {
    static std::mutex lock;
    static std::optional<Files::Path> made;
    std::lock_guard guard(lock);
    // Checked again on each call, since the folder may have been removed or its mode changed
    // since. In that case a new one is made.
    if (made && isPrivateFolder(*made)) return *made;
    made.reset();
    std::optional<Files::Path> base = privateBase();
    if (base) {
        std::string pattern = (*base / ("tovi-codex-" + std::to_string(::getpid()) + "-XXXXXX")).string();
        // mkdtemp() replaces the XXXXXX in the string itself, so afterwards pattern holds the real
        // path. On failure made stays empty and the call throws.
        if (::mkdtemp(pattern.data()) && isPrivateFolder(pattern)) made = Files::Path(pattern);
    }
    if (!made)
        throw notConfigured(
            ToviPlatform::AssistantName::named("@NAME@ could not run Codex: it found no private folder to run it in."));
    return *made;
}

// A time-out does not throw: the child is stopped and the caller sees only the status it ended
// with. Failure to start it is thrown as notConfigured.
RunResult run(const Files::Path& executable, const std::vector<std::string>& arguments, double timeout,
              const Surroundings& around, CodexTiming timing, std::size_t maxOutput) {
    const Files::Path folder = scratchDirectory();
    std::optional<Process::Child> child;
    auto output = std::make_shared<std::string>();
    ToviPlatform::ThreadGroup reader("tovi.codex.run");
    try {
        // Kept inside the try block on purpose: a write end still open in this process would keep
        // read() from reporting the end, and join() below would never return.
        Process::Pipe pipe = Process::openPipe();
        child.emplace(Process::spawn(Process::Spawn{.program = executable,
                                                    .arguments = arguments,
                                                    .folder = folder,
                                                    .environment = childEnvironment(around),
                                                    .input = -1,
                                                    .output = pipe.write.fd(),
                                                    .error = -1,
                                                    .holdUntilReleased = true}));
        // The reader shares ownership of the descriptor and the text, so both last as long as the
        // thread uses them.
        auto readEnd = std::make_shared<Files::Descriptor>(std::move(pipe.read));
        reader.start([readEnd, output, maxOutput] {
            std::string chunk(std::size_t{1} << 16, '\0');
            for (;;) {
                const ssize_t got = ::read(readEnd->fd(), chunk.data(), chunk.size());
                // A signal can interrupt read() without the output being over, so it is tried
                // again. Zero or another error ends the reading.
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) return;
                // Past the limit the output is still read but thrown away, so the child never
                // blocks on a full pipe. With a limit of 100, 90 stored and 30 read, room is 10
                // and ten bytes are kept; next time room is 0. The inner min keeps the unsigned
                // subtraction from wrapping.
                const std::size_t room = maxOutput - std::min(maxOutput, output->size());
                output->append(chunk.data(), std::min(room, static_cast<std::size_t>(got)));
            }
        });
    } catch (const Process::ProcessError& error) {
        throw notConfigured(std::string(ToviPlatform::AssistantName::named("@NAME@ could not run Codex: ")) +
                            std::strerror(error.code) + ".");
    }
    ToviCore::SleeperTimebase clock(timing.clockOrSystem(), timing.sleeperOrSystem());
    // With a timeout of 20, SIGTERM goes to the group at 20 and SIGKILL at 25. The last wait has
    // no limit because SIGKILL cannot be ignored.
    std::optional<Process::ExitStatus> end = child->waitUntil(clock, clock.now() + timeout);
    if (!end) {
        (void)child->signalGroup(SIGTERM);
        end = child->waitUntil(clock, clock.now() + 5);
        if (!end) {
            (void)child->signalGroup(SIGKILL);
            end = child->wait();
        }
    }
    // What it left behind in its group would hold the pipe open.
    (void)child->signalGroup(SIGKILL);
    // The child was spawned with holdUntilReleased, so release() has to stay after the last
    // signalGroup().
    child->release();
    // The reader appends to the text without a lock; only after join() is it complete and free to
    // read here.
    reader.join();
    // Cutting at maxOutput can split a UTF-8 character, one reason the text is sanitized before it
    // is returned.
    return RunResult{.status = end->shellStatus(), .output = ToviPlatform::Text::sanitizeUTF8(*output)};
}

const char* const overrideVariable = "LANTERNFLY_CODEX";

// Each piece but the last ends in a space; without it two names would join into one that matches
// nothing. leanFlags() passes only the names the installed Codex lists, so entries it lacks do no
// harm.
const std::vector<std::string> leanFeatures = ToviPlatform::Text::components(
    "shell_tool unified_exec apps plugins browser_use browser_use_external computer_use in_app_browser "
    "image_generation view_image multi_agent multi_agent_v2 memories hooks goals sleep_tool tool_suggest "
    "web_search_request web_search_cached standalone_web_search skill_mcp_dependency_install "
    "request_permissions_tool pets pets_creation in_app_voice in_app_dictation in_app_chat in_app_local_automation",
    " ");

// Flags and values alternate, so entries must be added in pairs. leanFlags() gives up the whole
// list if the server list cannot be read with it.
const std::vector<std::string> optionalSettings{"-c", "include_collaboration_mode_instructions=false",
                                                "-c", "include_environment_context=false",
                                                "-c", "include_permissions_instructions=false",
                                                "-c", "include_apps_instructions=false",
                                                "-c", "agents.enabled=false"};

// Takes the first word of each line and ignores the other columns: "shell_tool  stable  true"
// gives shell_tool. Only spaces separate words, and blank lines give nothing.
std::vector<std::string> featureNames(std::string_view output) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // Equality is allowed because substr() accepts a start at the very end and gives an empty
    // line. For "a\nb", of size 3, start goes 0, 2, 4 and the loop stops.
    while (start <= output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = output.substr(start, end - start);
        const std::size_t first = line.find_first_not_of(' ');
        if (first != std::string_view::npos) {
            const std::size_t last = line.find(' ', first);
            names.emplace_back(line.substr(first, last == std::string_view::npos ? line.npos : last - first));
        }
        start = end + 1;
    }
    return names;
}

// Nothing means the text was not a JSON array, while an empty list means there are no servers.
// leanFlags() depends on the difference: the first is a failure, the second is fine.
std::optional<std::vector<std::string>> mcpServerNames(std::string_view output) {
    std::optional<JSON> parsed = JSON::parse(output);
    if (!parsed || !parsed->arrayValue()) return std::nullopt;
    std::vector<std::string> names;
    for (const JSON& entry : *parsed->arrayValue())
        if (const JSON* name = entry["name"]; entry.objectValue() && name && name->stringValue())
            names.push_back(*name->stringValue());
    return names;
}

std::vector<std::string> leanFlags(const Files::Path& executable, const Surroundings& around, CodexTiming timing) {
    RunResult features = run(executable, {"features", "list"}, 20, around, timing);
    if (features.status != 0)
        throw notConfigured("Codex did not start (\"codex features list\" failed). Try updating Codex.");
    const std::vector<std::string> names = featureNames(features.output);
    const std::set<std::string> known(names.begin(), names.end());
    // Without this name in the list the loop below would leave out --disable shell_tool and Codex
    // would keep its shell, so the call stops here.
    if (!known.count("shell_tool"))
        throw notConfigured(ToviPlatform::AssistantName::named(
            "This version of Codex cannot turn off its own shell, so @NAME@ will not use it. Update Codex and try "
            "again."));
    std::vector<std::string> base;
    for (const std::string& name : leanFeatures)
        if (known.count(name)) base.insert(base.end(), {"--disable", name});
    // Part of base, so it is kept on the second try as well, unlike the settings in extra.
    base.insert(base.end(), {"-c", "web_search=\"disabled\""});
    std::vector<std::string> extra;
    if (known.count("model_catalog_lookup")) extra.insert(extra.end(), {"--disable", "model_catalog_lookup"});
    extra.insert(extra.end(), optionalSettings.begin(), optionalSettings.end());

    // Lists the servers with the very flags to be returned, so one run both shows that Codex
    // accepts them and gives the names. A failed command and unreadable output both count as
    // nothing.
    auto probe = [&](const std::vector<std::string>& flags) -> std::optional<std::vector<std::string>> {
        std::vector<std::string> arguments = flags;
        arguments.insert(arguments.end(), {"mcp", "list", "--json"});
        RunResult listed = run(executable, arguments, 20, around, timing);
        if (listed.status != 0) return std::nullopt;
        return mcpServerNames(listed.output);
    };
    std::vector<std::string> flags = base;
    flags.insert(flags.end(), extra.begin(), extra.end());
    std::optional<std::vector<std::string>> servers = probe(flags);
    if (!servers) {
        // The second try drops only extra, so a Codex that refuses an optional setting still runs
        // with the features and web search turned off.
        flags = base;
        servers = probe(flags);
    }
    if (!servers)
        throw notConfigured(ToviPlatform::AssistantName::named(
            "@NAME@ could not read Codex's list of MCP servers, so it will not start Codex with them possibly "
            "turned on. Run `codex mcp list` in Terminal to see what is wrong."));
    // Adds one setting per server: docs gives mcp_servers.docs.enabled=false, and my.docs gives
    // mcp_servers."my.docs".enabled=false.
    for (const std::string& name : *servers)
        flags.insert(flags.end(), {"-c", "mcp_servers." + settingKey(name) + ".enabled=false"});
    return flags;
}

}  // namespace ToviModels::CodexLocator
