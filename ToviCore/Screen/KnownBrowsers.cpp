/*
 * Decides whether an app counts as a web browser. The bundle identifier is looked up first, then
 * the name, and last the desktop category, so a miss on one test still leaves the others to
 * answer. The two sets hold lower-case entries and each lookup lower-cases its key, which makes
 * matching exact but blind to letter case.
 */
#include "ToviCore/Screen/KnownBrowsers.h"

#include "ToviCore/Screen/AppCategories.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviCore::KnownBrowsers {

// Built on the first call and shared by reference from then on. An entry added with a capital
// letter would never match, because isBrowser lower-cases the identifier before looking it up.
const std::set<std::string>& bundleIDs() {
    static const std::set<std::string> ids{
        "com.google.chrome",          "com.google.chrome.beta",
        "com.google.chrome.dev",      "com.google.chrome.canary",
        "com.apple.safari",           "com.apple.safaritechnologypreview",
        "org.mozilla.firefox",        "org.mozilla.firefoxdeveloperedition",
        "org.mozilla.nightly",        "com.microsoft.edgemac",
        "com.microsoft.edgemac.beta", "company.thebrowser.browser",
        "company.thebrowser.dia",     "com.brave.browser",
        "com.brave.browser.beta",     "com.operasoftware.opera",
        "com.operasoftware.operagx",  "com.vivaldi.vivaldi",
        "app.zen-browser.zen",        "org.chromium.chromium",
        "com.openai.atlas",           "ai.perplexity.comet",
        "com.kagi.kagimacos",         "org.torproject.torbrowser",
        "com.sigmaos.sigmaos.macos",  "com.duckduckgo.macos.browser",
    };
    return ids;
}

const std::set<std::string>& names() {
    static const std::set<std::string> all{
        "google chrome",
        "chrome",
        "safari",
        "safari technology preview",
        "firefox",
        "microsoft edge",
        "arc",
        "dia",
        "brave browser",
        "brave",
        "opera",
        "opera gx",
        "vivaldi",
        "zen",
        "zen browser",
        "chromium",
        "chatgpt atlas",
        "comet",
        "orion",
        "tor browser",
        "sigmaos",
        "duckduckgo",
        "google chrome canary",
        "firefox developer edition",
    };
    return all;
}

// An identifier that is present but not listed does not settle the matter; the name and category
// are still tried. "Google Chrome Beta" is not among the names, so it passes through its
// identifier or category.
bool isBrowser(const AppInfo& app) {
    if (app.bundleID && bundleIDs().contains(ToviPlatform::Text::lowercased(*app.bundleID))) return true;
    return isBrowserName(app.name) || app.hasCategory(AppCategory::webBrowser);
}

// No app gives false. Dereferencing yields an AppInfo, which selects the overload above rather
// than this one again.
bool isBrowser(const std::optional<AppInfo>& app) { return app && isBrowser(*app); }

bool isBrowserName(std::string_view name) { return names().contains(ToviPlatform::Text::lowercased(name)); }

}  // namespace ToviCore::KnownBrowsers
