#pragma once
// Tool calls written into reply text: "<tool_call>" blocks, fenced JSON
// blocks and a bare object at the very end.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ToviModels {

struct TextCall {
    std::string name;
    std::string arguments;  // compact JSON text

    bool operator==(const TextCall&) const = default;
};

struct FallbackCalls {
    std::vector<TextCall> calls;  // in text order
    std::string visible;          // the text to show before them

    bool operator==(const FallbackCalls&) const = default;
};

// Peels call blocks off the end of the text. When `known` is not empty a
// call must name one of its tools.
FallbackCalls parseFallbackCalls(std::string_view text, const std::set<std::string>& known);

// Where text-tool mode stops showing streamed text: the first fence,
// "<tool_call>" or opening brace; npos when there is none.
[[nodiscard]] std::size_t firstCallMarker(std::string_view text);

}  // namespace ToviModels
