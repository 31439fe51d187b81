/*
 * Finds tool calls that a model wrote into its reply as text and separates them from the text
 * meant for the reader. parseFallbackCalls works from the end backwards, peeling off tagged or
 * fenced blocks and passing each to readCall, and stops at the first thing that isn't a call.
 * firstCallMarker gives streaming code the earliest place where such a block might begin.
 */
#include "ToviModels/OpenAI/TextToolCalls.h"

#include <algorithm>
#include <optional>

#include "ToviModels/Transport/JSON.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviModels {

namespace Text = ToviPlatform::Text;

namespace {

constexpr std::string_view fence = "```";
constexpr std::string_view tagOpen = "<tool_call>";
constexpr std::string_view tagClose = "</tool_call>";

std::string trim(std::string_view s) { return Text::trimmed(s); }

// One block read as a call, or nothing.
std::optional<TextCall> readCall(std::string_view block, const std::set<std::string>& known) {
    std::string body = trim(block);
    if (body.empty() || body.front() != '{') return std::nullopt;
    auto parsed = JSON::parse(body);
    if (!parsed || !parsed->objectValue()) return std::nullopt;
    const std::string* name = nullptr;
    // The first of these keys with a string value names the tool. An empty known set accepts any
    // name.
    for (const char* key : {"tool", "name", "function"}) {
        if (const JSON* v = (*parsed)[key]; v && v->stringValue()) {
            name = v->stringValue();
            break;
        }
    }
    if (!name) return std::nullopt;
    if (!known.empty() && !known.count(*name)) return std::nullopt;
    JSON arguments = JSON::object();
    for (const char* key : {"arguments", "args", "parameters", "input"}) {
        if (const JSON* v = (*parsed)[key]) {
            arguments = v->stringValue() ? JSON::arguments(*v->stringValue()) : *v;
            break;
        }
    }
    return TextCall{*name, arguments.text()};
}

// The content of a fenced block without its language line.
std::string_view fencedContent(std::string_view block) {
    auto nl = block.find('\n');
    if (nl == std::string_view::npos) return block;
    std::string_view first = block.substr(0, nl);
    // An empty first line passes as well and is dropped like "json"; a line such as {"tool": stays
    // because it isn't all letters.
    bool letters = std::all_of(first.begin(), first.end(),
                               [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
    return letters ? block.substr(nl + 1) : block;
}

}  // namespace

std::size_t firstCallMarker(std::string_view text) {
    // npos is the largest size_t, so min picks the earliest marker found and gives npos only when
    // all three are absent.
    return std::min({text.find(fence), text.find(tagOpen), text.find('{')});
}

FallbackCalls parseFallbackCalls(std::string_view text, const std::set<std::string>& known) {
    std::string rest = trim(text);
    std::vector<TextCall> calls;
    while (true) {
        if (rest.ends_with(tagClose) && rest.find(tagOpen) != std::string::npos) {
            std::size_t open = rest.rfind(tagOpen);
            std::size_t from = open + tagOpen.size();
            std::size_t to = rest.size() - tagClose.size();
            if (to < from) break;
            auto call = readCall(std::string_view(rest).substr(from, to - from), known);
            if (!call) break;
            // Blocks are met last to first, so inserting at the front restores their order in the
            // text.
            calls.insert(calls.begin(), *call);
            rest = trim(std::string_view(rest).substr(0, open));
            continue;
        }
        if (rest.ends_with(fence)) {
            if (rest.size() < 2 * fence.size()) break;
            std::size_t close = rest.size() - fence.size();
            // The search starts three bytes before the closing fence, so the two fences can't
            // overlap.
            std::size_t open = rest.rfind(fence, close - fence.size());
            if (open == std::string::npos) break;
            std::string_view block = std::string_view(rest).substr(open + fence.size(), close - open - fence.size());
            auto call = readCall(fencedContent(block), known);
            if (!call) break;
            calls.insert(calls.begin(), *call);
            rest = trim(std::string_view(rest).substr(0, open));
            continue;
        }
        // A bare object counts only if no block was found. Each brace is tried until the text from
        // there to the end reads as a call: in Use {x} {"tool":"a"} the first fails and the second
        // succeeds.
        if (calls.empty() && rest.ends_with("}")) {
            for (std::size_t brace = rest.find('{'); brace != std::string::npos; brace = rest.find('{', brace + 1)) {
                if (auto call = readCall(std::string_view(rest).substr(brace), known)) {
                    calls.push_back(*call);
                    rest = trim(std::string_view(rest).substr(0, brace));
                    break;
                }
            }
        }
        break;
    }
    FallbackCalls result;
    if (calls.empty()) {
        result.visible = std::string(text);
        return result;
    }
    result.calls = std::move(calls);
    if (!rest.empty()) {
        // rest has lost its outer whitespace, so it is located in the original text. Keeping
        // everything before it makes visible line up with byte offsets into that text: "  Hi"
        // before a call gives "  Hi\n".
        std::size_t at = text.find(rest);
        result.visible =
            (at == std::string_view::npos ? std::string(text) : std::string(text.substr(0, at + rest.size()))) + "\n";
    }
    return result;
}

}  // namespace ToviModels
