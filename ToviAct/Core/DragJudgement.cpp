/*
 * Judges what a drag achieved and turns the verdict into a sentence with a success flag.
 * DragSubjects::of first decides which kind of change is worth looking for, DragOutcome::judge
 * then compares the probes taken before and after in that light, and DragReport::result words the
 * outcome. Evidence that is missing leads to an unknown outcome rather than a failure, and its
 * message asks for a look at the screen. No state is kept between calls.
 */
#include "ToviAct/Core/DragJudgement.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "ToviAct/Core/ClickLadder.h"
#include "ToviCore/Support/Numbers.h"
#include "ToviAct/Core/Wording.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviCore/Support/RawValue.h"

namespace ToviAct {

namespace {
// The table size must match the enum: a new subject needs a row here and a larger count.
constexpr ToviCore::RawTable::Table<DragSubject, 4> subjectWords{{
    {DragSubject::value, "value"},
    {DragSubject::text, "text"},
    {DragSubject::item, "item"},
    {DragSubject::none, "none"},
}};
}  // namespace

std::string rawValue(DragSubject subject) { return ToviCore::RawTable::word(subjectWords, subject); }

namespace DragSubjects {

// The order of the tests matters. Value and text roles are settled by role alone, and a window is
// an item before the stop roles and size limits are looked at, so a large window can still be
// judged as moved.
DragSubject of(const std::optional<std::string>& role, const std::optional<ToviCore::Rect>& frame, double distance) {
    if (!role) return DragSubject::none;
    static const std::set<std::string> valueRoles{"AXSlider", "AXScrollBar", "AXValueIndicator", "AXLevelIndicator"};
    static const std::set<std::string> textRoles{"AXTextField", "AXTextArea", "AXSearchField", "AXComboBox",
                                                 "AXStaticText"};
    if (valueRoles.count(*role)) return DragSubject::value;
    if (textRoles.count(*role)) return DragSubject::text;
    if (*role == "AXWindow") return DragSubject::item;
    if (ClickLadder::stopRoles().count(*role)) return DragSubject::none;
    // The area limit equals a square of 500 by 500 points. A frame with no positive size cannot
    // show a move, so it gives none as well.
    if (!frame || !(frame->w > 0) || !(frame->h > 0) || frame->w * frame->h > 250000) return DragSubject::none;
    // Something much larger than the drag is the background it was made on.
    const double limit = distance <= 40 ? 120 : 3 * distance;
    // Both sides must exceed the limit. For a drag of 100 points the limit is 300: a 600 by 400
    // area is taken as background, while a list row of 600 by 24 stays an item.
    return frame->w > limit && frame->h > limit ? DragSubject::none : DragSubject::item;
}

}  // namespace DragSubjects

// A reshaped element counts as a change here although the report says the move could not be
// confirmed.
bool DragOutcome::isChange() const {
    switch (kind) {
        case Kind::moved:
        case Kind::resized:
        case Kind::reshaped:
        case Kind::valueChanged:
        case Kind::selected:
        case Kind::reordered:
        case Kind::gone:
            return true;
        default:
            return false;
    }
}

bool DragOutcome::byEdge(ToviCore::Point point, const ToviCore::Rect& rect) {
    // The quarter keeps a middle part free on small elements: a width of 20 gives 5 points at each
    // side and leaves 10 between them, while a width of 100 gives the full 8.
    const double mx = std::min(rect.w / 4, 8.0);
    const double my = std::min(rect.h / 4, 8.0);
    // The side test also bounds y, so a point level with the left edge but far above the rectangle
    // does not count. The margins reach outside the border as well as inside it.
    const bool nearSide = point.y >= rect.y - my && point.y <= rect.y + rect.h + my &&
                          (std::abs(point.x - rect.x) <= mx || std::abs(point.x - (rect.x + rect.w)) <= mx);
    const bool nearTopOrBottom = point.x >= rect.x - mx && point.x <= rect.x + rect.w + mx &&
                                 (std::abs(point.y - rect.y) <= my || std::abs(point.y - (rect.y + rect.h)) <= my);
    return nearSide || nearTopOrBottom;
}

namespace {

std::string numberText(double value) {
    char buffer[64];
    // This form of to_chars writes the shortest text that reads back as the same double, which
    // fits well within 64 characters, and it ignores the locale.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

DragOutcome judgeValue(const DragProbe& before, const DragProbe& after) {
    // Numbers decide whenever both probes have one; the texts are compared only if a number is
    // missing on either side.
    if (!before.number || !after.number) {
        if (!before.value || !after.value) return DragOutcome::of(DragOutcome::Kind::unknown);
        if (*before.value == *after.value) return DragOutcome::valueSame(*after.value);
        return DragOutcome::valueChanged(*before.value, *after.value);
    }
    // The element's own text is preferred for the message, so a slider showing "50%" is reported
    // that way and not as 0.5.
    const auto text = [](const DragProbe& p) { return p.value ? *p.value : numberText(*p.number); };
    // The tolerance keeps floating-point noise from passing as a change.
    if (std::abs(*after.number - *before.number) < 1e-9) return DragOutcome::valueSame(text(after));
    return DragOutcome::valueChanged(text(before), text(after));
}

DragOutcome judgeItem(const DragProbe& before, const DragProbe& after, const std::optional<ToviCore::Point>& grab) {
    if (!before.frame || !after.frame) return DragOutcome::of(DragOutcome::Kind::unknown);
    const auto& a = *before.frame;
    const auto& b = *after.frame;
    // Distance between the centres, not the corners: pulling the right edge of a 100-point-wide
    // element out to 120 moves the centre by 10.
    const double c = std::hypot((b.x + b.w / 2) - (a.x + a.w / 2), (b.y + b.h / 2) - (a.y + a.h / 2));
    const double dw = std::abs(b.w - a.w);
    const double dh = std::abs(b.h - a.h);
    // Size changes under 3 points on both sides are treated as the same size, so only position,
    // content and index are left to compare.
    if (dw < 3 && dh < 3) {
        if (c >= 3) return DragOutcome::moved(b);
        // Reached when the frame stayed put: other text at the same place, or another index, means
        // the items around it were rearranged.
        if (before.content && after.content && *before.content != *after.content)
            return DragOutcome::of(DragOutcome::Kind::reordered);
        if (before.index && after.index && *before.index != *after.index)
            return DragOutcome::of(DragOutcome::Kind::reordered);
        return DragOutcome::of(DragOutcome::Kind::unchanged);
    }
    // The grab point is tested against the frame before the drag, since that is where the press
    // landed. Without a grab point a size change is taken as a resize.
    if (!grab || DragOutcome::byEdge(*grab, a)) return DragOutcome::resized(b);
    // Grabbed in the middle, the larger effect wins. A width change of 10 with the centre 80
    // points away is a move; a change of 50 with the centre 25 away is reshaped.
    return std::max(dw, dh) < c ? DragOutcome::moved(b) : DragOutcome::reshaped(b);
}

}  // namespace

DragOutcome DragOutcome::judge(DragSubject subject, const std::optional<DragProbe>& before,
                               const std::optional<DragProbe>& after, const std::optional<ToviCore::Point>& grab) {
    if (subject == DragSubject::none || !before || !after) return of(Kind::unknown);
    // Checked before any comparison, because the readings of an element that no longer exists say
    // nothing about a move or a value.
    if (!after->alive) return of(Kind::gone);
    switch (subject) {
        case DragSubject::value:
            return judgeValue(*before, *after);
        case DragSubject::text:
            // Any text selected after the drag counts, even if the same text was selected before
            // it.
            if (after->selection && !after->selection->empty()) return selected(*after->selection);
            // With no selected text afterwards, one readable selection in either probe is enough
            // to say unchanged; if neither probe had one, the outcome is unknown.
            return of(before->selection || after->selection ? Kind::unchanged : Kind::unknown);
        case DragSubject::item:
            return judgeItem(*before, *after, grab);
        case DragSubject::none:
            break;
    }
    return of(Kind::unknown);
}

namespace DragReport {

namespace {

constexpr std::string_view recheck = "check the screen before dragging again";

std::string q(std::string_view text) { return Wording::quoted(text, 60); }

// What follows the opening words when no other app was to take the drop.
Result tail(const DragOutcome& outcome, std::string_view it, bool copy) {
    using ToviCore::AssistantName::named;
    using Kind = DragOutcome::Kind;
    const std::string r(recheck);
    // Each message opens with its own comma or semicolon because result appends it straight to the
    // opening words. The flag is false in two cases: a value that stayed the same, and an element
    // that stayed in place in a drag that was not a copy.
    switch (outcome.kind) {
        case Kind::moved:
            return {true, "; it moved"};
        case Kind::resized:
            return {true, "; it is now " + std::to_string(ToviCore::Numbers::roundedInt64(outcome.frame.w)) + "\u00D7" +
                              std::to_string(ToviCore::Numbers::roundedInt64(outcome.frame.h)) + " points"};
        case Kind::reshaped:
        case Kind::unclear:
            return {true, named("; @NAME@ could not tell whether it moved (the app may still be updating); ") + r};
        case Kind::valueChanged:
            return {true, "; the value changed from " + q(outcome.from) + " to " + q(outcome.text)};
        case Kind::valueSame:
            return {false, named(", but @NAME@ could not see the value change (still ") + q(outcome.text) + "); " + r};
        case Kind::selected:
            return {true, "; selected " + q(outcome.text)};
        case Kind::reordered:
            return {true, "; the list changed: its place now shows another item"};
        case Kind::gone:
            // Vanishing is reported as success, since a drop can take the element away with it.
            return {true, "; " + std::string(it) +
                              " is no longer where it was (dropped somewhere, moved into the target, or redrawn); "
                              "look to see where it went"};
        case Kind::unchanged:
            if (copy) return {true, "; the original stayed in place, as a copy-drag leaves it; look to find the copy"};
            return {false, named(", but @NAME@ could not see ") + std::string(it) +
                               " move: it still shows where it was; " + r};
        case Kind::unknown:
            break;
    }
    return {true, named("; @NAME@ could not read back what moved (the start is not an element it can check), so look "
                        "to confirm")};
}

}  // namespace

// An empty name reads "dragged" at the start and "it" later, so the sentence holds together either
// way.
Result result(std::string_view what, const DragOutcome& outcome, bool copy, bool background,
              const std::optional<std::string>& onto) {
    std::string base = what.empty() ? std::string("dragged") : "dragged " + std::string(what);
    if (background) base += " (sent to the app in the background)";
    const std::string_view it = what.empty() ? std::string_view("it") : what;
    if (!onto) {
        auto out = tail(outcome, it, copy);
        out.message = base + out.message;
        return out;
    }
    const std::string note =
        ToviCore::AssistantName::named("@NAME@ cannot see whether ") + *onto + " took it: check its window";
    base += " and let go over " + *onto + "'s window";
    // Handled before tail, which would call an unmoved original a failure when copy is false. A
    // drop on another app normally leaves the source in place.
    if (outcome.kind == DragOutcome::Kind::unchanged)
        return {true, base + "; the original stays where it was, as a drop on another app leaves it; " + note};
    // The flag from tail is kept, so a value that did not change is still a failure here.
    auto out = tail(outcome, it, copy);
    out.message = base + out.message + "; " + note;
    return out;
}

}  // namespace DragReport
}  // namespace ToviAct
