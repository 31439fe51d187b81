/*
 * Turns an action on the current screen into a step that can be stored, shown and replayed later.
 * Recording enters through capturing(), or through pointing() for the control under the cursor,
 * and both end in the same checks. Replay goes through resolve(), which finds the control again by
 * app, site, role and label, because a step stores no element id. revalidated() repeats that
 * search on a newer look before the action is used. toJson() and fromJson() carry the step to and
 * from storage, and valid() is the gate for recorded and decoded steps alike.
 */
#include "ToviAgent/Routes/WorkflowStep.h"

#include <algorithm>
#include <cmath>

#include "ToviAgent/Privacy/ControlPrivacy.h"
#include "ToviCore/Screen/KnownBrowsers.h"
#include "ToviCore/Support/RawValue.h"
#include "ToviPlatform/Net/HttpTransfer.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace Text = ToviPlatform::Text;
namespace JC = ToviPlatform::JsonCoding;
using ToviCore::Action;
using ToviCore::Observation;
using ToviCore::Target;
using ToviCore::UIElementInfo;
using ToviPlatform::Json;
using ToviPlatform::JsonDecodeError;

namespace {

// Merges several lambdas into one visitor for std::visit. The using declaration puts all their
// call operators into one overload set. An Operation alternative without a matching lambda does
// not compile, so a new kind of step has to be handled in each visit below.
template <class... F>
struct Visit : F... {
    using F::operator()...;
};
// Lets Visit{...} deduce the lambda types, which cannot be written out by name.
template <class... F>
Visit(F...) -> Visit<F...>;

// Looks at whole code points and not bytes, because format characters such as the zero-width space
// take several bytes in UTF-8. Such characters are invisible, so two labels could look the same
// and still compare as different.
bool controlOrFormat(std::string_view text) {
    for (char32_t c : Text::scalars(text))
        if (Text::isControl(c) || Text::isFormat(c)) return true;
    return false;
}

// The step's app and site, as the look shows them.
void placeIn(WorkflowStep& step, const Observation& observation) {
    // Without an app in the look both fields stay empty, and valid() then refuses clicks, fills
    // and menus.
    if (observation.app) {
        step.app = observation.app->name;
        step.bundle = observation.app->bundleID;
    }
    step.site = WorkflowStep::origin(observation.url);
}

bool sameAppAndSite(const WorkflowStep& step, const Observation& observation) {
    // A step without a bundle is not tied to a place. capturing() leaves it unset for Open and
    // System, so those can be replayed from whatever app is in front.
    if (!step.bundle) return true;
    if (!observation.app || observation.app->bundleID != step.bundle) return false;
    // Two missing origins compare as equal, which is the normal case for an app that shows no web
    // page.
    return WorkflowStep::origin(observation.url) == step.site;
}

// Only Click and Fill refer to a control on the screen. For the other kinds the empty result makes
// match() return nothing.
std::optional<std::pair<std::string, std::string>> roleAndLabel(const WorkflowStep::Operation& operation) {
    if (const auto* click = std::get_if<WorkflowStep::Click>(&operation)) return std::pair{click->role, click->label};
    if (const auto* fill = std::get_if<WorkflowStep::Fill>(&operation)) return std::pair{fill->role, fill->label};
    return std::nullopt;
}

// Turns a raw name such as "some_word" into "Some Word". Only ASCII letters change, and `start` is
// set again after each space.
std::string capitalisedWords(std::string text) {
    bool start = true;
    for (char& c : text) {
        if (c == '_') c = ' ';
        if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        start = c == ' ';
    }
    return text;
}

// The platform's plain decimal form of a number: 50 gives "50.0".
std::string decimal(double value) {
    // The bound keeps the cast to a 64-bit integer defined and exact. 50 passes and becomes "50"
    // plus ".0", while 2.5 is not whole and goes to the plain dump below.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        const std::string whole = Json(static_cast<std::int64_t>(value)).dump();
        return whole + ".0";
    }
    return Json(value).dump();
}

// The pointer refers into the caller's optional, so it must not outlive it.
const Target* elementTarget(const std::optional<Target>& target) { return target ? &*target : nullptr; }

// The front window's id, the first one marked in front.
std::optional<std::uint32_t> frontWindowID(const Observation& observation) {
    // Unlike RouteNotes::frontApp there is no fallback to the first window: without a marked one
    // the answer is empty.
    for (const auto& window : observation.windows)
        if (window.front) return window.windowID;
    return std::nullopt;
}

}  // namespace

// The limit counts UTF-8 bytes, not characters, so an accented letter can use two. Trimming is
// only for the test: text with spaces around it passes and keeps them.
bool WorkflowStep::clean(std::string_view text, std::size_t max) {
    return !Text::trimmed(text).empty() && text.size() <= max && !controlOrFormat(text);
}

// "Notes" passes, while "a/b", "notes.app" and "-x" do not, so a path, a file name, a web address
// or something that reads like an option cannot be stored as an app to open.
bool WorkflowStep::appName(std::string_view name) {
    if (!clean(name, 160)) return false;
    if (name.find_first_of("/\\:@?#~.") != std::string_view::npos) return false;
    // front() needs a non-empty name, which clean() has already established.
    return name.front() != '-';
}

// Reduces a web address to lower-case scheme, host and optional port, so two pages of one site
// compare as equal. Path, query and fragment are dropped. An address that is missing, malformed or
// neither http nor https gives no origin.
std::optional<std::string> WorkflowStep::origin(const std::optional<std::string>& address) {
    if (!address || address->empty()) return std::nullopt;
    const auto parts = ToviPlatform::Http::splitURL(*address);
    if (!parts.scheme || parts.host.empty()) return std::nullopt;
    const std::string scheme = Text::asciiLowercased(*parts.scheme);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    // A port that is not a number, or a host with white space, does not parse.
    const std::string_view afterScheme = std::string_view(*address).substr(parts.scheme->size() + 3);
    // The authority starts after the three characters "://" and runs to the first slash, question
    // mark or hash, or to the end when there is none.
    const std::string_view authority = afterScheme.substr(0, afterScheme.find_first_of("/?#"));
    // Searches from the right for a port. A "]" after the colon means that the colon is inside a
    // bracketed IPv6 host such as [::1] and starts no port. For "host:8x" with no port parsed, the
    // colon is at 4 and text follows it, so the address is refused. A bare trailing colon is let
    // through.
    const auto colon = authority.rfind(':');
    if (!parts.port && colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos &&
        colon + 1 < authority.size())
        return std::nullopt;
    if (parts.host.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
    std::string out = scheme + "://" + Text::asciiLowercased(parts.host);
    if (parts.port) out += ":" + std::to_string(*parts.port);
    return out;
}

bool WorkflowStep::valid() const {
    // A control or menu step must say where it belongs. A stored site has to equal its own origin,
    // so one with a path or capital letters in the host is refused. Without a site the app must
    // not be a known browser, by bundle or by name, because the step could then act on whatever
    // page happens to be open.
    const bool placed = bundle && app && clean(*bundle, 160) && clean(*app, 160) &&
                        (site ? clean(*site, 300) && origin(site) == site
                              : !ToviCore::KnownBrowsers::bundleIDs().count(Text::asciiLowercased(*bundle)) &&
                                    !ToviCore::KnownBrowsers::isBrowserName(*app));
    return std::visit(
        Visit{
            [](const Open& open) { return appName(open.name); },
            [](const System& system) {
                using ToviCore::SystemVerb;
                // Decides by verb whether a value is required, forbidden or irrelevant. A verb not
                // named here falls to the default and is accepted as long as it has no value.
                switch (system.verb) {
                    case SystemVerb::setVolume:
                        // Both ends count, so 0 and 100 pass. NaN fails the comparisons and is
                        // refused.
                        return system.value && *system.value >= 0 && *system.value <= 100;
                    // These verbs cannot be part of a workflow, with or without a value.
                    case SystemVerb::lockScreen:
                    case SystemVerb::sleepDisplay:
                    case SystemVerb::screenshot:
                    case SystemVerb::emptyTrash:
                        return false;
                    default:
                        return !system.value.has_value();
                }
            },
            [&](const Click& click) {
                return placed && clean(click.role, 160) && clean(click.label, 160) &&
                       (click.count == 1 || click.count == 2);
            },
            [&](const Fill& fill) {
                // The same three roles are listed as `typed` in pointing(). A role added only
                // there would be captured and then refused here.
                return placed && (fill.role == "textarea" || fill.role == "textfield" || fill.role == "searchfield") &&
                       clean(fill.label, 160);
            },
            [&](const Menu& menu) {
                // An empty path names no menu item, and the upper limit also bounds what a decoded
                // step can hold.
                return placed && !menu.path.empty() && menu.path.size() <= maxMenuItems &&
                       std::all_of(menu.path.begin(), menu.path.end(), [](const std::string& item) {
                           return !Text::trimmed(item).empty() && item.size() <= 160 && !controlOrFormat(item);
                       });
            },
        },
        operation);
}

// Applied while recording only; resolve() does not ask again. The app's name is checked first for
// every kind, then the text the kind itself carries. System has only a verb and a number, so there
// is no text to check.
bool WorkflowStep::safeToRecord() const {
    if (app && ControlPrivacy::isSensitive(*app)) return false;
    return std::visit(Visit{
                          [](const Open& open) { return !ControlPrivacy::isSensitive(open.name); },
                          [](const System&) { return true; },
                          [](const Click& click) { return !ControlPrivacy::isSensitive(click.label); },
                          [](const Fill& fill) { return !ControlPrivacy::isSensitive(fill.label); },
                          [](const Menu& menu) {
                              return std::none_of(menu.path.begin(), menu.path.end(), [](const std::string& item) {
                                  return ControlPrivacy::isSensitive(item);
                              });
                          },
                      },
                      operation);
}

// The line a person reads for the step. A click on "Send" in Mail gives: Mail · Click button
// “Send”. The prefix is empty without app and site, but valid() requires an app for the kinds that
// use it.
std::string WorkflowStep::summary() const {
    std::vector<std::string> prefixParts;
    if (app) prefixParts.push_back(*app);
    if (site) prefixParts.push_back(*site);
    const std::string prefix = Text::joined(prefixParts, " · ");
    return std::visit(Visit{
                          [](const Open& open) { return "Open " + open.name; },
                          [](const System& system) {
                              std::string text = capitalisedWords(ToviCore::rawValue(system.verb));
                              // A value of 50 is added as " 50.0%".
                              if (system.value) text += " " + decimal(*system.value) + "%";
                              return text;
                          },
                          [&](const Click& click) {
                              return prefix + " · " + (click.count == 2 ? "Double-click" : "Click") + " " + click.role +
                                     " \u201C" + click.label + "\u201D";
                          },
                          [&](const Fill& fill) {
                              return prefix + " · " + (fill.replace ? "Replace" : "Insert into") + " \u201C" +
                                     fill.label + "\u201D";
                          },
                          [&](const Menu& menu) { return prefix + " · " + Text::joined(menu.path, " \u203A "); },
                      },
                      operation);
}

// A label here means that the step needs text at replay: resolve() gives nothing for a Fill
// without input.
std::optional<std::string> WorkflowStep::inputLabel() const {
    if (const auto* fill = std::get_if<Fill>(&operation)) return fill->label;
    return std::nullopt;
}

// Finds the one control the step means, or nothing. Role and label must be equal to the letter,
// and doubt of any sort ends in an empty result, so that a replay does not act on the wrong
// control.
std::optional<UIElementInfo> WorkflowStep::match(const Observation& observation) const {
    if (!sameAppAndSite(*this, observation)) return std::nullopt;
    const auto named = roleAndLabel(operation);
    // In a list that was cut short a second control with the same name could be missing, so
    // uniqueness cannot be shown.
    if (!named || observation.elementsTruncated) return std::nullopt;
    const UIElementInfo* found = nullptr;
    for (const auto& element : observation.elements) {
        if (element.seen || element.role != named->first || element.label != named->second) continue;
        // A second hit ends the search. This comes before the check for enabled, so even a
        // disabled twin makes the step ambiguous.
        if (found) return std::nullopt;
        found = &element;
    }
    // Tested after the loop on the single hit: it must be enabled, not secure and have a visible
    // area. A label that repeats the control's value is refused too, since it would change with
    // the content.
    if (!found || !found->enabled || found->secure || found->frame.w <= 0 || found->frame.h <= 0 ||
        ControlPrivacy::repeatsValue(found->label, found->value))
        return std::nullopt;
    return *found;
}

// Converts an action into a step and returns nothing when the step could not reproduce it.
// `observation` may be null: Open and System do without it, and the other branches check it first.
std::optional<WorkflowStep> WorkflowStep::capturing(const Action& action, const Observation* observation) {
    WorkflowStep step;
    // The id of the control the action used, kept for the check at the end. It is not stored in
    // the step.
    std::optional<std::int64_t> acted;
    if (const auto* click = action.as<Action::Click>()) {
        const std::int64_t* id = click->target.elementID();
        // Click has no field for the button or modifier keys, so a right click or a click with a
        // key held would be replayed as a plain one.
        if (!id || click->button != ToviCore::MouseButton::left || !click->modifiers.empty() || !observation)
            return std::nullopt;
        const UIElementInfo* element = observation->element(*id);
        if (!element) return std::nullopt;
        step.operation = Click{element->role, element->label, click->count};
        acted = *id;
    } else if (const auto* type = action.as<Action::Type>()) {
        // Fill cannot record a submit, and resolve() sets it to false, so typing that also submits
        // is refused.
        if (type->submit || !observation) return std::nullopt;
        const Target* into = elementTarget(type->into);
        // A given target must be a listed element. Only when no target is given does the focused
        // element take its place.
        if (into && !into->elementID()) return std::nullopt;
        const std::optional<std::int64_t> id =
            into ? std::optional<std::int64_t>(*into->elementID()) : observation->focusedElementID;
        if (!id) return std::nullopt;
        const UIElementInfo* element = observation->element(*id);
        if (!element) return std::nullopt;
        // Only the field and the replace flag are kept. The typed text is left out and has to be
        // supplied at each replay.
        step.operation = Fill{element->role, element->label, type->replace};
        acted = *id;
    } else if (const auto* menu = action.as<Action::Menu>()) {
        if (!observation) return std::nullopt;
        // The step takes its place from the look, so a menu action for a different app than the
        // one shown would be tied to the wrong app.
        if (menu->app && (!observation->app || observation->app->name != *menu->app)) return std::nullopt;
        step.operation = Menu{menu->path};
    } else if (const auto* system = action.as<Action::System>()) {
        step.operation = System{system->verb, system->value};
    } else if (const auto* open = action.as<Action::Open>()) {
        step.operation = Open{open->what};
    } else {
        return std::nullopt;
    }
    // Dereferencing is fine here because Click, Type and Menu returned earlier on a null look. A
    // new kind that reaches this line needs the same check.
    if (!std::holds_alternative<System>(step.operation) && !std::holds_alternative<Open>(step.operation))
        placeIn(step, *observation);
    if (!step.valid() || !step.safeToRecord()) return std::nullopt;
    // Runs the replay search on the very look the action came from. If role and label do not lead
    // back to the same element, for instance because two buttons share a name, the step is not
    // recorded.
    if (acted) {
        const auto matched = step.match(*observation);
        if (!matched || matched->id != *acted) return std::nullopt;
    }
    return step;
}

// Builds a step from the control under the cursor, without acting on it. Each test excludes one
// way the cursor could mean something else, and the final decision is left to capturing().
std::optional<WorkflowStep> WorkflowStep::pointing(const Observation& observation, const ToviCore::AppInfo& expected) {
    // A look without an app differs from `expected` and is refused as well.
    if (observation.app != expected || !observation.cursor || observation.screenshot || observation.elementsTruncated)
        return std::nullopt;
    // Two coordinate systems are in use: window frames are compared with the global point, element
    // frames with the pixel in the look. Mixing them up would pick the wrong control.
    const ToviCore::Point pixel = *observation.cursor;
    const ToviCore::Point global = observation.map.toGlobal(pixel);
    if (!observation.map.displayFrame.contains(global.x, global.y)) return std::nullopt;
    const ToviCore::ScreenWindow* first = nullptr;
    for (const auto& window : observation.windows) {
        if (!window.frame.contains(global.x, global.y)) continue;
        // A floating window under the cursor refuses the request wherever it is in the list, even
        // after an ordinary window was found.
        if (window.floating) return std::nullopt;
        if (!first) first = &window;
    }
    // The first window in the list that contains the point must be the front one and belong to the
    // expected process, and a window id of 0 is refused.
    if (!first || !first->front || first->pid != expected.pid || first->windowID == 0) return std::nullopt;
    const UIElementInfo* under = nullptr;
    for (const auto& element : observation.elements) {
        if (!element.frame.contains(pixel.x, pixel.y)) continue;
        // Two elements under the cursor are ambiguous, even when one lies inside the other, so
        // neither is chosen.
        if (under) return std::nullopt;
        under = &element;
    }
    if (!under || under->seen || !under->enabled || under->secure || under->frame.w <= 0 || under->frame.h <= 0)
        return std::nullopt;
    static const std::vector<std::string> pressed = {"button",      "link",       "checkbox", "radiobutton",
                                                     "popupbutton", "menubutton", "switch"};
    static const std::vector<std::string> typed = {"textfield", "textarea", "searchfield"};
    const auto is = [&](const std::vector<std::string>& roles) {
        return std::find(roles.begin(), roles.end(), under->role) != roles.end();
    };
    if (is(pressed)) return capturing(Action(Action::Click{Target::element(under->id)}), &observation);
    // The empty text is a placeholder that capturing() ignores. `replace` is true, so the recorded
    // step overwrites the field's content at replay.
    if (is(typed))
        return capturing(Action(Action::Type{.text = "", .into = Target::element(under->id), .replace = true}),
                         &observation);
    return std::nullopt;
}

// Makes the action to carry out now. valid() is asked again because fromJson() checks the shape of
// a step but not its content.
std::optional<Action> WorkflowStep::resolve(const Observation& observation,
                                            const std::optional<std::string>& input) const {
    if (!valid() || !sameAppAndSite(*this, observation)) return std::nullopt;
    return std::visit(
        Visit{
            [](const Open& open) -> std::optional<Action> { return Action(Action::Open{open.name}); },
            [](const System& system) -> std::optional<Action> {
                return Action(Action::System{system.verb, system.value});
            },
            [&](const Menu& menu) -> std::optional<Action> {
                // The step's own app is passed along, and valid() has made sure that it is set for
                // a menu.
                return Action(Action::Menu{menu.path, app});
            },
            [&](const Click& click) -> std::optional<Action> {
                // The id comes from this look, so the action must be used before the screen
                // changes, or go through revalidated() first.
                const auto element = match(observation);
                if (!element) return std::nullopt;
                return Action(Action::Click{.target = Target::element(element->id),
                                            .button = ToviCore::MouseButton::left,
                                            .count = click.count});
            },
            [&](const Fill& fill) -> std::optional<Action> {
                // The text is checked before the search, and its limit counts bytes. An empty
                // input is refused, so a replay cannot clear a field by accident.
                if (!input || input->empty() || input->size() > maxInputBytes) return std::nullopt;
                const auto element = match(observation);
                if (!element) return std::nullopt;
                return Action(Action::Type{
                    .text = *input, .into = Target::element(element->id), .replace = fill.replace, .submit = false});
            },
        },
        operation);
}

// Used when time has passed between planning an action and carrying it out. If app, window title,
// address, front window or the control's value changed, the result is empty. Otherwise the action
// is built afresh from the new look.
std::optional<Action> WorkflowStep::revalidated(const Action& action, const Observation& before,
                                                const Observation& now) const {
    const auto sameApp = [](const Observation& a, const Observation& b) {
        // Two looks without an app count as the same, one with and one without do not. The pid is
        // compared too, so an app that was restarted counts as changed.
        if (!a.app || !b.app) return !a.app && !b.app;
        return a.app->name == b.app->name && a.app->bundleID == b.app->bundleID && a.app->pid == b.app->pid;
    };
    if (!sameApp(before, now) || before.windowTitle != now.windowTitle || before.url != now.url ||
        frontWindowID(before) != frontWindowID(now))
        return std::nullopt;
    const auto was = match(before);
    const auto is = match(now);
    // For Open, System and Menu both searches are empty, which counts as equal. For a control the
    // value must not have changed, so text entered in the meantime is not overwritten.
    if (was.has_value() != is.has_value() || (was && was->value != is->value)) return std::nullopt;
    // The text comes from the earlier action, since the step does not hold it. The element id is
    // not reused: resolve() looks it up again in `now`.
    std::optional<std::string> input;
    if (const auto* type = action.as<Action::Type>()) input = type->text;
    return resolve(now, input);
}

// --- Encoding ---------------------------------------------------------------------

namespace {

// Writes an object with a single key that names the kind, its payload underneath. Fields without a
// name use "_0" and "_1". operationFrom() reads the same keys, so the two have to change together,
// and stored steps depend on them.
Json operationJson(const WorkflowStep::Operation& operation) {
    return std::visit(
        Visit{
            [](const WorkflowStep::Open& open) {
                return Json{{"open", {{"_0", open.name}}}};
            },
            [](const WorkflowStep::System& system) {
                Json payload{{"_0", ToviCore::rawValue(system.verb)}};
                // A missing value leaves "_1" out, and the decoder reads it as optional.
                if (system.value) payload["_1"] = *system.value;
                return Json{{"system", payload}};
            },
            [](const WorkflowStep::Click& click) {
                return Json{{"click", {{"role", click.role}, {"label", click.label}, {"count", click.count}}}};
            },
            [](const WorkflowStep::Fill& fill) {
                return Json{{"fill", {{"role", fill.role}, {"label", fill.label}, {"replace", fill.replace}}}};
            },
            [](const WorkflowStep::Menu& menu) {
                return Json{{"menu", {{"_0", menu.path}}}};
            },
        },
        operation);
}

// One wrong item rejects the whole list. Skipping it would turn a menu path into a different one.
std::vector<std::string> textList(const Json& json, std::string_view what) {
    if (!json.is_array()) throw JsonDecodeError("key \"" + std::string(what) + "\" is not an array");
    std::vector<std::string> out;
    out.reserve(json.size());
    for (const Json& item : json) {
        if (!item.is_string()) throw JsonDecodeError("key \"" + std::string(what) + "\" holds a non-string");
        out.push_back(item.get<std::string>());
    }
    return out;
}

WorkflowStep::Operation operationFrom(const Json& json) {
    const Json& object = JC::requireObject(json, "operation");
    // Exactly one kind is allowed. The check also has to come before begin(), which has no key to
    // read in an empty object.
    if (object.size() != 1) throw JsonDecodeError("Invalid number of keys found, expected one.");
    const std::string& name = object.begin().key();
    const Json& payload = JC::requireObject(object.begin().value(), name);
    if (name == "open") return WorkflowStep::Open{JC::requireString(payload, "_0")};
    if (name == "system")
        return WorkflowStep::System{ToviCore::decodeRaw<ToviCore::SystemVerb>(JC::requireMember(payload, "_0"), "_0"),
                                    JC::optionalDouble(payload, "_1")};
    if (name == "click")
        return WorkflowStep::Click{JC::requireString(payload, "role"), JC::requireString(payload, "label"),
                                   JC::requireInt(payload, "count")};
    if (name == "fill")
        return WorkflowStep::Fill{JC::requireString(payload, "role"), JC::requireString(payload, "label"),
                                  JC::requireBool(payload, "replace")};
    if (name == "menu") return WorkflowStep::Menu{textList(JC::requireMember(payload, "_0"), "_0")};
    // A kind this code does not know is an error, so a stored step is not silently dropped or
    // taken for another.
    throw JsonDecodeError("unknown operation \"" + name + "\"");
}

}  // namespace

Json WorkflowStep::toJson() const {
    Json out{{"operation", operationJson(operation)}};
    JC::setOptional(out, "app", app);
    JC::setOptional(out, "bundle", bundle);
    JC::setOptional(out, "site", site);
    return out;
}

// Reads the structure only. A volume of 250 or a click count of 7 decodes without complaint and is
// refused by valid(), which resolve() calls before it builds an action.
WorkflowStep WorkflowStep::fromJson(const Json& json) {
    const Json& object = JC::requireObject(json, "WorkflowStep");
    return WorkflowStep{.operation = operationFrom(JC::requireMember(object, "operation")),
                        .app = JC::optionalString(object, "app"),
                        .bundle = JC::optionalString(object, "bundle"),
                        .site = JC::optionalString(object, "site")};
}

}  // namespace ToviAgent
