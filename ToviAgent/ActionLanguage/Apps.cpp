// Checks of open, app, window, switch_window, menu, system, read, shell and applescript.
#include <cmath>

#include "ToviAgent/ActionLanguage/Checks.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::ActionCodec {

namespace Text = ToviPlatform::Text;
using ToviCore::Action;
using ToviCore::AppVerb;
using ToviCore::SystemVerb;
using ToviCore::WindowVerb;

namespace {

// Turns the fields of one action object into a checked action, or into a message the model can
// correct itself from. A check takes its sub-verb from the verb when that already implies one,
// else from a word in the fields, and then reads its other values under several accepted key
// names. The checks return through c.ok or c.fail and run nothing themselves. The helpers here
// list the allowed verbs for messages, find the sub-verb word and join list entries.
template <class E>
std::string rawList() {
    std::string out;
    for (auto v : ToviCore::allCases<E>()) out += (out.empty() ? "" : ", ") + ToviCore::rawValue(v);
    return out;
}

// The sub-verb word under the given keys, else under "action"; the key that
// named the verb itself is never read again.
std::optional<std::string> subVerbWord(const Check& c, const Names& keys) {
    if (auto w = c.fields.string(c.without(keys))) return w;
    // With {"action":"window"} the word under "action" is the verb itself; reading it again would
    // take "window" as the sub-verb.
    if (!c.verbKeyIs("action")) return c.fields.string({"action"});
    return std::nullopt;
}

// Puts one space between entries, so ["ls","-l"] gives "ls -l". An empty list gives an empty
// string, which checkShell reports as a missing command.
std::string joinedEntries(const Json& list) {
    std::string out;
    for (const auto& text : entryTexts(list)) out += (out.empty() ? "" : " ") + text;
    return out;
}

}  // namespace

// Does not tell an app from a URL or a path; the text goes into the action as one string whichever
// key held it.
std::vector<ParseResult> checkOpen(const Check& c) {
    auto what = c.fields.string(c.without({"target", "url", "app", "name", "path", "what", "file", "application",
                                           "app_name", "uri", "link", "text", "value"}));
    if (!what) {
        return c.fail(
            "needs \"target\": an app name, a URL or a file path, e.g. {\"do\":\"open\",\"target\":\"Safari\"}.");
    }
    return c.ok(Action::Open{*what});
}

std::vector<ParseResult> checkApp(const Check& c) {
    std::optional<AppVerb> verb = c.verb.appVerb;
    if ((!verb || *verb == AppVerb::activate) && c.fields.has("window") &&
        !c.fields.string(c.without({"name", "app", "application", "app_name"}))) {
        // The outer optional says whether a window was given, the inner one whether it is a
        // number. {"do":"app","window":2} becomes a switch to window 2, while a value that is no
        // number falls through to the app checks below.
        if (auto number = windowNumber(c.fields); number && *number) return c.ok(Action::SwitchWindow{**number});
    }
    if (!verb) {
        auto word = subVerbWord(c, {"verb", "operation", "mode", "app_action"});
        if (!word) {
            return c.fail(
                "needs \"verb\" (activate, quit, force_quit, hide, relaunch) and \"name\", e.g. "
                "{\"do\":\"app\",\"verb\":\"quit\",\"name\":\"Safari\"}.");
        }
        verb = parseAppVerb(*word);
        if (!verb) return c.fail("verb must be one of " + rawList<AppVerb>() + "; got \"" + *word + "\".");
    }
    Names nameKeys;
    // When the key "name" held the verb, its text is not the app's name, so it is left out and the
    // other keys are tried.
    if (!c.verbKeyIs("name")) nameKeys.push_back("name");
    for (auto k : {"app", "application", "app_name", "target", "bundle", "bundle_id"}) nameKeys.push_back(k);
    auto name = c.fields.string(nameKeys);
    if (!name) {
        return c.fail("needs the app \"name\", e.g. {\"do\":\"app\",\"verb\":\"" + ToviCore::rawValue(*verb) +
                      "\",\"name\":\"Safari\"}.");
    }
    return c.ok(Action::App{*verb, *name});
}

std::vector<ParseResult> checkWindow(const Check& c) {
    if (c.verb.windowVerb) return c.ok(Action::Window{*c.verb.windowVerb});
    auto word = subVerbWord(c, {"verb", "operation", "mode", "window_action", "state"});
    if (!word) return c.fail("needs \"verb\": " + rawList<WindowVerb>() + ".");
    auto verb = parseWindowVerb(*word);
    if (!verb) return c.fail("verb must be one of " + rawList<WindowVerb>() + "; got \"" + *word + "\".");
    return c.ok(Action::Window{*verb});
}

std::vector<ParseResult> checkSwitchWindow(const Check& c) {
    auto number = windowNumber(c.fields);
    if (!number) {
        return c.fail(
            "needs \"window\": the number from the Windows line, e.g. {\"do\":\"switch_window\",\"window\":2} "
            "for w2.");
    }
    // An entry is present but is not a number. This needs its own message, and the check must come
    // before the double dereference below.
    if (!*number) {
        return c.fail(
            "\"window\" must be a number from the Windows line, e.g. {\"do\":\"switch_window\",\"window\":2} "
            "for w2.");
    }
    return c.ok(Action::SwitchWindow{**number});
}

std::vector<ParseResult> checkMenu(const Check& c) {
    std::vector<std::string> path;
    const Json* raw = c.fields.first({"path", "items", "menu", "menupath"});
    // An array decides alone: if its entries are all blank the path stays empty and the check
    // fails without trying the text keys. Its entries are whole titles, while a single string is
    // split into titles.
    if (raw && raw->is_array()) {
        for (const auto& text : entryTexts(*raw)) {
            auto title = Text::trimmed(text, Text::CharSet::whitespaces);
            if (!title.empty()) path.push_back(std::move(title));
        }
    } else if (auto text = c.fields.string({"path", "items", "menu", "menu_path", "item", "text", "target"})) {
        path = splitMenuPath(*text);
    }
    if (path.empty()) {
        return c.fail(
            "needs \"path\", the menu titles in order, e.g. {\"do\":\"menu\",\"path\":[\"File\",\"Save As…\"]}.");
    }
    return c.ok(Action::Menu{std::move(path), c.fields.string({"app", "application", "app_name"})});
}

std::vector<ParseResult> checkSystem(const Check& c) {
    // Read before the verb, because parseSystemVerb also needs to know whether a value was given.
    auto value = c.fields.number({"value", "level", "amount", "percent", "volume"});
    auto word = subVerbWord(c, {"verb", "operation", "setting", "control"});
    const std::string all = rawList<SystemVerb>();
    if (!word) return c.fail("needs \"verb\": " + all + ".");
    auto verb = parseSystemVerb(*word, value.has_value());
    if (!verb) return c.fail("verb must be one of " + all + "; got \"" + *word + "\".");
    // Only this verb requires a value, and both ends are allowed: 0 and 100 pass, 101 fails. For
    // the others it is optional and may reach a million either way.
    if (*verb == SystemVerb::setVolume) {
        if (!value) return c.fail("set_volume needs \"value\" from 0 to 100.");
        if (*value < 0 || *value > 100)
            return c.fail("set_volume \"value\" must be from 0 to 100; got " + fmt(*value) + ".");
    } else if (value && std::fabs(*value) > 1'000'000) {
        return c.fail("\"value\" " + fmt(*value) + " is out of range.");
    }
    return c.ok(Action::System{*verb, value});
}

std::vector<ParseResult> checkRead(const Check& c) {
    auto parsed = target(c.fields, c.skip());
    if (auto m = parsed.badMessage()) return c.fail(*m);
    std::optional<ToviCore::Target> where;
    // No target is not an error: where stays empty and the read goes ahead without one. Only a
    // target that was given badly fails, above.
    if (auto t = parsed.target()) where = *t;
    return c.ok(Action::Read{where});
}

std::vector<ParseResult> checkShell(const Check& c) {
    const Names keys = c.without({"command", "cmd", "script", "code", "text", "shell", "bash", "input", "args"});
    // The first key that gives a command decides; a text command keeps its
    // place and takes a list of "args" after it.
    std::optional<std::string> command;
    for (std::size_t i = 0; i < keys.size() && !command; ++i) {
        const Json* v = c.fields.get(keys[i]);
        if (!v) continue;
        if (v->is_array()) {
            // A list ends the search even when it is empty, unlike blank text, which lets the next
            // key try.
            command = joinedEntries(*v);
            break;
        }
        if (auto s = stringify(*v)) {
            auto t = Text::trimmed(*s);
            if (t.empty()) continue;
            command = t;
            // If "args" itself gave the command, adding it again would double it. Otherwise
            // {"command":"ls","args":["-l","/tmp"]} gives "ls -l /tmp".
            const Json* args = normVerb(keys[i]) == "args" ? nullptr : c.fields.get("args");
            if (args && args->is_array()) {
                const std::string rest = joinedEntries(*args);
                if (!rest.empty()) *command += " " + rest;
            }
        }
    }
    if (!command || command->empty()) {
        return c.fail("needs \"command\", e.g. {\"do\":\"shell\",\"command\":\"ls ~/Downloads\"}.");
    }
    return c.ok(Action::Shell{*command});
}

std::vector<ParseResult> checkAppleScript(const Check& c) {
    auto source = c.fields.string({"source", "script", "code", "text", "applescript"});
    if (!source) {
        return c.fail(
            "needs \"source\", e.g. {\"do\":\"applescript\",\"source\":\"tell application \\\"Music\\\" to "
            "play\"}.");
    }
    return c.ok(Action::AppleScript{*source});
}

}  // namespace ToviAgent::ActionCodec
