/*
 * Sorts the front app, or the page a browser shows, into the chat, mail and terminal classes. An
 * app is tested by its lower-cased bundle identifier and name against fixed tables, then by its
 * desktop categories. Chat and mail add a second route for browsers, which goes by the page's
 * address and falls back to the window title when there is no address. The tables are built on
 * first call and handed out by reference, so callers share one copy for the life of the program.
 * Their entries must be lower case, because the text looked up in them is lowered first.
 */
#include "ToviReflex/Looks/AppClasses.h"

#include <initializer_list>
#include <string_view>

#include "ToviCore/Screen/AppCategories.h"
#include "ToviCore/Screen/KnownBrowsers.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviReflex::AppClasses {

using ToviCore::AppInfo;
using ToviCore::Observation;

namespace {

// Compares word by word for equality, so a title word that merely contains one of the given words
// does not count.
bool titleHasWord(const Observation& o, std::initializer_list<std::string_view> words) {
    for (const std::string& w : Labels::words(o.windowTitle))
        for (std::string_view word : words)
            if (w == word) return true;
    return false;
}

// The shared steps of the chat and mail tests.
bool appOrPage(const Observation* o, bool (*isApp)(const AppInfo&), const std::vector<std::string>& entries,
               std::initializer_list<std::string_view> titleWords) {
    // No look, or a look without an app, belongs to neither class; this must come before the app
    // is read below.
    if (!o || !o->app) return false;
    if (isApp(*o->app)) return true;
    // Only browsers go on to the page tests, so an editor whose window title holds "inbox" is not
    // taken for mail.
    if (!ToviCore::KnownBrowsers::isBrowser(*o->app)) return false;
    // A missing address becomes the empty string, which the title fallback below depends on.
    const std::string address = ToviPlatform::Text::lowercased(o->url.value_or(""));
    for (const std::string& entry : entries)
        if (ToviPlatform::Text::contains(address, entry)) return true;
    // An address that matched no entry settles the answer. A news page titled "Slack outage" is
    // therefore not a chat, although its title has the word.
    if (!address.empty()) return false;
    return titleHasWord(*o, titleWords);
}

}  // namespace

std::string bundleOf(const AppInfo& app) {
    return app.bundleID ? ToviPlatform::Text::lowercased(*app.bundleID) : std::string();
}

// One match is enough. An app without a bundle identifier looks up the empty string, which none of
// the tables here holds, so only its name can match.
bool listed(const AppInfo& app, const WordSet& bundles, const WordSet& names) {
    return bundles.count(bundleOf(app)) || names.count(ToviPlatform::Text::lowercased(app.name));
}

// The categories are the last resort and let an app that stands in neither table still be
// recognised.
bool isTerminalApp(const AppInfo& app) {
    return listed(app, terminalBundles(), terminalNames()) || app.hasCategory(ToviCore::AppCategory::terminal);
}

bool isChatApp(const AppInfo& app) {
    return listed(app, chatBundles(), chatNames()) || app.hasCategory(ToviCore::AppCategory::chat) ||
           app.hasCategory(ToviCore::AppCategory::instantMessaging);
}

bool isMailApp(const AppInfo& app) {
    return listed(app, mailBundles(), mailNames()) || app.hasCategory(ToviCore::AppCategory::email);
}

// The title words are fewer than the names in chatNames(): "teams" or "signal" in a browser's
// title does not make the page a chat.
bool isChat(const Observation* o) {
    return appOrPage(o, isChatApp, webChats(), {"slack", "discord", "whatsapp", "messenger", "telegram"});
}

bool isMail(const Observation* o) { return appOrPage(o, isMailApp, webMails(), {"gmail", "inbox", "outlook"}); }

// AppClassesTests checks the size of this table and of terminalBundles(), so a change here needs
// the count there changed too.
const WordSet& terminalNames() {
    static const WordSet names{"terminal", "iterm2", "iterm", "ghostty", "warp",    "kitty", "alacritty",
                               "wezterm",  "hyper",  "rio",   "tabby",   "termius", "wave"};
    return names;
}

const WordSet& terminalBundles() {
    static const WordSet bundles{
        "com.apple.terminal",     "com.googlecode.iterm2",   "com.mitchellh.ghostty", "dev.warp.warp-stable",
        "dev.warp.warp",          "net.kovidgoyal.kitty",    "org.alacritty",         "io.alacritty",
        "com.github.wez.wezterm", "co.zeit.hyper",           "com.raphaelamorim.rio", "org.tabby",
        "com.termius-dmg.mac",    "dev.commandline.waveterm"};
    return bundles;
}

const WordSet& chatBundles() {
    static const WordSet set{"com.apple.mobilesms",   "com.apple.ichat",       "com.tinyspeck.slackmacgap",
                             "com.hnc.discord",       "net.whatsapp.whatsapp", "desktop.whatsapp",
                             "ru.keepcoder.telegram", "org.telegram.desktop",  "com.microsoft.teams",
                             "com.microsoft.teams2",  "com.facebook.archon",   "org.whispersystems.signal-desktop",
                             "com.google.chat",       "com.skype.skype"};
    return set;
}

// The app's whole name must equal an entry: "teams" and "microsoft teams" are both listed because
// neither covers the other.
const WordSet& chatNames() {
    static const WordSet set{"messages", "slack",     "discord", "whatsapp",    "telegram", "microsoft teams",
                             "teams",    "messenger", "signal",  "google chat", "skype"};
    return set;
}

const WordSet& mailBundles() {
    static const WordSet set{"com.apple.mail",
                             "com.microsoft.outlook",
                             "com.readdle.smartemail-mac",
                             "com.superhuman.electron",
                             "com.mimestream.mimestream",
                             "it.bloop.airmail2",
                             "com.hey.app"};
    return set;
}

const WordSet& mailNames() {
    static const WordSet set{"mail",       "microsoft outlook", "outlook", "spark",
                             "superhuman", "mimestream",        "airmail", "hey"};
    return set;
}

// An entry with a path limits the class to one section of a site: "linkedin.com/messaging" counts,
// while the rest of linkedin.com does not. Entries carry no scheme, since they are searched for
// inside the full address.
const std::vector<std::string>& webChats() {
    static const std::vector<std::string> list{"app.slack.com",          "slack.com",           "discord.com",
                                               "web.whatsapp.com",       "messenger.com",       "web.telegram.org",
                                               "teams.microsoft.com",    "teams.live.com",      "chat.google.com",
                                               "linkedin.com/messaging", "x.com/messages",      "twitter.com/messages",
                                               "facebook.com/messages",  "instagram.com/direct"};
    return list;
}

const std::vector<std::string>& webMails() {
    static const std::vector<std::string> list{"mail.google.com",       "outlook.live.com", "outlook.office.com",
                                               "outlook.office365.com", "mail.yahoo.com",   "mail.proton.me",
                                               "icloud.com/mail",       "app.hey.com",      "fastmail.com"};
    return list;
}

}  // namespace ToviReflex::AppClasses
