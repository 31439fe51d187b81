/*
 * Builds the list of shown applications and keeps it in step with the disk. The constructor sets
 * the watches, does a first reading and starts a thread that, on each change, sets the watches and
 * reads again. A reading gathers its results in locals, swaps them in under lock_ and then calls
 * the watchers with that lock released. Lookups copy out of the list under the same lock. The
 * eventfd serves only to end the thread when the object goes.
 */
#include "ToviPlatform/Linux/DesktopApps.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "ToviPlatform/System/Log.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::Linux {

namespace {

const Logger& logger() {
    static const Logger log("Tovi", "desktop-apps");
    return log;
}

// Folders below an applications folder that are read, however deep they go.
constexpr int folderDepth = 8;

// A program TryExec names: an absolute path that can be run, or one found on PATH.
bool programThere(const std::string& program) {
    // An entry without TryExec asks for no program, so it passes.
    if (program.empty()) return true;
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    for (const auto& folder : Text::components(path && *path ? path : "/usr/local/bin:/usr/bin:/bin", ":"))
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// The entry files below `folder`, with their paths relative to it, in name order.
void entryFiles(const Files::Path& folder, const std::string& relative, int depth,
                std::vector<std::pair<std::string, Files::Path>>& out) {
    std::error_code error;
    std::vector<std::filesystem::directory_entry> items;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        items.push_back(*it);
    // Directory order is unspecified. Sorting fixes which file of an id comes first, and lets an
    // unchanged disk give an equal list, so that rescan tells nobody.
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& item : items) {
        const std::string name = item.path().filename().string();
        if (name.starts_with(".")) continue;
        std::error_code kind;
        if (item.is_directory(kind) && !item.is_symlink(kind)) {
            // Linked folders are not entered, so a link back to a parent cannot loop. The relative
            // path keeps its folders because the id is made from them.
            if (depth < folderDepth) entryFiles(item.path(), relative + name + "/", depth + 1, out);
        } else if (name.ends_with(".desktop")) {
            out.emplace_back(relative + name, item.path());
        }
    }
}

}  // namespace

std::vector<Files::Path> DesktopApps::applicationFolders() {
    std::vector<Files::Path> out;
    const auto add = [&](const Files::Path& folder) {
        // Compared in normal form, so "/usr/share" and "/usr/share/" in XDG_DATA_DIRS give one
        // folder. The first mention keeps its place, which decides whose entry wins.
        const auto normal = folder.lexically_normal();
        if (std::find(out.begin(), out.end(), normal) == out.end()) out.push_back(normal);
    };
    add(Files::folder(Files::Folder::applicationSupport) / "applications");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    for (const auto& dir : Text::components(dirs && *dirs ? dirs : "/usr/local/share:/usr/share", ":"))
        if (dir.starts_with("/")) add(Files::Path(dir) / "applications");
    return out;
}

std::vector<std::string> DesktopApps::currentDesktops() {
    const char* names = std::getenv("XDG_CURRENT_DESKTOP");
    std::vector<std::string> out;
    for (auto& name : Text::components(names ? names : "", ":"))
        if (!name.empty()) out.push_back(std::move(name));
    return out;
}

DesktopApps::DesktopApps(Choices choices)
    : choices_(std::move(choices)),
      folders_(choices_.folders ? *choices_.folders : applicationFolders()),
      languages_(choices_.languages ? *choices_.languages : personLanguages()),
      desktops_(choices_.currentDesktops ? *choices_.currentDesktops : currentDesktops()) {
    if (choices_.watch) {
        inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (inotify_ < 0 || wake_ < 0) logger().error("the applications folders cannot be watched: they are read once");
    }
    // Watches come before the reading: a change made in between is then either read at once or
    // left waiting for the thread.
    if (inotify_ >= 0) addWatches();
    rescan();
    if (inotify_ >= 0 && wake_ >= 0) thread_ = std::thread([this] { watchLoop(); });
}

DesktopApps::~DesktopApps() {
    if (thread_.joinable()) {
        // An eventfd takes a whole 8-byte number; any value but zero makes poll return in
        // watchLoop.
        const std::uint64_t one = 1;
        (void)::write(wake_, &one, sizeof one);
        // The join waits out a reading under way, and must come before the descriptors the thread
        // polls are closed.
        thread_.join();
    }
    if (inotify_ >= 0) ::close(inotify_);
    if (wake_ >= 0) ::close(wake_);
}

void DesktopApps::addWatches() {
    constexpr std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    for (const auto& folder : folders_) {
        // A folder not made yet is watched for through the nearest one there.
        Files::Path at = folder;
        while (!at.empty() && at != at.root_path() && !std::filesystem::is_directory(at)) at = at.parent_path();
        // For a missing ~/.local/share/applications this watches ~/.local/share, or whatever is
        // nearest above it. When the folder is made, the event brings watchLoop back here to watch
        // the folder itself. Adding a path already watched only updates its watch.
        if (!at.empty()) (void)::inotify_add_watch(inotify_, at.c_str(), mask);
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) continue;
        std::filesystem::recursive_directory_iterator it(folder, error), end;
        for (; !error && it != end; it.increment(error)) {
            if (it.depth() >= folderDepth) it.disable_recursion_pending();
            std::error_code kind;
            if (it->is_directory(kind) && !it->is_symlink(kind))
                (void)::inotify_add_watch(inotify_, it->path().c_str(), mask);
        }
    }
}

void DesktopApps::rescan() {
    // Held to the end, through the telling, so that two readings cannot swap in their results or
    // tell of them out of order.
    std::lock_guard<std::mutex> one(scanning_);
    std::vector<DesktopEntry> found;
    std::set<std::string> seen;
    std::vector<std::string> tell;
    std::set<std::string> broken;
    for (const auto& folder : folders_) {
        std::vector<std::pair<std::string, Files::Path>> files;
        entryFiles(folder, "", 0, files);
        for (const auto& [relative, path] : files) {
            const auto id = desktopEntryId(relative);
            if (!id || seen.count(*id)) continue;
            const auto bytes = Files::read(path);
            std::string why;
            std::optional<DesktopEntry> entry;
            if (bytes.ok())
                entry = readDesktopEntry(bytes.data, *id, path.string(), languages_, &why);
            else
                why = bytes.status == Files::ReadResult::Status::missing ? "it is gone" : bytes.reason;
            // A broken file does not claim its id: a good file of the same id in a later folder
            // can still stand for it.
            if (!entry) {
                const std::string note = path.string() + ": " + why;
                broken.insert(note);
                tell.push_back(note);
                continue;
            }
            // The id is claimed before the tests for showing. A person's own copy with Hidden or
            // NoDisplay set thus also takes out the system's entry of that id.
            seen.insert(*id);
            if (entry->hidden || entry->type != "Application" || entry->noDisplay || !entry->shownOn(desktops_) ||
                !programThere(entry->tryExec))
                continue;
            found.push_back(std::move(*entry));
        }
    }
    // The callbacks are copied so that they run without lock_, and may call entries() or entry()
    // themselves.
    std::vector<std::function<void()>> watchers;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& note : tell)
            if (!told_.count(note)) logger().notice("a desktop entry is left out, " + note);
        // Only this reading's broken files are remembered, so one that is mended and breaks again
        // is logged again, as is one whose reason changes.
        told_ = std::move(broken);
        if (found == entries_) return;
        entries_ = std::move(found);
        for (const auto& [token, changed] : watchers_) watchers.push_back(changed);
    }
    std::lock_guard<std::recursive_mutex> telling(telling_);
    for (const auto& changed : watchers) changed();
}

void DesktopApps::watchLoop() {
    for (;;) {
        pollfd waits[2] = {{.fd = inotify_, .events = POLLIN, .revents = 0},
                           {.fd = wake_, .events = POLLIN, .revents = 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at first, so that ending does not wait for one more reading. The eventfd is never
        // read, as it is used once.
        if (waits[1].revents) return;
        // Every event waiting now counts as one change.
        alignas(inotify_event) char buffer[8192];
        // The descriptor does not block, so the loop stops once the queue is empty. What the
        // events say is not looked at.
        while (::read(inotify_, buffer, sizeof buffer) > 0) {}
        addWatches();
        rescan();
    }
}

std::vector<DesktopEntry> DesktopApps::entries() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_;
}

std::optional<DesktopEntry> DesktopApps::entry(std::string_view id) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& e : entries_)
        if (e.id == id) return e;
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopApps::entryAt(std::string_view path) const {
    // Both sides are compared as text in normal form: "/a/./b.desktop" finds "/a/b.desktop", but
    // links are not followed.
    const auto wanted = Files::Path(std::string(path)).lexically_normal();
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& e : entries_)
        if (Files::Path(e.path).lexically_normal() == wanted) return e;
    return std::nullopt;
}

DesktopApps::Token DesktopApps::watch(std::function<void()> changed) {
    std::lock_guard<std::mutex> guard(lock_);
    // A new watcher is not told of the entries already there, only of later changes.
    const Token token = nextToken_++;
    watchers_.emplace(token, std::move(changed));
    return token;
}

void DesktopApps::unwatch(Token token) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        watchers_.erase(token);
    }
    // A telling under way ends first, so nothing is told once this returns.
    std::lock_guard<std::recursive_mutex> telling(telling_);
}

}  // namespace ToviPlatform::Linux
