#include "ToviAgent/Sight/SeenRecheck.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::SeenRecheck {

using ToviCore::Action;
using ToviCore::Target;

namespace {

void add(std::vector<std::int64_t>& ids, const Target& target) {
    if (const auto* id = target.elementID()) ids.push_back(*id);
}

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

}  // namespace ToviAgent::SeenRecheck
