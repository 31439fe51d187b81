/*
 * Picks fixed pieces of guidance for a request by matching its words, and the name of the front
 * app, against a small set of topics. hints is the whole path: it calls topics, which folds the
 * request and tests it against the shared compiled patterns, then looks up one sentence for each
 * topic found. The patterns, editor names and sentences are built once, on first use, and are
 * constant afterwards. The ToviCore specialisations at the end turn a topic's raw string back into
 * the enum value.
 */
#include "ToviAgent/Prompt/DemoGuidance.h"

#include <cstdio>
#include <cstdlib>

#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviAgent/Prompt/PromptVocabulary.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::Prompt::DemoGuidance {

namespace Text = ToviPlatform::Text;
using ToviPlatform::Regex;

namespace {

// The patterns are fixed; one that does not compile is a programming error.
Regex compiled(std::string_view pattern) {
    try {
        return Regex(pattern);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ToviAgent/DemoGuidance: bad pattern %s: %s\n", std::string(pattern).c_str(),
                     error.what());
        // Compilation happens inside the first call of patterns(), so a bad pattern ends the
        // process at the first request examined, after its text and the error are on stderr.
        std::abort();
    }
}

// Members are initialised through compiled, so building one Patterns compiles the full set. The
// patterns are lower case with straight apostrophes and must be matched against folded text. The
// \b marks keep them to whole words: "record it" matches attachWords, "recorded" does not.
struct Patterns {
    Regex cameraWord = compiled(R"(\bcamera\b)");
    // "holding" is enough by itself, while "hold" needs "up", with at most one word such as "it"
    // between them: "hold this up" matches, "hold this" does not.
    Regex holding = compiled(
        R"(\b(holding|hold (it |this |that |these )?up|holding (it |this |that |these )?up|showing you|show you|in my hands?)\b)");
    Regex readVerb = compiled(R"(\b(read|look at|what is|what's|what does|what do)\b)");
    Regex pointer = compiled(R"(\b(this|that|these)\b)");
    Regex heldThing = compiled(R"(\b(recipes?|pages?|notes?|papers?|labels?|cards?|books?|handwriting)\b)");
    Regex attachWords =
        compiled(R"(\b(screenshots?|screen shots?|recordings?|record|capture|clip|attach|picture of)\b)");
    Regex ruleWords = compiled(
        R"(\b(every time|each time|whenever|from now on|any time|when i snap|snap my fingers|stop doing that)\b)");
    Regex docWords = compiled(R"(\b(code|shaders?|scripts?|files?|functions?)\b)");
    // "summar\w*" is an open stem, so "summary" and "summarise" both match; the other words match
    // just in the forms written out.
    Regex listWords =
        compiled(R"(\b(lists?|ingredients|prioriti[sz]e|summar\w*|what should i|inbox|emails|messages)\b)");
};

const Patterns& patterns() {
    static const Patterns value;
    return value;
}

std::string folded(std::string_view text) { return PromptVocabulary::lowerApostrophes(text); }

}  // namespace

std::string rawValue(Topic topic) {
    switch (topic) {
        case Topic::camera:
            return "camera";
        case Topic::attach:
            return "attach";
        case Topic::rule:
            return "rule";
        case Topic::documents:
            return "documents";
        case Topic::lists:
            return "lists";
    }
    return {};
}

// Entries are compared whole with the lowercased app name, so a new one must be the full name in
// lower case.
const std::unordered_set<std::string>& editors() {
    static const std::unordered_set<std::string> set{
        "sublime text", "visual studio code", "code",     "xcode", "textedit", "bbedit", "nova",
        "zed",          "coteditor",          "textmate", "cursor"};
    return set;
}

// All five texts are built on the first call, whichever topic is asked for, and the returned
// reference stays valid for the life of the program. The two texts with @NAME@ pass through
// AssistantName::named at that moment, so their wording is fixed from then on.
const std::string& sentence(Topic topic) {
    static const std::string camera = ToviCore::AssistantName::named(
        "@NAME@ sees the screen and, with camera, what the person holds up to it: \"this\" that nothing on the "
        "screen or in a listed window can be (a recipe, a page, a thing) is held up to the camera, so use camera and "
        "answer from its picture in reply (a list as well, never in an app unless one is named); never ask for it.");
    static const std::string attach =
        "To attach something on screen to an email or a message: capture (or record) it, by the id of the thing "
        "itself when listed (not its heading), else look and give its rectangle; open the reply to their email (a "
        "new message only when there is none from them), click its body, key cmd+v, then type only what the person "
        "asked you to say, in their words (no \"here is\", no subject or sentence of your own); leave it unsent: "
        "Send only when the person says send. Never type a file path or make up an address.";
    static const std::string rule = ToviCore::AssistantName::named(
        "\"From now on, every time I snap, X\" is a rule with request X (the person's exact words), then done. The "
        "rules in force are in @NAME@'s notes.");
    static const std::string documents =
        "To change a document's text or code: read it (no id); in the next reply, write the whole new text. If read "
        "gives the window's own text (a field), type into that field's id with replace true instead.";
    static const std::string lists =
        "Answer a list or a few items with a title line, then one item per line, each line starting with the item "
        "itself (no \"-\", \"\u2022\" or number). A list row shows only the start of an item (a message, a file): "
        "read before saying what the items say.";
    switch (topic) {
        case Topic::camera:
            return camera;
        case Topic::attach:
            return attach;
        case Topic::rule:
            return rule;
        case Topic::documents:
            return documents;
        case Topic::lists:
            // Lists leaves the switch and is returned below it, which gives the function a return
            // value on every path.
            break;
    }
    return lists;
}

// Topics are independent, so one request can yield several or none. They come out in the order of
// the tests, and hints keeps that order.
std::vector<Topic> topics(std::string_view request, const std::optional<std::string>& frontApp) {
    const Patterns& p = patterns();
    std::string text = folded(request);
    std::vector<Topic> out;
    // A camera word or a holding phrase is enough alone. Otherwise three signs are needed
    // together: "read this recipe" has the verb, the pointer and the thing, while "read this
    // email" lacks the thing and is not a camera request.
    if (p.cameraWord.matches(text) || p.holding.matches(text) ||
        (p.readVerb.matches(text) && p.pointer.matches(text) && p.heldThing.matches(text)))
        out.push_back(Topic::camera);
    if (p.attachWords.matches(text)) out.push_back(Topic::attach);
    if (p.ruleWords.matches(text)) out.push_back(Topic::rule);
    // An editor in front adds documents whatever the request says. With no front app known, the
    // words alone decide.
    if ((frontApp && editors().count(Text::lowercased(*frontApp))) || p.docWords.matches(text))
        out.push_back(Topic::documents);
    if (p.listWords.matches(text)) out.push_back(Topic::lists);
    return out;
}

std::vector<std::string> hints(std::string_view request, const std::optional<std::string>& frontApp) {
    std::vector<std::string> out;
    for (Topic topic : topics(request, frontApp)) out.push_back(sentence(topic));
    return out;
}

}  // namespace ToviAgent::Prompt::DemoGuidance

namespace ToviCore {

using ToviAgent::Prompt::DemoGuidance::Topic;

// Searches allCases for the topic whose rawValue equals the text exactly; an unknown string gives
// nullopt. A new topic must therefore be added to both rawValue and allCases to be found here.
template <>
std::optional<Topic> fromRaw<Topic>(std::string_view text) {
    for (Topic topic : allCases<Topic>())
        if (ToviAgent::Prompt::DemoGuidance::rawValue(topic) == text) return topic;
    return std::nullopt;
}

template <>
const std::vector<Topic>& allCases<Topic>() {
    static const std::vector<Topic> cases{Topic::camera, Topic::attach, Topic::rule, Topic::documents, Topic::lists};
    return cases;
}

}  // namespace ToviCore
