// Reading a whole batch: fences, JSON inside strings, wrappers and list keys.
#include <string>
#include <vector>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::ActionCodec {

namespace Text = ToviPlatform::Text;

namespace {

// Turns the raw argument text of a tool call into numbered results, one or more for each action.
// parseAll strips a code fence, parses the JSON, lets extractItems unwrap it and hands each object
// to parseOne. The Box passed along gathers notes by action number, which are attached at the end,
// after any early done has been replaced by an issue. parseNoted makes a new Box for each call, so
// notes never carry over, and the parse overloads drop them.
constexpr int kMaxUnwrapDepth = 4;

ParseIssue batchIssue(std::int64_t index, std::string message) {
    return ParseIssue{index, std::move(message), std::nullopt};
}

// Expects trimmed text, since the fence must be at the very start. The opening line goes as a
// whole, with a language word such as json; the last line goes only if it is a fence too, so an
// unclosed block keeps its last line.
std::string stripFences(const std::string& text) {
    if (text.rfind("```", 0) != 0) return text;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find('\n', start);
        lines.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    lines.erase(lines.begin());
    if (!lines.empty() && Text::trimmed(lines.back(), Text::CharSet::whitespaces).rfind("```", 0) == 0)
        lines.pop_back();
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
    return Text::trimmed(joined);
}

std::vector<Json> extractItems(const Json& value, int depth) {
    // Stops endless nesting. The empty result reaches parseAll, which reports an empty actions
    // list.
    if (depth >= kMaxUnwrapDepth) return {};
    if (value.is_array()) return std::vector<Json>(value.begin(), value.end());
    if (value.is_string()) {
        const std::string inner = stripFences(Text::trimmed(value.get_ref<const std::string&>()));
        // Handles JSON written as a string: {"actions":"[{…}]"} passes the object at depth 0, the
        // string at 1 and the array at 2. A string inside a string is not followed and stays an
        // item, which parseAll then rejects as not an object.
        if (auto parsed = ToviPlatform::JsonCoding::parse(inner); parsed && !parsed->is_string()) {
            return extractItems(*parsed, depth + 1);
        }
        return {value};
    }
    if (value.is_object()) {
        const Fields fields(value);
        // The order matters when several keys are present. "action" comes last because it may hold
        // the verb instead of a list.
        for (std::string_view key : {"actions", "steps", "batch", "commands", "action"}) {
            const Json* member = fields.get(key);
            if (!member) continue;
            if (member->is_array()) return extractItems(*member, depth + 1);
            if (member->is_object()) return {*member};
            if (member->is_string()) {
                // In {"action":"click","id":12} the object is the action itself, not a wrapper
                // around one.
                if (key == "action" && verbFor(member->get_ref<const std::string&>())) return {value};
                auto items = extractItems(*member, depth + 1);
                // Text counts as a batch only if it yields an object. {"commands":"ls"} yields
                // just a string, so the search goes on and the whole object is kept as one action.
                for (const auto& item : items) {
                    if (item.is_object()) return items;
                }
            }
        }
        return {value};
    }
    return {value};
}

std::vector<NotedResult> parseAll(std::string_view text, const std::optional<std::string>& toolName, Box& box) {
    const std::optional<Verb> implied = toolName ? verbFor(*toolName) : std::nullopt;
    std::vector<ParseResult> results;
    std::vector<std::int64_t> numbers;  // the action object each result came from
    auto single = [&](ParseIssue issue) {
        return std::vector<NotedResult>{NotedResult{std::move(issue), std::nullopt}};
    };

    const std::string body = stripFences(Text::trimmed(text));
    if (body.empty()) {
        if (!implied)
            return single(batchIssue(1, "No actions given. Pass {\"actions\":[{\"do\":\"click\",\"id\":12}]}."));
        // Empty arguments are fine when the tool name implies a verb: an empty object is parsed,
        // and parseOne decides whether that verb can do without fields.
        for (auto& r : parseOne(Json::object(), 1, implied, box)) {
            results.push_back(std::move(r));
            numbers.push_back(1);
        }
    } else {
        auto value = ToviPlatform::JsonCoding::parse(body);
        if (!value) {
            return single(batchIssue(
                1,
                "The arguments are not valid JSON. Pass one JSON object: {\"actions\":[{\"do\":\"key\",\"keys\":"
                "\"cmd+l\"},{\"do\":\"type\",\"text\":\"https://example.com\",\"submit\":true}]}."));
        }
        const auto items = extractItems(*value, 0);
        if (items.empty()) {
            return single(batchIssue(1,
                                     "The actions list is empty. Pass at least one action, e.g. {\"actions\":[{\"do\":"
                                     "\"click\",\"id\":12}]}, or answer in plain text if you are done."));
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto number = static_cast<std::int64_t>(i + 1);
            // A bad item gives an issue under its own number and the rest are still read, so later
            // numbers match the model's list.
            if (!items[i].is_object()) {
                results.push_back(batchIssue(number, "Action " + std::to_string(number) +
                                                         " is not an object. Each action is an object like "
                                                         "{\"do\":\"click\",\"id\":12}."));
                numbers.push_back(number);
                continue;
            }
            for (auto& r : parseOne(items[i], number, implied, box)) {
                results.push_back(std::move(r));
                numbers.push_back(number);
            }
        }
    }

    auto isDone = [](const ParseResult& r) {
        auto a = actionOf(r);
        return a && a->is<ToviCore::Action::Done>();
    };
    // Only the last result may be a done: one followed by anything, even an
    // issue, would end the task before what the model asked for after it.
    for (std::size_t i = 0; i + 1 < results.size(); ++i) {
        // For a done followed by a click, the done becomes an issue and the click stays. Replacing
        // it in place keeps results and numbers in step.
        if (isDone(results[i])) {
            const auto n = std::to_string(numbers[i]);
            results[i] = batchIssue(numbers[i], "Action " + n +
                                                    " (done): done must be the last action of the batch. Put it at "
                                                    "the end, or leave it off.");
        }
    }

    std::vector<NotedResult> noted;
    noted.reserve(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        // Looked up by action number, not by position, so results from the same object share its
        // note.
        auto note = box.notes.find(numbers[i]);
        noted.push_back(NotedResult{std::move(results[i]),
                                    note == box.notes.end() ? std::nullopt : std::optional<std::string>(note->second)});
    }
    return noted;
}

std::vector<ParseResult> dropNotes(std::vector<NotedResult> noted) {
    std::vector<ParseResult> out;
    out.reserve(noted.size());
    for (auto& n : noted) out.push_back(std::move(n.result));
    return out;
}

}  // namespace

std::vector<NotedResult> parseNoted(std::string_view text, const std::optional<std::string>& toolName,
                                    const ToviCore::Observation* observation) {
    Box box(observation);
    return parseAll(text, toolName, box);
}

std::vector<ParseResult> parse(std::string_view text, const std::optional<std::string>& toolName) {
    return dropNotes(parseNoted(text, toolName, nullptr));
}

std::vector<ParseResult> parse(std::string_view text, const ToviCore::Observation* observation) {
    return dropNotes(parseNoted(text, std::nullopt, observation));
}

}  // namespace ToviAgent::ActionCodec
