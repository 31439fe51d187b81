/*
 * Judges whether an action that names picture-read elements may still run, cheapest test first.
 * check collects the ids with namedIDs, refuses an id known just from an earlier look, and lets
 * the action go when it names nothing read from the current picture or no change is reported
 * there. Otherwise it takes a fresh look through the port and compares each picture-read element
 * with it. No state is kept between calls.
 */
#include "ToviAgent/Sight/SeenRecheck.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::SeenRecheck {

using ToviCore::Action;
using ToviCore::Target;

namespace {

void add(std::vector<std::int64_t>& ids, const Target& target) {
    if (const auto* id = target.elementID()) ids.push_back(*id);
}

// An empty label adds nothing to the sentence; the label Save on id 12 gives: element 12 (“Save”).
std::string name(std::string_view label) {
    if (label.empty()) return "";
    return " (\u201C" + ToviPlatform::Text::prefix(label, 40) + "\u201D)";
}

}  // namespace

std::vector<std::int64_t> namedIDs(const Action& action) {
    std::vector<std::int64_t> ids;
    if (const auto* a = action.as<Action::Click>()) add(ids, a->target);
    if (const auto* a = action.as<Action::Hover>()) add(ids, a->target);
    if (const auto* a = action.as<Action::Scroll>(); a && a->target) add(ids, *a->target);
    if (const auto* a = action.as<Action::HoldPress>()) add(ids, a->target);
    if (const auto* a = action.as<Action::Read>(); a && a->target) add(ids, *a->target);
    if (const auto* a = action.as<Action::Type>(); a && a->into) add(ids, *a->into);
    if (const auto* a = action.as<Action::Drag>()) {
        add(ids, a->from);
        add(ids, a->to);
    }
    if (const auto* a = action.as<Action::Stroke>())
        for (const Target& t : a->points) add(ids, t);
    if (const auto* a = action.as<Action::SetValue>()) ids.push_back(a->element);
    return ids;
}

std::string notOnThisPicture(std::int64_t id, std::string_view label) {
    return "element " + std::to_string(id) + name(label) +
           " was read from an earlier picture and is not on this one; nothing was done. Use an id from the current "
           "listing, which follows with the picture";
}

std::string movedOrGone(std::int64_t id, std::string_view label) {
    return "element " + std::to_string(id) + name(label) +
           ", read from the picture, has moved or is gone; nothing was done. The screen as it is now follows with "
           "the picture";
}

Verdict check(const Action& action, const ToviCore::Observation* look, const Port& port) {
    using Kind = Verdict::Kind;
    const auto ids = namedIDs(action);
    if (ids.empty()) return {};
    for (const auto id : ids) {
        auto earlier = port.earlierSeen.find(id);
        // Being in the current look wins over being in earlierSeen. An id found in neither is not
        // refused here and plays no part in the steps below.
        if ((!look || !look->element(id)) && earlier != port.earlierSeen.end())
            return {Kind::refused, notOnThisPicture(id, earlier->second), std::nullopt};
    }
    if (!look) return {};
    std::vector<std::int64_t> pictureIDs;
    std::vector<ToviCore::Rect> frames;
    bool fromTree = false;
    for (const auto id : ids)
        if (const auto* e = look->element(id)) {
            if (e->seen) {
                pictureIDs.push_back(id);
                frames.push_back(e->frame);
            } else {
                fromTree = true;
            }
        }
    if (pictureIDs.empty()) return {};
    // While an action is still settling the comparison is skipped and the check goes on. Otherwise
    // it takes a definite change to go on: no answer, or no function to ask, lets the action go.
    if (!port.unsettled) {
        const auto unchanged = port.seenUnchanged ? port.seenUnchanged(frames, *look) : std::nullopt;
        if (!unchanged || *unchanged) return {};
    }
    const auto* first = look->element(pictureIDs.front());
    // An action that mixes picture-read elements with others is refused without taking a fresh
    // look.
    if (fromTree) return {Kind::refused, movedOrGone(first->id, first->label), std::nullopt};
    auto fresh = port.freshLook ? port.freshLook() : std::nullopt;
    if (!fresh) return {Kind::stopped, "stopped", std::nullopt};
    // The same id, role and label count as still there. The frame is not compared, so an element
    // that moved can pass, and its new place is in the look returned with the verdict.
    for (const auto id : pictureIDs) {
        const auto* before = look->element(id);
        const auto* now = fresh->element(id);
        if (!now || !now->seen || now->role != before->role || now->label != before->label)
            return {Kind::refused, movedOrGone(id, before->label), std::move(fresh)};
    }
    return {Kind::go, {}, std::move(fresh)};
}

}  // namespace ToviAgent::SeenRecheck
