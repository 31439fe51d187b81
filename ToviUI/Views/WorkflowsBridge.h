#pragma once
// The workflows page as the QML reads it: WorkflowPage (made afresh each
// time the page comes into view, told when it leaves) and one
// SavedWorkflowCard per saved workflow, kept by id while the page lives.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/ToviRouter.h"
#include "ToviUI/ViewLogic/WorkflowRules.h"

namespace ToviUI {

class WorkflowsBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    // 0 the recording panel, 1 blocked, 2 the start row.
    Q_PROPERTY(int area READ area NOTIFY changed)
    Q_PROPERTY(bool startEnabled READ startEnabled NOTIFY changed)
    Q_PROPERTY(bool offersTeaching READ offersTeaching NOTIFY changed)
    Q_PROPERTY(bool showsHint READ showsHint NOTIFY changed)
    Q_PROPERTY(QString recordingHeader READ recordingHeader NOTIFY changed)
    Q_PROPERTY(QStringList draftLines READ draftLines NOTIFY changed)
    Q_PROPERTY(bool showsTeaching READ showsTeaching NOTIFY changed)
    Q_PROPERTY(bool showsContinueAndName READ showsContinueAndName NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(bool finishEnabled READ finishEnabled NOTIFY changed)
    // 0 reviewing a pointed control, 1 pointing, 2 the instruction.
    Q_PROPERTY(int teaching READ teaching NOTIFY changed)
    Q_PROPERTY(QString reviewSummary READ reviewSummary NOTIFY changed)
    Q_PROPERTY(QString reviewExplanation READ reviewExplanation NOTIFY changed)
    Q_PROPERTY(QString pointMessage READ pointMessage NOTIFY changed)
    Q_PROPERTY(bool pointEnabled READ pointEnabled NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    // Raised by each edit of a card's inputs, which redraws no card.
    Q_PROPERTY(int inputsTick READ inputsTick NOTIFY inputsChanged)

public:
    WorkflowsBridge(AppModel& model, ToviRouter& router, QObject* parent = nullptr);

    [[nodiscard]] QString problem() const;
    [[nodiscard]] int area() const;
    [[nodiscard]] bool startEnabled() const { return page_->startEnabled(); }
    [[nodiscard]] bool offersTeaching() const { return page_->offersTeaching(); }
    [[nodiscard]] bool showsHint() const { return page_->showsHint(); }
    [[nodiscard]] QString recordingHeader() const;
    [[nodiscard]] QStringList draftLines() const;
    [[nodiscard]] bool showsTeaching() const { return page_->showsTeaching(); }
    [[nodiscard]] bool showsContinueAndName() const { return page_->showsContinueAndName(); }
    [[nodiscard]] QString name() const;
    [[nodiscard]] bool finishEnabled() const { return page_->finishEnabled(); }
    [[nodiscard]] int teaching() const;
    [[nodiscard]] QString reviewSummary() const;
    [[nodiscard]] QString reviewExplanation() const;
    [[nodiscard]] QString pointMessage() const;
    [[nodiscard]] bool pointEnabled() const { return page_->pointEnabled(); }
    [[nodiscard]] QVariantList cards() const;
    [[nodiscard]] int inputsTick() const { return inputsTick_; }
    Q_INVOKABLE bool runEnabled(const QString& id);
    // A card's disclosure, kept here so a redrawn list keeps it.
    Q_INVOKABLE void toggleCard(const QString& id);

    Q_INVOKABLE void record();
    Q_INVOKABLE void teach();
    Q_INVOKABLE void continueInConversation();
    Q_INVOKABLE void discard();
    Q_INVOKABLE void setName(const QString& name);
    Q_INVOKABLE void finish();
    Q_INVOKABLE void point();
    Q_INVOKABLE void cancelPoint();
    Q_INVOKABLE void addStep();
    Q_INVOKABLE void typeInput(const QString& id, int index, const QString& text);
    Q_INVOKABLE void run(const QString& id);
    Q_INVOKABLE void startRename(const QString& id);
    Q_INVOKABLE void setNewName(const QString& id, const QString& name);
    Q_INVOKABLE void cancelRename(const QString& id);
    Q_INVOKABLE void saveName(const QString& id);
    Q_INVOKABLE void askDelete(const QString& id);
    Q_INVOKABLE void deleteClosed(const QString& id);
    Q_INVOKABLE void confirmDelete(const QString& id);

Q_SIGNALS:
    void changed();
    void inputsChanged();

private:
    // The cards follow the saved workflows; a kept card keeps its inputs.
    void syncCards();
    [[nodiscard]] SavedWorkflowCard* card(const QString& id);
    void announce() { Q_EMIT changed(); }

    AppModel& model_;
    ToviRouter& router_;
    std::optional<WorkflowPage> page_;
    std::map<std::string, SavedWorkflowCard> cards_;
    std::set<std::string> expanded_;
    int inputsTick_ = 0;
    bool onPage_ = false;
    std::vector<Observation> watches_;
};

}  // namespace ToviUI
