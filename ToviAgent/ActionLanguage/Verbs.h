#pragma once
// Verb words and what they select, and the payload words of some verbs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "ToviAgent/ActionLanguage/Fields.h"
#include "ToviCore/Actions/PayloadVocabulary.h"
#include "ToviCore/Gate/StandingRule.h"

namespace ToviAgent::ActionCodec {

// The canonical verb of an action object.
enum class Canon {
    click,
    hover,
    type,
    key,
    scroll,
    drag,
    setValue,
    menu,
    open,
    app,
    window,
    switchWindow,
    system,
    read,
    shell,
    applescript,
    wait,
    say,
    ask,
    remember,
    done,
    look,
    press,
    stroke,
    hold,
    watch,
    camera,
    capture,
    record,
    rule,
    write,
};

// What one verb word selects.
struct Verb {
    Canon canon = Canon::click;
    std::optional<std::int64_t> count;
    std::optional<ToviCore::MouseButton> button;
    std::optional<std::string> dir;
    std::optional<ToviCore::AppVerb> appVerb;
    std::optional<ToviCore::WindowVerb> windowVerb;
    std::optional<std::string> keys;
    bool submitsText = false;

    bool operator==(const Verb&) const = default;
};

// The outcome of looking for the verb of one action object.
struct VerbLookup {
    struct Found {
        Verb verb;
        std::string key;  // the key that named it, as listed ("do", "type", …)
        bool operator==(const Found&) const = default;
    };
    struct Unknown {
        std::string word;
        bool operator==(const Unknown&) const = default;
    };
    struct NeedsExplicit {
        std::string word;
        bool operator==(const NeedsExplicit&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    std::variant<Found, Unknown, NeedsExplicit, None> value = None{};
    bool operator==(const VerbLookup&) const = default;
};

// The alias table: normalised word to verb.
const std::unordered_map<std::string, Verb>& verbs();
// The verb a word names, when it names one.
[[nodiscard]] std::optional<Verb> verbFor(std::string_view word);
// The valid verb list shown to the model.
const std::string& verbListText();

// `wrapped`: the object has a wrapper member holding an object.
VerbLookup findVerb(const Fields& fields, bool wrapped);
[[nodiscard]] bool isConsequential(const Verb& verb);
// Snake-case name for messages; look is "wait", press is "key".
[[nodiscard]] std::string verbName(const Verb& verb);

[[nodiscard]] std::optional<ToviCore::AppVerb> parseAppVerb(std::string_view word);
std::optional<ToviCore::WindowVerb> parseWindowVerb(std::string_view word);
[[nodiscard]] std::optional<ToviCore::SystemVerb> parseSystemVerb(std::string_view word, bool hasValue);
std::optional<ToviCore::SoundTrigger> soundTrigger(std::string_view word);
ToviCore::ReplyNext replyNext(std::string_view word);

}  // namespace ToviAgent::ActionCodec
