/*
 * Decides what the activity page shows: which past requests match the search, which one is
 * selected, and how each row reads. filterActivity yields the list newest first, and the selection
 * functions rely on that order when they fall back to its first entry. The page methods keep the
 * query, the selection and the pending clear question in step, while the last two functions hand
 * an old request back to the composer or submit it again.
 */
#include "ToviUI/ViewLogic/ActivityFilter.h"

#include "ToviUI/Format/ToviFormat.h"

#include <algorithm>

#include "ToviPlatform/Text/Text.h"

namespace ToviUI {

namespace {
bool matches(const UITask& task, std::string_view query) {
    // Steps are searched by title only; their details do not count.
    const auto has = [query](std::string_view text) { return ToviPlatform::Text::containsFolded(text, query); };
    return has(task.text) || has(task.reply) ||
           std::ranges::any_of(task.steps, [&](const UIStep& step) { return has(step.title); });
}

bool listed(const std::optional<std::string>& id, const std::vector<UITask>& filtered) {
    return id && std::ranges::any_of(filtered, [&](const UITask& task) { return task.id == *id; });
}

std::optional<std::string> newest(const std::vector<UITask>& filtered) {
    if (filtered.empty()) return std::nullopt;
    // The newest only because filterActivity has sorted the list; this function does not compare
    // dates.
    return filtered.front().id;
}
}  // namespace

std::vector<UITask> filterActivity(const std::vector<UITask>& history, std::string_view query) {
    const std::string q = ToviPlatform::Text::trimmed(query, ToviPlatform::Text::CharSet::whitespaces);
    std::vector<UITask> sorted = history;
    // Later starts come first. The sort is stable, so requests with the same start keep their
    // order from the history.
    std::ranges::stable_sort(sorted, [](const UITask& a, const UITask& b) { return b.started < a.started; });
    // A query of blanks alone is empty after trimming and lists everything.
    if (q.empty()) return sorted;
    std::erase_if(sorted, [&](const UITask& task) { return !matches(task, q); });
    return sorted;
}

std::optional<std::string> selectionOnShow(const std::optional<std::string>& selection,
                                           const std::vector<UITask>& filtered) {
    // An existing selection is kept even when the list does not contain it; selectionAfterQuery is
    // the one that replaces such a selection.
    return selection ? selection : newest(filtered);
}

std::optional<std::string> selectionAfterQuery(const std::optional<std::string>& selection,
                                               const std::vector<UITask>& filtered) {
    return listed(selection, filtered) ? selection : newest(filtered);
}

ActivityList activityList(const std::vector<UITask>& history, const std::vector<UITask>& filtered) {
    // Tested first, because an empty history also leaves the filtered list empty and would read as
    // a search without results.
    if (history.empty()) return ActivityList::noActivity;
    return filtered.empty() ? ActivityList::noResults : ActivityList::list;
}

std::string noActivityText(bool keepHistory) {
    return keepHistory ? "Finished requests show up here." : "History is off in Privacy settings.";
}

// The result points into `filtered`, so it is valid only while that vector lives unchanged. It is
// null without a selection or when the selected request is not in the list.
const UITask* selectedRequest(const std::optional<std::string>& selection, const std::vector<UITask>& filtered) {
    if (!selection) return nullptr;
    const auto found = std::ranges::find(filtered, *selection, &UITask::id);
    return found == filtered.end() ? nullptr : &*found;
}

ActivityButtons activityButtons(const UITask& request, const AppModel& model) {
    const bool free = !model.isRunning.get() && !model.confirm.get() && !model.question.get();
    // A dictation record can be edited but not submitted again, because its text is the fixed
    // record text and not a request.
    return {.edit = free, .again = free && request.text != dictationRecordText};
}

std::vector<ActivityPage::Section> ActivityPage::sections(ToviPlatform::Date now, const ToviPlatform::TimeZone& zone,
                                                          std::string_view locale) const {
    std::vector<Section> out;
    for (auto& group : ToviFormat::groupByDay(filtered(), zone))
        out.push_back({.title = ToviFormat::dayTitle(group.day, now, zone, locale), .tasks = std::move(group.tasks)});
    return out;
}

ActivityRowLook activityRow(const UITask& task, const ToviPlatform::TimeZone& zone, std::string_view locale) {
    using TaskCardLogic::BadgeColour;
    ActivityRowLook out{
        .time = ToviFormat::clock(task.started, zone, locale),
        .steps = task.steps.size() == 1 ? std::string("1 step") : std::to_string(task.steps.size()) + " steps",
        .duration = ToviFormat::duration(task.timings.totalMS),
        .instant = task.instant,
        .spoken = task.spoken};
    // A case that sets no symbol or colour leaves the default of ActivityRowLook in place.
    switch (task.state) {
        case UITaskState::running:
            out.spinner = true;
            break;
        case UITaskState::done:
            out.symbol = task.declined.empty() ? "checkmark.circle.fill" : TaskCardLogic::kDeclinedSymbol;
            out.colour = task.declined.empty() ? BadgeColour::ok : BadgeColour::emberText;
            break;
        case UITaskState::stopped:
            out.symbol = "stop.circle";
            break;
        case UITaskState::failed:
            out.symbol = "exclamationmark.circle";
            break;
        case UITaskState::asked:
            out.symbol = "questionmark.circle";
            out.colour = BadgeColour::emberText;
            break;
    }
    // Built before the declined steps are added to `out.steps`, so the label names them once. With
    // three steps and "Pay declined", the row shows "3 steps · Pay declined", while the label has
    // "3 steps" and gets the doneDeclined wording at its end.
    out.accessibilityLabel = task.text + ", " + out.time + ", " + out.steps + ", " + out.duration;
    // A step said no to is named after the count, and the row reads done with it.
    if (task.state == UITaskState::done && !task.declined.empty()) {
        out.steps += " \u00B7 " + task.declined;
        out.accessibilityLabel += ", " + TaskCardLogic::doneDeclined(task.declined);
    }
    if (task.instant) out.accessibilityLabel += ", Instant";
    if (task.spoken) out.accessibilityLabel += ", Spoken";
    return out;
}

void ActivityPage::shown() { selection_ = selectionOnShow(selection_, filtered()); }

void ActivityPage::search(std::string query) {
    // An unchanged query leaves the selection as it is.
    if (query == query_) return;
    query_ = std::move(query);
    selection_ = selectionAfterQuery(selection_, filtered());
}

void ActivityPage::askClear() {
    // Only raises the question; nothing is deleted until clear() runs.
    if (clearEnabled()) confirmClear_ = true;
}

void ActivityPage::clear() {
    model_.actions.get().clearHistory();
    // The selected request belonged to the history just cleared, so its id must not linger.
    selection_.reset();
    confirmClear_ = false;
}

// Submits nothing: the text waits in the composer for the person to change and send.
void editRequest(const UITask& request, ToviRouter& router) {
    router.composerPrefill.set(request.text);
    router.focusComposer();
}

// Submits the text at once, without checking whether another request is running; activityButtons
// holds that rule for the caller.
void repeatRequest(const UITask& request, const AppModel& model, ToviRouter& router) {
    model.actions.get().submit(request.text);
    router.go(ToviDestination::home());
}

}  // namespace ToviUI
