#pragma once
// The activity page's rules: the finished requests a search keeps, newest
// first; which request is selected as the search changes; what the list
// and detail panes show; and the detail's two buttons.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Data/Dates.h"
#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/ToviRouter.h"
#include "ToviUI/Values/UITask.h"
#include "ToviUI/ViewLogic/TaskCardLogic.h"

namespace ToviUI {

// The history newest first (equal starts keep their order), kept when the
// query, trimmed of spaces and tabs, is empty or occurs ignoring letter case
// (not accents) in the request, else the reply, else a step's title.
[[nodiscard]] std::vector<UITask> filterActivity(const std::vector<UITask>& history, std::string_view query);

// The selection after the page is shown: the newest match when none is held.
[[nodiscard]] std::optional<std::string> selectionOnShow(const std::optional<std::string>& selection,
                                                         const std::vector<UITask>& filtered);
// The selection after the query changed: kept while it still matches, else
// the newest match.
[[nodiscard]] std::optional<std::string> selectionAfterQuery(const std::optional<std::string>& selection,
                                                             const std::vector<UITask>& filtered);

enum class ActivityList { noActivity, noResults, list };
[[nodiscard]] ActivityList activityList(const std::vector<UITask>& history, const std::vector<UITask>& filtered);
// The description under "No activity yet".
[[nodiscard]] std::string noActivityText(bool keepHistory);
// The selected request when it is shown, else none ("Select a request").
[[nodiscard]] const UITask* selectedRequest(const std::optional<std::string>& selection,
                                            const std::vector<UITask>& filtered);

// The text history keeps for a dictated request.
inline constexpr std::string_view dictationRecordText = "Type text";

struct ActivityButtons {
    bool edit = false;
    bool again = false;
    bool operator==(const ActivityButtons&) const = default;
};
[[nodiscard]] ActivityButtons activityButtons(const UITask& request, const AppModel& model);

// One row of the list: the state's mark, the request, and under it the
// start time, the step count and the duration, then the instant bolt and
// the spoken waveform where they apply.
struct ActivityRowLook {
    bool spinner = false;     // a spinner of 11 pt instead of a symbol
    std::string_view symbol;  // empty with the spinner
    TaskCardLogic::BadgeColour colour = TaskCardLogic::BadgeColour::secondary;
    std::string time;
    std::string steps;  // "1 step", "0 steps", "12 steps", "3 steps · Pay declined"
    std::string duration;
    bool instant = false;
    bool spoken = false;
    std::string accessibilityLabel;
    bool operator==(const ActivityRowLook&) const = default;
};
[[nodiscard]] ActivityRowLook activityRow(const UITask& task, const ToviPlatform::TimeZone& zone,
                                          std::string_view locale);

// The page's own state: the search, the selection and the clear-history
// confirmation, all fresh each time the page is made.
class ActivityPage {
public:
    explicit ActivityPage(const AppModel& model) : model_(model) {}

    [[nodiscard]] const std::string& query() const { return query_; }
    [[nodiscard]] const std::optional<std::string>& selection() const { return selection_; }
    [[nodiscard]] std::vector<UITask> filtered() const { return filterActivity(model_.history.get(), query_); }
    // The list's sections: the filtered requests by the day they started,
    // newest day first, each under its day title.
    struct Section {
        std::string title;
        std::vector<UITask> tasks;
        bool operator==(const Section&) const = default;
    };
    [[nodiscard]] std::vector<Section> sections(ToviPlatform::Date now, const ToviPlatform::TimeZone& zone,
                                                std::string_view locale) const;

    // The page came into view.
    void shown();
    void search(std::string query);
    void select(std::optional<std::string> id) { selection_ = std::move(id); }

    // "Clear history" needs a history; it only asks first.
    [[nodiscard]] bool clearEnabled() const { return !model_.history.get().empty(); }
    [[nodiscard]] bool confirmingClear() const { return confirmClear_; }
    void askClear();
    // The dialog's destructive choice; either choice closes it.
    void clear();
    void clearClosed() { confirmClear_ = false; }

private:
    const AppModel& model_;
    std::string query_;
    std::optional<std::string> selection_;
    bool confirmClear_ = false;
};

// "Edit request": into the composer, nothing sent.
void editRequest(const UITask& request, ToviRouter& router);
// "Do this again": sent as a new typed request, then the conversation.
void repeatRequest(const UITask& request, const AppModel& model, ToviRouter& router);

}  // namespace ToviUI
