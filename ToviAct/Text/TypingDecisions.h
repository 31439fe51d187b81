#pragma once
// The small judgements the type verb decides each step by: whether the
// keyboard focus is where the text should go, how to bring it there, what a
// field read before and after an insert says, how far a field's value can be
// trusted, how the insert strategies are tried one after another, and the
// sentences that go back to the model. Pure: the platform is reached only
// through the functions the caller passes in.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAct/Core/InsertPlanner.h"
#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviAct {

// The keyboard focus compared with the field the text is meant for.
struct FocusFacts {
    bool same = false;                      // the focused element is the wanted one
    bool sameWindow = false;                // it is in the window the text is meant for
    bool wantedSaysFocused = false;         // the wanted element reports itself focused
    bool insideWanted = false;              // the focused element lies inside the wanted one
    std::optional<std::string> linkedRole;  // an ancestor the wanted element links to or owns
    bool focusedEditable = false;
    std::optional<std::string> focusedRole;
    std::optional<ToviCore::Rect> focusedFrame;
    bool focusedContainsWanted = false;
    std::optional<ToviCore::Point> point;  // where the text was aimed
    bool wantedKnown = false;
    bool wantedAlive = false;
    std::optional<std::string> wantedRole;
    std::optional<ToviCore::Rect> wantedFrame;
    bool operator==(const FocusFacts&) const = default;
};

namespace FocusMatch {
// A field's own popup: a list or menu it opened.
[[nodiscard]] const std::set<std::string>& popupRoles();
[[nodiscard]] bool accepts(const FocusFacts& facts);
// The focused element could be the wanted one: same role, and not much larger.
[[nodiscard]] bool fitsTarget(const FocusFacts& facts);
}  // namespace FocusMatch

// One reading of a text field; positions and lengths in UTF-16 units.
struct FieldReading {
    std::optional<std::string> value;
    std::optional<std::int64_t> count;
    std::optional<std::int64_t> selStart;
    std::optional<std::int64_t> selLength;
    bool operator==(const FieldReading&) const = default;

    static FieldReading none() { return {}; }
};

enum class ReadBack { verified, changed, unchanged, unreadable };

struct FieldTrust {
    bool isWeb = false;
    std::optional<std::string> role;
    bool valueReadable = false;
    bool operator==(const FieldTrust&) const = default;

    // Web fields and combo boxes report values that need not be what they show.
    [[nodiscard]] bool valueTrusted() const { return !isWeb && role != "AXComboBox" && valueReadable; }
};

struct InsertAttempt {
    bool delivered = false;  // the strategy ran and handed the text over
    ReadBack readBack = ReadBack::unreadable;
    bool operator==(const InsertAttempt&) const = default;
};

struct TypeOutcome {
    enum class Kind { confirmed, unconfirmed, changed, failed };
    Kind kind = Kind::failed;
    std::optional<InsertStrategy> via;  // none for a failure
    std::string sentence;               // a failure's
    bool operator==(const TypeOutcome&) const = default;

    static TypeOutcome confirmed(InsertStrategy s) { return {Kind::confirmed, s, {}}; }
    static TypeOutcome unconfirmed(InsertStrategy s) { return {Kind::unconfirmed, s, {}}; }
    static TypeOutcome changed(InsertStrategy s) { return {Kind::changed, s, {}}; }
    static TypeOutcome failed(std::string sentence) { return {Kind::failed, std::nullopt, std::move(sentence)}; }
    [[nodiscard]] bool delivered() const { return kind != Kind::failed; }
};

namespace TypeReadBack {
// The value with the reading's selection replaced by `text`; none when the
// selection is not known or does not fit the value.
[[nodiscard]] std::optional<std::string> replacingSelection(std::string_view value, const FieldReading& reading,
                                                            std::string_view text);
[[nodiscard]] ReadBack judge(std::string_view text, const FieldReading& before, const FieldReading& after);
// How long to wait for the focus to match, and for a field to show an insert.
[[nodiscard]] constexpr double focusPollMS(bool isWeb) { return isWeb ? 600 : 250; }
[[nodiscard]] constexpr double pollMS(bool isWeb) { return isWeb ? 600 : 250; }
}  // namespace TypeReadBack

namespace TypeFocusing {
struct Result {
    bool confirmed = false;  // the focus matched at the end
    bool setFocus = false;   // setting the focus was available and tried
    bool clicked = false;
    bool operator==(const Result&) const = default;
};
// Already there; else set the focus (when that is possible and took);
// else click (its error goes on); then wait for the focus to match.
Result run(const std::function<bool()>& alreadyMatches, const std::function<bool()>& setFocus,
           const std::function<void()>& click, const std::function<bool()>& waitForMatch);
}  // namespace TypeFocusing

namespace TypeFlow {
inline constexpr std::string_view didNotGoIn = "the text did not go in; click the field and try again";
[[nodiscard]] std::string stillShowsBefore(std::int64_t count);
// A role in words: every "AX" left out, lower case ("AXTextArea" is "textarea").
[[nodiscard]] std::string plainRole(std::string_view role);
[[nodiscard]] std::optional<std::string> precheck(bool secure, bool targeted, bool focusConfirmed,
                                                  const std::optional<std::string>& focusedRole);
// One attempt judged; none: try the next strategy.
[[nodiscard]] std::optional<TypeOutcome> after(InsertStrategy strategy, const InsertAttempt& attempt,
                                               const FieldTrust& trust, bool isLast, std::int64_t count);
// Each strategy in order until one is judged (an attempt's error goes on).
TypeOutcome run(const std::vector<InsertStrategy>& strategies, const FieldTrust& trust, std::int64_t count,
                const std::function<InsertAttempt(InsertStrategy)>& attempt);
[[nodiscard]] bool mayPressReturn(const TypeOutcome& outcome, bool focusConfirmed, bool editable);
[[nodiscard]] std::optional<std::string> note(const TypeOutcome& outcome);
}  // namespace TypeFlow

}  // namespace ToviAct
