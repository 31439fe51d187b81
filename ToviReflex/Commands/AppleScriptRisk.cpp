/*
 * Judges AppleScript source and returns the sentence with which it is refused, or nothing when no
 * rule applies. The script is first brought to one form, with continued lines and concatenated
 * literals joined. It is then read several ways: as normalized text searched for phrases, as
 * separate string literals, and as shell-like command parts. What is left goes to the shell rules
 * in ShellRisk, which also judge each literal. Apart from this refusal, other functions tell
 * whether a script can run further code and which application it addresses. All patterns sit in
 * one shared set.
 */
#include "ToviReflex/Commands/AppleScriptRisk.h"

#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Commands/ShellRisk.h"
#include "ToviReflex/Commands/TextChars.h"
#include "ToviReflex/Looks/AppClasses.h"

namespace ToviReflex::AppleScriptRisk {

using TextChars::contains;
using ToviCore::AssistantName::named;
using ToviPlatform::Regex;
using ToviPlatform::RegexOptions;

namespace {

const std::string kSecrets = named("It reads SSH keys, the keychain or saved logins. @NAME@ never touches those.");
const std::string kPrivate =
    named("It reads private files (messages, mail, history, settings with keys). @NAME@ does not touch those.");

RegexOptions anyCase() {
    RegexOptions o;
    o.caseInsensitive = true;
    return o;
}

// Patterns built without anyCase() spell their words in lower case, so text given to them must be
// in lower case already.
struct Regexes {
    Regex shutdown{R"(\b(shut\s*down|restart|log\s*out)\b|aevtrsdn|aevtshut|aevtrlgo|aevtlogo)", anyCase()};
    // The q stands without quotes, so this fits only text whose quotes have been taken out.
    Regex quitKeystrokeHead{R"(keystroke\s+q\s+using\s*\{?)"};
    // Takes in the whole home folder expression with its parentheses, "POSIX path of" and "as
    // text", so that one literal can stand in its place.
    Regex homeExpr{
        R"((?:quoted\s+form\s+of\s+|(?<![(\s])|(?<!\()(?!\s))\(*+\s*+(?:posix\s+path\s+of\s+)?\(*+\s*+path\s+to\s+home\s+folder(?:\s+as\s+(?:text|string))?\s*\)*)",
        anyCase()};
    Regex joiner{R"("\s*&\s*")"};
    Regex fetchWord{R"(\b(curl|wget)\b)"};
    Regex runsTail{R"(^(sudo\s+)?(sh|bash|zsh|dash|python3?|perl|ruby|node|osascript|source)\b)"};
    Regex deleteWord{R"(\b(delete|empty\s+(the\s+)?trash|erase)\b)"};
    Regex runsCodeMarks{
        R"(\bdo\s+shell\s+script\b|\bdo\s+script\b|\bdo\s+javascript\b|\brun\s+script\b|\bload\s+script\b|\bstore\s+script\b|\bkeystroke\b|\bkey\s+code\b|doshellscript|doscript|dojavascript|runscript|loadscript|\.keystroke\s*\(|\.keycode\s*\(|nstask|nsapplescript|nsuserscripttask|nsuserapplescripttask|\$\.system\b|\bsystem\s+attribute\b)",
        anyCase()};
    Regex tellsApp{R"re((?:tell\s+(?:application|app)\s+(?:id\s+)?|application\s*\(\s*)["']([^"']+)["'])re", anyCase()};
    Regex targetApp{R"re(tell\s+(application|app)\s+"([^"]+)")re", anyCase()};
};

// Built on the first call and kept; C++ makes that initialization happen once even when threads
// race.
const Regexes& regexes() {
    static const Regexes r;
    return r;
}

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == U'\u2028' || c == U'\u2029' || c == U'\u0085';
}

// Expects body in lower case. For a self of "abc" it accepts "abc", "abc.app", "app.abc",
// "app.abc.helper" and "/applications/abc.app". The dot after the name keeps "app.abcd" out.
bool namesAssistant(std::string_view body, const std::string& self) {
    return body == self || body == self + ".app" || body == "app." + self || body.starts_with("app." + self + ".") ||
           body.ends_with("/" + self + ".app");
}

std::optional<std::string> threeReadings(std::string_view command, std::string_view selfName, int depth) {
    return ShellRisk::denyReason(command, selfName, depth);
}

// The flattened parts of a normalized text.
void addParts(std::string_view text, std::vector<std::vector<std::string>>& parts) {
    for (const auto& seg : ShellRisk::segments(text))
        for (auto& words : ShellRisk::flatten(seg.words, 0)) parts.push_back(std::move(words));
}

}  // namespace

const Regex& deleteWord() { return regexes().deleteWord; }

std::string joined(std::string_view script) {
    // C2 AC is the UTF-8 form of ¬, which continues a line; it goes together with its line break,
    // whether CRLF or LF.
    std::string text = TextChars::replaceAll(script, "\xC2\xAC\r\n", " ");
    text = TextChars::replaceAll(text, "\xC2\xAC\n", " ");
    // Must come before the joining below: (path to home folder as text) & "Library" becomes "~/" &
    // "Library", and then "~/Library".
    text = regexes().homeExpr.replace(text, "\"~/\"");
    if (text.empty()) return text;
    // Each replacement removes at least the three characters "&", so the text shrinks until a pass
    // changes nothing and the loop ends.
    while (true) {
        std::string next = regexes().joiner.replace(text, "");
        if (next == text) return text;
        text = std::move(next);
    }
}

// Bodies come back in script order with their backslashes kept: "a \"b\"" yields a \"b\". A
// literal that is never closed yields nothing.
std::vector<std::string> literalBodies(std::string_view script) {
    std::vector<std::string> bodies;
    const auto scalars = ToviPlatform::Text::scalars(script);
    std::size_t i = 0;
    const std::size_t n = scalars.size();
    while (i < n) {
        if (scalars[i] != U'"') {
            ++i;
            continue;
        }
        std::vector<char32_t> body;
        bool closed = false;
        std::size_t j = i + 1;
        while (j < n) {
            const char32_t c = scalars[j];
            if (c == U'"') {
                closed = true;
                break;
            }
            if (c == U'\\') {
                // A backslash before a line break abandons this literal. Since j still points at
                // the backslash, the outer scan resumes at the break and pairs later quotes
                // afresh.
                if (j + 1 < n && isLineBreak(scalars[j + 1])) break;
                body.push_back(c);
                if (j + 1 < n) body.push_back(scalars[j + 1]);
                j += 2;
                continue;
            }
            body.push_back(c);
            ++j;
        }
        if (closed) bodies.push_back(ToviPlatform::Text::fromScalars(body));
        i = j + 1;
    }
    return bodies;
}

bool hasQuitKeystroke(std::string_view textIn) {
    const std::string text(textIn);
    if (!contains(text, "command down")) return false;
    for (const auto& m : regexes().quitKeystrokeHead.allMatches(text)) {
        const std::size_t from = m.range().end();
        const auto stop = text.find_first_of("}\n", from);
        // With neither a brace nor a line end after the keystroke, the "command down" already
        // found in the text is enough.
        if (stop == std::string::npos) return true;
        const auto command = text.find("command down", from);
        if (command != std::string::npos && command < stop) return true;
    }
    return false;
}

// Accepts slash, tilde and colon paths. "Disk:Users:" loses its empty last piece and passes with
// two; "Disk:" is left with one and fails; "Note: call" fails because its second piece starts with
// a space.
bool looksLikePath(std::string_view textIn) {
    std::string_view text = textIn;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.starts_with("/") || text.starts_with("~")) return true;
    auto pieces = TextChars::split(text, ':');
    if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
    if (pieces.size() < 2) return false;
    for (auto p : pieces)
        if (p.empty() || p[0] == ' ') return false;
    return true;
}

bool separatorThenRuns(std::string_view text) {
    const std::size_t n = text.size();
    auto triesAt = [&](std::size_t pos) {
        while (pos < n && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n')) ++pos;
        // These are the first letters of the words runsTail can begin with, so a new command there
        // needs its letter added here too.
        if (pos >= n || std::string_view("sbzdprno").find(text[pos]) == std::string_view::npos) return false;
        std::size_t end = pos;
        if (text.compare(pos, 4, "sudo") == 0) {
            end = pos + 4;
            while (end < n && (text[end] == ' ' || text[end] == '\t' || text[end] == '\n')) ++end;
        }
        // Sixteen characters hold the longest command word and the boundary after it. After sudo
        // the window is counted from the next word, so a long run of blanks cannot use it up.
        return regexes().runsTail.matches(text.substr(pos, end - pos + 16));
    };
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\n' || c == ';' || c == '|') {
            if (triesAt(i + 1)) return true;
        } else if (c == '&' && i + 1 < n && text[i + 1] == '&') {
            if (triesAt(i + 2)) return true;
            // Steps over the second &. A pair of | needs no such case, since each | is tried by
            // itself.
            ++i;
        }
    }
    return false;
}

// Group 1 is the word application or app; group 2 is the name, in the script's own case. Only the
// first match counts.
std::optional<std::string> targetApp(std::string_view script) {
    const std::string text(script);
    if (auto m = regexes().targetApp.firstMatch(text)) return m->group(text, 2);
    return std::nullopt;
}

bool runsCode(std::string_view script) {
    // A ¬ with blanks before its line break outlasts joined(); as a space it lets the marks match
    // across the two lines.
    const std::string text = TextChars::replaceAll(joined(script), "\xC2\xAC", " ");
    if (regexes().runsCodeMarks.matches(text)) return true;
    for (const auto& m : regexes().tellsApp.allMatches(text)) {
        // "/Applications/Utilities/Terminal.app" comes down to "terminal" before the lookups.
        std::string name = TextChars::replaceAll(ToviPlatform::Text::lowercased(m.group(text, 1)), ".app", "");
        if (const auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
        if (AppClasses::terminalNames().count(name) || AppClasses::terminalBundles().count(name) ||
            contains(name, "term"))
            return true;
    }
    return false;
}

std::optional<std::string> scriptDeny(std::string_view script, std::string_view selfName) {
    const auto& re = regexes();
    const ShellRisk::SelfNames self(selfName);
    const std::string joinedScript = joined(script);
    const std::string text = ShellRisk::normalizeNoting(joinedScript, false, false).text;
    std::vector<std::string> bodies;
    // Undoes the escaped quotes, so "rm \"a b\"" is judged as rm "a b".
    for (auto& body : literalBodies(joinedScript)) bodies.push_back(TextChars::replaceAll(body, "\\\"", "\""));
    // Lower-case copies serve the name comparisons only; the path and shell checks below get the
    // literals in their own case.
    std::vector<std::string> lowerBodies;
    for (const auto& body : bodies) lowerBodies.push_back(ToviPlatform::Text::lowercased(body));
    auto someBody = [&](auto&& test) {
        for (const auto& body : lowerBodies)
            for (const auto& name : self.names)
                if (test(body, name)) return true;
        return false;
    };

    if (contains(text, "administrator privileges"))
        return named("It asks for administrator rights. @NAME@ does not run anything as root.");
    if (contains(text, "keychain")) return named("It reads the keychain. @NAME@ never touches saved passwords.");
    // Words like "restart" are ordinary, so one of these names must occur as well. A raw event
    // code such as aevtrsdn meets both conditions by itself.
    if (re.shutdown.matches(text) && (contains(text, "system events") || contains(text, "finder") ||
                                      contains(text, "loginwindow") || contains(text, "aevt")))
        return "It shuts down, restarts or logs out the Mac.";
    if (hasQuitKeystroke(text)) {
        const auto at = text.find("keystroke q");
        // On the last line find returns npos; the count is then huge and substr stops at the end
        // of the text.
        const std::string line = at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
        if (contains(line, "shift down") && contains(line, "option down")) return "It logs the person out.";
        if (someBody([](const std::string& b, const std::string& n) { return b == n; })) return self.quitSentence();
    }
    if ((contains(text, "quit") || contains(text, "keystroke q")) && someBody(namesAssistant))
        return self.quitSentence();
    // Catches a menu title holding both words in one literal; the bytes are the UTF-8 ellipsis.
    if (someBody([](const std::string& b, const std::string& n) {
            return b == "quit " + n || b == "quit " + n + "\xE2\x80\xA6";
        }))
        return self.quitSentence();
    if (contains(text, "kill")) {
        for (const auto& name : self.names) {
            // The name is escaped to match literally. The lookahead passes over a name that begins
            // a longer one: "kill abc" matches, "kill abc helper" does not.
            const Regex byName("\\b" + Regex::escapedPattern(name) + "\\b(?!\\s+[a-z])");
            if (byName.matches(text)) return self.quitSentence();
        }
    }

    for (const auto& body : bodies) {
        std::string reading = ShellRisk::normalizeNoting(body, false, false).text;
        // Colon paths become slash paths before resolving: "disk:users:me" turns into
        // "/volumes/disk/users/me".
        if (!contains(reading, "/") && contains(reading, ":")) {
            reading = "/volumes/" + TextChars::replaceAll(reading, ":", "/");
        } else if (reading.starts_with("~/") && contains(reading, ":")) {
            reading = TextChars::replaceAll(reading, ":", "/");
        }
        const std::string path = ShellRisk::resolve(reading);
        const bool absolute = path.starts_with("~") || path.starts_with("/");
        if (absolute && ShellRisk::isSecretPath(path)) return kSecrets;
        // Tests the literal as written, so a private store counts only when the literal itself has
        // the form of a path.
        if (looksLikePath(body) && absolute && ShellRisk::isPrivateStore(path)) return kPrivate;
        if (auto r = threeReadings(body, selfName, 2)) return r;
    }

    std::vector<std::vector<std::string>> parts;
    addParts(text, parts);
    const std::string kept = ShellRisk::normalizeNoting(joinedScript, true, false).text;
    // The second reading is added only if it differs, which spares judging the same parts twice.
    if (kept != text) addParts(kept, parts);
    for (const auto& words : parts) {
        const auto p = ShellRisk::program(words);
        if (!p) continue;
        if (p->name == "rm" || p->name == "srm" || p->name == "shred")
            for (const auto& a : p->args)
                if ((a.empty() || a[0] != '-') && ShellRisk::isDangerousPath(ShellRisk::resolve(a)))
                    return "It would delete your home folder or a top-level folder.";
        if (p->name != "ls" && p->name != "ssh" && p->name != "ssh-add")
            for (const auto& a : p->args)
                if (ShellRisk::isSecretPath(ShellRisk::resolve(a))) return kSecrets;
        // Only words with a slash or a leading tilde are resolved here, so a plain word is not
        // taken for a file name.
        if (p->name != "ls")
            for (const auto& a : p->args)
                if ((a.starts_with("~") || contains(a, "/")) && ShellRisk::isPrivateStore(ShellRisk::resolve(a)))
                    return kPrivate;
    }

    if (re.fetchWord.matches(text) && separatorThenRuns(text)) return "It downloads code and runs it.";

    std::string renamed = TextChars::replaceAll(text, "osascript", "osa_script");
    renamed = TextChars::replaceAll(renamed, "tell app", "tell_app");
    return threeReadings(renamed, selfName, 3);
}

}  // namespace ToviReflex::AppleScriptRisk
