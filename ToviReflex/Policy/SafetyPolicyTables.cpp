/*
 * Holds the fixed word and domain lists that the policy's checks look things up in. Each list is a
 * function-local static, built once on first use and handed out by const reference, so callers
 * share one copy and no start-up order between source files matters. Latin entries are in lower
 * case, so text has to be lowercased before a lookup. A set lookup compares whole strings, which
 * means each spelling variant needs an entry of its own.
 */
#include "ToviReflex/Commands/ShellRisk.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyTables.h"

namespace ToviReflex {

using WordSet = SafetyPolicy::WordSet;

// These are bundle identifiers, while editorNames holds display names. Several editors, such as
// PyCharm, appear only by name, so a check on identifiers alone would miss them.
const WordSet& SafetyPolicy::editorBundles() {
    static const WordSet set{"com.microsoft.vscode",          "com.microsoft.vscodeinsiders", "com.vscodium",
                             "com.todesktop.230313mzl4w4u92", "com.exafunction.windsurf",     "dev.zed.zed",
                             "com.google.android.studio"};
    return set;
}

// Some names are everyday words, such as "code", "fleet" and "void". They work only as whole
// names: a substring test for "code" would also hit "xcode".
const WordSet& SafetyPolicy::editorNames() {
    static const WordSet set{"visual studio code",
                             "code",
                             "code - insiders",
                             "visual studio code - insiders",
                             "vscodium",
                             "cursor",
                             "windsurf",
                             "zed",
                             "android studio",
                             "intellij idea",
                             "intellij idea ce",
                             "intellij idea ultimate",
                             "pycharm",
                             "pycharm ce",
                             "webstorm",
                             "goland",
                             "clion",
                             "rider",
                             "rubymine",
                             "phpstorm",
                             "datagrip",
                             "dataspell",
                             "rustrover",
                             "fleet",
                             "aqua",
                             "positron",
                             "kiro",
                             "rstudio",
                             "void",
                             "trae"};
    return set;
}

const WordSet& SafetyPolicy::moneyApps() {
    static const WordSet set{"venmo", "paypal",   "cash app",  "wise",   "revolut",
                             "zelle", "coinbase", "robinhood", "webull", "kraken"};
    return set;
}

// Each app is entered twice, by bundle identifier and by name, so either one is enough for a
// match. Keep the pairs together when adding an app.
const WordSet& SafetyPolicy::deleteKeyApps() {
    static const WordSet set{"com.apple.mobilesms", "messages", "com.apple.finder",    "finder",
                             "com.apple.photos",    "photos",   "com.apple.mail",      "mail",
                             "com.apple.notes",     "notes",    "com.apple.reminders", "reminders",
                             "com.apple.music",     "music"};
    return set;
}

const WordSet& SafetyPolicy::systemProcesses() {
    static const WordSet set{"loginwindow", "windowserver", "systemuiserver",
                             "launchd",     "kernel_task",  "coreservicesd"};
    return set;
}

// Hyphenated and joined forms are separate entries, as "sign-in" does not equal "signin".
const WordSet& SafetyPolicy::loginSegments() {
    static const WordSet set{"login", "logon", "signin", "sign-in", "sso", "oauth", "authorize", "log-in", "auth0"};
    return set;
}

// Single words, so a label has to be split first: "user name" as a whole is not in the set, but
// both of its words are.
const WordSet& SafetyPolicy::accountFieldWords() {
    static const WordSet set{"username", "user",    "email", "password", "phone",
                             "login",    "account", "id",    "passcode", "name"};
    return set;
}

// "reply all" contains a space, so it can match only a whole label, never a single word taken from
// one.
const WordSet& SafetyPolicy::openedMessageControls() {
    static const WordSet set{"reply", "reply all", "forward"};
    return set;
}

// Extensions carry no leading dot. Besides scripts, the set covers installers and disk images
// (pkg, dmg) and small files that open a location (webloc, inetloc).
const WordSet& SafetyPolicy::executableExtensions() {
    static const WordSet set{"command", "sh",    "zsh",         "bash",     "py",     "rb",       "pl",
                             "scpt",    "scptd", "applescript", "workflow", "action", "terminal", "tool",
                             "jar",     "pkg",   "mpkg",        "dmg",      "csh",    "fish",     "js",
                             "jxa",     "osax",  "shortcut",    "inetloc",  "webloc", "fileloc"};
    return set;
}

// "app" appears here and not in executableExtensions, so a test for anything that can be launched
// needs both sets.
const WordSet& SafetyPolicy::bundleExtensions() {
    static const WordSet set{"app", "prefpane", "kext", "qlgenerator", "saver", "plugin", "mdimporter"};
    return set;
}

const WordSet& SafetyPolicy::safeSchemes() {
    static const WordSet set{
        "http",    "https", "mailto", "x-apple.systempreferences", "maps",   "itms-apps", "macappstore", "music",
        "spotify", "slack", "notion", "x-apple-helpviewer",        "message"};
    return set;
}

const std::string& SafetyPolicy::homeLower() { return ShellRisk::homeDir(); }

// Each entry is a one-word menu title. The French title is listed with and without its accent,
// because the two spellings are different strings.
const SafetyPolicy::WordLists& SafetyPolicy::vbaMenus() {
    static const WordLists set{{"run"},
                               {"debug"},
                               {"debuggen"},
                               {"d\u00E9bogage"},
                               {"debogage"},
                               {"depurar"},
                               {"\u30C7\u30D0\u30C3\u30B0"},
                               {"\uB514\uBC84\uADF8"},
                               {"\u8C03\u8BD5"}};
    return set;
}

// The second entry is the Korean title of the Edit menu.
const SafetyPolicy::WordLists& SafetyPolicy::editMenus() {
    static const WordLists set{{"edit"}, {"\uD3B8\uC9D1"}};
    return set;
}

namespace PolicyTables {

// Some entries are narrower than a company's whole domain: "pay.google.com" leaves the rest of
// google.com out.
const std::vector<std::string>& paymentDomains() {
    static const std::vector<std::string> list{
        "venmo.com",      "paypal.com",   "cash.app",      "zellepay.com", "wise.com",
        "revolut.com",    "coinbase.com", "robinhood.com", "schwab.com",   "fidelity.com",
        "etrade.com",     "vanguard.com", "kraken.com",    "binance.com",  "checkout.stripe.com",
        "pay.google.com", "squareup.com"};
    return list;
}

// "kaggle.com/code" includes a path, so comparing a bare host name can never match it.
const std::vector<std::string>& webCodeHosts() {
    static const std::vector<std::string> list{"vscode.dev",
                                               "github.dev",
                                               "githubpreview.dev",
                                               "colab.research.google.com",
                                               "gitpod.io",
                                               "replit.com",
                                               "repl.co",
                                               "replit.dev",
                                               "stackblitz.com",
                                               "codesandbox.io",
                                               "csb.app",
                                               "shell.cloud.google.com",
                                               "ssh.cloud.google.com",
                                               "shell.azure.com",
                                               "kaggle.com/code",
                                               "cloud.databricks.com",
                                               "webcontainer.io",
                                               "sagemaker.aws"};
    return list;
}

// Entries have no leading dot. A bare ends-with test would take "contest" for "test", so a match
// has to begin at a label boundary.
const std::vector<std::string>& privateSuffixes() {
    static const std::vector<std::string> list{"test", "home.arpa", "internal", "lan", "ts.net"};
    return list;
}

// Public names that resolve to the local machine. wildcardDNSHosts copies this list, so an entry
// added here appears there too.
const std::vector<std::string>& loopbackDomains() {
    static const std::vector<std::string> list{"localtest.me", "lvh.me", "localhost.direct", "vcap.me",
                                               "lacolhost.com"};
    return list;
}

// The first four answer with an address written into the host name itself. The five loopback
// domains are appended once, during initialization, giving nine entries.
const std::vector<std::string>& wildcardDNSHosts() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> l{"nip.io", "sslip.io", "xip.io", "traefik.me"};
        for (const auto& d : loopbackDomains()) l.push_back(d);
        return l;
    }();
    return list;
}

}  // namespace PolicyTables

}  // namespace ToviReflex
