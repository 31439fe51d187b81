#pragma once
// How the typing verb puts text into a field (set through accessibility,
// typed as key events, or pasted), whether the text really went in, long
// text cut for the key-event path, and the steps before typing without a
// target.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ToviAct {

enum class InsertStrategy { axInsert, keyEvents, paste };

[[nodiscard]] std::string rawValue(InsertStrategy strategy);

struct InsertContext {
    std::string text;
    bool axSettable = false;  // the focused element's value can be set through accessibility
    bool isWeb = false;       // the field lies in web content
    bool isSecure = false;    // a secure text field
    bool canPostEvents = true;
    bool operator==(const InsertContext&) const = default;
};

namespace InsertPlanner {

inline constexpr std::size_t pasteThreshold = 400;  // characters

// In the order to try; none for a secure field or empty text.
[[nodiscard]] std::vector<InsertStrategy> strategies(const InsertContext& context);
// CR LF and lone CR as LF, no-break spaces as spaces: how fields are compared.
[[nodiscard]] std::string normalised(std::string_view text);
// Line endings and no-break spaces read alike; the text must be newly in
// the field (or in it more often than before).
[[nodiscard]] bool didInsert(std::string_view text, std::string_view before, std::string_view after);

}  // namespace InsertPlanner

namespace TextChunker {
// Pieces of at most `maxUnits` UTF-16 units, never splitting a character;
// a longer character is a piece of its own.
[[nodiscard]] std::vector<std::string> chunks(std::string_view text, std::int64_t maxUnits);
}  // namespace TextChunker

enum class TypePrep { bringFront, keyWindowOnTop, readFocus };

namespace TypePreps {
[[nodiscard]] std::vector<TypePrep> untargeted(bool background);
}  // namespace TypePreps

}  // namespace ToviAct
