// Actions written back as text: brief for the model, describe for people,
// personFailure for a failed step.
#include <cmath>
#include <cstdio>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviCore/Actions/KeyCombo.h"
#include "ToviCore/Actions/WindowDrop.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::ActionCodec {

namespace Text = ToviPlatform::Text;
using ToviCore::Action;
using ToviCore::CaptureArea;
using ToviCore::Observation;
using ToviCore::Point;
using ToviCore::Target;

namespace {

const std::string Q = "\"";

std::string quoted(std::string_view s, std::int64_t n) { return Q + clip(s, n) + Q; }

std::string xy(Point p) { return std::to_string(clampInt(p.x)) + "," + std::to_string(clampInt(p.y)); }

std::string chars(std::string_view s) { return std::to_string(charCount(s)); }

// The size of a signed amount, also for the most negative one.
std::string magnitude(std::int64_t v) {
    const auto u = static_cast<std::uint64_t>(v);
    return std::to_string(v < 0 ? 0 - u : u);
}

const ToviCore::UIElementInfo* listed(const Observation* observation, std::int64_t id) {
    return observation ? observation->element(id) : nullptr;
}

std::string shortTarget(const Target& target, const Observation* observation) {
    if (auto p = target.pointValue()) return xy(*p);
    if (auto words = target.namedWords()) return quoted(*words, 40);
    const std::int64_t id = *target.elementID();
    const auto* e = listed(observation, id);
    if (e && !e->label.empty()) return "[" + std::to_string(id) + "] " + quoted(e->label, 40);
    return "[" + std::to_string(id) + "]";
}

std::string modifierTail(const std::vector<std::string>& modifiers) {
    return modifiers.empty() ? "" : " +" + Text::joined(modifiers, "+");
}

std::string seconds1(double s) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f s", s);
    return buf;
}

// The first cluster upper-cased.
std::string capitalised(const std::string& s) {
    if (s.empty()) return s;
    const auto first = Text::prefix(s, 1);
    return Text::uppercased(first) + s.substr(first.size());
}

struct Brief {
    const Observation* obs;

    std::string t(const Target& target) const { return shortTarget(target, obs); }

    std::string operator()(const Action::Click& a) const {
        std::string s = "click " + t(a.target);
        if (a.button != ToviCore::MouseButton::left) s += " " + ToviCore::rawValue(a.button);
        if (a.count > 1) s += " ×" + std::to_string(a.count);
        return s + modifierTail(a.modifiers);
    }
    std::string operator()(const Action::Hover& a) const { return "hover " + t(a.target); }
    std::string operator()(const Action::Type& a) const {
        std::string s =
            typesIntoSecure(a.into, obs) ? "type " + chars(a.text) + " chars" : "type " + quoted(a.text, 50);
        if (a.into) s += " into " + t(*a.into);
        if (a.replace) s += " (replace)";
        if (a.submit) s += " + return";
        return s;
    }
    std::string operator()(const Action::Key& a) const {
        return "key " + a.combo + (a.times >= 2 ? " ×" + std::to_string(a.times) : "");
    }
    std::string operator()(const Action::Scroll& a) const {
        std::string s = "scroll dy=" + std::to_string(a.dy);
        if (a.dx != 0) s += " dx=" + std::to_string(a.dx);
        if (a.target) s += " at " + t(*a.target);
        return s;
    }
    std::string operator()(const Action::Drag& a) const { return "drag " + t(a.from) + " → " + t(a.to); }
    std::string operator()(const Action::Stroke& a) const {
        if (a.points.empty()) return "stroke";
        const std::string n = std::to_string(a.points.size());
        auto centre = shapeCentre(a.points);
        if (!a.modifiers.empty() || !centre) {
            return "stroke " + n + " points from " + t(a.points.front()) + " to " + t(a.points.back()) +
                   modifierTail(a.modifiers);
        }
        return "stroke a shape of " + n + " points around " + xy(*centre);
    }
    std::string operator()(const Action::HoldKey& a) const {
        return "hold " + a.combo + " " + std::to_string(a.ms) + " ms";
    }
    std::string operator()(const Action::HoldPress& a) const {
        return "hold " + t(a.target) + " " + std::to_string(a.ms) + " ms";
    }
    std::string operator()(const Action::SetValue& a) const {
        const std::string s = "set_value " + t(Target::element(a.element)) + " = ";
        // A value set into a secure field is never written out.
        const auto* e = listed(obs, a.element);
        if (e && e->secure) return s + chars(a.value) + " chars";
        return s + quoted(a.value, 40);
    }
    std::string operator()(const Action::Menu& a) const { return "menu " + Text::joined(a.path, " > "); }
    std::string operator()(const Action::Open& a) const { return "open " + clip(a.what, 80); }
    std::string operator()(const Action::App& a) const { return "app " + ToviCore::rawValue(a.verb) + " " + a.name; }
    std::string operator()(const Action::Window& a) const { return "window " + ToviCore::rawValue(a.verb); }
    std::string operator()(const Action::SwitchWindow& a) const {
        std::string s = "switch_window w" + std::to_string(a.number);
        if (const auto* w = obs ? obs->window(a.number) : nullptr) {
            s += " " + clip(w->app, 30);
            if (!w->title.empty()) s += " " + quoted(w->title, 40);
        }
        return s;
    }
    std::string operator()(const Action::System& a) const {
        return "system " + ToviCore::rawValue(a.verb) + (a.value ? " " + fmt(*a.value) : "");
    }
    std::string operator()(const Action::Read& a) const { return a.target ? "read " + t(*a.target) : "read window"; }
    std::string operator()(const Action::Shell& a) const { return "shell " + clip(a.command, 60); }
    std::string operator()(const Action::AppleScript&) const { return "applescript"; }
    std::string operator()(const Action::Wait& a) const {
        return a.ms == 0 ? "look" : "wait " + std::to_string(a.ms) + " ms";
    }
    std::string operator()(const Action::Say& a) const { return "say " + quoted(a.text, 40); }
    std::string operator()(const Action::Ask& a) const { return "ask " + quoted(a.question, 40); }
    std::string operator()(const Action::Remember& a) const { return "remember " + quoted(a.note, 40); }
    std::string operator()(const Action::Capture& a) const { return "capture " + areaText(a.area, obs, false); }
    std::string operator()(const Action::Record& a) const {
        return "record " + std::to_string(a.seconds) + " s " + areaText(a.area, obs, false);
    }
    std::string operator()(const Action::Rule& a) const {
        const std::string trigger = ToviCore::rawValue(a.trigger);
        if (a.request.empty()) return "rule " + trigger + " removed";
        return "rule " + trigger + " → " + quoted(a.request, 120);
    }
    std::string operator()(const Action::Write& a) const { return "write " + chars(a.text) + " chars"; }
    std::string operator()(const Action::Done&) const { return "done"; }
    std::string operator()(const Action::Camera&) const { return "camera"; }
    std::string operator()(const ToviCore::EachSpec&) const { return ""; }
    std::string operator()(const Action::Watch&) const { return ""; }
};

std::string clickVerb(ToviCore::MouseButton button, std::int64_t count) {
    if (button == ToviCore::MouseButton::right) return "Right-click";
    if (button == ToviCore::MouseButton::middle) return "Middle-click";
    if (count == 2) return "Double-click";
    if (count >= 3) return "Triple-click";
    return "Click";
}

std::string modifierGlyphs(const std::vector<std::string>& modifiers) {
    std::string out;
    for (const auto& m : modifiers) {
        if (m == "cmd")
            out += "⌘";
        else if (m == "shift")
            out += "⇧";
        else if (m == "option")
            out += "⌥";
        else if (m == "control")
            out += "⌃";
        else if (m == "fn")
            out += "fn ";
    }
    return out;
}

std::string ruleCondition(ToviCore::SoundTrigger trigger) {
    switch (trigger) {
        case ToviCore::SoundTrigger::snap:
            return "you snap your fingers";
        case ToviCore::SoundTrigger::clap:
            return "you clap";
        case ToviCore::SoundTrigger::whistle:
            return "you whistle";
        case ToviCore::SoundTrigger::knock:
            return "you knock";
    }
    return "";
}

struct Describe {
    const Observation* obs;
    bool redact;

    std::string n(const Target& target) const { return targetName(target, obs); }

    std::string operator()(const Action::Click& a) const {
        std::string s;
        if (!a.modifiers.empty()) s = modifierGlyphs(a.modifiers) + "-";
        s += clickVerb(a.button, a.count);
        s += a.target.isPoint() ? " at " : " ";
        return s + n(a.target);
    }
    std::string operator()(const Action::Hover& a) const { return "Point at " + n(a.target); }
    std::string operator()(const Action::Type& a) const {
        std::string s = (redact || typesIntoSecure(a.into, obs)) ? "Type " + chars(a.text) + " chars"
                                                                 : "Type " + quoted(a.text, 40);
        if (a.into) s += " into " + n(*a.into);
        if (a.submit) s += " and press Return";
        return s;
    }
    std::string operator()(const Action::Key& a) const {
        return "Press " + prettyCombo(a.combo) + (a.times >= 2 ? " ×" + std::to_string(a.times) : "");
    }
    std::string operator()(const Action::Scroll& a) const {
        std::string s;
        if (a.dy != 0) {
            s = (a.dy < 0 ? "Scroll up " : "Scroll down ") + magnitude(a.dy);
        } else {
            s = (a.dx <= 0 ? "Scroll left " : "Scroll right ") + magnitude(a.dx);
        }
        if (a.target) s += " in " + n(*a.target);
        return s;
    }
    std::string operator()(const Action::Drag& a) const {
        if (auto p = a.to.pointValue(); p && obs) {
            if (const auto* w = ToviCore::WindowDrop::window(*p, *obs)) {
                return "Drag " + n(a.from) + " to the " + clip(w->app, 40) + " window";
            }
        }
        return "Drag " + n(a.from) + " to " + n(a.to);
    }
    std::string operator()(const Action::Stroke& a) const {
        if (auto centre = shapeCentre(a.points)) {
            return "Draw a shape around " + std::to_string(clampInt(centre->x)) + "," +
                   std::to_string(clampInt(centre->y));
        }
        if (a.points.empty()) return "Draw a stroke";
        return "Draw a stroke from " + n(a.points.front()) + " to " + n(a.points.back());
    }
    std::string operator()(const Action::HoldKey& a) const {
        return "Hold down " + prettyCombo(a.combo) + " for " + holdTime(a.ms);
    }
    std::string operator()(const Action::HoldPress& a) const {
        return std::string(a.target.isPoint() ? "Hold down the mouse at " : "Hold down the mouse on ") + n(a.target) +
               " for " + holdTime(a.ms);
    }
    std::string operator()(const Action::SetValue& a) const {
        std::string s = "Set " + n(Target::element(a.element));
        const auto* e = listed(obs, a.element);
        if (redact || (e && e->secure)) return s + " (" + chars(a.value) + " chars)";
        return s + " to " + quoted(a.value, 40);
    }
    std::string operator()(const Action::Menu& a) const {
        return "Choose " + Text::joined(a.path, " > ") + (a.app ? " in " + *a.app : "");
    }
    std::string operator()(const Action::Open& a) const {
        return "Open " + (redact ? redactTarget(a.what) : clip(a.what, 60));
    }
    std::string operator()(const Action::App& a) const {
        switch (a.verb) {
            case ToviCore::AppVerb::activate:
                return "Switch to " + a.name;
            case ToviCore::AppVerb::quit:
                return "Quit " + a.name;
            case ToviCore::AppVerb::forceQuit:
                return "Force quit " + a.name;
            case ToviCore::AppVerb::hide:
                return "Hide " + a.name;
            case ToviCore::AppVerb::relaunch:
                return "Relaunch " + a.name;
        }
        return a.name;
    }
    std::string operator()(const Action::Window& a) const {
        using ToviCore::WindowVerb;
        switch (a.verb) {
            case WindowVerb::minimize:
                return "Minimize window";
            case WindowVerb::zoom:
                return "Zoom window";
            case WindowVerb::fullscreen:
                return "Toggle full screen";
            case WindowVerb::close:
                return "Close window";
            case WindowVerb::center:
                return "Center window";
            case WindowVerb::leftHalf:
                return "Move window to left half";
            case WindowVerb::rightHalf:
                return "Move window to right half";
            case WindowVerb::maximize:
                return "Maximize window";
        }
        return "Window";
    }
    std::string operator()(const Action::SwitchWindow& a) const {
        if (const auto* w = obs ? obs->window(a.number) : nullptr) {
            std::string s = "Switch to " + clip(w->app, 40);
            if (!w->title.empty() && !redact) s += " “" + clip(w->title, 40) + "”";
            return s;
        }
        return "Switch to window w" + std::to_string(a.number);
    }
    std::string operator()(const Action::System& a) const {
        if (a.verb == ToviCore::SystemVerb::doNotDisturbOn) return "Turn on Do Not Disturb";
        if (a.verb == ToviCore::SystemVerb::doNotDisturbOff) return "Turn off Do Not Disturb";
        std::string words = ToviCore::rawValue(a.verb);
        for (auto& c : words) {
            if (c == '_') c = ' ';
        }
        return capitalised(words) + (a.value ? " " + fmt(*a.value) : "");
    }
    std::string operator()(const Action::Read& a) const { return a.target ? "Read " + n(*a.target) : "Read window"; }
    std::string operator()(const Action::Shell& a) const {
        return redact ? "Run shell command (" + chars(a.command) + " chars)" : "Run " + clip(a.command, 60);
    }
    std::string operator()(const Action::AppleScript& a) const {
        return redact ? "Run AppleScript (" + chars(a.source) + " chars)" : "Run AppleScript";
    }
    std::string operator()(const Action::Wait& a) const {
        if (a.ms == 0) return "Look again";
        if (a.ms < 1000) return "Wait " + std::to_string(a.ms) + " ms";
        return "Wait " + seconds1(static_cast<double>(a.ms) / 1000.0);
    }
    std::string talk(const char* verb, const std::string& text) const {
        if (redact) return std::string(verb) + " (" + chars(text) + " chars)";
        return std::string(verb) + " " + quoted(text, 60);
    }
    std::string operator()(const Action::Say& a) const { return talk("Say", a.text); }
    std::string operator()(const Action::Ask& a) const { return talk("Ask", a.question); }
    std::string operator()(const Action::Remember& a) const { return talk("Remember", a.note); }
    std::string operator()(const Action::Capture& a) const { return "Capture " + areaText(a.area, obs, true); }
    std::string operator()(const Action::Record& a) const {
        return "Record " + areaText(a.area, obs, true) + " for " + std::to_string(a.seconds) + " s";
    }
    std::string operator()(const Action::Rule& a) const {
        const std::string when = ruleCondition(a.trigger);
        if (a.request.empty()) return "Remove the rule for when " + when;
        if (redact) return "Set a rule for when " + when;
        return "Set a rule for when " + when + ": “" + a.request + "”";
    }
    std::string operator()(const Action::Write& a) const {
        return "Write the document (" + chars(a.text) + " characters)";
    }
    std::string operator()(const Action::Done& a) const {
        if (a.summary.empty() || redact) return "Done";
        return "Done: " + quoted(a.summary, 60);
    }
    std::string operator()(const Action::Camera&) const { return "Look through the camera"; }
    std::string operator()(const ToviCore::EachSpec&) const { return ""; }
    std::string operator()(const Action::Watch&) const { return ""; }
};

bool isLive(const Action& action) { return action.is<ToviCore::EachSpec>() || action.is<Action::Watch>(); }

// A URL's scheme and host when the text is one ("https://example.com/a" gives
// "https" and "example.com"); the host drops credentials and port.
std::optional<std::pair<std::string, std::string>> schemeAndHost(std::string_view s) {
    const auto colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAlpha(s[0])) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = s[i];
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    for (char c : s) {
        if (static_cast<unsigned char>(c) <= ' ') return std::nullopt;  // not a URL with spaces or controls
    }
    if (s.substr(colon + 1, 2) != "//") return std::nullopt;
    std::string_view authority = s.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = host.substr(1, close - 1);
    } else if (auto port = host.find(':'); port != std::string_view::npos) {
        host = host.substr(0, port);
    }
    if (host.empty()) return std::nullopt;
    return std::pair{std::string(s.substr(0, colon)), std::string(host)};
}

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::string targetName(const Target& target, const Observation* observation) {
    if (auto p = target.pointValue()) return xy(*p);
    if (auto words = target.namedWords()) return clip(*words, 40);
    const std::int64_t id = *target.elementID();
    if (const auto* e = listed(observation, id)) {
        if (!e->label.empty()) return clip(e->label, 40);
        return e->role + " " + std::to_string(id);
    }
    return "element " + std::to_string(id);
}

std::string areaText(const CaptureArea& area, const Observation* observation, bool human) {
    if (auto r = std::get_if<ToviCore::Rect>(&area.value)) {
        return std::to_string(clampInt(r->x)) + "," + std::to_string(clampInt(r->y)) + " " +
               std::to_string(clampInt(r->w)) + "×" + std::to_string(clampInt(r->h));
    }
    if (std::holds_alternative<CaptureArea::Window>(area.value)) return human ? "the front window" : "window";
    if (std::holds_alternative<CaptureArea::Screen>(area.value)) return human ? "the whole screen" : "screen";
    const auto id = std::get<CaptureArea::Element>(area.value).id;
    return human ? targetName(Target::element(id), observation) : shortTarget(Target::element(id), observation);
}

std::string holdTime(std::int64_t ms) {
    if (ms < 1000) return std::to_string(ms) + " ms";
    return seconds1(static_cast<double>(ms) / 1000.0);
}

std::string prettyCombo(std::string_view combo) {
    auto parsed = ToviCore::KeyCombo::parse(combo);
    if (!parsed) return std::string(combo);
    using ToviCore::KeyModifier;
    std::string out;
    const auto& m = parsed->modifiers;
    if (m.count(KeyModifier::fn)) out += "fn ";
    if (m.count(KeyModifier::control)) out += "⌃";
    if (m.count(KeyModifier::option)) out += "⌥";
    if (m.count(KeyModifier::shift)) out += "⇧";
    if (m.count(KeyModifier::cmd)) out += "⌘";
    static const std::map<std::string, std::string> names{
        {"return", "Return"},  {"escape", "Esc"},
        {"tab", "Tab"},        {"space", "Space"},
        {"delete", "Delete"},  {"forwarddelete", "Forward Delete"},
        {"up", "↑"},           {"down", "↓"},
        {"left", "←"},         {"right", "→"},
        {"home", "Home"},      {"end", "End"},
        {"pageup", "Page Up"}, {"pagedown", "Page Down"},
    };
    auto it = names.find(parsed->key);
    return out + (it != names.end() ? it->second : Text::uppercased(parsed->key));
}

std::string redactTarget(std::string_view text) {
    const std::string t = Text::trimmed(text, Text::CharSet::whitespaces);
    if (auto url = schemeAndHost(t)) {
        const std::string shown = url->first + "://" + url->second;
        return charCount(t) > charCount(shown) ? shown + "/…" : shown;
    }
    if (t.rfind('/', 0) == 0 || t.rfind('~', 0) == 0 || t.rfind("file:", 0) == 0) {
        return "…/" + lastPathComponent(t.rfind("file:", 0) == 0 ? std::string_view(t).substr(5) : std::string_view(t));
    }
    if (t.find("://") != std::string::npos || t.find('?') != std::string::npos) {
        return "a link (" + chars(t) + " chars)";
    }
    return clip(t, 60);
}

std::optional<Point> shapeCentre(const std::vector<Target>& points) {
    if (static_cast<std::int64_t>(points.size()) <= maxStrokePoints) return std::nullopt;
    if (!(points.back() == points.front())) return std::nullopt;
    double sx = 0;
    double sy = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const auto* p = points[i].pointValue();
        if (!p) return std::nullopt;
        sx += p->x;
        sy += p->y;
    }
    const auto n = static_cast<double>(points.size() - 1);
    return Point{sx / n, sy / n};
}

bool typesIntoSecure(const std::optional<Target>& into, const Observation* observation) {
    if (!observation) return false;
    if (!into) {
        if (observation->focusedElementID) {
            if (const auto* e = observation->element(*observation->focusedElementID)) return e->secure;
        }
        for (const auto& e : observation->elements) {
            if (e.focused && e.secure) return true;
        }
        return false;
    }
    if (auto id = into->elementID()) {
        const auto* e = observation->element(*id);
        return e && e->secure;
    }
    if (auto p = into->pointValue()) {
        for (const auto& e : observation->elements) {
            if (e.secure && e.frame.contains(p->x, p->y)) return true;
        }
        return false;
    }
    return true;
}

std::string brief(const Action& action, const Observation* observation) {
    if (isLive(action)) return briefLive(action).value_or("");
    return std::visit(Brief{observation}, action.value);
}

std::string describe(const Action& action, const Observation* observation, bool redact) {
    if (isLive(action)) return describeLive(action, redact).value_or("");
    return std::visit(Describe{observation, redact}, action.value);
}

std::string personFailure(const Action& action, const Observation* observation) {
    std::string text = describe(action, observation, true);
    if (text.empty()) return "That did not work.";
    const auto clusters = Text::clusters(text);
    if (clusters.size() >= 2) {
        const auto first = Text::scalars(clusters[0]);
        const auto second = Text::scalars(clusters[1]);
        if (!first.empty() && !second.empty() && Text::isUppercase(first.front()) &&
            Text::isLowercase(second.front())) {
            text = Text::lowercased(clusters[0]) + text.substr(clusters[0].size());
        }
    }
    return "I could not " + text + ".";
}

}  // namespace ToviAgent::ActionCodec
