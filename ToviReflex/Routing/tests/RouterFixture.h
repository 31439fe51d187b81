/*
 * Reduces a routing result to one line that a test can compare as a whole. The overload for a
 * result calls the one for a single action on each of its actions, and the overload for an
 * optional answer wraps it as a result and takes the same path. The expected strings in the tests
 * rely on these exact formats and on the app lists below, so a change to either shifts them.
 */
#pragma once
// A router over a fixed set of apps, and results written as short texts so
// that tables of utterances read at a glance.
#include <memory>
#include <string>

#include "ToviCore/Actions/PayloadVocabulary.h"
#include "ToviReflex/Routing/IntentRouter.h"

namespace ToviReflex::RoutingTest {

// Kinds of action without a branch of their own fall through to their bare name.
inline std::string describe(const ToviCore::Action& a) {
    using A = ToviCore::Action;
    // The count appears only when it is not one, as in "key return x3".
    if (auto k = a.as<A::Key>()) return "key " + k->combo + (k->times != 1 ? " x" + std::to_string(k->times) : "");
    if (auto t = a.as<A::Type>()) return "type '" + t->text + "'" + (t->submit ? " submit" : "");
    if (auto o = a.as<A::Open>()) return "open " + o->what;
    if (auto p = a.as<A::App>()) return "app " + ToviCore::rawValue(p->verb) + " " + p->name;
    if (auto s = a.as<A::System>())
        return "system " + ToviCore::rawValue(s->verb) +
               (s->value ? " " + std::to_string(static_cast<long long>(*s->value)) : "");
    if (auto s = a.as<A::Scroll>()) return "scroll " + std::to_string(s->dx) + "," + std::to_string(s->dy);
    if (auto w = a.as<A::Window>()) return "window " + ToviCore::rawValue(w->verb);
    return a.name();
}

// "none", "control quitTovi", or the actions joined by "; " then " | " and the spoken text.
inline std::string describe(const ReflexResult& r) {
    // These two checks have to come first, because the actions are then dereferenced without a
    // test.
    if (r.isNone()) return "none";
    if (auto c = r.asControl()) return "control " + std::string(rawValue(c->intent));
    const auto& acts = *r.asActions();
    std::string out;
    for (const auto& a : acts.actions) out += (out.empty() ? "" : "; ") + describe(a);
    return out + " | " + acts.spoken;
}

inline std::string describe(const std::optional<IntentRouter::Answer>& answer) {
    // A missing answer reads the same as an empty result, so clause functions and whole routes can
    // be compared with the same text.
    if (!answer) return "none";
    return describe(ReflexResult::actions(answer->first, answer->second));
}

// Each running app is also installed, but not the reverse. Spotify is installed and not running,
// which is what separates "quit spotify", which works, from "close spotify", which does not.
inline std::shared_ptr<StaticAppDirectory> sampleApps() {
    return std::make_shared<StaticAppDirectory>(
        std::vector<std::string>{"Safari", "Google Chrome", "Notes", "Slack", "Finder", "Pages", "System Settings",
                                 "Visual Studio Code", "Mail", "Google Earth", "Spotify", "Numbers", "Calculator"},
        std::vector<std::string>{"Safari", "Slack", "Finder", "Pages", "Notes", "Mail"});
}

inline ToviCore::AppInfo app(std::string name, std::optional<std::string> bundle = std::nullopt) {
    return ToviCore::AppInfo{std::move(name), std::move(bundle), 42};
}

}  // namespace ToviReflex::RoutingTest
