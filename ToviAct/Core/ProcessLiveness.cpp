/*
 * Answers whether a process can still be acted on and which running instance or bundle stands for
 * an app. Lookups go through the desktop's workspace, and without one they find nothing, except
 * that a stored bundle path is handed back unchecked. Choosing an instance gathers candidates,
 * probes each pid once and picks among the live ones by launch time.
 */
#include "ToviAct/Core/ProcessLiveness.h"

#include <cerrno>
#include <filesystem>
#include <limits>

#include "ToviAct/Core/Desktop.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviAct::ProcessLiveness {

namespace {

ToviPlatform::Workspace* workspace() { return ToviPlatform::desktop().workspaceFacility.get(); }

// Works on the text alone, without touching the disk, so symbolic links are not resolved. A
// trailing slash is dropped, making "/Apps/A.app/" equal to "/Apps/A.app", but a lone "/" stays.
std::string standardized(const std::string& path) {
    std::string out = std::filesystem::path(path).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace

bool isAlive(std::int32_t pid) {
    // For a POSIX signal, 0 and negative pids address process groups rather than one process.
    if (pid < 1) return false;
    auto* w = workspace();
    if (!w) return false;
    const ToviPlatform::SignalResult result = w->processExists(pid);
    // EPERM means the process exists but may not be signalled by this user.
    return result == 0 || result == EPERM;
}

std::optional<std::int32_t> pick(const std::vector<AppInstance>& instances) {
    constexpr double distantPast = -std::numeric_limits<double>::infinity();
    const AppInstance* kept = nullptr;
    for (const auto& instance : instances) {
        if (instance.terminated || !instance.alive) continue;
        if (!kept) {
            kept = &instance;
            continue;
        }
        const double keptAt = kept->launched ? kept->launched->secondsSince1970 : distantPast;
        const double at = instance.launched ? instance.launched->secondsSince1970 : distantPast;
        // The strict comparison keeps the earlier entry on a tie, also between two undated ones.
        // Launch times 100, none and 250 select the third.
        if (keptAt < at) kept = &instance;
    }
    if (!kept) return std::nullopt;
    return kept->pid;
}

std::optional<ToviPlatform::RunningApplication> liveInstance(const std::optional<std::string>& bundleID,
                                                             const std::optional<std::string>& path) {
    auto* w = workspace();
    if (!w) return std::nullopt;
    std::vector<ToviPlatform::RunningApplication> candidates;
    if (bundleID) candidates = w->runningApplications(*bundleID);
    // The path is tried only when the identifier lists nothing; if it lists only dead instances,
    // the result is none.
    if (candidates.empty() && path) {
        const std::string wanted = standardized(*path);
        for (auto& running : w->runningApplications())
            if (running.bundlePath && standardized(*running.bundlePath) == wanted) candidates.push_back(running);
    }
    std::vector<AppInstance> instances;
    instances.reserve(candidates.size());
    for (const auto& c : candidates)
        instances.push_back(
            {.pid = c.pid, .terminated = c.terminated, .alive = isAlive(c.pid), .launched = c.launchDate});
    const auto chosen = pick(instances);
    if (!chosen) return std::nullopt;
    for (auto& c : candidates)
        if (c.pid == *chosen) return c;
    return std::nullopt;
}

std::optional<ToviPlatform::RunningApplication> app(std::int32_t pid, ActContext* context) {
    if (pid < 1) return std::nullopt;
    auto running = Desktop::runningApp(pid, context);
    // The record may come from a list taken earlier in the action, so the process itself is asked
    // again.
    if (!running || running->terminated || !isAlive(pid)) return std::nullopt;
    return running;
}

std::optional<std::string> bundleToOpen(const std::optional<std::string>& stored,
                                        const std::optional<std::string>& bundleID) {
    auto* w = workspace();
    // With no workspace neither path can be looked up, so the stored one is returned as it is.
    if (!w) return stored;
    if (stored && w->bundleInfo(*stored)) return stored;
    if (bundleID)
        if (auto found = w->applicationPath(*bundleID)) return found;
    return stored;
}

}  // namespace ToviAct::ProcessLiveness
