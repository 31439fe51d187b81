/*
 * Declares two QObjects that expose page state to QML, one per page. In both, one changed signal
 * serves all the properties, so QML reads them again together whichever one moved. Both hold
 * references, not copies, so the model, and for activity the router, must outlive them.
 */
#pragma once
// The activity and memory pages as the QML reads them: the page state of
// ActivityPage (made afresh each time the activity page comes into view)
// and MemoryAddRow, their texts and looks, and one invokable per control.
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

#include "ToviPlatform/Data/Dates.h"
#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/ToviRouter.h"
#include "ToviUI/ViewLogic/ActivityFilter.h"
#include "ToviUI/ViewLogic/MemoryFilter.h"

namespace ToviUI {

// Keeps the page's state in page_, which exists from the constructor on. The selected task is
// looked up afresh in the filtered history at each read, so the detail empties once the task is no
// longer found there.
class ActivityBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query NOTIFY changed)
    // 0 "No activity yet", 1 no search results, 2 the list.
    Q_PROPERTY(int listState READ listState NOTIFY changed)
    Q_PROPERTY(QString noActivityText READ noActivityText NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QString selection READ selection NOTIFY changed)
    Q_PROPERTY(bool hasDetail READ hasDetail NOTIFY changed)
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY changed)
    Q_PROPERTY(QString detailDate READ detailDate NOTIFY changed)
    Q_PROPERTY(bool editEnabled READ editEnabled NOTIFY changed)
    Q_PROPERTY(bool againEnabled READ againEnabled NOTIFY changed)
    Q_PROPERTY(bool clearEnabled READ clearEnabled NOTIFY changed)
    Q_PROPERTY(bool confirmingClear READ confirmingClear NOTIFY changed)

public:
    // wallNow must hold a callable: sections() calls it unchecked, and an empty std::function
    // throws.
    ActivityBridge(AppModel& model, ToviRouter& router, std::function<ToviPlatform::Date()> wallNow,
                   QObject* parent = nullptr);

    [[nodiscard]] QString query() const;
    [[nodiscard]] int listState() const;
    [[nodiscard]] QString noActivityText() const;
    [[nodiscard]] QVariantList sections() const;
    [[nodiscard]] QString selection() const;
    [[nodiscard]] bool hasDetail() const;
    [[nodiscard]] QVariantMap detail() const;
    [[nodiscard]] QString detailDate() const;
    [[nodiscard]] bool editEnabled() const;
    [[nodiscard]] bool againEnabled() const;
    [[nodiscard]] bool clearEnabled() const { return page_->clearEnabled(); }
    [[nodiscard]] bool confirmingClear() const { return page_->confirmingClear(); }

    Q_INVOKABLE void search(const QString& query);
    Q_INVOKABLE void select(const QString& id);
    Q_INVOKABLE void askClear();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void cancelClear();
    Q_INVOKABLE void edit();
    Q_INVOKABLE void again();

Q_SIGNALS:
    void changed();

private:
    // A copy of the selected task, or nothing; the detail, the two button states and their actions
    // start from it.
    [[nodiscard]] std::optional<UITask> selected() const;
    void announce() { Q_EMIT changed(); }

    AppModel& model_;
    ToviRouter& router_;
    std::function<ToviPlatform::Date()> wallNow_;
    std::optional<ActivityPage> page_;  // made when the page comes into view
    // Whether activity was the destination at the last look; it tells a return to the page from a
    // change within it.
    bool onPage_ = false;
    // Declared last, so it is destroyed first, before the members its callbacks use.
    std::vector<Observation> watches_;
};

// Holds the note and app text being typed in row_, which the setters change; the saved notes stay
// in the model.
class MemoryBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList notes READ notes NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString app READ app NOTIFY changed)
    Q_PROPERTY(bool addEnabled READ addEnabled NOTIFY changed)
    // Raised after every add that went through: the note field takes the focus.
    Q_PROPERTY(int focusTick READ focusTick NOTIFY changed)

public:
    explicit MemoryBridge(AppModel& model, QObject* parent = nullptr);

    [[nodiscard]] QVariantList notes() const;
    [[nodiscard]] QString text() const;
    [[nodiscard]] QString app() const;
    [[nodiscard]] bool addEnabled() const { return row_.addEnabled(); }
    [[nodiscard]] int focusTick() const { return focusTick_; }

    Q_INVOKABLE void setText(const QString& text);
    Q_INVOKABLE void setApp(const QString& app);
    Q_INVOKABLE void add();
    Q_INVOKABLE void forget(const QString& id);

Q_SIGNALS:
    void changed();

private:
    AppModel& model_;
    MemoryAddRow row_;
    // A counter, not a flag: two adds give 1 and then 2, so QML sees a new value each time.
    int focusTick_ = 0;
    std::vector<Observation> watches_;
};

}  // namespace ToviUI
