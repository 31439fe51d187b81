#pragma once
// The conversation's task entries and standing rules as the QML reads them:
// each entry a map of the TaskCardLogic and StepRowLogic looks of one
// request, the live times read from the one shared clock, which this bridge
// runs while the conversation shows a running request. Which cards show
// every step is kept here by request id, so a redrawn list keeps it.
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Text/DesktopWords.h"
#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/ToviRouter.h"
#include "ToviUI/ViewLogic/ConversationRules.h"
#include "ToviUI/ViewLogic/ToviClock.h"

namespace ToviUI {

// How one entry is shown: waiting and the stop control come from its host.
struct EntryTerms {
    bool waiting = false;
    bool stoppable = false;
    bool showAll = false;
    // The desktop the agent works on, for the sentences that name the computer.
    ToviPlatform::DesktopKind desktop = ToviPlatform::DesktopKind::practice;
};

// The map the TaskEntry view binds to.
[[nodiscard]] QVariantMap taskEntryMap(const UITask& task, const EntryTerms& terms, const ToviPlatform::TimeZone& zone,
                                       std::string_view locale);

class TaskViewsBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(QVariantList rules READ rules NOTIFY rulesChanged)
    // Raised with every change of the clock's time: live texts bind to it.
    Q_PROPERTY(int tick READ tick NOTIFY ticked)
    // The end of the conversation is in view: growing content keeps it there.
    Q_PROPERTY(bool atBottom READ atBottom NOTIFY followChanged)
    // The Latest button: away from the end of a conversation with tasks.
    Q_PROPERTY(bool showsLatest READ showsLatest NOTIFY followChanged)

public:
    // `windowVisible` as the clock takes it: none while no window is open.
    TaskViewsBridge(AppModel& model, ToviRouter& router, UIScheduler& scheduler,
                    std::function<ToviPlatform::Date()> wallNow, std::function<std::optional<bool>()> windowVisible,
                    QObject* parent = nullptr);

    [[nodiscard]] QVariantList entries() const;
    [[nodiscard]] QVariantList rules() const;
    [[nodiscard]] int tick() const { return tick_; }
    [[nodiscard]] bool atBottom() const { return follow_.atBottom(); }
    [[nodiscard]] bool showsLatest() const { return follow_.showsLatest(!model_.tasks.get().empty()); }
    [[nodiscard]] const ToviClock& clock() const { return clock_; }

    // The time since `sinceSeconds` (seconds since 1970) by the shared clock.
    Q_INVOKABLE QString elapsed(double sinceSeconds) const;
    Q_INVOKABLE void toggleSteps(const QString& id);
    Q_INVOKABLE void stop();
    // Starts reading that reply aloud, or stops it when it is the one read.
    Q_INVOKABLE void readReply(const QString& id);
    // The model settings, at the key's field.
    Q_INVOKABLE void openKeySettings();
    Q_INVOKABLE void removeRule(const QString& id);
    // The list's scroll position (its top, the view's height and the
    // content's height, from the content's origin), as the person leaves it.
    Q_INVOKABLE void scrolled(double top, double height, double contentHeight);
    // The Latest button: the list glides to its end (`toLatest`) and keeps it.
    Q_INVOKABLE void jumpToLatest();

Q_SIGNALS:
    // The entries changed; `relaid` follows once the list holds them.
    void changed();
    // Where the list goes after new entries: to its end, or back to `top`.
    void relaid(bool toEnd, double top);
    void followChanged();
    // The list glides to its end, animated.
    void toLatest();
    void rulesChanged();
    void ticked();

private:
    void runClock();
    // New entries, and the list kept at its end or in its place.
    void entriesChanged();
    // Announces `atBottom` and `showsLatest` when either moved.
    void followMoved();

    AppModel& model_;
    ToviRouter& router_;
    ToviClock clock_;
    std::set<std::string> showAll_;
    int tick_ = 0;
    ConversationFollow follow_;
    std::optional<std::string> lastTask_;
    std::vector<std::int64_t> signature_;
    double top_ = 0;
    std::pair<bool, bool> announcedFollow_{true, false};
    // While the list takes new entries its moves are not the person's.
    bool relaying_ = false;
    std::vector<Observation> watches_;
};

}  // namespace ToviUI
