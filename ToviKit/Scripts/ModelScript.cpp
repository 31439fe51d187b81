/*
 * Turns the text of a script into a `ModelScript`, and adapts its replies to the conversation when
 * they are played. `readScript` walks the lines once, gathering a block in an `Open` that `close`
 * turns into a reply, the declined words or an `Otherwise`. `scriptedModel` hands the replies to a
 * `ScriptedBackend` with a hook that runs `prepareReply`. That fills ids and answers into calls
 * through `fillIDs`, and picks the words of a text reply by what the request's user messages hold.
 */
#include "ToviKit/Scripts/ModelScript.h"

#include <cctype>
#include <utility>

#include "ToviAgent/Steps/StepRunner.h"
#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace {

using Step = ToviModels::ScriptedBackend::Step;
using ToviPlatform::Json;
using ToviPlatform::Text::trimmed;

// Lowers byte by byte. The cast to unsigned char is needed because `std::tolower` is undefined for
// negative values, which a plain char can hold in UTF-8 text.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool indented(std::string_view line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); }

// What a block of the script is building.
struct Open {
    // `none` means no block is open, so an indented line is then an error. The other kinds decide
    // what `close` makes of the fields below.
    enum class Kind { none, computer, streamed, reply, declined, otherwise } kind = Kind::none;
    // Each entry is one action object, already parsed and encoded again by `readScript`, so
    // `close` can join them as text.
    std::vector<std::string> actions;
    std::string text;
    std::string shown;  // an otherwise's condition
    // The line that opened the block. A fault found when the block ends is reported here, not at
    // the line that ended it.
    std::size_t line = 0;
};

// Ends the open block and moves its content into the script, returning a sentence on error. It
// runs before each unindented line that is neither blank nor a comment, and once more after the
// last line. With kind `none` it adds nothing.
std::optional<std::string> close(Open& open, ModelScript& script) {
    using Kind = Open::Kind;
    if (open.kind == Kind::computer || open.kind == Kind::streamed) {
        if (open.actions.empty())
            return "line " + std::to_string(open.line) + ": a computer call needs at least one action below it.";
        if (open.kind == Kind::streamed) {
            script.replies.push_back(Step::streamed(open.actions));
        } else {
            std::string arguments = "{\"actions\":[";
            // Builds one call from all the actions: a and b become {"actions":[a,b]}. The comma
            // goes before each action but the first.
            for (std::size_t i = 0; i < open.actions.size(); ++i) arguments += (i ? "," : "") + open.actions[i];
            script.replies.push_back(Step::tool("computer", arguments + "]}"));
        }
    } else if (open.kind == Kind::reply) {
        script.replies.push_back(Step::text(open.text));
    } else if (open.kind == Kind::declined) {
        if (!script.declined.empty()) return "line " + std::to_string(open.line) + ": a script has one declined:.";
        script.declined = open.text;
    } else if (open.kind == Kind::otherwise) {
        // The condition belongs to the last reply pushed, which must be words. Several if blocks
        // in a row attach to the same reply, since none of them adds to `replies`.
        const auto* reply = script.replies.empty() ? nullptr : std::get_if<Step::Text>(&script.replies.back().value);
        if (!reply) return "line " + std::to_string(open.line) + ": if \"…\": follows a reply:.";
        script.otherwise.push_back({.reply = reply->text, .shown = open.shown, .text = open.text});
    }
    // Clears the actions, words and line so that nothing leaks into the next block. The error
    // returns above skip this, as reading stops there.
    open = {};
    return std::nullopt;
}

constexpr std::string_view answerMark = "{answer}";
constexpr std::string_view answeredOpening = "the person answered: \"";

// The person's newest answer in the text, as the step's line quotes it; none without one.
std::optional<std::string> newestAnswer(const std::string& sent) {
    const auto at = sent.rfind(answeredOpening);
    if (at == std::string::npos) return std::nullopt;
    const auto from = at + answeredOpening.size();
    // `find` gives npos on a last line without a newline; the `min` turns that into the end of the
    // text. `from` lies past the opening, so `lineEnd - 1` cannot wrap below zero.
    const auto lineEnd = std::min(sent.find('\n', from), sent.size());
    // Searches back from the line's end, so an answer may hold quotes itself: from "see "you" at
    // five" comes see "you" at five. Without a closing quote the search lands on the opening's own
    // quote, before `from`, and gives none.
    const auto close = sent.rfind('"', lineEnd - 1);
    if (close == std::string::npos || close < from) return std::nullopt;
    return sent.substr(from, close - from);
}

// Every "id" member written "@Label", and every "{answer}" in a text, anywhere in the action.
void fillIn(Json& value, const std::string& screen, const std::optional<std::string>& answer) {
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            // A string under "id" is a label or a literal id and gets no "{answer}" replacement.
            // An unknown label leaves the member as it is. An "id" that is not a string goes
            // through the recursion like other members.
            if (key == "id" && member.is_string()) {
                const std::string text = member.get<std::string>();
                if (text.starts_with("@"))
                    if (auto id = elementID(screen, std::string_view(text).substr(1))) member = *id;
            } else {
                fillIn(member, screen, answer);
            }
        }
    } else if (value.is_array()) {
        for (auto& item : value) fillIn(item, screen, answer);
    } else if (value.is_string() && answer) {
        std::string text = value.get<std::string>();
        // The search resumes after the inserted answer. An answer that itself holds "{answer}"
        // would otherwise be replaced again and again without end.
        for (auto at = text.find(answerMark); at != std::string::npos; at = text.find(answerMark, at + answer->size()))
            text.replace(at, answerMark.size(), *answer);
        value = text;
    }
}

// Fills one JSON text and encodes it again. `screen` serves both as the place to look up labels
// and as the place to find the person's answer. Text that does not parse comes back unchanged.
std::string filled(const std::string& json, const std::string& screen) {
    auto value = ToviPlatform::JsonCoding::parse(json);
    if (!value) return json;
    fillIn(*value, screen, newestAnswer(screen));
    return ToviPlatform::JsonCoding::encode(*value);
}

// The texts of a message the model was sent.
std::string textOf(const ToviCore::LLMMessage& message) {
    std::string text;
    for (const auto& part : message.parts) {
        // The newline after each part keeps the next part's first element on a line of its own,
        // which `elementID` needs to recognise it.
        if (const auto* t = part.asText()) text += t->text + "\n";
        if (const auto* r = std::get_if<ToviCore::LLMPart::ToolResult>(&part.value)) text += r->text + "\n";
    }
    return text;
}

// The texts the model was sent, newest message last.
std::string sentText(const ToviCore::LLMRequest& request) {
    std::string text;
    for (const auto& message : request.messages)
        if (message.role == ToviCore::LLMRole::user) text += textOf(message);
    return text;
}

// The newest text the model was sent.
std::string newestText(const ToviCore::LLMRequest& request) {
    for (auto message = request.messages.rbegin(); message != request.messages.rend(); ++message)
        if (message->role == ToviCore::LLMRole::user) return textOf(*message);
    return "";
}

}  // namespace

std::variant<ModelScript, std::string> readScript(std::string_view text) {
    ModelScript script;
    Open open;
    std::size_t number = 0;
    std::size_t from = 0;
    // `from` may equal the size, which reads one empty last line after a final newline; it is
    // skipped below. Then `end + 1` passes the size and the loop ends.
    while (from <= text.size()) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string_view line = text.substr(from, end - from);
        from = end + 1;
        ++number;
        const std::string here = "line " + std::to_string(number) + ": ";
        const std::string content = trimmed(std::string(line));
        // Blank and comment lines are skipped before the indentation is looked at, so they may
        // stand inside a block without ending it.
        if (content.empty() || content.starts_with("#")) continue;
        if (indented(line)) {
            if (open.kind == Open::Kind::reply || open.kind == Open::Kind::declined ||
                open.kind == Open::Kind::otherwise) {
                open.text += "\n" + content;
            } else if (open.kind == Open::Kind::computer || open.kind == Open::Kind::streamed) {
                // Parsing here lets a bad action be reported with its own line. Encoding it again
                // evens out the spacing the script was written with.
                auto action = ToviPlatform::JsonCoding::parse(content);
                if (!action || !action->is_object()) return here + "an action is one JSON object: " + content;
                open.actions.push_back(ToviPlatform::JsonCoding::encode(*action));
            } else {
                return here + "an indented line belongs under computer:, reply:, if \"…\": or declined:.";
            }
            continue;
        }
        // Must come before `open.line` is set, as `close` reports with the old block's line and
        // then resets it. It also pushes the reply that a following if looks for.
        if (auto error = close(open, script)) return *error;
        open.line = number;
        if (content.starts_with("if \"")) {
            // if "shown": words
            const auto quote = content.find('"', 4);
            // The condition ends at the next quote, which a colon must follow directly. An empty
            // condition is refused because an empty text is found in any text. In if "Edited": No,
            // `quote` is 10, so the condition is the 6 characters from 4 and the words start after
            // index 11.
            if (quote == std::string::npos || content.compare(quote + 1, 1, ":") != 0 || quote == 4)
                return here + "write if \"what the screen shows\": and the words.";
            open.kind = Open::Kind::otherwise;
            open.shown = content.substr(4, quote - 4);
            open.text = trimmed(content.substr(quote + 2));
            continue;
        }
        // Only the first colon splits the line, so the rest may hold colons. The word is compared
        // in lower case: "Reply: Note: done" gives reply and "Note: done".
        const auto colon = content.find(':');
        if (colon == std::string::npos) return here + "expected \"word: …\", not \"" + content + "\".";
        const std::string word = lower(trimmed(content.substr(0, colon)));
        const std::string rest = trimmed(content.substr(colon + 1));
        if (word == "scene") {
            script.scene = rest;
        } else if (word == "desktop") {
            const auto kind = ToviPlatform::desktopKindFromRaw(rest);
            if (!kind) return here + "desktop: is this or practice.";
            script.desktop = *kind;
        } else if (word == "request") {
            script.request = rest;
        } else if (word == "shows") {
            script.shows = rest;
        } else if (word == "answer") {
            script.answers.push_back(rest);
        } else if (word == "computer" || word == "computer streamed") {
            open.kind = word == "computer" ? Open::Kind::computer : Open::Kind::streamed;
            if (!rest.empty()) return here + "the actions go on the lines below, indented.";
        } else if (word == "reply" || word == "declined") {
            open.kind = word == "reply" ? Open::Kind::reply : Open::Kind::declined;
            open.text = rest;
        } else if (word == "fail") {
            // Without a space `substr(0, npos)` takes the whole rest as the kind, and the sentence
            // is empty.
            const auto space = rest.find(' ');
            const auto kind = ToviCore::fromRaw<ToviCore::LLMError::Kind>(rest.substr(0, space));
            if (!kind) return here + "fail: takes a kind (network, server, badReply, …) and a sentence.";
            script.replies.push_back(
                Step::fail(ToviCore::LLMError(*kind, space == std::string::npos ? "" : rest.substr(space + 1))));
        } else {
            return here + "unknown word \"" + word + "\".";
        }
    }
    // The last block has no line after it to close it.
    if (auto error = close(open, script)) return *error;
    // Checked after the whole text is read, so scene:, desktop: and request: may come in any
    // order. These errors concern the script as a whole and carry no line.
    if (script.desktop == ToviPlatform::DesktopKind::thisComputer && !script.scene.empty())
        return "a script for this desktop (desktop: this) names no scene:.";
    if ((script.scene.empty() && script.desktop == ToviPlatform::DesktopKind::practice) || script.request.empty())
        return "a script names its scene: (or desktop: this) and its request:.";
    return script;
}

std::optional<std::int64_t> elementID(std::string_view screenText, std::string_view label) {
    const std::string wanted = lower(label);
    std::optional<std::int64_t> found;
    std::size_t from = 0;
    while (from < screenText.size()) {
        const std::size_t end = std::min(screenText.find('\n', from), screenText.size());
        std::string_view line = screenText.substr(from, end - from);
        from = end + 1;
        const auto open = line.find_first_not_of(' ');
        // An element line is leading spaces, digits in brackets, then a quoted label. Lines of
        // another shape are passed over, so prose in the same text does no harm.
        if (open == std::string_view::npos || line[open] != '[') continue;
        const auto shut = line.find(']', open);
        if (shut == std::string_view::npos) continue;
        const std::string_view digits = line.substr(open + 1, shut - open - 1);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
        const auto quote = line.find('"', shut);
        if (quote == std::string_view::npos) continue;
        const auto after = line.find('"', quote + 1);
        if (after == std::string_view::npos) continue;
        // Does not stop at the first match: a later one overwrites it, which makes the newest
        // element win. Only the first quoted text after the bracket counts as the label, not a
        // value quoted after it.
        if (lower(line.substr(quote + 1, after - quote - 1)) == wanted) found = std::stoll(std::string(digits));
    }
    return found;
}

void fillIDs(Step& reply, const ToviCore::LLMRequest& request) {
    // Words and failures hold no actions, so the texts need not be gathered for them.
    if (std::holds_alternative<Step::Text>(reply.value) || std::holds_alternative<Step::Fail>(reply.value)) return;
    const std::string screen = sentText(request);
    if (auto* tool = std::get_if<Step::Tool>(&reply.value)) tool->arguments = filled(tool->arguments, screen);
    if (auto* tools = std::get_if<Step::Tools>(&reply.value))
        for (auto& call : tools->calls) call.arguments = filled(call.arguments, screen);
    if (auto* streamed = std::get_if<Step::Actions>(&reply.value))
        for (auto& action : streamed->actions) action = filled(action, screen);
}

// Changes the reply in place. A call gets its ids and answer and is done; a text reply is left
// alone by `fillIDs` and has its words chosen below.
void prepareReply(Step& reply, const ToviCore::LLMRequest& request, const ModelScript& script) {
    fillIDs(reply, request);
    auto* text = std::get_if<Step::Text>(&reply.value);
    if (!text) return;
    // A model told of the person's no does not claim the step.
    if (!script.declined.empty() &&
        sentText(request).find(ToviAgent::StepRunner::declinedOpening) != std::string::npos) {
        text->text = script.declined;
        return;
    }
    // Nor does it claim what the screen shows did not happen.
    const std::string newest = newestText(request);
    for (const auto& otherwise : script.otherwise)
        if (otherwise.reply == text->text && newest.find(otherwise.shown) != std::string::npos) {
            text->text = otherwise.text;
            return;
        }
}

std::shared_ptr<ToviModels::ScriptedBackend> scriptedModel(const ModelScript& script, ToviModels::Timing timing) {
    auto backend = std::make_shared<ToviModels::ScriptedBackend>(script.replies, 0, 0, "Scripted", false, timing);
    // The lambda keeps its own copy of the script, as the hook can run after the caller's script
    // is gone.
    backend->client->setPrepare(
        [script](Step& reply, const ToviCore::LLMRequest& request) { prepareReply(reply, request, script); });
    return backend;
}

bool playsRequest(const ModelScript& script, std::string_view request) {
    // The script's own request needs no trimming, since `readScript` has already done it.
    return lower(script.request) == lower(trimmed(std::string(request)));
}

// The scene must match exactly, while the request is compared loosely. The first match wins and is
// returned as a copy; an empty scene looks among the scripts for this machine's own desktop.
std::optional<ModelScript> libraryScript(std::string_view scene, std::string_view request) {
    for (const auto& script : libraryScripts())
        if (script.scene == scene && playsRequest(script, request)) return script;
    return std::nullopt;
}

}  // namespace ToviKit
