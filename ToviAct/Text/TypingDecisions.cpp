/*
 * Decides, from facts and callbacks handed in, whether the focus is on the wanted field, what a
 * read-back proves, whether another way of inserting may be tried and whether Return may follow.
 * Nothing here reaches for the screen itself. Readings from before and after an insert become a
 * ReadBack verdict; TypeFlow::run takes such a verdict with each attempt and turns it into one
 * outcome, which then settles the Return key and the wording. No state is kept between calls apart
 * from a constant set of roles.
 */
#include "ToviAct/Text/TypingDecisions.h"

#include <utility>

#include "ToviPlatform/Text/Text.h"
#include "ToviCore/Support/AssistantName.h"

namespace ToviAct {

namespace T = ToviPlatform::Text;
using ToviCore::AssistantName::named;

namespace FocusMatch {

const std::set<std::string>& popupRoles() {
    static const std::set<std::string> roles{"AXList", "AXListBox", "AXMenu"};
    return roles;
}

// Tells whether the focused element could be the wanted one under another identity. Known roles
// must agree. Without both frames, knowing the wanted role is enough; with both, the focused area
// may be at most three times the wanted one: for 100 by 20 that is 6000, so 300 by 20 passes and
// 301 by 20 does not.
bool fitsTarget(const FocusFacts& f) {
    if (f.wantedRole && f.focusedRole && *f.wantedRole != *f.focusedRole) return false;
    if (!f.wantedFrame || !f.focusedFrame) return f.wantedRole.has_value();
    const double focusedArea = f.focusedFrame->w * f.focusedFrame->h;
    const double wantedArea = f.wantedFrame->w * f.wantedFrame->h;
    // The floor of 1 keeps a wanted frame of zero size from demanding a focused area of zero.
    return focusedArea <= 3 * std::max(wantedArea, 1.0);
}

// The tests run from the strongest evidence to the weakest and the first that applies decides, so
// their order is part of the rule. Another window rules out everything except identity.
bool accepts(const FocusFacts& f) {
    if (f.same) return true;
    if (!f.sameWindow) return false;
    if (f.insideWanted) return true;
    // A linked list or menu may hold the focus on behalf of the field. This stands before the
    // container test, which could otherwise reject it.
    if (f.linkedRole && popupRoles().contains(*f.linkedRole)) return true;
    if (f.focusedContainsWanted) return false;
    // Without a point and a frame there is no hit test, so the wanted element's own claim has to
    // do, and only while the focused element is not an editable rival.
    if (!f.point || !f.focusedFrame) return f.wantedSaysFocused && !f.focusedEditable;
    const auto& frame = *f.focusedFrame;
    // Two units of slack on each side: a frame from x 100 with width 50 accepts points from 98 to
    // 152.
    const bool hit = f.point->x >= frame.x - 2 && f.point->x <= frame.x + frame.w + 2 && f.point->y >= frame.y - 2 &&
                     f.point->y <= frame.y + frame.h + 2;
    if (f.wantedSaysFocused) {
        if (!f.focusedEditable) return true;
        if (!hit) return false;
        if (fitsTarget(f)) return true;
    }
    if (hit && f.focusedEditable) {
        // With no known element the point was all that was asked for, so an editable element under
        // it is accepted. An element that no longer answers may have been rebuilt, so its
        // successor must also resemble it.
        if (!f.wantedKnown) return true;
        if (!f.wantedAlive) return fitsTarget(f);
    }
    // The point hit an editable element, but the wanted one still answers
    // and is not the one focused.
    return false;
}

}  // namespace FocusMatch

namespace TypeReadBack {

// Builds the value the field should show: "hello" with start 1 and length 3, and "ipp" typed,
// gives "hippo". None when the selection is unknown or does not fit the value, so no expectation
// is made up.
std::optional<std::string> replacingSelection(std::string_view value, const FieldReading& reading,
                                              std::string_view text) {
    if (!reading.selStart || !reading.selLength) return std::nullopt;
    const auto start = *reading.selStart;
    const auto length = *reading.selLength;
    const auto units = static_cast<std::int64_t>(T::utf16Length(value));
    // Written as a subtraction because start + length could overflow on odd readings. With 5 units
    // and length 3, start may be at most 2.
    if (start < 0 || length < 0 || start > units - length) return std::nullopt;
    const auto from = T::utf16ToUTF8Offset(value, static_cast<std::size_t>(start));
    const auto to = T::utf16ToUTF8Offset(value, static_cast<std::size_t>(start + length));
    // An offset inside a character's surrogate pair splits nothing apart.
    if (T::utf8ToUTF16Offset(value, from) != static_cast<std::size_t>(start) ||
        T::utf8ToUTF16Offset(value, to) != static_cast<std::size_t>(start + length))
        return std::nullopt;
    std::string out(value.substr(0, from));
    out += text;
    out += value.substr(to);
    return out;
}

// Uses the best evidence there is: whole values first, then character counts, then the selection.
// The lengths are in UTF-16 units, like the selection offsets.
ReadBack judge(std::string_view text, const FieldReading& before, const FieldReading& after) {
    const auto n = static_cast<std::int64_t>(T::utf16Length(text));
    if (before.value && after.value) {
        const auto afterValue = InsertPlanner::normalised(*after.value);
        // Comes before the test for an unchanged value: a selected "cat" replaced by "cat" looks
        // the same afterwards but matches the expectation, so it is verified.
        if (auto expected = replacingSelection(*before.value, before, text);
            expected && InsertPlanner::normalised(*expected) == afterValue)
            return ReadBack::verified;
        if (InsertPlanner::didInsert(text, *before.value, *after.value)) return ReadBack::verified;
        return InsertPlanner::normalised(*before.value) == afterValue ? ReadBack::unchanged : ReadBack::changed;
    }
    const auto s = before.selLength.value_or(0);
    // When the text is as long as the selection, the count stays the same even on success, so it
    // proves nothing and is skipped. Otherwise, with 10 before, 4 selected and 6 typed, 12 is
    // verified, 10 unchanged and 11 changed.
    if (before.count && after.count && n != s) {
        if (*after.count == *before.count) return ReadBack::unchanged;
        return *after.count - *before.count == n - s ? ReadBack::verified : ReadBack::changed;
    }
    if (!before.selStart || !before.selLength || !after.selStart || !after.selLength) return ReadBack::unreadable;
    // A caret that moved on by exactly the typed length, with nothing selected, is the sign of
    // success: from 3, after 5 units, it stands at 8.
    if (*after.selStart == *before.selStart + n && *after.selLength == 0) return ReadBack::verified;
    if (*after.selStart == *before.selStart && *after.selLength == *before.selLength) return ReadBack::unchanged;
    return ReadBack::changed;
}

}  // namespace TypeReadBack

namespace TypeFocusing {

// Clicks only when the focus could not be set. If setting it worked but no match follows, the
// result is unconfirmed and no click is made. `setFocus` may be empty; the other three callbacks
// are called without a test and must be set.
Result run(const std::function<bool()>& alreadyMatches, const std::function<bool()>& setFocus,
           const std::function<void()>& click, const std::function<bool()>& waitForMatch) {
    if (alreadyMatches()) return {.confirmed = true};
    if (setFocus && setFocus()) return {.confirmed = waitForMatch(), .setFocus = true};
    click();
    return {.confirmed = waitForMatch(), .setFocus = static_cast<bool>(setFocus), .clicked = true};
}

}  // namespace TypeFocusing

namespace TypeFlow {

std::string stillShowsBefore(std::int64_t count) {
    return "typed " + std::to_string(count) +
           " characters, but the field still shows what it had before; look at it before typing again";
}

// Removes each "AX" and lower-cases the rest: AXTextField becomes "textfield".
std::string plainRole(std::string_view role) {
    std::string out(role);
    for (auto at = out.find("AX"); at != std::string::npos; at = out.find("AX")) out.erase(at, 2);
    return T::asciiLowercased(out);
}

// Returns the reason to refuse, or none to go ahead. An unconfirmed focus only blocks a named
// field; without one, the text goes to whatever has the keyboard.
std::optional<std::string> precheck(bool secure, bool targeted, bool focusConfirmed,
                                    const std::optional<std::string>& focusedRole) {
    if (secure)
        return named("the focused field is a password field; @NAME@ never types passwords. Ask the person to type it");
    if (!targeted || focusConfirmed) return std::nullopt;
    std::string what = "nothing has the focus";
    if (focusedRole) what = "the focus is on a " + plainRole(*focusedRole);
    return "the field did not take focus (" + what +
           "), so nothing was typed; if you just clicked the field, type without naming it (the text goes to "
           "whatever has the keyboard)";
}

// None means that the next strategy may be tried. A delivered attempt that changed the field, or
// whose effect cannot be read, is final, because another try could put the text in twice.
std::optional<TypeOutcome> after(InsertStrategy strategy, const InsertAttempt& attempt, const FieldTrust& trust,
                                 bool isLast, std::int64_t count) {
    if (attempt.delivered) {
        switch (attempt.readBack) {
            case ReadBack::verified:
                return TypeOutcome::confirmed(strategy);
            case ReadBack::changed:
                return TypeOutcome::changed(strategy);
            case ReadBack::unreadable:
                return TypeOutcome::unconfirmed(strategy);
            case ReadBack::unchanged:
                // An unchanged value that cannot be trusted may hide text that did arrive, so
                // trying again is ruled out. With a trusted value nothing went in, and the next
                // strategy gets its turn.
                if (!trust.valueTrusted()) return TypeOutcome::failed(stillShowsBefore(count));
                break;
        }
    }
    if (isLast) return TypeOutcome::failed(std::string(didNotGoIn));
    return std::nullopt;
}

TypeOutcome run(const std::vector<InsertStrategy>& strategies, const FieldTrust& trust, std::int64_t count,
                const std::function<InsertAttempt(InsertStrategy)>& attempt) {
    for (std::size_t i = 0; i < strategies.size(); ++i) {
        const auto tried = attempt(strategies[i]);
        if (auto outcome = after(strategies[i], tried, trust, i + 1 == strategies.size(), count)) return *outcome;
    }
    // Reached only with an empty list, since `after` always decides on the last strategy.
    return TypeOutcome::failed(std::string(didNotGoIn));
}

// A confirmed text is proof enough of the field. An unconfirmed or changed one needs both the
// focus and a field that takes text, as Return elsewhere could press a button.
bool mayPressReturn(const TypeOutcome& outcome, bool focusConfirmed, bool editable) {
    switch (outcome.kind) {
        case TypeOutcome::Kind::confirmed:
            return true;
        case TypeOutcome::Kind::unconfirmed:
        case TypeOutcome::Kind::changed:
            return focusConfirmed && editable;
        case TypeOutcome::Kind::failed:
            return false;
    }
    return false;
}

std::optional<std::string> note(const TypeOutcome& outcome) {
    switch (outcome.kind) {
        case TypeOutcome::Kind::unconfirmed:
            return named("@NAME@ could not read the field back to confirm");
        case TypeOutcome::Kind::changed:
            return "the field changed but does not show exactly that text (it may have reformatted or completed it); "
                   "look to check";
        default:
            return std::nullopt;
    }
}

}  // namespace TypeFlow

}  // namespace ToviAct
