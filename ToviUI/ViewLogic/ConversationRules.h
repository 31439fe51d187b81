#pragma once
// What the conversation page shows and when: the agent's one-line status,
// the server state worth a word while otherwise idle, the request count,
// the read-aloud button of each reply, how often the shared clock ticks and
// when the list follows the newest work.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/ToviRouter.h"
#include "ToviUI/Values/UITask.h"

namespace ToviUI {

struct ServerIdleStatus {
    std::string text;
    UIServerIndicator indicator = UIServerIndicator::warning;
    bool operator==(const ServerIdleStatus&) const = default;
};

// The server state worth showing while the agent is otherwise idle; never ok.
[[nodiscard]] std::optional<ServerIdleStatus> serverIdleStatus(const AppModel& model);
// The agent's one-line status.
[[nodiscard]] std::string displayStatus(const AppModel& model);

// The status header's indicator: the presence orb, or the idle server
// state as a spinner or a dot.
enum class HeaderIndicator { presence, spinner, problemDot, warningDot };
[[nodiscard]] HeaderIndicator headerIndicator(const std::optional<ServerIdleStatus>& status);

// "1 request", else the count and " requests".
[[nodiscard]] std::string requestCountText(std::size_t count);

// A task entry's inputs that depend on the model: only a running task waits
// for the person and has a stop action.
struct TaskEntryTerms {
    bool waiting = false;
    bool stoppable = false;
    bool operator==(const TaskEntryTerms&) const = default;
};
[[nodiscard]] TaskEntryTerms taskEntryTerms(const UITask& task, const AppModel& model);

struct ReadAloudButton {
    bool reading = false;
    bool enabled = true;
    std::string title;
    std::string symbol;
    std::string help;
    bool operator==(const ReadAloudButton&) const = default;
};
// None when the task has no read-aloud button.
[[nodiscard]] std::optional<ReadAloudButton> readAloudButton(const UITask& task, const AppModel& model);

// 0 while no task runs, 1 while the running task waits for the person, else 2.
[[nodiscard]] int clockKey(const AppModel& model);
// The shared clock's interval for a key; none stops it.
[[nodiscard]] std::optional<double> clockInterval(int key);

// Steps, reply characters and whether the last step has a result, of the
// last task; empty without tasks.
[[nodiscard]] std::vector<std::int64_t> contentSignature(const std::vector<UITask>& tasks);

// Whether the list keeps the end in view, and when it jumps there.
class ConversationFollow {
public:
    // How close to the end counts as at the end, in points.
    static constexpr double endSlack = 40;

    [[nodiscard]] bool atBottom() const { return atBottom_; }
    // The Latest button shows while away from the end and there are tasks.
    [[nodiscard]] bool showsLatest(bool hasTasks) const { return hasTasks && !atBottom_; }
    // The geometry watch: the visible rectangle's bottom and the content height.
    void scrolled(double visibleMaxY, double contentHeight);
    // A programmatic jump; the page scrolls to the end.
    void jumped() { atBottom_ = true; }
    // The last task's id changed: whether to jump.
    [[nodiscard]] bool lastTaskChanged(const std::vector<UITask>& tasks);
    // The content signature changed: whether to jump.
    [[nodiscard]] bool contentChanged();

private:
    bool atBottom_ = true;
};

// The New conversation button.
void startNewConversation(const AppModel& model, ToviRouter& router);

}  // namespace ToviUI
