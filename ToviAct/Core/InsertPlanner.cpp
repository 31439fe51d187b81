/*
 * Plans how text gets into a field and judges from the field's value before and after whether it
 * arrived. It also cuts long text into pieces and lists the steps that come before typing without
 * a target. These are separate helpers that keep no state; the caller carries out what they
 * answer.
 */
#include "ToviAct/Core/InsertPlanner.h"

#include "ToviCore/Support/RawValue.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace {
constexpr ToviCore::RawTable::Table<InsertStrategy, 3> strategyWords{{
    {InsertStrategy::axInsert, "ax-insert"},
    {InsertStrategy::keyEvents, "key-events"},
    {InsertStrategy::paste, "paste"},
}};
}  // namespace

std::string rawValue(InsertStrategy strategy) { return ToviCore::RawTable::word(strategyWords, strategy); }

namespace InsertPlanner {

std::string normalised(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += '\n';
            // Skipping the LF of a pair makes it one line break: CR CR LF gives two LF, not three.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            // A no-break space is the two bytes C2 A0 in UTF-8, so both are consumed. A C2 that
            // begins another character is copied unchanged.
            out += ' ';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// Occurrences that do not overlap.
std::size_t occurrences(std::string_view haystack, std::string_view needle) {
    std::size_t count = 0;
    // The needle must not be empty, or the search would never advance; didInsert returns before
    // that can happen. "aa" in "aaaa" counts 2.
    for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
         at = haystack.find(needle, at + needle.size()))
        ++count;
    return count;
}

}  // namespace

std::vector<InsertStrategy> strategies(const InsertContext& context) {
    if (context.isSecure || context.text.empty()) return {};
    const bool oneLine = context.text.find_first_of("\r\n") == std::string::npos;
    const bool isShort = oneLine && ToviPlatform::Text::clusterCount(context.text) <= pasteThreshold;
    // Key events and paste both need posted events, so only the accessibility way is left, and
    // here web content does not rule it out.
    if (!context.canPostEvents) {
        if (context.axSettable) return {InsertStrategy::axInsert};
        return {};
    }
    std::vector<InsertStrategy> out;
    // A settable native field given "hi" yields axInsert, keyEvents, paste; the same field in web
    // content yields keyEvents, paste.
    if (context.axSettable && !context.isWeb) out.push_back(InsertStrategy::axInsert);
    if (isShort) out.push_back(InsertStrategy::keyEvents);
    out.push_back(InsertStrategy::paste);
    return out;
}

bool didInsert(std::string_view text, std::string_view before, std::string_view after) {
    const std::string t = normalised(text);
    const std::string b = normalised(before);
    const std::string a = normalised(after);
    if (t.empty() || a == b) return false;
    if (!ToviPlatform::Text::contains(a, t)) return false;
    if (!ToviPlatform::Text::contains(b, t)) return true;
    // The text was there already, so its count must grow: "ab" typed after "ab" gives "abab", 2
    // against 1.
    return occurrences(a, t) > occurrences(b, t);
}

}  // namespace InsertPlanner

namespace TextChunker {

std::vector<std::string> chunks(std::string_view text, std::int64_t maxUnits) {
    std::vector<std::string> out;
    std::string current;
    std::int64_t units = 0;
    for (const auto& character : ToviPlatform::Text::clusters(text)) {
        const auto size = static_cast<std::int64_t>(ToviPlatform::Text::utf16Length(character));
        // With maxUnits 4, "ab", an emoji of 2 units and "c" give two pieces, since 4 + 1 is over
        // the limit. The test for an empty piece keeps an oversized first character from pushing
        // out an empty string.
        if (!current.empty() && units + size > maxUnits) {
            out.push_back(std::move(current));
            current.clear();
            units = 0;
        }
        current += character;
        units += size;
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

}  // namespace TextChunker

namespace TypePreps {
std::vector<TypePrep> untargeted(bool background) {
    if (background) return {TypePrep::keyWindowOnTop, TypePrep::readFocus};
    return {TypePrep::bringFront, TypePrep::keyWindowOnTop, TypePrep::readFocus};
}
}  // namespace TypePreps

}  // namespace ToviAct
