// The open verb: a Dock app's name, a web address or another link, a file
// or folder, an app by name, or a folder of the home. Links and files open
// through the workspace; apps go to the launch path.
#include <filesystem>
#include <system_error>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Apps/AppIndex.h"
#include "ToviAct/Apps/HomeFolders.h"
#include "ToviAct/Apps/Launching.h"
#include "ToviAct/Apps/OpenClassifier.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace P = ToviPlatform;
using ToviCore::ActionResult;

namespace {

constexpr double frontChangeMS = 300;

// Works on the text alone: "~/a/../b/" becomes home + "/b", and symbolic links are not resolved.
// The root keeps its single slash.
std::string standardizedPath(const std::string& path, const std::string& home) {
    std::string p = path;
    if (p == "~" || p.starts_with("~/")) p = home + p.substr(1);
    std::string out = std::filesystem::path(p).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// Passing an error code makes a path that cannot be examined count as absent instead of throwing.
// classify also gets this as its exists callback.
bool existsAt(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The characters a URL fragment may hold unescaped, and the escapes already in it.
std::string fragmentEncoded(const std::string& text) { return P::FileURLs::percentEncoded(text, "!$&'()*+,;=:@/?%#"); }

// A URL can be made of the text: a scheme, then nothing a URL cannot hold.
bool isURL(const std::string& text) {
    if (OpenClassifier::scheme(text).empty()) return false;
    // Read as unsigned so that bytes of non-ASCII letters land above 0x7F and fail; as signed
    // values they would be negative.
    for (const unsigned char c : text)
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}')
            return false;
    return true;
}

// The workspace's record of who is in front before an open.
std::optional<std::int32_t> frontmostNow() { return Desktop::frontmostPID(); }

}  // namespace

// Opens one URL through the workspace (in `with`, else its default
// handler); the pid of the app the workspace reports.
static std::optional<std::int32_t> workspaceOpen(MacActuator& actuator, const std::string& url,
                                                 const std::optional<std::string>& with, ActContext& context) {
    // Holds what the completion reports, copied out so that it outlives the callback. An error
    // takes precedence over a pid.
    struct Opened {
        std::optional<std::string> error;
        std::optional<std::int32_t> pid;
    };
    auto& workspace = P::desktop().workspace();
    const auto opened =
        awaitCancellable<Opened>(*context.cancel, actuator.time().sleeper, [&](std::function<void(Opened)> done) {
            workspace.openURLs({url}, with, P::OpenConfiguration{.activates = true},
                               [done](const P::OpenOutcome& outcome) {
                                   done({outcome.error, outcome.pid});
                               });
        });
    // An empty result means the token fired, not that the open failed.
    if (!opened) throw ActFailure("stopped");
    if (opened->error) {
        // For a file the message shows the plain path rather than its percent-encoded address.
        const auto path = P::FileURLs::path(url);
        throw ActFailure("could not open " + (path ? *path : url) + ": " + *opened->error);
    }
    return opened->pid;
}

// Records the app that came to the front after an open: the one the
// workspace named, else whichever took the front within 300 ms.
static void noteAppThatCameForward(MacActuator& actuator, std::optional<std::int32_t> reported,
                                   std::optional<std::int32_t> since, ActContext& context) {
    // A report naming this process is not recorded; the front is watched instead.
    if (reported && *reported != Desktop::ownPID()) {
        actuator.noteTarget(*reported, &context);
        actuator.noteActivated(*reported);
        return;
    }
    (void)poll(frontChangeMS, 10, *context.cancel, actuator.time(), [&] { return frontmostNow() != since; });
    // The front is read again after the wait, and it is recorded even when it did not change.
    if (const auto front = frontmostNow(); front && *front != Desktop::ownPID()) {
        actuator.noteTarget(*front, &context);
        actuator.noteActivated(*front);
    }
}

static ActionResult openURL(MacActuator& actuator, const std::string& u, ActContext& context) {
    std::string url = u;
    if (!isURL(url)) url = fragmentEncoded(u);
    // Encoding cannot supply a missing scheme, so the result is tested again. The message quotes
    // the text as it was given.
    if (!isURL(url)) throw ActFailure("\u201c" + u + "\u201d is not a valid web address");
    // Judges the encoded address, the same string that is opened below, and comes before either
    // way of opening.
    if (auto refused = OpenClassifier::refusal(url, Launching::inspectFile)) throw ActFailure(*refused);
    const std::string scheme = OpenClassifier::scheme(url);
    if (scheme == "http" || scheme == "https") {
        // A web link stays in the browser the person has in front, even when another one is the
        // default. That app's pid is already known, so it is recorded without searching.
        const auto front = ToviAX::AX::frontmostApp(true);
        if (front && front->bundleIdentifier && OpenClassifier::browserBundleIDs().count(*front->bundleIdentifier) &&
            front->bundlePath) {
            (void)workspaceOpen(actuator, url, front->bundlePath, context);
            actuator.noteTarget(front->pid, &context);
            actuator.noteActivated(front->pid);
            return ActionResult::success("opened " + u + " in " + front->localizedName.value_or("the browser"),
                                         "workspace");
        }
    }
    (void)workspaceOpen(actuator, url, std::nullopt, context);
    auto& workspace = P::desktop().workspace();
    // Finds the running copy of the default handler by bundle path. Both paths are normalised, so
    // a different spelling of the same path still matches. The first match is recorded; if the
    // handler is not among the running apps, nothing is.
    if (const auto handler = workspace.applicationPathToOpen(url)) {
        const std::string wanted = std::filesystem::path(*handler).lexically_normal().string();
        for (const auto& app : workspace.runningApplications())
            if (!app.terminated && app.bundlePath &&
                std::filesystem::path(*app.bundlePath).lexically_normal().string() == wanted) {
                actuator.noteTarget(app.pid, &context);
                actuator.noteActivated(app.pid);
                break;
            }
    }
    return ActionResult::success("opened " + u, "workspace");
}

// A file or folder: opened in its default app, which is then recorded.
static ActionResult openPath(MacActuator& actuator, const std::string& path, bool check, ActContext& context) {
    const std::string url = P::FileURLs::fileURL(path);
    // Off for a folder that the app index resolved; a path from the person's own text must exist
    // and pass the refusals.
    if (check) {
        if (!existsAt(path)) throw ActFailure("nothing at " + path);
        if (auto refused = OpenClassifier::refusal(url, Launching::inspectFile)) throw ActFailure(*refused);
    }
    // Must be read before the open, as noteAppThatCameForward recognises a change only by
    // comparing with this value.
    const auto before = frontmostNow();
    const auto pid = workspaceOpen(actuator, url, std::nullopt, context);
    noteAppThatCameForward(actuator, pid, before, context);
    return ActionResult::success("opened " + path, "workspace");
}

ActionResult MacActuator::open(const Action::Open& act, const Acting& acting) {
    ActContext& context = acting.context;
    const std::string home = HomeFolders::home();
    const std::string text = P::Text::trimmed(act.what);
    // Asked before the text is classified, so a Dock app whose name has the shape of a host is
    // launched and not opened as a web address.
    if (auto entry = dockEntry(text)) return launch(*entry, context);
    const auto kind = OpenClassifier::classify(text, home, existsAt);
    switch (kind.kind) {
        case OpenKind::Kind::url:
            return openURL(*this, kind.text, context);
        case OpenKind::Kind::file:
            // classify has already expanded "~"; this removes "." and ".." parts and trailing
            // slashes, so the checks, the open and the result text share one form of the path.
            return openPath(*this, standardizedPath(kind.text, home), true, context);
        case OpenKind::Kind::app:
            break;
    }
    auto& index = AppIndex::shared();
    auto all = index.running();
    const auto snapshot = index.installedSnapshot();
    // Installed apps follow the running ones, and nothing here removes duplicates, so an app that
    // is both can appear twice in what resolveOpen receives.
    all.insert(all.end(), snapshot.entries.begin(), snapshot.entries.end());
    const auto resolved =
        AppIndex::resolveOpen(kind.text, all, AppIndex::helperCheck(snapshot.known), AppIndex::desktopDefaults());
    switch (resolved.kind) {
        case OpenResolution::Kind::app:
            // Stops before launch, so a request for this program by name gets this answer whether
            // or not the entry carries a pid.
            if (isTovi(*resolved.entry)) throw ActFailure(ToviCore::AssistantName::named("@NAME@ is already open"));
            return launch(*resolved.entry, context);
        case OpenResolution::Kind::folder:
            // Passes false for the check: the path comes from the resolution, not from the text as
            // typed.
            return openPath(*this, resolved.folder, false, context);
        case OpenResolution::Kind::ambiguous:
            throw ActFailure(AppIndex::whichOne(kind.text, resolved.closest));
        case OpenResolution::Kind::notFound:
            break;
    }
    // In companion mode the failure repeats neither the requested name nor the closest matches.
    if (Launching::companionMode(*this, context)) throw ActFailure("Could not find that app.");
    throw ActFailure("no app called \u201c" + kind.text +
                     "\u201d. Closest: " + P::Text::joined(resolved.closest, ", "));
}

}  // namespace ToviAct
