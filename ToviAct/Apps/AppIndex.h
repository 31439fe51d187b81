#pragma once
// Which applications are installed and which are running, and the names
// that resolve to them. The installed list is built over what the desktop
// gives (its installed bundles and their Info.plists, and the served
// Spotlight query), folder by folder: the macOS application folders, then
// this host's (the XDG applications folders). Helpers (background agents,
// updaters, login items, bundles inside bundles) are told from the apps the
// person works in. One shared index serves the process:
//
//   auto entry = AppIndex::shared().resolve("vs code");
//   auto names = AppIndex::shared().runningNames();
//
// The first installed answer is a quick listing (no Info.plist read); a full
// build runs in the background at most once per `ttl` seconds. The running
// list is kept 2 s, less when an app launches or quits or a listed process
// is gone. The caches belong to the desktop they were read from: another
// desktop installed starts them afresh. One lock guards them, never held
// while reading the desktop.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAct/Apps/OpenClassifier.h"
#include "ToviAct/Core/ProcessLiveness.h"
#include "ToviPlatform/Desktop/Workspace.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviAct {

class AppIndex {
public:
    // Where the installed bundles are read.
    struct Bundles {
        // The bundles the desktop knows, in its order.
        std::function<std::vector<ToviPlatform::InstalledApplication>()> listing;
        // A bundle's Info.plist (none: missing or unreadable).
        std::function<std::optional<ToviPlatform::PlistDict>(const std::string& path)> info;
        // The bundle paths the search index lists as applications.
        std::function<std::vector<std::string>(double timeoutSeconds)> spotlight;
    };
    struct Snapshot {
        std::vector<AppEntry> entries;
        bool known = false;  // from a full build: the helper flags can be trusted
    };
    struct BundleVerdict {
        bool isApp = false;
        bool helper = false;
        bool operator==(const BundleVerdict&) const = default;
    };
    // An installed app matched to its running state.
    struct InstalledMatch {
        enum class Kind { running, notOpen, unknown };
        Kind kind = Kind::unknown;
        std::optional<AppEntry> entry;  // running: the running entry; notOpen: the installed one
        bool operator==(const InstalledMatch&) const = default;
    };
    using IsHelper = std::function<bool(const AppEntry&)>;
    struct Scored {
        AppEntry entry;
        int score = 0;
        bool operator==(const Scored&) const = default;
    };

    static AppIndex& shared();
    AppIndex();
    // A build under way ends on its own; one not started yet does nothing.
    ~AppIndex();
    AppIndex(const AppIndex&) = delete;
    AppIndex& operator=(const AppIndex&) = delete;

    // Starts a full build in the background when the last one is older than
    // ttl and none runs for this desktop. With an owner's gate the build runs
    // inside it, so that closing the gate waits for it; one that would start
    // after the gate closed does nothing.
    void prewarm(const std::shared_ptr<ToviPlatform::JobGate>& owner = nullptr);
    [[nodiscard]] std::vector<AppEntry> running();
    void invalidateRunning();
    [[nodiscard]] Snapshot installedSnapshot();
    [[nodiscard]] std::vector<AppEntry> installed();
    [[nodiscard]] std::vector<std::string> installedNames();
    // As they stand: no listing, no build.
    [[nodiscard]] std::vector<std::string> cachedInstalledNames();
    // Names borne only by helpers; none until a full build has finished.
    [[nodiscard]] std::optional<std::set<std::string>> helperNames();
    // The names of the running apps, regular ones first.
    [[nodiscard]] std::vector<std::string> runningNames();

    // Calls `changed` (on any thread) each time the installed list it holds
    // has changed, until unwatched; apps put on or taken off the machine are
    // in it once the workspace tells of them.
    using Token = std::uint64_t;
    [[nodiscard]] Token watchInstalled(std::function<void()> changed);
    void unwatchInstalled(Token token);

    // A source of the running list in place of the workspace (tests).
    void setRunningSource(std::function<std::vector<AppEntry>()> source);
    void setTTL(double seconds);
    [[nodiscard]] double ttl() const;
    // Waits (in real time, at most `seconds`) until no build runs; false when one still does.
    bool waitUntilIdle(double seconds);

    // --- names to apps
    // A name that names a kind of app ("the text editor", "Terminal", "the
    // browser") rather than one app: the entries of that Categories word, or
    // whose GenericName or a Keyword is the whole name. It decides only when
    // no app bears the name itself; of several that fit, the desktop's
    // default for the kind, else the one running alone; none that fit: no
    // answer.
    struct KindAnswer {
        std::optional<AppEntry> entry;
        std::vector<std::string> fits;  // more than one, none of them chosen: the person is asked
        bool operator==(const KindAnswer&) const = default;
    };
    // The path of the desktop's default app of a Categories word; none when it has none.
    using KindDefault = std::function<std::optional<std::string>(std::string_view category)>;
    [[nodiscard]] static KindAnswer byKind(const std::string& name, const std::vector<AppEntry>& entries,
                                           const KindDefault& defaults);
    // The Categories word a name stands for ("browser" is WebBrowser); none.
    [[nodiscard]] static std::optional<std::string_view> kindOf(std::string_view normalizedName);
    // The installed desktop's defaults (its handler of web addresses and of mail).
    [[nodiscard]] static KindDefault desktopDefaults();
    // What tells the model to ask which app was meant.
    [[nodiscard]] static std::string whichOne(const std::string& name, const std::vector<std::string>& fits);
    // The apps a kind name fits when none is chosen among them: over the
    // running list only, or over it and the installed ones; empty otherwise.
    [[nodiscard]] std::vector<std::string> ambiguousKind(const std::string& name, bool runningOnly);

    [[nodiscard]] std::optional<AppEntry> resolve(const std::string& name);
    [[nodiscard]] OpenResolution resolveOpen(const std::string& text);
    [[nodiscard]] std::optional<AppEntry> resolveRunning(const std::string& name);
    [[nodiscard]] InstalledMatch installedMatch(const std::string& name);
    [[nodiscard]] std::optional<std::string> runningName(const std::string& installedName);

    // --- the pure rules
    // The application folders, macOS first: /Applications, its Utilities,
    // /System/Applications, its Utilities, ~/Applications, CoreServices'
    // Applications; then $XDG_DATA_HOME/applications and each of
    // $XDG_DATA_DIRS' applications.
    [[nodiscard]] static std::vector<std::string> directories();
    [[nodiscard]] static const std::set<std::string>& systemBundleIDs();
    [[nodiscard]] static const std::set<std::string>& systemNames();
    // Over the installed desktop.
    [[nodiscard]] static Bundles desktopBundles();
    [[nodiscard]] static std::vector<AppEntry> scan(const Bundles& bundles, bool includeSpotlight, bool readPlists,
                                                    const std::vector<std::string>& folders);
    // The lines of a Spotlight listing that name applications.
    [[nodiscard]] static std::vector<std::string> spotlightLines(std::string_view output);
    [[nodiscard]] static BundleVerdict readBundle(const std::string& path, const std::optional<std::string>& name,
                                                  const std::vector<std::string>& folders, const Bundles& bundles);
    [[nodiscard]] static bool classifyHelper(const std::string& name, const std::optional<std::string>& path,
                                             const ToviPlatform::PlistDict* info, bool regularRunning,
                                             const std::vector<std::string>& folders);
    // Words of a name marking a helper ("helper", "login item", …).
    [[nodiscard]] static bool helperByName(const std::string& name);
    [[nodiscard]] static std::string splitCamelCase(std::string_view name);
    [[nodiscard]] static bool isNested(const std::string& path);
    [[nodiscard]] static bool isInAppFolder(const std::string& path, const std::vector<std::string>& folders);
    [[nodiscard]] static bool plistFlag(const ToviPlatform::PlistValue* value);

    [[nodiscard]] static OpenResolution resolveOpen(const std::string& text, const std::vector<AppEntry>& entries,
                                                    const IsHelper& isHelper, const KindDefault& defaults = {});
    [[nodiscard]] static std::optional<Scored> pickScored(const std::string& query,
                                                          const std::vector<AppEntry>& entries,
                                                          const IsHelper& isHelper);
    [[nodiscard]] static std::optional<AppEntry> pickLeadingName(const std::string& text,
                                                                 const std::vector<AppEntry>& entries,
                                                                 const IsHelper& isHelper);
    // The folder a home-folder word names, as an absolute path.
    [[nodiscard]] static std::optional<std::string> homeFolder(const std::string& text);
    [[nodiscard]] static std::optional<AppEntry> byBundleID(const std::string& text,
                                                            const std::vector<AppEntry>& entries);
    [[nodiscard]] static IsHelper helperCheck(bool known, Bundles bundles = desktopBundles());
    [[nodiscard]] static InstalledMatch installedMatch(
        const std::string& name, const std::vector<AppEntry>& installed, const std::vector<AppEntry>& running,
        const std::function<std::optional<std::string>(const AppEntry&)>& bundleID,
        const std::function<bool(const AppEntry&, const std::optional<std::string>&)>& liveAnywhere,
        const IsHelper& isHelper);
    [[nodiscard]] static std::optional<AppEntry> runningInstance(const AppEntry& entry,
                                                                 const std::optional<std::string>& bundleID,
                                                                 const std::vector<AppEntry>& running,
                                                                 const std::vector<AppEntry>& installed);
    [[nodiscard]] static bool isProtected(const std::string& name, const std::optional<std::string>& bundleID,
                                          std::optional<std::int32_t> pid);
    // The bundle identifier of an entry: its own, else its bundle's.
    [[nodiscard]] static std::optional<std::string> bundleIDOf(const AppEntry& entry, const Bundles& bundles);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace ToviAct
