/*
 * Decides whether two texts read the same by comparing their NFC forms, and lifts that rule to
 * optionals, map values and the states that carry sentences. The sameState overloads all go
 * through sameCase, which first checks that both sides hold the same case and then hands the two
 * payloads to samePayload. Overload resolution there picks text comparison for payloads with a
 * sentence and plain equality for the rest.
 */
#include "ToviUI/Values/SameText.h"

#include <type_traits>
#include <variant>

#include "ToviPlatform/Text/Text.h"

namespace ToviUI {

namespace Text = ToviPlatform::Text;

bool sameText(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // ASCII is already in NFC, so two differing ASCII texts need no normalizing. Both must be
    // ASCII: the Kelvin sign U+212A normalizes to a plain K.
    if (Text::isASCII(a) && Text::isASCII(b)) return false;
    return Text::nfc(a) == Text::nfc(b);
}

bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return !a && !b;
    return sameText(*a, *b);
}

bool sameTexts(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    if (a.size() != b.size()) return false;
    // Maps iterate in key order and the sizes match, so both can be walked in step. Keys must
    // match byte for byte; just the values get the canonical comparison.
    for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right)
        if (left->first != right->first || !sameText(left->second, right->second)) return false;
    return true;
}

namespace {

// The payloads that carry a sentence; every other one compares as it is.
template <class X>
bool samePayload(const X& a, const X& b) {
    // A non-template overload wins over this one, so a new payload with a sentence compares by
    // bytes until it gets its own overload.
    return a == b;
}
bool samePayload(const UIListenerState::Starting& a, const UIListenerState::Starting& b) {
    return sameText(a.text, b.text);
}
bool samePayload(const UIListenerState::Unavailable& a, const UIListenerState::Unavailable& b) {
    return sameText(a.reason, b.reason);
}
bool samePayload(const UIModelTest::Passed& a, const UIModelTest::Passed& b) { return sameText(a.message, b.message); }
bool samePayload(const UIModelTest::Failed& a, const UIModelTest::Failed& b) { return sameText(a.message, b.message); }
bool samePayload(const UIModelServer::Starting& a, const UIModelServer::Starting& b) {
    return sameText(a.progress, b.progress);
}
bool samePayload(const UIModelServer::Failed& a, const UIModelServer::Failed& b) {
    return sameText(a.message, b.message);
}
bool samePayload(const UIServerHoursState::Paused& a, const UIServerHoursState::Paused& b) {
    return sameText(a.reason, b.reason) && a.until == b.until;
}

template <class State>
bool sameCase(const State& a, const State& b) {
    // Must come before std::get below, which throws when b holds another case.
    if (a.value.index() != b.value.index()) return false;
    return std::visit(
        [&](const auto& left) {
            using X = std::decay_t<decltype(left)>;
            return samePayload(left, std::get<X>(b.value));
        },
        a.value);
}

}  // namespace

bool sameState(const UIListenerState& a, const UIListenerState& b) { return sameCase(a, b); }
bool sameState(const UIModelTest& a, const UIModelTest& b) { return sameCase(a, b); }
bool sameState(const UIModelServer& a, const UIModelServer& b) { return sameCase(a, b); }
bool sameState(const UIServerHoursState& a, const UIServerHoursState& b) { return sameCase(a, b); }

}  // namespace ToviUI
