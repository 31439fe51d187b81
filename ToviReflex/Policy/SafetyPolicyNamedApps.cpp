/*
 * Turns an app name as a person would say it into the apps it could mean, using fixed tables of
 * names and bundle identifiers and, when one is set, a resolver hook. Names are first normalized,
 * then compared by alias, by spelling without spaces and by leading words. One name may yield
 * several candidates, which are kept side by side instead of being narrowed to a guess. The tables
 * are built on first use and shared by later calls without being changed.
 */
#include <algorithm>

#include "ToviCore/Screen/KnownBrowsers.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyTables.h"
#include "ToviReflex/Policy/internal/PolicyText.h"

namespace ToviReflex {

namespace Text = ToviPlatform::Text;
using ToviCore::AppInfo;
using ToviCore::Observation;
using namespace PolicyText;

namespace {

// Keys are compared with an already normalized query and values with a normalized app name, so
// both must be lowercase words with single spaces. The lookup runs before spaces are squeezed out,
// hence separate entries for "vscode" and "vs code".
const std::map<std::string, std::vector<std::string>>& appNameAliases() {
    static const std::map<std::string, std::vector<std::string>> table{{"chrome", {"google chrome"}},
                                                                       {"google", {"google chrome"}},
                                                                       {"canary", {"google chrome canary"}},
                                                                       {"vscode", {"visual studio code"}},
                                                                       {"vs code", {"visual studio code"}},
                                                                       {"code", {"visual studio code"}},
                                                                       {"vsc", {"visual studio code"}},
                                                                       {"word", {"microsoft word"}},
                                                                       {"ms word", {"microsoft word"}},
                                                                       {"excel", {"microsoft excel"}},
                                                                       {"powerpoint", {"microsoft powerpoint"}},
                                                                       {"ppt", {"microsoft powerpoint"}},
                                                                       {"outlook", {"microsoft outlook"}},
                                                                       {"teams", {"microsoft teams"}},
                                                                       {"onenote", {"microsoft onenote"}},
                                                                       {"edge", {"microsoft edge"}},
                                                                       {"notepad", {"textedit"}},
                                                                       {"text edit", {"textedit"}},
                                                                       {"itunes", {"music"}},
                                                                       {"apple music", {"music"}},
                                                                       {"imessage", {"messages"}},
                                                                       {"sms", {"messages"}},
                                                                       {"file explorer", {"finder"}},
                                                                       {"explorer", {"finder"}},
                                                                       {"files", {"finder"}},
                                                                       {"iterm", {"iterm2", "iterm"}},
                                                                       {"brave", {"brave browser"}},
                                                                       {"firefox", {"firefox"}},
                                                                       {"ff", {"firefox"}},
                                                                       {"whatsapp", {"whatsapp"}},
                                                                       {"intellij", {"intellij idea"}},
                                                                       {"pycharm", {"pycharm"}},
                                                                       {"android studio", {"android studio"}},
                                                                       {"sublime", {"sublime text"}},
                                                                       {"preview", {"preview"}},
                                                                       {"terminal", {"terminal"}},
                                                                       {"reminders", {"reminders"}},
                                                                       {"calendar", {"calendar"}},
                                                                       {"ical", {"calendar"}},
                                                                       {"mail", {"mail"}},
                                                                       {"email", {"mail"}},
                                                                       {"contacts", {"contacts"}},
                                                                       {"address book", {"contacts"}}};
    return table;
}

// Going through a set removes names that occur in several tables and leaves them sorted, which
// fixes the order of the candidates namedAppMatches returns.
const std::vector<std::string>& knownAppNames() {
    static const std::vector<std::string> names = [] {
        std::set<std::string> all;
        for (const auto* set : {&SafetyPolicy::editorNames(), &SafetyPolicy::terminalNames(),
                                &SafetyPolicy::chatNames(), &SafetyPolicy::mailNames()})
            all.insert(set->begin(), set->end());
        for (const std::string& n : PolicyTables::codeHostAndDocumentNames()) all.insert(n);
        for (const std::string& n : ToviCore::KnownBrowsers::names()) all.insert(n);
        return std::vector<std::string>(all.begin(), all.end());
    }();
    return names;
}

// The comparison is exact and the caller passes a lowercased identifier, so a table entry must be
// lowercase to be found.
bool knownBundle(const std::string& bundle) {
    static const std::set<std::string> bundles = [] {
        std::set<std::string> all;
        for (const auto* set : {&SafetyPolicy::editorBundles(), &SafetyPolicy::terminalBundles(),
                                &SafetyPolicy::chatBundles(), &SafetyPolicy::mailBundles()})
            all.insert(set->begin(), set->end());
        for (const std::string& b : PolicyTables::codeHostAndDocumentBundles()) all.insert(b);
        for (const std::string& b : ToviCore::KnownBrowsers::bundleIDs()) all.insert(b);
        return all;
    }();
    return bundles.count(bundle) > 0;
}

// Gives a table name a presentable form, for example "visual studio code" becomes "Visual Studio
// Code". Empty pieces are dropped, so repeated spaces collapse.
std::string capitalizedWords(const std::string& name) {
    std::vector<std::string> words;
    for (const std::string& w : split(name, ' ', false)) words.push_back(capitalizedFirst(w));
    return Text::joined(words, " ");
}

// The test runs on a lowercased copy but the cut is made in the original, so "TextEdit.APP"
// becomes "TextEdit" with its capitals kept. The trim afterwards removes a space left before the
// suffix.
std::string dropAppSuffix(std::string t) {
    if (Text::lowercased(t).ends_with(".app")) t = Text::trimmed(t.substr(0, t.size() - 4), Text::CharSet::whitespaces);
    return t;
}

}  // namespace

// Brings names to one comparable form. With dropFiller, "The Visual-Studio Code.app" loses its
// suffix, is folded and lowercased, has the hyphen turned into a space, and ends as "visual studio
// code".
std::string SafetyPolicy::normalizedAppName(std::string_view name, bool dropFiller) {
    static const WordSet filler{"the", "app", "application", "my"};
    std::string t = Text::trimmed(name);
    // Has to happen before punctuation becomes spaces, or "Safari.app" would turn into the two
    // words "safari app".
    if (Text::lowercased(t).ends_with(".app")) t = t.substr(0, t.size() - 4);
    t = Text::lowercased(
        Text::folded(t, {.caseInsensitive = true, .diacriticInsensitive = true, .widthInsensitive = true}));
    std::string spaced;
    for (char32_t c : Text::scalars(t))
        spaced += Text::inSet(c, Text::CharSet::alphanumerics) ? Text::fromScalar(c) : " ";
    std::vector<std::string> words = split(spaced, ' ', false);
    if (dropFiller) {
        std::vector<std::string> kept;
        for (const std::string& w : words)
            if (!filler.count(w)) kept.push_back(w);
        // A name made only of filler keeps its words, so "My App" gives "my app" and not an empty
        // string that could match nothing.
        if (!kept.empty()) words = std::move(kept);
    }
    return Text::joined(words, " ");
}

// A dot and no space is the whole test, so "com.apple.finder" passes and so does "node.js";
// "Finder.app" is excluded as a file name. Callers that need a real bundle must check further.
bool SafetyPolicy::isBundleLike(std::string_view text) {
    return contains(text, ".") && !contains(text, " ") && !Text::lowercased(text).ends_with(".app");
}

// The query must already be normalized, while the app name is normalized here with its filler
// words kept. Tests run from equality through aliases to looser forms, and a failed alias does not
// end the search.
bool SafetyPolicy::strictlyMatches(std::string_view query, std::string_view nameIn) {
    const std::string name = normalizedAppName(nameIn, false);
    // Without this guard an empty query would have no words and so count as the beginning of every
    // name.
    if (query.empty() || name.empty()) return false;
    if (query == name) return true;
    if (auto it = appNameAliases().find(std::string(query)); it != appNameAliases().end())
        for (const std::string& alias : it->second)
            if (name == alias || name.starts_with(alias + " ")) return true;
    auto squeeze = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
        return s;
    };
    // Lets "text edit" meet "textedit" whichever side has the space.
    if (squeeze(std::string(query)) == squeeze(name)) return true;
    // Compares whole words, so "visual studio" fits "visual studio code" and "vis" does not.
    return beginsWith(split(name, ' ', false), split(query, ' ', false));
}

// The bundle identifier is compared first, ignoring case, because filler removal and punctuation
// folding would spoil it. An app without one can still match by name.
bool SafetyPolicy::namesApp(std::string_view nameIn, const AppInfo& app) {
    const std::string name = Text::trimmed(nameIn);
    if (app.bundleID && !app.bundleID->empty() && Text::lowercased(name) == Text::lowercased(*app.bundleID))
        return true;
    return strictlyMatches(normalizedAppName(name, true), app.name);
}

// Works from the tables alone and does not look at installed or running apps. A blank name or one
// that fits nothing gives an empty list.
std::vector<AppInfo> SafetyPolicy::namedAppMatches(std::string_view nameIn) {
    const std::string name = Text::trimmed(nameIn);
    if (name.empty()) return {};
    // A recognized identifier is a full answer, so name matching is skipped. A dotted text that is
    // not recognized goes on and is tried as a name.
    if (isBundleLike(name) &&
        (knownBundle(Text::lowercased(name)) || Text::lowercased(name).starts_with("com.jetbrains.")))
        return {AppInfo{name, name, 0}};
    const std::string query = normalizedAppName(name, true);
    const std::string display = dropAppSuffix(name);
    std::vector<AppInfo> out;
    for (const std::string& known : knownAppNames())
        if (strictlyMatches(query, known))
            out.push_back(
                AppInfo{Text::lowercased(display) == known ? display : capitalizedWords(known), std::nullopt, 0});
    return out;
}

// Builds an entry for a name without consulting the tables. The suffix goes first, so "Finder.app"
// is a plain name, while "com.example.tool" also fills the bundle identifier.
AppInfo SafetyPolicy::unknownNamedApp(std::string_view nameIn) {
    const std::string name = dropAppSuffix(Text::trimmed(nameIn));
    return AppInfo{name, isBundleLike(name) ? std::optional<std::string>(name) : std::nullopt, 0};
}

// Each entry pairs an app with a flag that is true only for the resolver's answer. Without a
// resolver, or when it finds nothing, the table candidates are returned with the flag false and
// resolved is not set.
SafetyPolicy::MenuTargets SafetyPolicy::namedMenuTargets(const std::string& name, const Observation* look) const {
    MenuTargets out;
    const auto candidates = namedAppMatches(name);
    if (resolveNamedApp) {
        if (auto r = resolveNamedApp(name)) {
            out.resolved = true;
            // When the resolved app is the one on screen there is no doubt left, so the other
            // candidates are dropped.
            if (look && look->app && sameApp(look->app, *r)) {
                out.apps.push_back({*r, true});
                return out;
            }
            out.apps.push_back({*r, true});
            const std::string rb = Text::lowercased(r->bundleID.value_or(""));
            for (const AppInfo& c : candidates) {
                const std::string cb = Text::lowercased(c.bundleID.value_or(""));
                // Candidates that are the resolved app again are left out, by bundle or by
                // normalized name. The empty test matters because two missing identifiers would
                // otherwise count as equal.
                if (!cb.empty() && cb == rb) continue;
                if (normalizedAppName(c.name, false) == normalizedAppName(r->name, false)) continue;
                out.apps.push_back({c, false});
            }
            return out;
        }
    }
    for (const AppInfo& c : candidates) out.apps.push_back({c, false});
    return out;
}

}  // namespace ToviReflex
