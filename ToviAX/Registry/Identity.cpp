#include "ToviAX/Registry/Identity.h"

#include <set>
#include <vector>

#include "ToviPlatform/Text/Text.h"

namespace ToviAX {

namespace {

namespace Text = ToviPlatform::Text;

constexpr std::string_view separator = " | ";

const std::set<std::string, std::less<>>& units() {
    static const std::set<std::string, std::less<>> table{
        "b",      "kb",      "mb",      "gb",   "tb",   "bytes", "kib", "mib", "gib",  "ms",
        "s",      "sec",     "min",     "h",    "hr",   "hrs",   "%",   "fps", "hz",   "khz",
        "mhz",    "ghz",     "w",       "mw",   "kw",   "v",     "ma",  "mah", "px",   "pt",
        "\u00b0", "\u00b0c", "\u00b0f", "kb/s", "mb/s", "gb/s",  "b/s", "bps", "kbps", "mbps",
    };
    return table;
}

bool isRunCharacter(const std::string& character, bool& numeric) {
    const auto s = Text::scalars(character);
    if (s.empty()) return false;
    if (Text::isNumber(s.front())) {
        numeric = true;
        return true;
    }
    return character == "," || character == "." || character == ":" || character == "\u202f" || character == "\u00a0";
}

}  // namespace

bool RegistryIdentity::isReading(std::string_view part) {
    const std::string text = Text::lowercased(Text::trimmed(part, Text::CharSet::whitespaces));
    if (text.empty() || text == "-" || text == "--" || text == "\u2014" || text == "n/a") return true;
    auto characters = Text::clusters(text);
    std::size_t i = 0;
    if (characters[0] == "+" || characters[0] == "-" || characters[0] == "\u2212") i = 1;
    if (i >= characters.size()) return false;
    bool numeric = false;
    while (i < characters.size() && isRunCharacter(characters[i], numeric)) ++i;
    if (!numeric) return false;
    std::string rest;
    for (; i < characters.size(); ++i) rest += characters[i];
    rest = Text::trimmed(rest, Text::CharSet::whitespaces);
    return rest.empty() || units().contains(rest);
}

std::string RegistryIdentity::stableKey() const {
    const auto parts = Text::components(label, separator);
    if (parts.size() < 2) return label;
    std::vector<std::string> kept;
    for (const auto& part : parts)
        if (!isReading(part)) kept.push_back(part);
    return kept.empty() ? label : Text::joined(kept, separator);
}

bool RegistryIdentity::isSameThing(const RegistryIdentity& other) const {
    return role == other.role && stableKey() == other.stableKey();
}

}  // namespace ToviAX
