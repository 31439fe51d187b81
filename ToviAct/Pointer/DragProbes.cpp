// What a drag grabs and what it did: the grabbed element found (climbing
// from a text or image to the item that holds it), read before the drag,
// read again after it until the reading settles, and judged.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/ClickLadder.h"
#include "ToviAct/Core/Geometry.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviCore/Support/Numbers.h"
#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using ToviCore::Point;

namespace {

// Bounds on the walks through the element tree, each step of which is a call to another app: four
// parents above the grabbed element, five elements compared at a point, and three cells read from
// a row.
constexpr int climbLimit = 4;
constexpr int hitLimit = 5;
constexpr std::size_t rowCells = 3;

// A number as the model reads it: whole numbers as integers, others with two decimals.
std::string numberText(double value) {
    // 3.0 gives "3" and 2.5 gives "2.50"; 1e12 is whole but past the limit, so it is printed with
    // two decimals.
    if (const auto whole = ToviCore::Numbers::exactInt64(value); whole && std::abs(value) < 1e12)
        return std::to_string(*whole);
    // Room for the longest result: the largest double has 309 digits before the point, and sign,
    // point, decimals and terminator still fit.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// Turns empty text into none, so that value_or can fall through to the next source.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return text;
}

struct Candidate {
    P::Element element;
    std::optional<std::string> role;
    std::optional<ToviCore::Rect> frame;
    std::string label;
    std::optional<P::Element> parent;
};

// Reads in one batch what judging an element as a drag subject takes. The positions in values
// follow the order of names, so the two must change together. An element without a role gives
// none, so callers may dereference the role of a candidate made here.
std::optional<Candidate> readCandidate(const P::Element& element) {
    static const std::vector<std::string> names{std::string(P::AXAttr::role), std::string(P::AXAttr::position),
                                                std::string(P::AXAttr::size), std::string(P::AXAttr::title),
                                                std::string(P::AXAttr::description)};
    AX::setTimeout(element, AX::defaultTimeout);
    const auto values = AX::values(element, names);
    const auto role = AX::string(values[0]);
    if (!role) return std::nullopt;
    Candidate out{.element = element, .role = role, .frame = std::nullopt, .label = {}, .parent = std::nullopt};
    if (auto f = AX::frame(values[1], values[2])) out.frame = core(*f);
    out.label = nonEmpty(AX::string(values[3])).value_or(AX::string(values[4]).value_or(""));
    return out;
}

}  // namespace

// Gives at most one text for each of the first three children: its value, else its title, else the
// value or title of its first child. A value that is present but empty still wins over the title
// and leads to the child. Cells without any of these add nothing.
std::vector<std::string> MacActuator::rowTexts(const P::Element& row) {
    static const std::vector<std::string> names{std::string(P::AXAttr::value), std::string(P::AXAttr::title),
                                                std::string(P::AXAttr::children)};
    auto cells = AX::children(row);
    if (cells.size() > rowCells) cells.resize(rowCells);
    std::vector<std::string> out;
    for (const auto& cell : cells) {
        AX::setTimeout(cell, AX::defaultTimeout);
        const auto values = AX::values(cell, names);
        const auto value = AX::string(values[0]);
        const auto text = value ? value : AX::string(values[1]);
        if (text && !text->empty()) {
            out.push_back(*text);
            continue;
        }
        const auto inner = AX::elements(values[2]);
        if (inner.empty()) continue;
        AX::setTimeout(inner.front(), AX::defaultTimeout);
        const auto innerValue = AX::string(inner.front(), P::AXAttr::value);
        if (innerValue)
            out.push_back(*innerValue);
        else if (auto title = AX::string(inner.front(), P::AXAttr::title))
            out.push_back(*title);
    }
    return out;
}

// Takes one reading of the grabbed element; dragStart takes it before the drag and dragOutcome
// again after it, with the same subject so the two can be compared. A probe with alive false means
// the element is gone, while none means it could not be read.
std::optional<DragProbe> MacActuator::dragProbe(const P::Element& element, DragSubject subject) {
    const bool text = subject == DragSubject::text;
    const std::vector<std::string> names{std::string(P::AXAttr::role),
                                         std::string(P::AXAttr::position),
                                         std::string(P::AXAttr::size),
                                         std::string(P::AXAttr::value),
                                         std::string(text ? P::AXAttr::selectedText : P::AXAttr::title),
                                         std::string(P::AXAttr::description),
                                         std::string(P::AXAttr::index)};
    AX::setTimeout(element, AX::defaultTimeout);
    const auto values = AX::values(element, names);
    // A batch without a single value does not tell why. Reading the role alone brings an error
    // code: an invalid element has gone, another error means no reading, and success goes on with
    // the attributes left empty.
    if (std::none_of(values.begin(), values.end(), [](const auto& v) { return v.has_value(); })) {
        const auto role = AX::read(element, P::AXAttr::role);
        if (role.error == P::AXErrors::invalidUIElement) return DragProbe{.alive = false};
        if (!role.ok()) return std::nullopt;
    }
    DragProbe probe;
    const auto& raw = values[3];
    // A boolean can pass as a number too, so it is kept out of the numeric reading and takes the
    // text path.
    if (raw && raw->isNumber() && !raw->is<bool>()) {
        probe.number = raw->number();
        probe.value = numberText(*probe.number);
    } else {
        probe.value = AX::string(raw);
    }
    std::vector<std::string> content;
    // For a text subject slot 4 was asked for the selected text, which must not be mistaken for a
    // title; it goes into probe.selection further down.
    const auto title = text ? std::nullopt : AX::string(values[4]);
    if (title) content.push_back(*title);
    if (auto description = AX::string(values[5])) content.push_back(*description);
    // Only for an item is the value part of its content; other subjects keep it in probe.value
    // alone.
    if (subject == DragSubject::item && probe.value) content.push_back(*probe.value);
    if (subject == DragSubject::item && AX::string(values[0]) == "AXRow")
        for (auto& cell : rowTexts(element)) content.push_back(std::move(cell));
    std::string joined;
    // Joined into one string so that two readings compare at once: title "A" and description "B"
    // give "A|B".
    for (std::size_t i = 0; i < content.size(); ++i) joined += (i ? "|" : "") + content[i];
    probe.content = joined;
    if (auto f = AX::frame(values[1], values[2])) probe.frame = core(*f);
    if (text) probe.selection = AX::string(values[4]);
    if (values[6])
        if (auto number = values[6]->number()) probe.index = ToviCore::Numbers::exactInt64(*number);
    return probe;
}

// The hit is often a part inside the element, such as the label in a row, so the hit and up to
// four of its parents are compared. False covers no pid and nothing found as well as another
// element being there.
bool MacActuator::stillAt(Point point, const P::Element& element, std::optional<std::int32_t> pid) {
    if (!pid) return false;
    std::optional<P::Element> current = AX::elementAt(platform(point), AX::application(*pid, AX::defaultTimeout));
    for (int i = 0; i < hitLimit && current; ++i) {
        if (*current == element) return true;
        AX::setTimeout(*current, AX::defaultTimeout);
        current = AX::element(*current, P::AXAttr::parent);
    }
    return false;
}

// Settles what is being dragged, in three steps: the resolved element, or else the one hit at the
// start point; then, if that is no drag subject itself, the nearest item above it; then its name
// and its reading before the drag. It has to run before any event is posted, or the first reading
// would already show the change.
MacActuator::DragStart MacActuator::dragStart(const Resolved& start, double distance) {
    std::optional<Candidate> candidate;
    bool fromHit = false;
    if (start.element) {
        candidate = Candidate{.element = *start.element,
                              .role = start.role,
                              .frame = start.frame,
                              .label = start.label,
                              .parent = std::nullopt};
    } else if (start.pid) {
        // The question goes to the target's own app, so the answer is an element of that app.
        if (auto hit = AX::elementAt(platform(start.point), AX::application(*start.pid, AX::defaultTimeout))) {
            candidate = readCandidate(*hit);
            fromHit = candidate.has_value();
        }
    }
    DragStart out;
    // Without an element there is nothing to read back, and dragOutcome later answers unknown.
    if (!candidate) return out;
    DragSubject subject = DragSubjects::of(candidate->role, candidate->frame, distance);
    static const std::set<std::string> climbers{"AXStaticText", "AXImage", "AXCell", "AXTextField"};
    // Text, images, cells and fields often sit inside the item that really moves. An element found
    // by the hit test may climb whatever its role, while a resolved one must have a role from the
    // list.
    if (subject == DragSubject::none && candidate->role && (fromHit || climbers.count(*candidate->role))) {
        std::optional<P::Element> current = candidate->element;
        for (int i = 0; i < climbLimit; ++i) {
            AX::setTimeout(*current, AX::defaultTimeout);
            current = AX::element(*current, P::AXAttr::parent);
            if (!current) break;
            auto above = readCandidate(*current);
            if (!above) break;
            if (DragSubjects::of(above->role, above->frame, distance) == DragSubject::item) {
                // Rows often have no title of their own; the name of the thing first pointed at
                // then stands in, so the message still names something.
                if (above->label.empty()) above->label = start.label;
                candidate = std::move(above);
                subject = DragSubject::item;
                break;
            }
            // Past such a role the parents no longer belong to the grabbed thing, so the first
            // candidate stays with subject none.
            if (ClickLadder::stopRoles().count(*above->role)) break;
        }
    }
    out.element = candidate->element;
    out.role = candidate->role;
    out.subject = subject;
    if (subject == DragSubject::none) return out;
    // Described through a copy, so the message names the item found by climbing while the caller's
    // start keeps its own role and label.
    Resolved named = start;
    named.role = candidate->role;
    named.label = candidate->label;
    out.what = describe(named);
    out.before = dragProbe(candidate->element, subject);
    return out;
}

// Reads the element again until the result settles. While nothing has changed it looks every 25
// ms, for up to 100 ms in a precise drag and 250 in others. Once something has changed, two equal
// judgements 50 ms apart are needed: a slider read as 40, 45 and 45 ends at 45. One still changing
// after 300 or 450 ms is unclear. Cancelling ends the wait with the latest reading, so the caller
// must check for it.
DragOutcome MacActuator::dragOutcome(const DragStart& start, Point from, DragStyle style,
                                     std::optional<std::int32_t> pid, const ToviCore::CancelToken& cancel) {
    if (start.subject == DragSubject::none || !start.element || !start.before)
        return DragOutcome::of(DragOutcome::Kind::unknown);
    // The clock starts only after this, so that time spent on events still under way does not use
    // up the wait.
    drainPostedEvents(pid, cancel);
    const double t0 = time().nowMS();
    const bool precise = style == DragStyle::precise;
    const auto judge = [&] {
        return DragOutcome::judge(start.subject, start.before, dragProbe(*start.element, start.subject), from);
    };
    DragOutcome current = judge();
    while (!cancel.isCancelled()) {
        const double passed = time().nowMS() - t0;
        if (!current.isChange()) {
            if (!(passed < (precise ? 100 : 250))) break;
            if (!cancellableSleep(25, cancel, time().sleeper)) break;
            current = judge();
            continue;
        }
        if (!cancellableSleep(50, cancel, time().sleeper)) break;
        const DragOutcome next = judge();
        if (next == current) break;
        if (time().nowMS() - t0 > (precise ? 300 : 450)) return DragOutcome::of(DragOutcome::Kind::unclear);
        current = next;
    }
    // An unchanged reading is believed only while the element is still found where the drag
    // pressed; otherwise the same values prove little, and the result is unclear.
    if (current.kind == DragOutcome::Kind::unchanged && !stillAt(from, *start.element, pid))
        return DragOutcome::of(DragOutcome::Kind::unclear);
    return current;
}

// Posts the plan in order: modifiers down, the mouse steps, modifiers up. The modifiers stay down
// through the last step because the app may read them at the drop, as with Option for a copy.
void MacActuator::postDrag(const DragPlan& plan, const EventDestination& to, std::optional<std::uint32_t> windowID,
                           const ToviCore::CancelToken& cancel) {
    auto& events = poster();
    // Each early end goes through here: a drag cut off halfway would otherwise leave the button or
    // a modifier held down for whatever the person does next.
    const auto stop = [&] {
        events.releaseAll();
        throw ActFailure(std::string(stoppedMessage));
    };
    if (!events.keys(plan.modifierDowns, to, &cancel)) stop();
    for (const auto& step : plan.steps) {
        // The wait belongs before its own event, which spaces the steps. A step without a wait
        // needs no check here, since the mouse call gets the cancel token too.
        if (step.waitMS > 0) {
            if (cancel.isCancelled()) stop();
            if (!cancellableSleep(step.waitMS, cancel, time().sleeper)) stop();
        }
        if (!events.mouse(step.event, to, windowID, &cancel, false)) stop();
    }
    if (!events.keys(plan.modifierUps, to, &cancel)) stop();
}

}  // namespace ToviAct
