/*
 * Builds a Scene from JSON text, refusing unknown keys in its fixed-form objects. sceneFromJson
 * parses the text and hands the tree to Reader::scene, which works down through apps, windows and
 * nodes to effects and values; loadScene does the same for the bytes of a file. Each level
 * receives a piece of JSON with its place, such as $.apps[0].windows[1].title, and passes a longer
 * place to the level below. The first problem throws a SceneError naming the source, so a
 * half-read scene is not returned. Apart from a few derived values, a key left out leaves the
 * spec's own default.
 */
#include "ToviSim/Format/SceneJson.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviPlatform/Desktop/KeyboardLayouts.h"
#include "ToviSim/World/Activation.h"
#include "ToviSim/World/SystemState.h"
#include "ToviSim/World/TextEditing.h"

namespace ToviSim {
namespace {

// Shared by nodes and values: depth 64 is accepted and 65 refused. A window's children start at 1,
// so a chain of 64 nested nodes can be read, but the 64th may not carry a "value", which would be
// read at depth 65. The limit bounds the recursion of node and value, and with it the use of the
// call stack.
constexpr int kMaxDepth = 64;

// Methods take a piece of JSON and its place, and return the finished spec or throw. They are
// const and keep nothing between calls, so their order matters only where a caller makes it
// matter. A new key has to be added twice: to the list given to object, or it is refused, and to
// the lines that read it, or it is accepted and ignored.
class Reader {
public:
    // The source is only a name for messages, such as a file path; the JSON itself is passed to
    // scene.
    explicit Reader(std::string source) : source_(std::move(source)) {}

    // Joins the three parts, as in "a.json: $.cursor: expected an array of 2 numbers". Being
    // noreturn, it lets value and status end in a call to it with no return after it, so it must
    // go on throwing on every path.
    [[noreturn]] void fail(const std::string& place, const std::string& what) const {
        throw SceneError(source_ + ": " + place + ": " + what);
    }

    // Refuses a key outside the list, so that a misspelt optional key is reported and does not
    // quietly leave a default in place. It checks neither the types of the values nor which keys
    // are missing; callers do both. The result is the same reference it was given, so it lives
    // only as long as the parsed tree.
    const Json& object(const Json& j, const std::string& place, std::initializer_list<std::string_view> keys) const {
        if (!j.is_object()) fail(place, "expected an object");
        // Here value is the member's JSON and hides the method of the same name.
        for (const auto& [key, value] : j.items()) {
            bool known = false;
            for (auto k : keys) known = known || k == key;
            if (!known) fail(place, "unknown key \"" + key + "\"");
        }
        return j;
    }
    // No conversion is made: the number 5 is refused where the text "5" is expected.
    std::string string(const Json& j, const std::string& place) const {
        if (!j.is_string()) fail(place, "expected a string");
        return j.get<std::string>();
    }
    bool boolean(const Json& j, const std::string& place) const {
        if (!j.is_boolean()) fail(place, "expected true or false");
        return j.get<bool>();
    }
    // Takes whole and fractional numbers alike, so both 1 and 1.0 give 1.0. Infinity and NaN are
    // stopped here, which lets callers test ranges with plain comparisons: a NaN would slip past a
    // test such as v < 0 || v > 1, both halves being false.
    double number(const Json& j, const std::string& place) const {
        if (!j.is_number()) fail(place, "expected a number");
        double v = j.get<double>();
        if (!std::isfinite(v)) fail(place, "expected a finite number");
        return v;
    }
    // Both ends of the range are allowed. A number written with a fraction, even 5.0, is refused
    // because the parser stores it as floating point. The upper limit must not be negative, since
    // it is converted to unsigned below.
    std::int64_t integer(const Json& j, const std::string& place, std::int64_t lo, std::int64_t hi) const {
        if (!j.is_number_integer() && !j.is_number_unsigned()) fail(place, "expected a whole number");
        // Large values are compared while still unsigned, before the conversion to a signed type.
        // Without this, 18446744073709551615 would turn into -1 and could pass for a range that
        // includes -1.
        if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(hi))
            fail(place, "out of range");
        auto v = j.get<std::int64_t>();
        if (v < lo || v > hi) fail(place, "out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
        return v;
    }
    // Insists on the exact count, which is why callers index the result without looking at its
    // size. A wrong entry is reported with its own index, such as $.cursor[1].
    std::vector<double> numbers(const Json& j, const std::string& place, std::size_t count) const {
        if (!j.is_array() || j.size() != count)
            fail(place, "expected an array of " + std::to_string(count) + " numbers");
        std::vector<double> out;
        for (std::size_t i = 0; i < count; ++i) out.push_back(number(j[i], place + "[" + std::to_string(i) + "]"));
        return out;
    }
    // Passes the four numbers to makeRect in the order they are written.
    Rect rect(const Json& j, const std::string& place) const {
        auto n = numbers(j, place, 4);
        return makeRect(n[0], n[1], n[2], n[3]);
    }
    // The order and any repeats are kept, and an empty array gives an empty list. Callers that
    // want a set insert the names themselves.
    std::vector<std::string> strings(const Json& j, const std::string& place) const {
        if (!j.is_array()) fail(place, "expected an array of strings");
        std::vector<std::string> out;
        for (std::size_t i = 0; i < j.size(); ++i) out.push_back(string(j[i], place + "[" + std::to_string(i) + "]"));
        return out;
    }
    // Calls f for each element in order, with the element's place, and has finished when it
    // returns. The callbacks can therefore capture locals of the calling method by reference. An
    // empty array makes no calls, and an exception from f stops the loop at that element.
    template <class F>
    void each(const Json& j, const std::string& place, F f) const {
        if (!j.is_array()) fail(place, "expected an array");
        for (std::size_t i = 0; i < j.size(); ++i) f(j[i], place + "[" + std::to_string(i) + "]");
    }

    // Maps JSON types directly where one exists and uses an object with a single key for the rest:
    // {"point": [3, 4]} gives Point{3, 4}. The depth grows only through arrays, as the tagged
    // forms hold no further values. A bare JSON null is refused; an AXNull has to be written as a
    // tagged object.
    AttributeValue value(const Json& j, const std::string& place, int depth) const {
        if (depth > kMaxDepth) fail(place, "nested too deeply");
        if (j.is_string()) return AttributeValue(j.get<std::string>());
        if (j.is_boolean()) return AttributeValue(j.get<bool>());
        // Must come before the general number test, which is true for whole numbers too. In this
        // order 3 stays an integer and 3.0 becomes a double; swapped, both would become doubles.
        if (j.is_number_integer()) return AttributeValue(j.get<std::int64_t>());
        if (j.is_number()) return AttributeValue(number(j, place));
        if (j.is_array()) {
            AttributeValue::Array out;
            for (std::size_t i = 0; i < j.size(); ++i)
                out.push_back(value(j[i], place + "[" + std::to_string(i) + "]", depth + 1));
            return AttributeValue(std::move(out));
        }
        // With exactly one key there is no doubt about which tag is meant. An object with none or
        // several, or with a tag not listed below, falls through to the error at the end.
        if (j.is_object() && j.size() == 1) {
            const auto first = j.begin();
            const std::string kind = first.key();
            const Json& v = first.value();
            const std::string inner = place + "." + kind;
            if (kind == "point") {
                auto n = numbers(v, inner, 2);
                return AttributeValue(Point{n[0], n[1]});
            }
            if (kind == "size") {
                auto n = numbers(v, inner, 2);
                return AttributeValue(Size{n[0], n[1]});
            }
            if (kind == "rect") return AttributeValue(rect(v, inner));
            if (kind == "range") {
                auto n = numbers(v, inner, 2);
                return AttributeValue(TextRange{static_cast<std::int64_t>(n[0]), static_cast<std::int64_t>(n[1])});
            }
            if (kind == "url") return AttributeValue(Url{string(v, inner)});
            if (kind == "attributed") return AttributeValue(AttributedString{string(v, inner)});
            // Only the key counts here; what stands beside "null" is not looked at.
            if (kind == "null") return AttributeValue(AXNull{});
        }
        fail(place,
             "expected a value (text, number, true/false, array, or {\"point\"|\"size\"|\"rect\"|\"range\"|\"url\"|"
             "\"attributed\": ...})");
    }

    // The word in "do" picks the kind, and the other keys fill the same fields whatever the kind
    // is. Just two kinds have demands of their own, setValue and edit, and these are tested last,
    // once the fields they depend on have been read.
    Effect effect(const Json& j, const std::string& place) const {
        object(j, place, {"do", "target", "value", "text", "after"});
        if (!j.contains("do")) fail(place, "missing \"do\"");
        // The words accepted for "do". A new Effect::Kind cannot be used from JSON until it has a
        // row here. Words must stay distinct: the search below does not stop at a match, so the
        // later of two equal rows would win.
        static const std::pair<std::string_view, Effect::Kind> kinds[] = {
            {"openWindow", Effect::Kind::openWindow},
            {"closeWindow", Effect::Kind::closeWindow},
            {"minimize", Effect::Kind::minimize},
            {"zoom", Effect::Kind::zoom},
            {"fullScreen", Effect::Kind::fullScreen},
            {"showSheet", Effect::Kind::showSheet},
            {"showMenu", Effect::Kind::showMenu},
            {"closeMenu", Effect::Kind::closeMenu},
            {"setValue", Effect::Kind::setValue},
            {"toggle", Effect::Kind::toggle},
            {"navigate", Effect::Kind::navigate},
            {"runCommand", Effect::Kind::runCommand},
            {"focus", Effect::Kind::focus},
            {"select", Effect::Kind::select},
            {"disclose", Effect::Kind::disclose},
            {"step", Effect::Kind::step},
            {"activateApp", Effect::Kind::activateApp},
            {"launchApp", Effect::Kind::launchApp},
            {"quitApp", Effect::Kind::quitApp},
            {"setTitle", Effect::Kind::setTitle},
            {"calculate", Effect::Kind::calculate},
            {"edit", Effect::Kind::edit},
            {"show", Effect::Kind::show},
            {"hide", Effect::Kind::hide},
            {"save", Effect::Kind::save},
            {"send", Effect::Kind::send},
        };
        const std::string name = string(j["do"], place + ".do");
        Effect e;
        bool found = false;
        for (const auto& [word, kind] : kinds)
            if (word == name) {
                e.kind = kind;
                found = true;
            }
        if (!found) fail(place + ".do", "unknown effect \"" + name + "\"");
        // Only the type is checked: the target stays plain text and is not looked up among the
        // keys of the scene.
        if (j.contains("target")) e.target = string(j["target"], place + ".target");
        // Starts again at depth 0, so an effect's value has the full nesting allowance however
        // deep its node lies.
        if (j.contains("value")) e.value = value(j["value"], place + ".value", 0);
        if (j.contains("text")) e.text = string(j["text"], place + ".text");
        if (j.contains("after")) {
            // Zero is allowed.
            e.delay = number(j["after"], place + ".after");
            if (e.delay < 0) fail(place + ".after", "must not be negative");
        }
        // An explicit {"null": true} satisfies this, because it produces a value holding AXNull;
        // leaving "value" out does not.
        if (e.kind == Effect::Kind::setValue && !e.value) fail(place, "setValue needs a \"value\"");
        // The commands are those isEditCommand knows, so nothing needs changing here when it
        // learns another. An edit without "text" is tested too, with the field's default.
        if (e.kind == Effect::Kind::edit && !isEditCommand(e.text))
            fail(place + ".text", "unknown edit command \"" + e.text + "\"");
        return e;
    }

    // Reads one element and, through "children", everything below it. Only "role" is required. The
    // depth is the caller's count of levels so far: 1 for a window's children and an app's extras,
    // 2 for menu items, one more for each generation after that.
    NodeSpec node(const Json& j, const std::string& place, int depth) const {
        if (depth > kMaxDepth) fail(place, "nested too deeply");
        object(j, place,
               {"role",
                "subrole",
                "key",
                "title",
                "description",
                "help",
                "placeholder",
                "identifier",
                "roleDescription",
                "value",
                "frame",
                "enabled",
                "focused",
                "selected",
                "disclosing",
                "disclosureLevel",
                "url",
                "min",
                "max",
                "shortcut",
                "actions",
                "withoutActions",
                "settable",
                "attributes",
                "unsupported",
                "ignoresInserts",
                "hidden",
                "mirrors",
                "step",
                "reorderable",
                "canvas",
                "drops",
                "holdDelay",
                "on",
                "children"});
        if (!j.contains("role")) fail(place, "missing \"role\"");
        NodeSpec n;
        n.role = string(j["role"], place + ".role");
        // Writes only when the key is present, so the default in NodeSpec survives an absent key,
        // while an explicit empty string replaces it.
        auto text = [&](const char* key, std::string& out) {
            if (j.contains(key)) out = string(j[key], place + "." + key);
        };
        text("subrole", n.subrole);
        text("key", n.key);
        text("title", n.title);
        text("description", n.description);
        text("help", n.help);
        text("placeholder", n.placeholder);
        text("identifier", n.identifier);
        text("roleDescription", n.roleDescription);
        // Counts as one level below the node, so nested nodes and nested arrays draw on the same
        // limit.
        if (j.contains("value")) n.value = value(j["value"], place + ".value", depth + 1);
        if (j.contains("frame")) n.frame = rect(j["frame"], place + ".frame");
        if (j.contains("enabled")) n.enabled = boolean(j["enabled"], place + ".enabled");
        if (j.contains("focused")) n.focused = boolean(j["focused"], place + ".focused");
        if (j.contains("selected")) n.selected = boolean(j["selected"], place + ".selected");
        if (j.contains("disclosing")) n.disclosing = boolean(j["disclosing"], place + ".disclosing");
        if (j.contains("disclosureLevel"))
            n.disclosureLevel = integer(j["disclosureLevel"], place + ".disclosureLevel", 0, 1000);
        if (j.contains("url")) n.url = string(j["url"], place + ".url");
        if (j.contains("min")) n.minValue = number(j["min"], place + ".min");
        if (j.contains("max")) n.maxValue = number(j["max"], place + ".max");
        // "modifiers" may be left out, but a shortcut without "character" is refused. The bits are
        // only held to the range 0 to 0xFFFF; their meaning is not examined.
        if (j.contains("shortcut")) {
            const std::string sp = place + ".shortcut";
            object(j["shortcut"], sp, {"character", "modifiers"});
            if (!j["shortcut"].contains("character")) fail(sp, "missing \"character\"");
            KeyEquivalent k;
            k.character = string(j["shortcut"]["character"], sp + ".character");
            if (j["shortcut"].contains("modifiers"))
                k.modifiers =
                    static_cast<std::uint32_t>(integer(j["shortcut"]["modifiers"], sp + ".modifiers", 0, 0xFFFF));
            n.shortcut = k;
        }
        if (j.contains("actions")) n.actions = strings(j["actions"], place + ".actions");
        if (j.contains("withoutActions"))
            for (auto& s : strings(j["withoutActions"], place + ".withoutActions")) n.withoutActions.insert(s);
        if (j.contains("settable"))
            for (auto& s : strings(j["settable"], place + ".settable")) n.settable.insert(s);
        if (j.contains("unsupported"))
            for (auto& s : strings(j["unsupported"], place + ".unsupported")) n.unsupported.insert(s);
        if (j.contains("attributes")) {
            // The names of the attributes are free, so object, which needs a fixed list, cannot be
            // used; only the shape is checked, and each entry goes through value.
            if (!j["attributes"].is_object()) fail(place + ".attributes", "expected an object");
            for (const auto& [k, v] : j["attributes"].items())
                n.attributes.emplace(k, value(v, place + ".attributes." + k, depth + 1));
        }
        if (j.contains("ignoresInserts")) n.ignoresInserts = boolean(j["ignoresInserts"], place + ".ignoresInserts");
        if (j.contains("hidden")) n.hidden = boolean(j["hidden"], place + ".hidden");
        if (j.contains("mirrors")) {
            n.mirrors = string(j["mirrors"], place + ".mirrors");
            // Two names are accepted here directly and the others come from systemMirrors. A name
            // added to that array is accepted at once, but the message below spells the names out
            // and has to be changed by hand.
            if (n.mirrors != "outputVolume" && n.mirrors != "outputMuted" &&
                std::find(std::begin(systemMirrors), std::end(systemMirrors), n.mirrors) == std::end(systemMirrors)) {
                fail(
                    place + ".mirrors",
                    "expected \"outputVolume\", \"outputMuted\", \"brightness\", \"mediaPlaying\" or \"doNotDisturb\"");
            }
        }
        if (j.contains("step")) n.step = number(j["step"], place + ".step");
        if (j.contains("reorderable")) n.reorderable = boolean(j["reorderable"], place + ".reorderable");
        if (j.contains("canvas")) n.canvas = boolean(j["canvas"], place + ".canvas");
        if (j.contains("drops")) {
            n.drops = string(j["drops"], place + ".drops");
            if (n.drops != "attach" && n.drops != "move") fail(place + ".drops", "expected \"attach\" or \"move\"");
        }
        if (j.contains("holdDelay")) n.holdDelay = number(j["holdDelay"], place + ".holdDelay");
        // Each trigger becomes one Behaviour with its effects in the order written. Trigger names
        // are kept as they stand and not compared with a list, so a misspelt trigger is not
        // reported here. An empty array still adds a behaviour, one with no effects.
        if (j.contains("on")) {
            if (!j["on"].is_object()) fail(place + ".on", "expected an object of trigger: [effects]");
            for (const auto& [trigger, effects] : j["on"].items()) {
                Behaviour b{trigger, {}};
                each(effects, place + ".on." + trigger,
                     [&](const Json& e, const std::string& p) { b.effects.push_back(effect(e, p)); });
                n.behaviours.push_back(std::move(b));
            }
        }
        if (j.contains("children"))
            each(j["children"], place + ".children",
                 [&](const Json& c, const std::string& p) { n.children.push_back(node(c, p, depth + 1)); });
        return n;
    }

    // No key is required, so {} gives a window made of defaults. "parent" is kept as text and not
    // matched against other windows at this point, which lets a window name one that comes later
    // in the JSON.
    WindowSpec window(const Json& j, const std::string& place) const {
        object(j, place,
               {"key", "title", "frame", "role", "subrole", "layer", "alpha", "shown", "minimized", "appearAfter",
                "document", "parent", "number", "holdsKeyboard", "fullScreen", "minSize", "children"});
        WindowSpec w;
        if (j.contains("key")) w.key = string(j["key"], place + ".key");
        if (j.contains("title")) w.title = string(j["title"], place + ".title");
        if (j.contains("frame")) w.frame = rect(j["frame"], place + ".frame");
        if (j.contains("role")) w.role = string(j["role"], place + ".role");
        if (j.contains("subrole")) w.subrole = string(j["subrole"], place + ".subrole");
        // The limits are those of a signed 32-bit integer.
        if (j.contains("layer")) w.layer = integer(j["layer"], place + ".layer", -2147483648LL, 2147483647LL);
        if (j.contains("alpha")) w.alpha = number(j["alpha"], place + ".alpha");
        if (j.contains("shown")) w.shown = boolean(j["shown"], place + ".shown");
        if (j.contains("minimized")) w.minimized = boolean(j["minimized"], place + ".minimized");
        if (j.contains("appearAfter")) w.appearAfter = number(j["appearAfter"], place + ".appearAfter");
        if (j.contains("document")) w.document = string(j["document"], place + ".document");
        if (j.contains("parent")) w.parent = string(j["parent"], place + ".parent");
        // Zero is refused, and the upper limit is the largest unsigned 32-bit value, so the cast
        // cannot lose anything.
        if (j.contains("number"))
            w.number = static_cast<std::uint32_t>(integer(j["number"], place + ".number", 1, 0xFFFFFFFFLL));
        if (j.contains("holdsKeyboard")) w.holdsKeyboard = boolean(j["holdsKeyboard"], place + ".holdsKeyboard");
        if (j.contains("fullScreen")) w.fullScreen = boolean(j["fullScreen"], place + ".fullScreen");
        if (j.contains("minSize")) {
            const auto least = numbers(j["minSize"], place + ".minSize", 2);
            w.minSize = Size{least[0], least[1]};
        }
        if (j.contains("children"))
            each(j["children"], place + ".children",
                 [&](const Json& c, const std::string& p) { w.children.push_back(node(c, p, 1)); });
        return w;
    }

    // AppSpec::make builds the starting spec from the name, bundle id and key, and the keys that
    // follow overwrite single fields of it. It has to come first, or it would discard what had
    // already been read. Only "name" is required.
    AppSpec app(const Json& j, const std::string& place) const {
        object(j, place,
               {"key", "name", "bundleID", "bundlePath", "pid", "policy", "running", "frontmost", "hidden",
                "launchDate", "info", "faults", "documentTypes", "unsavedDialog", "windows", "menus", "extras",
                "attributes", "settable"});
        if (!j.contains("name")) fail(place, "missing \"name\"");
        AppSpec a = AppSpec::make(string(j["name"], place + ".name"),
                                  j.contains("bundleID") ? string(j["bundleID"], place + ".bundleID") : "",
                                  j.contains("key") ? string(j["key"], place + ".key") : "");
        // Falls back to the name when make leaves the key empty, so {"name": "Notes"} can be
        // referred to as "Notes". An explicit "key": "" is treated like a missing one.
        if (a.key.empty()) a.key = a.name;
        if (j.contains("bundlePath")) a.bundlePath = string(j["bundlePath"], place + ".bundlePath");
        // From 2 to 99999, the same range as the pid under "self"; 0 and 1 are refused.
        if (j.contains("pid")) a.pid = static_cast<pid_t32>(integer(j["pid"], place + ".pid", 2, 99999));
        if (j.contains("policy")) {
            auto p = string(j["policy"], place + ".policy");
            if (p == "regular") {
                a.policy = ActivationPolicy::regular;
            } else if (p == "accessory") {
                a.policy = ActivationPolicy::accessory;
            } else if (p == "prohibited") {
                a.policy = ActivationPolicy::prohibited;
            } else {
                fail(place + ".policy", "expected regular, accessory or prohibited");
            }
        }
        if (j.contains("running")) a.running = boolean(j["running"], place + ".running");
        if (j.contains("frontmost")) a.frontmost = boolean(j["frontmost"], place + ".frontmost");
        if (j.contains("hidden")) a.hidden = boolean(j["hidden"], place + ".hidden");
        if (j.contains("launchDate")) a.launchDate = Date{number(j["launchDate"], place + ".launchDate")};
        if (j.contains("info")) a.info = dict(j["info"], place + ".info");
        if (j.contains("documentTypes")) a.documentTypes = strings(j["documentTypes"], place + ".documentTypes");
        if (j.contains("unsavedDialog")) a.unsavedDialog = string(j["unsavedDialog"], place + ".unsavedDialog");
        if (j.contains("faults")) {
            const std::string fp = place + ".faults";
            // f refers into the parsed tree, not to a copy. Faults not mentioned keep their
            // defaults, so an empty object changes nothing.
            const Json& f = object(j["faults"], fp,
                                   {"hung", "responseDelay", "activationRefused", "activationDelay", "launchDelay",
                                    "quitsOnLaunch", "ignoresTerminate", "axDisabled", "refusedActivations",
                                    "activationDelays", "ignoresReopen", "ignoresPostedMouse"});
            auto flag = [&](const char* k, bool& out) {
                if (f.contains(k)) out = boolean(f[k], fp + "." + k);
            };
            // Stores the number before testing its sign. That does no harm, since a negative one
            // throws and the whole spec is dropped with it.
            auto seconds = [&](const char* k, double& out) {
                if (!f.contains(k)) return;
                out = number(f[k], fp + "." + k);
                if (out < 0) fail(fp + "." + k, "must not be negative");
            };
            flag("hung", a.faults.hung);
            seconds("responseDelay", a.faults.responseDelay);
            flag("activationRefused", a.faults.activationRefused);
            seconds("activationDelay", a.faults.activationDelay);
            seconds("launchDelay", a.faults.launchDelay);
            flag("quitsOnLaunch", a.faults.quitsOnLaunch);
            flag("ignoresTerminate", a.faults.ignoresTerminate);
            flag("axDisabled", a.faults.axDisabled);
            flag("ignoresReopen", a.faults.ignoresReopen);
            flag("ignoresPostedMouse", a.faults.ignoresPostedMouse);
            // Ways of activating, by name (Activation.h).
            auto way = [&](const std::string& name, const std::string& at) {
                if (!activationWayNamed(name)) fail(at, "not a way of activating: " + name);
                return name;
            };
            // A list of names, each refused outright; "activationDelays" below instead pairs each
            // name with a number. The two are read independently, so one way may appear in both.
            if (f.contains("refusedActivations")) {
                const std::string at = fp + ".refusedActivations";
                for (const auto& name : strings(f["refusedActivations"], at))
                    a.faults.refusedActivations.insert(way(name, at));
            }
            if (f.contains("activationDelays")) {
                const std::string at = fp + ".activationDelays";
                if (!f["activationDelays"].is_object()) fail(at, "expected an object");
                // Inside this loop value is the JSON of the entry and hides the method of that
                // name; the amount is read with number.
                for (const auto& [name, value] : f["activationDelays"].items()) {
                    const double delay = number(value, at + "." + name);
                    if (delay < 0) fail(at + "." + name, "must not be negative");
                    a.faults.activationDelays[way(name, at)] = delay;
                }
            }
        }
        if (j.contains("windows"))
            each(j["windows"], place + ".windows",
                 [&](const Json& w, const std::string& p) { a.windows.push_back(window(w, p)); });
        if (j.contains("menus"))
            each(j["menus"], place + ".menus", [&](const Json& m, const std::string& p) {
                object(m, p, {"title", "items"});
                if (!m.contains("title")) fail(p, "missing \"title\"");
                // The reference is used only within this callback, before the next call of a.menu
                // can add to the app's menus. Keeping it for longer would risk a dangling
                // reference if they are stored in a vector.
                NodeSpec& menu = a.menu(string(m["title"], p + ".title"));
                if (m.contains("items"))
                    each(m["items"], p + ".items",
                         [&](const Json& item, const std::string& ip) { menu.children.push_back(node(item, ip, 2)); });
            });
        if (j.contains("extras"))
            each(j["extras"], place + ".extras",
                 [&](const Json& n, const std::string& p) { a.extras.push_back(node(n, p, 1)); });
        if (j.contains("attributes")) {
            if (!j["attributes"].is_object()) fail(place + ".attributes", "expected an object");
            for (const auto& [k, v] : j["attributes"].items())
                a.attributes.emplace(k, value(v, place + ".attributes." + k, 1));
        }
        if (j.contains("settable"))
            for (auto& s : strings(j["settable"], place + ".settable")) a.settable.insert(s);
        return a;
    }

    // Passes the conversion to plistFromJson and insists that the outcome is a dictionary, so an
    // array or a bare number is refused. The JsonDecodeError it may throw knows nothing of the
    // source, so it is rethrown as a SceneError with the source in front.
    PlistDict dict(const Json& j, const std::string& place) const {
        try {
            auto v = plistFromJson(j, place);
            if (!v.as<PlistDict>()) fail(place, "expected an object");
            return *v.as<PlistDict>();
        } catch (const JsonDecodeError& e) {
            throw SceneError(source_ + ": " + e.what());
        }
    }

    // The words must match exactly, including case. There is no fallback to notDetermined: any
    // other word is an error.
    AuthorizationStatus status(const Json& j, const std::string& place) const {
        auto s = string(j, place);
        if (s == "authorized") return AuthorizationStatus::authorized;
        if (s == "denied") return AuthorizationStatus::denied;
        if (s == "restricted") return AuthorizationStatus::restricted;
        if (s == "notDetermined") return AuthorizationStatus::notDetermined;
        fail(place, "expected authorized, denied, restricted or notDetermined");
    }

    // Data as text, or {"base64": "…"} for any bytes.
    std::string bytes(const Json& data, const std::string& p) const {
        // Only an object with this single key counts as encoded, so {"base64": "SGk="} gives the
        // two bytes "Hi". An object of any other shape goes on to string, which refuses it.
        if (data.is_object() && data.size() == 1 && data.contains("base64")) {
            auto decoded = Crypto::base64Decode(string(data["base64"], p + ".base64"));
            if (!decoded) fail(p + ".base64", "not Base64");
            return *decoded;
        }
        return string(data, p);
    }

    // Items need both a service and an account, though either may be empty text; "label",
    // "accessible" and "data" are optional. "locked" and "absent" are independent of the items, so
    // a locked keychain can still be given contents.
    KeychainSpec keychain(const Json& j, const std::string& p) const {
        object(j, p, {"locked", "absent", "items"});
        KeychainSpec k;
        if (j.contains("locked")) k.locked = boolean(j["locked"], p + ".locked");
        if (j.contains("absent")) k.absent = boolean(j["absent"], p + ".absent");
        if (j.contains("items"))
            each(j["items"], p + ".items", [&](const Json& i, const std::string& ip) {
                object(i, ip, {"service", "account", "label", "accessible", "data"});
                KeychainItemSpec item;
                if (!i.contains("service") || !i.contains("account")) fail(ip, "missing \"service\" or \"account\"");
                item.service = string(i["service"], ip + ".service");
                item.account = string(i["account"], ip + ".account");
                if (i.contains("label")) item.label = string(i["label"], ip + ".label");
                if (i.contains("accessible")) item.accessible = string(i["accessible"], ip + ".accessible");
                if (i.contains("data")) item.data = bytes(i["data"], ip + ".data");
                k.items.push_back(std::move(item));
            });
        return k;
    }

    // The path's status follows from its interfaces unless given; IPv4 and
    // IPv6 support from their addresses unless given.
    NetworkPathState network(const Json& j, const std::string& p) const {
        // Interfaces are read first because the status and the address families are worked out
        // from them; the explicit keys come afterwards.
        object(j, p, {"status", "interfaces", "supportsIPv4", "supportsIPv6"});
        NetworkPathState n;
        if (j.contains("interfaces"))
            each(j["interfaces"], p + ".interfaces", [&](const Json& i, const std::string& ip) {
                object(i, ip, {"name", "kind", "addresses"});
                if (!i.contains("name")) fail(ip, "missing \"name\"");
                NetworkInterface interface { .name = string(i["name"], ip + ".name") };
                if (i.contains("kind")) {
                    auto kind = networkInterfaceKindFromRaw(string(i["kind"], ip + ".kind"));
                    if (!kind) fail(ip + ".kind", "expected wifi, cellular, wiredEthernet, loopback or other");
                    interface.kind = *kind;
                }
                // Tested outside the block above, so that the kind is checked whether it was given
                // or left at its default.
                if (interface.kind == NetworkInterfaceKind::loopback)
                    fail(ip + ".kind", "the loopback carries no path out");
                if (i.contains("addresses")) interface.addresses = strings(i["addresses"], ip + ".addresses");
                if (interface.addresses.empty()) fail(ip + ".addresses", "an interface of the path has an address");
                for (const auto& address : interface.addresses) {
                    unsigned char raw[16];
                    // A colon appears in every IPv6 text form and in no IPv4 one, so it settles
                    // which family inet_pton is asked for. The 16 bytes of raw hold the larger of
                    // the two results, which is not used further.
                    const bool v6 = address.find(':') != std::string::npos;
                    if (address.find('\0') != std::string::npos ||
                        inet_pton(v6 ? AF_INET6 : AF_INET, address.c_str(), raw) != 1)
                        fail(ip + ".addresses", "expected IPv4 or IPv6 addresses");
                    (v6 ? n.supportsIPv6 : n.supportsIPv4) = true;
                }
                n.interfaces.push_back(std::move(interface));
            });
        n.status = n.interfaces.empty() ? NetworkPathStatus::unsatisfied : NetworkPathStatus::satisfied;
        // The status can only confirm what the interfaces already say. "satisfied" with no
        // interfaces is refused, and so is "unsatisfied" with one.
        if (j.contains("status")) {
            auto status = networkPathStatusFromRaw(string(j["status"], p + ".status"));
            if (!status) fail(p + ".status", "expected satisfied or unsatisfied");
            if (*status != n.status) fail(p + ".status", "a satisfied path names its interfaces, and only it does");
        }
        // Read after the addresses, so an explicit false wins over an IPv4 address found above.
        if (j.contains("supportsIPv4")) n.supportsIPv4 = boolean(j["supportsIPv4"], p + ".supportsIPv4");
        if (j.contains("supportsIPv6")) n.supportsIPv6 = boolean(j["supportsIPv6"], p + ".supportsIPv6");
        return n;
    }

    // Absent keys keep the defaults of SystemSpec. The brightness is tested after the optional
    // read, so the test covers whichever value the scene will really have.
    SystemSpec system(const Json& j, const std::string& p) const {
        object(j, p, {"brightness", "mediaPlaying", "track", "screenLocked", "doNotDisturb", "trash", "programTimes"});
        SystemSpec s;
        if (j.contains("brightness")) s.brightness = number(j["brightness"], p + ".brightness");
        if (s.brightness < 0 || s.brightness > 1) fail(p + ".brightness", "expected a brightness from 0 to 1");
        if (j.contains("mediaPlaying")) s.mediaPlaying = boolean(j["mediaPlaying"], p + ".mediaPlaying");
        if (j.contains("track")) s.track = integer(j["track"], p + ".track", 0, 1'000'000);
        if (j.contains("screenLocked")) s.screenLocked = boolean(j["screenLocked"], p + ".screenLocked");
        if (j.contains("doNotDisturb")) s.doNotDisturb = boolean(j["doNotDisturb"], p + ".doNotDisturb");
        if (j.contains("trash")) s.trash = strings(j["trash"], p + ".trash");
        // Each entry needs a "program"; the arguments and seconds may be left out. Entries are
        // kept in the order written, and two for the same program are both stored.
        if (j.contains("programTimes"))
            each(j["programTimes"], p + ".programTimes", [&](const Json& t, const std::string& tp) {
                object(t, tp, {"program", "arguments", "seconds"});
                ProgramTime time;
                if (!t.contains("program")) fail(tp, "missing \"program\"");
                time.program = string(t["program"], tp + ".program");
                if (t.contains("arguments")) time.arguments = strings(t["arguments"], tp + ".arguments");
                if (t.contains("seconds")) time.seconds = number(t["seconds"], tp + ".seconds");
                if (time.seconds < 0) fail(tp + ".seconds", "expected seconds of 0 or more");
                s.programTimes.push_back(std::move(time));
            });
        return s;
    }

    // The root of the walk, where places begin with "$". No key is required, so {} gives the
    // default Scene. Small sections are read in place and the larger ones by methods of their own.
    Scene scene(const Json& j) const {
        const std::string place = "$";
        object(j, place,
               {"displays", "cursor", "apps", "installed", "pasteboards", "preferences", "keychain", "permissions",
                "audio", "takenHotKeys", "inputSource", "shortcuts", "home", "system", "self", "dock", "network"});
        Scene s;
        if (j.contains("displays")) {
            // A given list replaces the displays a default Scene may have; without this, they
            // would stay in front of it. An empty array leaves the scene with no display.
            s.displays.clear();
            each(j["displays"], "$.displays", [&](const Json& d, const std::string& p) {
                object(d, p, {"id", "frame", "scale", "main", "menuBarHeight", "dockHeight"});
                DisplaySpec ds;
                if (d.contains("id")) ds.id = static_cast<std::uint32_t>(integer(d["id"], p + ".id", 1, 0xFFFFFFFFLL));
                if (d.contains("frame")) ds.frame = rect(d["frame"], p + ".frame");
                if (d.contains("scale")) ds.scale = number(d["scale"], p + ".scale");
                // Zero is refused and 8 is allowed, so 0.5, 1 and 2 all pass.
                if (ds.scale <= 0 || ds.scale > 8) fail(p + ".scale", "expected a scale from above 0 to 8");
                // Without "main", the first display becomes the main one. This works because the
                // list is still empty while the first is being read, so the push must stay at the
                // end: two displays without the key get true, then false.
                ds.main = d.contains("main") ? boolean(d["main"], p + ".main") : s.displays.empty();
                if (d.contains("menuBarHeight")) ds.menuBarHeight = number(d["menuBarHeight"], p + ".menuBarHeight");
                if (d.contains("dockHeight")) ds.dockHeight = number(d["dockHeight"], p + ".dockHeight");
                s.displays.push_back(ds);
            });
        }
        if (j.contains("cursor")) {
            auto n = numbers(j["cursor"], "$.cursor", 2);
            s.cursor = {n[0], n[1]};
        }
        if (j.contains("apps"))
            each(j["apps"], "$.apps", [&](const Json& a, const std::string& p) { s.apps.push_back(app(a, p)); });
        if (j.contains("installed"))
            each(j["installed"], "$.installed", [&](const Json& a, const std::string& p) {
                object(a, p, {"path", "info"});
                if (!a.contains("path")) fail(p, "missing \"path\"");
                InstalledApplication ia{string(a["path"], p + ".path"), std::nullopt};
                if (a.contains("info")) ia.info = dict(a["info"], p + ".info");
                s.installed.push_back(std::move(ia));
            });
        if (j.contains("pasteboards")) {
            if (!j["pasteboards"].is_object()) fail("$.pasteboards", "expected an object of board name: [items]");
            for (const auto& [name, items] : j["pasteboards"].items()) {
                // Looking the name up creates the board, so "general": [] gives a board that
                // exists and is empty. The callback then adds to it by reference, and no other
                // board is inserted until it has finished.
                auto& board = s.pasteboards[name];
                each(items, "$.pasteboards." + name, [&](const Json& item, const std::string& p) {
                    if (!item.is_object()) fail(p, "expected an object of type: data");
                    PasteboardItem pi;
                    // One item may carry the same content under several types, one entry for each.
                    // Entries are added in the order the parsed object lists them.
                    for (const auto& [type, data] : item.items())
                        pi.entries.emplace_back(type, bytes(data, p + "." + type));
                    board.push_back(std::move(pi));
                });
            }
        }
        if (j.contains("preferences")) {
            // Domains are free names, so only the shape is checked here; dict then requires the
            // contents of each domain to be an object.
            if (!j["preferences"].is_object()) fail("$.preferences", "expected an object of domain: {key: value}");
            for (const auto& [domain, values] : j["preferences"].items())
                s.preferences[domain] = dict(values, "$.preferences." + domain);
        }
        if (j.contains("keychain")) s.keychain = keychain(j["keychain"], "$.keychain");
        if (j.contains("network")) s.network = network(j["network"], "$.network");
        // Three forms meet here: plain switches as true or false, the microphone, camera and
        // speech as words read by status, and automation as a whole number for each bundle id.
        if (j.contains("permissions")) {
            const std::string p = "$.permissions";
            const Json& pj = object(j["permissions"], p,
                                    {"accessibility", "listenEvents", "postEvents", "screenCapture", "microphone",
                                     "camera", "speech", "automation", "grantOnPrompt"});
            auto flag = [&](const char* k, bool& out) {
                if (pj.contains(k)) out = boolean(pj[k], p + "." + k);
            };
            flag("accessibility", s.permissions.accessibility);
            flag("listenEvents", s.permissions.listenEvents);
            flag("postEvents", s.permissions.postEvents);
            flag("screenCapture", s.permissions.screenCapture);
            flag("grantOnPrompt", s.permissions.grantOnPrompt);
            if (pj.contains("microphone")) s.permissions.microphone = status(pj["microphone"], p + ".microphone");
            if (pj.contains("camera")) s.permissions.camera = status(pj["camera"], p + ".camera");
            if (pj.contains("speech")) s.permissions.speech = status(pj["speech"], p + ".speech");
            if (pj.contains("automation")) {
                if (!pj["automation"].is_object()) fail(p + ".automation", "expected an object of bundle id: status");
                // A word such as "denied" is refused here, unlike for the camera. The number must
                // lie between -32768 and 32767.
                for (const auto& [id, v] : pj["automation"].items())
                    s.permissions.automation[id] =
                        static_cast<std::int32_t>(integer(v, p + ".automation." + id, -32768, 32767));
            }
        }
        if (j.contains("audio")) {
            const std::string p = "$.audio";
            const Json& a =
                object(j["audio"], p, {"hasDevice", "hasMainVolume", "hasMute", "volume", "channels", "muted"});
            if (a.contains("hasDevice")) s.audio.hasDevice = boolean(a["hasDevice"], p + ".hasDevice");
            if (a.contains("hasMainVolume")) s.audio.hasMainVolume = boolean(a["hasMainVolume"], p + ".hasMainVolume");
            if (a.contains("hasMute")) s.audio.hasMute = boolean(a["hasMute"], p + ".hasMute");
            if (a.contains("muted")) s.audio.muted = boolean(a["muted"], p + ".muted");
            if (a.contains("volume")) s.audio.volume = number(a["volume"], p + ".volume");
            // Tested even when no volume was given, so the default has to lie within 0 to 1 as
            // well.
            if (s.audio.volume < 0 || s.audio.volume > 1) fail(p + ".volume", "expected a volume from 0 to 1");
            // Channel volumes have the same limits as the main one, but their number is not fixed
            // and they are not compared with it.
            if (a.contains("channels"))
                each(a["channels"], p + ".channels", [&](const Json& c, const std::string& cp) {
                    double v = number(c, cp);
                    if (v < 0 || v > 1) fail(cp, "expected a volume from 0 to 1");
                    s.audio.channels.push_back(v);
                });
        }
        // Only the key code is required, from 0 to 127. The same key may be listed more than once,
        // for instance with different modifiers.
        if (j.contains("takenHotKeys"))
            each(j["takenHotKeys"], "$.takenHotKeys", [&](const Json& h, const std::string& p) {
                object(h, p, {"keyCode", "modifiers", "by"});
                TakenHotKey t;
                if (!h.contains("keyCode")) fail(p, "missing \"keyCode\"");
                t.keyCode = static_cast<std::uint32_t>(integer(h["keyCode"], p + ".keyCode", 0, 127));
                if (h.contains("modifiers"))
                    t.modifiers = static_cast<std::uint32_t>(integer(h["modifiers"], p + ".modifiers", 0, 0xFFFF));
                if (h.contains("by")) t.by = string(h["by"], p + ".by");
                s.takenHotKeys.push_back(t);
            });
        // Just these two layouts are accepted. Another one needs a change both to the test and to
        // the message, which repeats the identifiers.
        if (j.contains("inputSource")) {
            s.inputSource = string(j["inputSource"], "$.inputSource");
            if (s.inputSource != InputSourceID::us && s.inputSource != InputSourceID::german)
                fail("$.inputSource", "expected com.apple.keylayout.US or com.apple.keylayout.German");
        }
        if (j.contains("shortcuts")) s.shortcuts = strings(j["shortcuts"], "$.shortcuts");
        if (j.contains("home")) s.home = string(j["home"], "$.home");
        if (j.contains("system")) s.system = system(j["system"], "$.system");
        // Describes the calling process's own identity in the scene, separately from "apps":
        // nothing is added to the list of apps here.
        if (j.contains("self")) {
            const Json& me = object(j["self"], "$.self", {"pid", "name", "bundleID"});
            if (me.contains("pid")) s.selfPid = static_cast<pid_t32>(integer(me["pid"], "$.self.pid", 2, 99999));
            if (me.contains("name")) s.selfName = string(me["name"], "$.self.name");
            if (me.contains("bundleID")) s.selfBundleID = string(me["bundleID"], "$.self.bundleID");
        }
        // Comes last, so that addDock works on a scene whose apps and installed applications are
        // already in place. An empty array still calls it, with no names; leaving the key out does
        // not.
        if (j.contains("dock")) s.addDock(strings(j["dock"], "$.dock"));
        return s;
    }

private:
    // Put in front of each error message.
    std::string source_;
};

// Line and column (from 1) of a byte offset.
std::string lineAndColumn(std::string_view text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

// Parsing and building are guarded separately because only a parse error has a position in the
// text. The SceneErrors thrown by Reader pass through as they are, already carrying the source,
// and exceptions of the JSON library become SceneErrors too, so callers need not know that
// library.
Scene sceneFromJson(std::string_view text, const std::string& source) {
    Json j;
    try {
        j = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        // The library counts bytes from 1 and lineAndColumn expects an offset from 0, so byte 5
        // becomes offset 4. The test keeps a byte of 0 from wrapping round to a huge unsigned
        // number.
        std::size_t at = e.byte > 0 ? e.byte - 1 : 0;
        throw SceneError(source + ": " + lineAndColumn(text, at) + ": not JSON");
    } catch (const Json::exception& e) {
        // A number out of range and the like.
        throw SceneError(source + ": not readable JSON (" + e.what() + ")");
    }
    try {
        return Reader(source).scene(j);
    } catch (const Json::exception& e) {
        throw SceneError(source + ": " + e.what());
    }
}

Scene loadScene(const std::string& path) {
    // Binary mode keeps line endings untranslated, so that the positions in error messages count
    // the bytes really in the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SceneError(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return sceneFromJson(text.str(), path);
}

}  // namespace ToviSim
