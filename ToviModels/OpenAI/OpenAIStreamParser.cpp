/*
 * Turns the chunks of a chat reply into text, tool call and done events. Each chunk goes through
 * consume, which updates usage, routes text and gathers call fragments in calls; finish runs once
 * after the last chunk and releases whatever is still held back. A call is emitted when a later
 * one starts, when a finish reason arrives or at the end, and emittedUpTo marks how far that has
 * gone. In fallback mode fullText keeps the whole visible text and shownCount the part already
 * sent, so a call written as text can be held back and read at the end.
 */
#include "ToviModels/OpenAI/OpenAIStreamParser.h"

#include <algorithm>

#include "ToviPlatform/Text/Text.h"

namespace ToviModels {

using ToviCore::LLMError;
using ToviCore::LLMEvent;
namespace Text = ToviPlatform::Text;

namespace {

const std::string* stringMember(const JSON& object, std::string_view key) {
    const JSON* v = object[key];
    return v ? v->stringValue() : nullptr;
}

// A non-empty string member.
std::optional<std::string> nonEmpty(const JSON* object, std::string_view key) {
    if (!object) return std::nullopt;
    const std::string* s = stringMember(*object, key);
    if (!s || s->empty()) return std::nullopt;
    return *s;
}

// Where the last n characters of text begin. Only a tail window is
// segmented, so holding back the end of a long reply costs the same on
// every chunk; the window starts before any run of flag halves (whose
// pairing counts from the run's start) and falls back to the whole text
// when it holds too few characters.
std::size_t startOfLastCharacters(std::string_view text, std::size_t n) {
    // Matches the four UTF-8 bytes of one flag half, F0 9F 87 followed by A6 to BF.
    auto isRegionalIndicatorAt = [&](std::size_t at) {
        return at + 4 <= text.size() && static_cast<unsigned char>(text[at]) == 0xF0 &&
               static_cast<unsigned char>(text[at + 1]) == 0x9F && static_cast<unsigned char>(text[at + 2]) == 0x87 &&
               static_cast<unsigned char>(text[at + 3]) >= 0xA6 && static_cast<unsigned char>(text[at + 3]) <= 0xBF;
    };
    // Allows 64 bytes per character, which is 704 bytes for n = 10. The start then moves back off
    // any continuation byte, so the window doesn't open inside a code point.
    const std::size_t window = 64 * (n + 1);
    std::size_t from = text.size() > window ? text.size() - window : 0;
    while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
    while (from >= 4 && isRegionalIndicatorAt(from - 4)) from -= 4;
    // The boundaries include both the start and the end, so there is one more of them than
    // characters. With 12 characters and n = 10, bounds[2] is where the last ten begin.
    const auto bounds = Text::clusterBoundaries(text.substr(from));
    const std::size_t count = bounds.size() - 1;
    if (from == 0) return count > n ? bounds[count - n] : 0;
    // The first clusters of the window may be cut off from text before it, so the result is used
    // only when it lies at least three clusters in. Otherwise the whole text is segmented.
    if (count > n + 2) return from + bounds[count - n];
    const auto all = Text::clusterBoundaries(text);
    const std::size_t total = all.size() - 1;
    return total > n ? all[total - n] : 0;
}

// A missing or non-integer value leaves the earlier count in place, so a chunk without usage
// figures doesn't reset it.
void readCount(const JSON* value, std::int64_t& into) {
    if (!value) return;
    if (auto n = value->intValue()) into = *n;
}

}  // namespace

OpenAIStreamParser::OpenAIStreamParser(bool fallbackTools, std::set<std::string> toolNames, bool detectTextCalls,
                                       std::optional<std::string> compactTool)
    : fallbackTools(fallbackTools),
      toolNames(std::move(toolNames)),
      detectTextCalls(detectTextCalls),
      compactTool(std::move(compactTool)) {}

std::optional<std::string> OpenAIStreamParser::normalized(std::string_view args) {
    std::string text = Text::trimmed(args);
    if (text.empty()) return "{}";
    auto parsed = JSON::parse(text);
    if (!parsed) return std::nullopt;
    // Returns the trimmed source text rather than a rewritten one, so key order and number
    // spelling survive. Arrays, numbers and plain strings end in nullopt, just like JSON that is
    // cut short.
    if (parsed->objectValue()) return text;
    if (parsed->isNull()) return "{}";
    if (const std::string* inner = parsed->stringValue()) {
        std::string innerText = Text::trimmed(*inner);
        if (auto object = JSON::parse(innerText); object && object->objectValue()) return innerText;
    }
    return std::nullopt;
}

std::string OpenAIStreamParser::errorText(const JSON& error) {
    if (const std::string* s = error.stringValue()) return *s;
    if (const std::string* m = error.objectValue() ? stringMember(error, "message") : nullptr) return *m;
    return "unknown error";
}

// fullText counts too, so text that is still held back in fallback mode keeps a length stop from
// being reported as an empty reply.
bool OpenAIStreamParser::nothingShown() const { return !shownAny && !anyCallEmitted && fullText.empty(); }

OpenAIStreamParser::Events OpenAIStreamParser::consume(std::string_view data) {
    Events out;
    std::string trimmed = Text::trimmed(data);
    if (trimmed.empty() || trimmed == "[DONE]") return out;
    auto parsed = JSON::parse(trimmed);
    if (!parsed || !parsed->objectValue()) return out;
    const JSON& chunk = *parsed;

    if (const JSON* error = chunk["error"]; error && !error->isNull())
        throw LLMError(LLMError::Kind::server, "The model server reported an error: " + errorText(*error));

    // Read before the choices check because the usage chunk of a stream arrives with an empty
    // choices list.
    if (const JSON* u = chunk["usage"]; u && u->objectValue()) {
        readCount((*u)["prompt_tokens"], usage.inputTokens);
        readCount((*u)["completion_tokens"], usage.outputTokens);
        const JSON* details = (*u)["prompt_tokens_details"];
        const JSON* cached = details ? (*details)["cached_tokens"] : nullptr;
        readCount(cached ? cached : (*u)["cached_tokens"], usage.cachedTokens);
    }

    const JSON* choices = chunk["choices"];
    if (!choices || !choices->arrayValue() || choices->arrayValue()->empty()) return out;
    sawChoice = true;
    const JSON& choice = choices->arrayValue()->front();
    // Streamed chunks carry "delta" and a whole reply carries "message"; both have the same
    // members, so one path serves both.
    const JSON* delta = choice["delta"] ? choice["delta"] : choice["message"];
    if (delta && delta->objectValue()) {
        if (const std::string* content = stringMember(*delta, "content"); content && !content->empty())
            text(*content, out);
        if (!compactTool) {
            if (const JSON* fragments = (*delta)["tool_calls"]; fragments && fragments->arrayValue())
                for (const JSON& fragment : *fragments->arrayValue()) addCallFragment(fragment, out);
        }
    }
    if (const std::string* reason = stringMember(choice, "finish_reason")) {
        finishReason = *reason;
        // A finish reason means no more fragments are due, so all waiting calls go out. This has
        // to precede the length check, which looks at whether a call was emitted.
        emit(calls.size(), false, out);
        if (*reason == "length" && nothingShown()) throw truncated();
    }
    return out;
}

void OpenAIStreamParser::text(std::string_view delta, Events& out) {
    if (compactTool) {
        routeCompact(delta, out);
        return;
    }
    std::string shown = think.feed(delta);
    if (!shown.empty()) visible(shown, out);
}

void OpenAIStreamParser::showText(std::string text, Events& out) {
    if (text.empty()) return;
    shownAny = true;
    out.push_back(LLMEvent::text(std::move(text)));
}

// Without fallback tools, text is shown at once. Otherwise it is shown up to the first possible
// call marker, or up to the last ten characters if there is none. The longest marker, <tool_call>,
// has eleven characters, so an unfinished one always fits in the held part.
void OpenAIStreamParser::visible(const std::string& text, Events& out) {
    fullText += text;
    if (!fallbackTools) {
        shownCount = fullText.size();
        showText(text, out);
        return;
    }
    // No marker lies before shownCount: what is shown never reaches one.
    std::size_t limit = firstCallMarker(std::string_view(fullText).substr(shownCount));
    if (limit != std::string::npos)
        limit += shownCount;
    else
        limit = startOfLastCharacters(fullText, 10);
    // Once a marker is found, limit stays at it and nothing more is shown until finish decides
    // whether it was a call.
    if (shownCount < limit) {
        showText(fullText.substr(shownCount, limit - shownCount), out);
        shownCount = limit;
    }
}

void OpenAIStreamParser::addCallFragment(const JSON& fragment, Events& out) {
    static const JSON empty = JSON::object();
    const JSON& f = fragment.objectValue() ? fragment : empty;
    std::optional<std::int64_t> index;
    if (const JSON* i = f["index"]) index = i->intValue();
    std::optional<std::string> id = nonEmpty(&f, "id");
    const JSON* function = f["function"];
    std::optional<std::string> name = function && function->objectValue() ? nonEmpty(function, "name") : std::nullopt;
    const JSON* arguments = function && function->objectValue() ? (*function)["arguments"] : nullptr;
    const JSON* extra = f["extra_content"];

    std::optional<std::size_t> position;
    if (index) {
        if (auto it = positionForIndex.find(*index); it != positionForIndex.end()) position = it->second;
    } else {
        // Servers that send no index are taken to continue the call touched last.
        position = lastPosition;
    }
    if (position) {
        const PartialCall& call = calls[*position];
        // The slot is given up for a new call if its call was already emitted, if the id differs,
        // or if a name arrives after the arguments are already complete. This separates calls that
        // a server sends under one index.
        bool replaced = *position < emittedUpTo || (id && call.id && *id != *call.id) ||
                        (name && !call.name.empty() && !call.args.empty() && normalized(call.args));
        if (replaced) position.reset();
    }
    if (!position) {
        emit(calls.size(), false, out);
        calls.emplace_back();
        position = calls.size() - 1;
    }
    if (index) positionForIndex[*index] = *position;

    // Looked up again because emplace_back may have moved the elements of calls.
    PartialCall& call = calls[*position];
    lastPosition = position;
    if (id) call.id = id;
    if (name) {
        // A differing name is taken as the next piece, so "get_" and then "time" give "get_time";
        // the same name sent again isn't doubled.
        if (!call.name.empty() && call.name != *name)
            call.name += *name;
        else
            call.name = *name;
    }
    if (arguments) {
        // String arguments arrive in pieces and are appended, while a ready JSON value replaces
        // what was gathered.
        if (const std::string* s = arguments->stringValue())
            call.args += *s;
        else if (!arguments->isNull())
            call.args = arguments->text();
    }
    if (extra && !extra->isNull()) call.extra = *extra;
}

void OpenAIStreamParser::emit(std::size_t upTo, bool streamEnded, Events& out) {
    for (std::size_t position = emittedUpTo; position < upTo; ++position) {
        const PartialCall& call = calls[position];
        if (call.name.empty()) continue;
        std::string id;
        if (call.id && !call.id->empty()) {
            id = *call.id;
        } else {
            // The counter keeps made-up ids distinct: a first call without an id becomes
            // "call_1_1".
            ++synthesized;
            id = "call_" + std::to_string(position + 1) + "_" + std::to_string(synthesized);
        }
        // second is true only for a new key, so an id is listed once even if its extra is
        // replaced.
        if (call.extra && extras.insert_or_assign(id, *call.extra).second) extraIds.push_back(id);
        std::optional<std::string> arguments = normalized(call.args);
        // Incomplete arguments are an error if the reply hit its length limit or the stream ended
        // without a finish reason. Otherwise the raw text is passed on. Moving emittedUpTo before
        // each throw keeps the call from being emitted again.
        if (!arguments) {
            if (finishReason == "length") {
                emittedUpTo = position + 1;
                throw truncated();
            }
            if (streamEnded) {
                emittedUpTo = position + 1;
                throw LLMError(LLMError::Kind::network,
                               "The model server closed the connection in the middle of a tool call.");
            }
            arguments = call.args;
        }
        out.push_back(LLMEvent::toolCall(ToviCore::ToolCall{id, call.name, *arguments, nullptr}));
        anyCallEmitted = true;
    }
    emittedUpTo = std::max(emittedUpTo, upTo);
}

OpenAIStreamParser::Events OpenAIStreamParser::finish() {
    Events out;
    if (compactTool) {
        if (!finishCompact(out)) return {};
        out.push_back(LLMEvent::done(usage));
        return out;
    }
    emit(calls.size(), !finishReason.has_value(), out);
    if (std::string rest = think.drain(); !rest.empty()) visible(rest, out);

    // Native calls take priority in detection mode: the text is searched only if none was emitted.
    if (fallbackTools || (detectTextCalls && !anyCallEmitted)) {
        FallbackCalls found = parseFallbackCalls(fullText, toolNames);
        if (!found.calls.empty()) {
            if (fallbackTools) {
                // Only the text before the calls that hasn't been sent yet is shown, ahead of the
                // call events. In detection mode the text has already gone out in full, so just
                // the flag is set.
                if (shownCount < found.visible.size()) showText(found.visible.substr(shownCount), out);
            } else {
                foundTextCalls = true;
            }
            for (std::size_t i = 0; i < found.calls.size(); ++i) {
                out.push_back(LLMEvent::toolCall(ToviCore::ToolCall{
                    "call_text_" + std::to_string(i + 1), found.calls[i].name, found.calls[i].arguments, nullptr}));
                anyCallEmitted = true;
            }
        } else if (fallbackTools && shownCount < fullText.size()) {
            // No call was found, so the held tail was ordinary text after all.
            showText(fullText.substr(shownCount), out);
            shownCount = fullText.size();
        }
    }
    if (finishReason == "length" && nothingShown()) throw truncated();
    out.push_back(LLMEvent::done(usage));
    return out;
}

}  // namespace ToviModels
