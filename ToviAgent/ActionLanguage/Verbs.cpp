#include "ToviAgent/ActionLanguage/Verbs.h"

#include <array>
#include <utility>

#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::ActionCodec {

namespace Text = ToviPlatform::Text;
using ToviCore::AppVerb;
using ToviCore::ReplyNext;
using ToviCore::SoundTrigger;
using ToviCore::SystemVerb;
using ToviCore::WindowVerb;

std::optional<Verb> verbFor(std::string_view word) {
    const auto& table = verbs();
    auto it = table.find(normVerb(word));
    if (it == table.end()) return std::nullopt;
    return it->second;
}

VerbLookup findVerb(const Fields& fields, bool wrapped) {
    static const std::array<std::string_view, 4> explicitKeys{"do", "action", "op", "tool"};
    for (auto key : explicitKeys) {
        auto v = fields.get(key);
        if (!v || !v->is_string()) continue;
        const std::string& word = v->get_ref<const std::string&>();
        if (auto verb = verbFor(word)) return {VerbLookup::Found{*verb, std::string(key)}};
        return {VerbLookup::Unknown{word}};
    }
    static const std::array<std::string_view, 5> doubtfulKeys{"type", "name", "verb", "kind", "command"};
    for (auto key : doubtfulKeys) {
        auto v = fields.get(key);
        if (!v || !v->is_string()) continue;
        const std::string& word = v->get_ref<const std::string&>();
        auto verb = verbFor(word);
        if (!verb) continue;
        switch (verb->canon) {
            case Canon::camera:
            case Canon::capture:
            case Canon::record:
            case Canon::rule:
            case Canon::write:
                continue;
            default:
                break;
        }
        if (isConsequential(*verb) && !wrapped) return {VerbLookup::NeedsExplicit{word}};
        return {VerbLookup::Found{*verb, std::string(key)}};
    }
    return {VerbLookup::None{}};
}

bool isConsequential(const Verb& verb) {
    switch (verb.canon) {
        case Canon::open:
        case Canon::shell:
        case Canon::applescript:
        case Canon::done:
        case Canon::camera:
        case Canon::capture:
        case Canon::record:
        case Canon::rule:
        case Canon::write:
            return true;
        case Canon::key:
            return verb.keys == std::optional<std::string>("return");
        case Canon::app:
            return !verb.appVerb || *verb.appVerb == AppVerb::quit || *verb.appVerb == AppVerb::forceQuit;
        default:
            return false;
    }
}

std::string verbName(const Verb& verb) {
    switch (verb.canon) {
        case Canon::click:
            return "click";
        case Canon::hover:
            return "hover";
        case Canon::type:
            return "type";
        case Canon::key:
            return "key";
        case Canon::scroll:
            return "scroll";
        case Canon::drag:
            return "drag";
        case Canon::setValue:
            return "set_value";
        case Canon::menu:
            return "menu";
        case Canon::open:
            return "open";
        case Canon::app:
            return "app";
        case Canon::window:
            return "window";
        case Canon::switchWindow:
            return "switch_window";
        case Canon::system:
            return "system";
        case Canon::read:
            return "read";
        case Canon::shell:
            return "shell";
        case Canon::applescript:
            return "applescript";
        case Canon::wait:
            return "wait";
        case Canon::say:
            return "say";
        case Canon::ask:
            return "ask";
        case Canon::remember:
            return "remember";
        case Canon::done:
            return "done";
        case Canon::look:
            return "wait";
        case Canon::press:
            return "key";
        case Canon::stroke:
            return "stroke";
        case Canon::hold:
            return "hold";
        case Canon::watch:
            return "watch";
        case Canon::camera:
            return "camera";
        case Canon::capture:
            return "capture";
        case Canon::record:
            return "record";
        case Canon::rule:
            return "rule";
        case Canon::write:
            return "write";
    }
    return "action";
}

namespace {

template <class E, std::size_t N>
std::optional<E> lookUp(const std::array<std::pair<std::string_view, E>, N>& table, const std::string& word) {
    for (const auto& [w, value] : table) {
        if (word == w) return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<AppVerb> parseAppVerb(std::string_view word) {
    static const std::array<std::pair<std::string_view, AppVerb>, 19> table{{
        {"activate", AppVerb::activate},   {"switch", AppVerb::activate},   {"switchto", AppVerb::activate},
        {"focus", AppVerb::activate},      {"front", AppVerb::activate},    {"bringtofront", AppVerb::activate},
        {"show", AppVerb::activate},       {"open", AppVerb::activate},     {"quit", AppVerb::quit},
        {"close", AppVerb::quit},          {"exit", AppVerb::quit},         {"terminate", AppVerb::quit},
        {"forcequit", AppVerb::forceQuit}, {"kill", AppVerb::forceQuit},    {"forceclose", AppVerb::forceQuit},
        {"hide", AppVerb::hide},           {"relaunch", AppVerb::relaunch}, {"restart", AppVerb::relaunch},
        {"reopen", AppVerb::relaunch},
    }};
    return lookUp(table, normVerb(word));
}

std::optional<WindowVerb> parseWindowVerb(std::string_view word) {
    static const std::array<std::pair<std::string_view, WindowVerb>, 21> table{{
        {"minimize", WindowVerb::minimize},     {"minimise", WindowVerb::minimize},
        {"min", WindowVerb::minimize},          {"zoom", WindowVerb::zoom},
        {"fullscreen", WindowVerb::fullscreen}, {"togglefullscreen", WindowVerb::fullscreen},
        {"close", WindowVerb::close},           {"center", WindowVerb::center},
        {"centre", WindowVerb::center},         {"lefthalf", WindowVerb::leftHalf},
        {"left", WindowVerb::leftHalf},         {"snapleft", WindowVerb::leftHalf},
        {"tileleft", WindowVerb::leftHalf},     {"righthalf", WindowVerb::rightHalf},
        {"right", WindowVerb::rightHalf},       {"snapright", WindowVerb::rightHalf},
        {"tileright", WindowVerb::rightHalf},   {"maximize", WindowVerb::maximize},
        {"maximise", WindowVerb::maximize},     {"max", WindowVerb::maximize},
        {"fill", WindowVerb::maximize},
    }};
    return lookUp(table, normVerb(word));
}

std::optional<SystemVerb> parseSystemVerb(std::string_view word, bool hasValue) {
    const std::string lower = Text::lowercased(word);
    if (auto v = ToviCore::fromRaw<SystemVerb>(lower)) return v;
    const std::string norm = normVerb(word);
    for (auto verb : ToviCore::allCases<SystemVerb>()) {
        if (normVerb(ToviCore::rawValue(verb)) == norm) return verb;
    }
    if (norm == "volume") return hasValue ? std::optional(SystemVerb::setVolume) : std::nullopt;
    static const std::array<std::pair<std::string_view, SystemVerb>, 27> table{{
        {"louder", SystemVerb::volumeUp},
        {"volup", SystemVerb::volumeUp},
        {"quieter", SystemVerb::volumeDown},
        {"voldown", SystemVerb::volumeDown},
        {"lock", SystemVerb::lockScreen},
        {"sleep", SystemVerb::sleepDisplay},
        {"displaysleep", SystemVerb::sleepDisplay},
        {"playpause", SystemVerb::playPause},
        {"play", SystemVerb::playPause},
        {"pause", SystemVerb::playPause},
        {"toggleplayback", SystemVerb::playPause},
        {"next", SystemVerb::nextTrack},
        {"skip", SystemVerb::nextTrack},
        {"previous", SystemVerb::previousTrack},
        {"prev", SystemVerb::previousTrack},
        {"back", SystemVerb::previousTrack},
        {"dark", SystemVerb::darkMode},
        {"light", SystemVerb::lightMode},
        {"dnd", SystemVerb::doNotDisturbOn},
        {"donotdisturb", SystemVerb::doNotDisturbOn},
        {"donotdisturbon", SystemVerb::doNotDisturbOn},
        {"focuson", SystemVerb::doNotDisturbOn},
        {"donotdisturboff", SystemVerb::doNotDisturbOff},
        {"focusoff", SystemVerb::doNotDisturbOff},
        {"desktop", SystemVerb::showDesktop},
        {"brighter", SystemVerb::brightnessUp},
        {"dimmer", SystemVerb::brightnessDown},
    }};
    return lookUp(table, norm);
}

std::optional<SoundTrigger> soundTrigger(std::string_view word) {
    const std::string norm = normVerb(word);
    if (auto t = ToviCore::fromRaw<SoundTrigger>(norm)) return t;
    static const std::array<std::pair<std::string_view, SoundTrigger>, 4> parts{{{"snap", SoundTrigger::snap},
                                                                                 {"clap", SoundTrigger::clap},
                                                                                 {"whistl", SoundTrigger::whistle},
                                                                                 {"knock", SoundTrigger::knock}}};
    for (const auto& [part, trigger] : parts) {
        if (norm.find(part) != std::string::npos) return trigger;
    }
    return std::nullopt;
}

ReplyNext replyNext(std::string_view word) {
    const std::string norm = normVerb(word);
    if (norm == "notforme") return ReplyNext::notForMe;
    if (norm == "look") return ReplyNext::more;
    if (auto v = ToviCore::fromRaw<ReplyNext>(Text::lowercased(word))) return *v;
    return ReplyNext::more;
}

}  // namespace ToviAgent::ActionCodec
